#pragma once

#include <vector>

#include "plot/plot_index.h"
#include "series/run_series.h"

namespace regsim {

// A point handed to the plot; a nan value breaks the line there.
struct PlotPoint {
  double key;
  double value;
};

// The time span [t0, t1) cut into `width` equal pixel columns.
class PixelColumns {
 public:
  PixelColumns(double t0, double t1, int width);

  // False for an empty, reversed or non-finite span or no column at all.
  bool valid() const { return valid_; }
  int width() const { return width_; }
  // The column of a drawable time: -1 before t0, width() from t1 on.
  // Never decreases as t grows: each step rounds monotonically.
  int of(double t) const {
    if (t < t0_) return -1;
    if (t >= t1_) return width_;
    // Not negative here, so truncation is the floor.
    const double c = (t - t0_) * scale_;
    return c >= static_cast<double>(width_) ? width_ - 1 : static_cast<int>(c);
  }

 private:
  double t0_;
  double t1_;
  double scale_;
  int width_;
  bool valid_;
};

// The points that draw `column` of `series` (indexed by `index`) against its
// times on `columns`:
// for each pixel column and each unbroken stretch of line in it, its first,
// lowest, highest and last sample, in time order. Drawn, they cover the same
// pixels as all the samples would (no spike is lost), yet there are a few per
// pixel column however many samples are kept, and finding them costs about
// the same. Samples before and after the span contribute their nearest
// points, so lines run on to the plot's edges. A sample whose time or value
// cannot be drawn breaks the line: a nan point stands between the stretches.
// Every other point is a kept sample.
//
// Times out of order (possible in a loaded file) are drawn in time order,
// as a line through all samples would be, at the cost of a pass over all of
// them; samples whose time cannot be drawn are then left out.
void decimate(const RunSeries& series, const PlotIndex& index, Sample::Column column, const PixelColumns& columns,
              std::vector<PlotPoint>& out);
std::vector<PlotPoint> decimate(const RunSeries& series, const PlotIndex& index, Sample::Column column,
                                const PixelColumns& columns);

// How far a line through `points` climbs and falls in all, in value units;
// breaks (nan points) do not count.
double value_travel(const std::vector<PlotPoint>& points);

}  // namespace regsim
