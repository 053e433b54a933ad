#pragma once

#include <cstddef>
#include <optional>

#include "plot/plot_range.h"
#include "series/run_series.h"
#include "series/series_observer.h"
#include "plot/series_summary.h"

namespace regsim {

// What the plot keeps beside a run series so that drawing and fitting it
// never look at every sample: the block extremes of every column and
// whether the drawable times are in order. It follows a series as its
// observer (series.set_observer(&index)), or is built at once for the
// samples a series holds. It is a value and holds no reference to the
// series: the queries that need samples are handed the series indexed.
class PlotIndex final : public SeriesObserver {
 public:
  // The index of an empty series.
  PlotIndex() = default;
  // The index of the samples `series` holds now; it does not observe them.
  explicit PlotIndex(const RunSeries& series);

  // Puts `next` in place of the samples of `series` and takes `next_index`,
  // the index of `next` built beforehand (where `next` was read), instead of
  // indexing a million samples again here. `series` keeps its observer.
  void take_over(RunSeries& series, RunSeries&& next, PlotIndex&& next_index);

  // Lowest and highest plottable value kept in a column of `series`, the
  // series indexed (nullopt: none).
  std::optional<AxisBounds> bounds(const RunSeries& series, Sample::Column c) const;
  // True while the kept times never decrease (nan counts as a decrease):
  // the pointer readout may then halve them.
  bool times_sorted() const { return descents_ == 0; }
  // True while the times that can be drawn never decrease; the others only
  // break the plotted lines.
  bool drawable_times_sorted() const { return time_breaks_ == 0; }
  // Block extremes of every column, numbered from the series' last clear.
  const SeriesSummary& summary() const { return summary_; }
  // Samples indexed.
  std::size_t size() const { return static_cast<std::size_t>(summary_.end() - summary_.begin()); }

  void pushed(const Sample& sample) override;
  void dropping_front(const RunSeries& series) override;
  void cleared() override;
  void replaced(const RunSeries& series) override;
  void settled(const RunSeries& series, std::size_t from) override;

 private:
  void note_time(double t);
  void forget_first_time(const RunSeries& series);

  SeriesSummary summary_;
  // Times not above the time before them, and the newest time pushed.
  std::size_t descents_ = 0;
  double newest_time_ = 0.0;
  bool has_newest_time_ = false;
  // Drawable times lower than the drawable time before them, and that time.
  std::size_t time_breaks_ = 0;
  double last_time_ = 0.0;
  bool has_last_time_ = false;
};

}  // namespace regsim
