/*
 * Keeps running counts of time-order breaks and a block summary in step with a series, one sample
 * at a time. Appending adds to the counts and dropping the oldest sample takes its share back out,
 * so neither recounts the series. Both directions must apply the same comparisons, or the counts
 * drift and the series is wrongly reported as sorted or unsorted. Range queries then combine whole
 * blocks with single samples.
 */
#include "plot/plot_index.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace regsim {

PlotIndex::PlotIndex(const RunSeries& series) { settled(series, 0); }

// The observer is detached during the swap and put back afterwards. Another observer is then told
// of the replacement, while this index is already up to date.
void PlotIndex::take_over(RunSeries& series, RunSeries&& next, PlotIndex&& next_index) {
  SeriesObserver* const observer = series.observer();
  series.set_observer(nullptr);
  series.replace(std::move(next));
  series.set_observer(observer);
  if (next_index.size() == series.size()) {
    *this = std::move(next_index);
  } else {
    replaced(series);  // not the index of these samples after all
  }
  if (observer != nullptr && observer != this) observer->replaced(series);
}

void PlotIndex::pushed(const Sample& sample) {
  // The negated comparison also counts nan: times 1, nan, 2 give two descents, yet no time break,
  // since note_time skips the nan.
  if (has_newest_time_ && !(sample.t >= newest_time_)) ++descents_;
  newest_time_ = sample.t;
  has_newest_time_ = true;
  summary_.push(sample);
  note_time(sample.t);
}

void PlotIndex::note_time(double t) {
  if (!plottable(t)) return;
  if (has_last_time_ && t < last_time_) ++time_breaks_;
  last_time_ = t;
  has_last_time_ = true;
}

// Must run while the sample is still at the front of the series, because its time is compared with
// the one after it.
void PlotIndex::dropping_front(const RunSeries& series) {
  const std::deque<double>& t = series.t_data();
  if (t.size() >= 2 && !(t[1] >= t[0])) --descents_;
  if (t.size() == 1) has_newest_time_ = false;
  if (plottable(series.t_data().front())) forget_first_time(series);
  summary_.pop_front();
}

// The first sample's time leaves the order count: it may have been above the
// next drawable time. The scan passes only undrawable times, each of which
// is looked at once before it is dropped itself.
void PlotIndex::forget_first_time(const RunSeries& series) {
  const std::deque<double>& t = series.t_data();
  const double first = t.front();
  // Iterators, not indices: this runs for every dropped sample.
  for (auto next = std::next(t.begin()); next != t.end(); ++next) {
    if (!plottable(*next)) continue;
    // For times 5, nan, 3 the break was counted at 3 against 5, so it goes when 5 does.
    if (*next < first) --time_breaks_;
    return;
  }
  has_last_time_ = false;
}

void PlotIndex::cleared() {
  summary_.clear();
  descents_ = 0;
  has_newest_time_ = false;
  time_breaks_ = 0;
  has_last_time_ = false;
}

void PlotIndex::replaced(const RunSeries& series) { *this = PlotIndex(series); }

void PlotIndex::settled(const RunSeries& series, std::size_t from) {
  const std::deque<double>& t = series.t_data();
  for (std::size_t i = from; i < series.size(); ++i) {
    // Looks back across `from`, so the step from the last sample already indexed is counted too.
    if (i > 0 && !(t[i] >= t[i - 1])) ++descents_;
    summary_.push(series.at(i));
    note_time(t[i]);
  }
  if (!t.empty()) {
    newest_time_ = t.back();
    has_newest_time_ = true;
  }
}

std::optional<AxisBounds> PlotIndex::bounds(const RunSeries& series, Sample::Column c) const {
  const std::size_t index = SeriesSummary::column_index(c);
  const std::deque<double>& t = series.t_data();
  const std::deque<double>& values = series.column(c);
  double lower = std::numeric_limits<double>::infinity();
  double upper = -lower;
  const std::uint64_t first = summary_.begin();
  std::uint64_t p = first;
  while (p < summary_.end()) {
    // Takes the largest block starting at p; level 0 means a single sample.
    int level = SeriesSummary::kLevels;
    while (level > 0 && !summary_.has_block(level, p)) --level;
    if (level > 0) {
      const SeriesSummary::Node& node = summary_.block(level, p, index);
      lower = std::min(lower, node.lower);
      upper = std::max(upper, node.upper);
      p += SeriesSummary::block_size(level);
      continue;
    }
    const auto i = static_cast<std::size_t>(p - first);
    if (plottable(t[i]) && plottable(values[i])) {
      lower = std::min(lower, values[i]);
      upper = std::max(upper, values[i]);
    }
    ++p;
  }
  // Still inverted from the start values when nothing plottable was found.
  if (lower > upper) return std::nullopt;
  return AxisBounds{lower, upper};
}

}  // namespace regsim
