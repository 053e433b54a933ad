#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "plot/decimation.h"
#include "plot/grid_columns.h"
#include "plot/line_sweep.h"
#include "plot/plot_index.h"
#include "series/run_series.h"

namespace regsim {

// The points of one plotted line, kept from one repaint to the next. Like
// decimate(), it gives for each pixel column and each unbroken stretch of
// line in it the first, lowest, highest and last sample (no spike is lost),
// plus the nearest drawable sample on each side of the span so the line runs
// to the plot's edges; a nan point stands for a break. Its columns lie on a
// grid fixed in time (GridColumns), a little narrower than the pixels, so
// while a run goes on and the view slides, only the columns that gained or
// lost samples are looked at again: a repaint costs about the same with a
// thousand samples kept or with millions.
//
// Times out of order (possible in a loaded file) are left to decimate().
class LineDecimator {
 public:
  // The points for showing [t0, t1] of `series`, indexed by `index`, on
  // `pixels` pixel columns. Valid until the next call.
  const std::vector<PlotPoint>& points(const RunSeries& series, const PlotIndex& index, Sample::Column column,
                                       double t0, double t1, int pixels);
  // The same on the columns of `grid`.
  const std::vector<PlotPoint>& points(const RunSeries& series, const PlotIndex& index, Sample::Column column,
                                       const GridColumns& grid);

  // The columns of the last call (not valid when it could not draw on a
  // grid: times out of order or a span too small or too large).
  const GridColumns& grid() const { return grid_; }

 private:
  // A stretch in grid column `column`, or a break (column nan), starting at
  // sample `first`.
  struct Event {
    std::uint64_t first;
    double column;
    line_sweep::Stretch stretch;
  };
  // Collects a sweep's stretches as events, joining those of one column.
  class Recorder;

  const std::vector<PlotPoint>& points_once(const RunSeries& series, const PlotIndex& index, Sample::Column column,
                                            const PixelColumns& columns);
  void forget(const RunSeries& series, Sample::Column column, double scale);
  void cover(const RunSeries& series, const PlotIndex& index, std::uint64_t from, std::uint64_t to);
  std::deque<Event> sweep(const RunSeries& series, const PlotIndex& index, std::uint64_t from,
                          std::uint64_t to) const;
  void replay(const RunSeries& series, const PlotIndex& index, std::uint64_t from, std::uint64_t to);

  std::vector<PlotPoint> out_;
  GridColumns grid_;
  // What the events were picked from: the samples [from_, to_) of this
  // column of this series, on a grid of this scale.
  const RunSeries* series_ = nullptr;
  std::uint64_t generation_ = 0;
  Sample::Column column_ = Sample::Y;
  double scale_ = 0.0;
  std::uint64_t from_ = 0;
  std::uint64_t to_ = 0;
  std::deque<Event> events_;
};

}  // namespace regsim
