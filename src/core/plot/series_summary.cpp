#include "plot/series_summary.h"

#include <bit>
#include <limits>

#include "plot/plot_range.h"

namespace regsim {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

SeriesSummary::Node empty_node() { return {kInf, -kInf, 0.0, 0.0, 0}; }

// Folds `part`, which follows what `into` holds already.
void merge(SeriesSummary::Node& into, const SeriesSummary::Node& part) {
  into.gaps += part.gaps;
  // Strict comparisons: on a tie the earlier sample stays.
  if (part.lower < into.lower) {
    into.lower = part.lower;
    into.lower_time = part.lower_time;
  }
  if (part.upper > into.upper) {
    into.upper = part.upper;
    into.upper_time = part.upper_time;
  }
}

}  // namespace

std::size_t SeriesSummary::column_index(Sample::Column c) {
  // Column flags are single bits in t, y, u, e, sp order.
  return static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(c)));
}

void SeriesSummary::push(const Sample& s) {
  const std::array<double, kColumns> values{s.t, s.y, s.u, s.e, s.sp};
  const bool time_drawable = plottable(s.t);
  const std::uint64_t n = end_++;
  auto& blocks = levels_[0];
  if (n % kFanOut == 0) {
    if (blocks[0].empty()) first_[0] = n / kFanOut;
    for (std::deque<Node>& column : blocks) column.push_back(empty_node());
  }
  const auto offset = static_cast<std::uint32_t>(n % kFanOut);
  for (std::size_t c = 0; c < kColumns; ++c) {
    Node& node = blocks[c].back();
    const double v = values[c];
    if (time_drawable && plottable(v)) {
      merge(node, {v, v, s.t, s.t, 0});
    } else {
      ++node.gaps;
    }
  }
  if (offset == kFanOut - 1) close_block(1, n / kFanOut);
}

// Block `index` of `level` has its last sample: it joins its parent, which a
// first child creates. Parents are therefore complete exactly when their
// last child is.
void SeriesSummary::close_block(int level, std::uint64_t index) {
  if (level == kLevels) return;
  auto& parents = levels_[static_cast<std::size_t>(level)];
  const auto& children = levels_[static_cast<std::size_t>(level - 1)];
  const std::uint64_t parent = index / kFanOut;
  if (index % kFanOut == 0) {
    if (parents[0].empty()) first_[static_cast<std::size_t>(level)] = parent;
    for (std::deque<Node>& column : parents) column.push_back(empty_node());
  }
  for (std::size_t c = 0; c < kColumns; ++c) merge(parents[c].back(), children[c].back());
  if (index % kFanOut == kFanOut - 1) close_block(level + 1, parent);
}

void SeriesSummary::pop_front() {
  ++begin_;
  // A block of any level ends on a multiple of the smallest block size: only
  // there can the oldest blocks have lost their last sample.
  if ((begin_ & (kFanOut - 1)) != 0) return;
  for (int level = 1; level <= kLevels; ++level) {
    auto& blocks = levels_[static_cast<std::size_t>(level - 1)];
    std::uint64_t& first = first_[static_cast<std::size_t>(level - 1)];
    while (!blocks[0].empty() && (first + 1) * block_size(level) <= begin_) {
      for (std::deque<Node>& column : blocks) column.pop_front();
      ++first;
    }
  }
}

void SeriesSummary::clear() {
  for (auto& blocks : levels_) {
    for (std::deque<Node>& column : blocks) column.clear();
  }
  first_.fill(0);
  begin_ = 0;
  end_ = 0;
}

}  // namespace regsim
