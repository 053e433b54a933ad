/*
 * Keeps a run's samples in parallel columns. Each push and each drop from the front also updates
 * the time-order counters and, when enabled, the block summary, so order and extremes need no full
 * rescan. Filling in place postpones that work: grow, then set, then settle, which does the
 * bookkeeping push would have done. Both trimming methods drop through pop_front, which keeps the
 * counters matched to the kept samples.
 */
#include "run_series.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace regsim {

void RunSeries::push(const Sample& s) {
  // Negated so that nan on either side counts as a descent; pop_front repeats the same test to
  // take the count back.
  if (!t_.empty() && !(s.t >= t_.back())) ++descents_;
  t_.push_back(s.t);
  y_.push_back(s.y);
  u_.push_back(s.u);
  e_.push_back(s.e);
  sp_.push_back(s.sp);
  flags_.push_back(s.whole_zero);
  if (summarized_) summary_.push(s);
  note_time(s.t);
}

void RunSeries::note_time(double t) {
  if (!plottable(t)) return;
  // Undrawable times leave last_time_ alone, so 1, an undrawable time, then 0.5 still make one
  // break.
  if (has_last_time_ && t < last_time_) ++time_breaks_;
  last_time_ = t;
  has_last_time_ = true;
}

void RunSeries::clear() {
  t_.clear();
  y_.clear();
  u_.clear();
  e_.clear();
  sp_.clear();
  flags_.clear();
  summary_.clear();
  ++generation_;
  dropped_ = 0;
  descents_ = 0;
  time_breaks_ = 0;
  has_last_time_ = false;
}

void RunSeries::replace(RunSeries&& other) {
  // Taken before the move, which overwrites generation_ with the other series' number; views must
  // see this series' own count advance.
  const std::uint64_t next_generation = generation_ + 1;
  *this = std::move(other);
  generation_ = next_generation;
  dropped_ = 0;
}

void RunSeries::pop_front() {
  // Both order checks read the front sample, so they must come before the columns are popped.
  if (t_.size() >= 2 && !(t_[1] >= t_[0])) --descents_;
  if (plottable(t_[0])) forget_first_time();
  t_.pop_front();
  y_.pop_front();
  u_.pop_front();
  e_.pop_front();
  sp_.pop_front();
  flags_.pop_front();
  if (summarized_) summary_.pop_front();
  ++dropped_;
}

// With window 20 and times 0, 0.5, ..., 20.5, only 0 is dropped, since a span of exactly 20 stays.
// A nan span compares false and stops the trimming.
void RunSeries::trim_to_window(double window) {
  while (!t_.empty() && (t_.back() - t_.front()) > window) pop_front();
}

void RunSeries::grow(std::size_t count) {
  const std::size_t n = t_.size() + count;
  t_.resize(n);
  y_.resize(n);
  u_.resize(n);
  e_.resize(n);
  sp_.resize(n);
  // New flags are zero, so values filled in by set count as real zeros, not whole-number ones.
  flags_.resize(n);
}

void RunSeries::set(std::size_t i, const std::array<double, 5>& values) {
  t_[i] = values[0];
  y_[i] = values[1];
  u_[i] = values[2];
  e_[i] = values[3];
  sp_[i] = values[4];
}

void RunSeries::settle(std::size_t from, std::size_t size) {
  t_.resize(size);
  y_.resize(size);
  u_.resize(size);
  e_.resize(size);
  sp_.resize(size);
  flags_.resize(size);
  // `from` must be the size before grow: starting lower would count earlier samples twice,
  // starting higher would leave some out of the summary and counters.
  for (std::size_t i = from; i < size; ++i) {
    if (i > 0 && !(t_[i] >= t_[i - 1])) ++descents_;
    if (summarized_) summary_.push(at(i));
    note_time(t_[i]);
  }
}

bool RunSeries::drop_oldest_beyond(std::size_t most) {
  if (t_.size() <= most) return false;
  while (t_.size() > most) pop_front();
  return true;
}

const std::deque<double>& RunSeries::column(Sample::Column c) const {
  switch (c) {
    case Sample::T:
      return t_;
    case Sample::Y:
      return y_;
    case Sample::U:
      return u_;
    case Sample::E:
      return e_;
    default:
      return sp_;
  }
}

// The first sample's time leaves the order count: it may have been above the
// next drawable time. The scan passes only undrawable times, each of which
// is looked at once before it is dropped itself.
void RunSeries::forget_first_time() {
  for (std::size_t k = 1; k < t_.size(); ++k) {
    if (!plottable(t_[k])) continue;
    if (t_[k] < t_[0]) --time_breaks_;
    return;
  }
  // No drawable time is left to compare with, so the next one pushed cannot count as a break.
  has_last_time_ = false;
}

// For example, U is 4, whose two trailing zero bits give index 2.
std::size_t RunSeries::column_index(Sample::Column c) {
  // Column flags are single bits in t, y, u, e, sp order.
  return static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(c)));
}

std::optional<AxisBounds> RunSeries::bounds(Sample::Column c) const {
  const std::size_t index = column_index(c);
  const std::deque<double>& values = column(c);
  double lower = std::numeric_limits<double>::infinity();
  double upper = -lower;
  // Without a summary every sample is looked at.
  const std::uint64_t first = summarized_ ? summary_.begin() : 0;
  const std::uint64_t end = summarized_ ? summary_.end() : t_.size();
  std::uint64_t p = first;
  while (p < end) {
    // Takes the highest level with a block at p and skips its whole length; level 0 means no
    // block, so the single sample is read.
    int level = SeriesSummary::kLevels;
    while (level > 0 && !summary_.has_block(level, p)) --level;
    if (level > 0) {
      const SeriesSummary::Node& node = summary_.block(level, p, index);
      lower = std::min(lower, node.lower);
      upper = std::max(upper, node.upper);
      p += SeriesSummary::block_size(level);
      continue;
    }
    // Summary positions need not start at 0, so the deque index is the distance from the first
    // one.
    const auto i = static_cast<std::size_t>(p - first);
    if (plottable(t_[i]) && plottable(values[i])) {
      lower = std::min(lower, values[i]);
      upper = std::max(upper, values[i]);
    }
    ++p;
  }
  // The bounds still hold their starting infinities when nothing plottable was found.
  if (lower > upper) return std::nullopt;
  return AxisBounds{lower, upper};
}

Sample RunSeries::at(std::size_t i) const {
  return {t_[i], y_[i], u_[i], e_[i], sp_[i], flags_[i]};
}

}  // namespace regsim
