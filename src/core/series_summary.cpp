/*
 * Builds the min/max pyramid one sample at a time. A push folds the sample into the newest level 1
 * block, and a block's last sample sends its result up through close_block, possibly over several
 * levels. Dropping samples only advances begin_ and discards blocks that lie wholly before it, so
 * readers must ask has_block before block.
 */
#include "series_summary.h"

#include <limits>

#include "plot_range.h"
#include "run_series.h"

namespace regsim {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The reversed infinities make any finite value win both comparisons in merge, while merging an
// empty node adds only its gaps.
SeriesSummary::Node empty_node() { return {kInf, -kInf, 0, 0, 0}; }

// Folds `part`, which starts `offset` samples into the block of `into`.
void merge(SeriesSummary::Node& into, const SeriesSummary::Node& part, std::uint32_t offset) {
  into.gaps += part.gaps;
  // Strict comparisons: on a tie the earlier sample stays.
  if (part.lower < into.lower) {
    into.lower = part.lower;
    into.lower_at = offset + part.lower_at;
  }
  if (part.upper > into.upper) {
    into.upper = part.upper;
    into.upper_at = offset + part.upper_at;
  }
}

}  // namespace

void SeriesSummary::push(const Sample& s) {
  const std::array<double, kColumns> values{s.t, s.y, s.u, s.e, s.sp};
  const bool time_drawable = plottable(s.t);
  const std::uint64_t n = end_++;
  std::deque<Block>& blocks = levels_[0];
  if (n % kFanOut == 0) {
    if (blocks.empty()) first_[0] = n / kFanOut;
    Block fresh;
    fresh.fill(empty_node());
    blocks.push_back(fresh);
  }
  Block& block = blocks.back();
  const auto offset = static_cast<std::uint32_t>(n % kFanOut);
  for (std::size_t c = 0; c < kColumns; ++c) {
    const double v = values[c];
    // An undrawable time makes the sample a gap in all five columns.
    if (time_drawable && plottable(v)) {
      merge(block[c], {v, v, 0, 0, 0}, offset);
    } else {
      ++block[c].gaps;
    }
  }
  // Sample 31 closes block 0; sample 1023 closes block 31, which in turn completes the first level
  // 2 block.
  if (offset == kFanOut - 1) close_block(1, n / kFanOut);
}

// Block `index` of `level` has its last sample: it joins its parent, which a
// first child creates. Parents are therefore complete exactly when their
// last child is.
void SeriesSummary::close_block(int level, std::uint64_t index) {
  // The top level has no parents, which ends the recursion.
  if (level == kLevels) return;
  std::deque<Block>& parents = levels_[static_cast<std::size_t>(level)];
  const std::uint64_t parent = index / kFanOut;
  if (index % kFanOut == 0) {
    if (parents.empty()) first_[static_cast<std::size_t>(level)] = parent;
    Block fresh;
    fresh.fill(empty_node());
    parents.push_back(fresh);
  }
  // The closing child is still the newest of its level, since the next block starts only with the
  // next push.
  const Block& child = levels_[static_cast<std::size_t>(level - 1)].back();
  // Level 1 block 33 starts at sample 1056 and its parent at 1024, giving offset 1 * 32 = 32.
  const auto offset = static_cast<std::uint32_t>((index % kFanOut) * block_size(level));
  for (std::size_t c = 0; c < kColumns; ++c) merge(parents.back()[c], child[c], offset);
  if (index % kFanOut == kFanOut - 1) close_block(level + 1, parent);
}

void SeriesSummary::pop_front() {
  ++begin_;
  for (int level = 1; level <= kLevels; ++level) {
    std::deque<Block>& blocks = levels_[static_cast<std::size_t>(level - 1)];
    std::uint64_t& first = first_[static_cast<std::size_t>(level - 1)];
    // A block goes only once its last sample has: the first level 1 block after 32 drops, its
    // parent after 1024.
    while (!blocks.empty() && (first + 1) * block_size(level) <= begin_) {
      blocks.pop_front();
      ++first;
    }
  }
}

void SeriesSummary::clear() {
  for (std::deque<Block>& blocks : levels_) blocks.clear();
  first_.fill(0);
  begin_ = 0;
  end_ = 0;
}

bool SeriesSummary::has_block(int level, std::uint64_t first) const {
  const std::uint64_t size = block_size(level);
  // Rejects blocks still filling or partly dropped, though both are stored: level 1 at sample 64
  // needs begin_ <= 64 and end_ >= 96.
  if (first % size != 0 || first < begin_ || first + size > end_) return false;
  const std::uint64_t index = first / size;
  const std::size_t l = static_cast<std::size_t>(level - 1);
  return index >= first_[l] && index - first_[l] < levels_[l].size();
}

const SeriesSummary::Node& SeriesSummary::block(int level, std::uint64_t first, std::size_t column) const {
  const std::size_t l = static_cast<std::size_t>(level - 1);
  // Subtracting first_ turns the block number into a deque position; nothing is checked here.
  return levels_[l][static_cast<std::size_t>(first / block_size(level) - first_[l])][column];
}

}  // namespace regsim
