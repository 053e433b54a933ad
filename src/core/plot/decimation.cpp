/*
 * Thins one column of a run's samples into the points of a plotted line. If the index reports the
 * drawable times in order, a SortedSweep over the summary's range feeds a LineBuilder, which is
 * finished after the run. Otherwise each sample is placed in a bucket by its time, and the buckets
 * are written out from left to right. NaN values in the output mark breaks in the line.
 */
#include "plot/decimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/line_sweep.h"
#include "plot/plot_range.h"

namespace regsim {

PixelColumns::PixelColumns(double t0, double t1, int width)
    : t0_(t0), t1_(t1), scale_(static_cast<double>(width) / (t1 - t0)), width_(width) {
  // Finite ends are not enough: from -1e308 to 1e308 the difference overflows to infinity and the
  // scale becomes 0, while a tiny span can make it infinite.
  valid_ = width > 0 && std::isfinite(t0) && std::isfinite(t1) && t1 > t0 && std::isfinite(scale_) && scale_ > 0;
}

namespace {

using line_sweep::kNaN;
using line_sweep::LineBuilder;
using line_sweep::SortedSweep;

struct Point {
  std::uint64_t index;
  double key;
  double value;
};

// Times out of order: every sample is looked at and placed by its time.
void decimate_unsorted(const RunSeries& series, Sample::Column column, const PixelColumns& columns,
                       std::vector<PlotPoint>& out) {
  // The four points hold nothing until `any` is set, nor the gap times until `gap` is.
  struct Bucket {
    bool any = false;
    Point first, lower, upper, last;
    bool gap = false;
    double gap_lower = 0.0, gap_upper = 0.0;
  };
  // The two extra slots take columns -1 and `width`, so `of` must stay within that range.
  std::vector<Bucket> buckets(static_cast<std::size_t>(columns.width()) + 2);
  const auto& t = series.t_data();
  const auto& v = series.column(column);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!plottable(t[i])) continue;
    Bucket& b = buckets[static_cast<std::size_t>(columns.of(t[i]) + 1)];
    if (!plottable(v[i])) {
      b.gap_lower = b.gap ? std::min(b.gap_lower, t[i]) : t[i];
      b.gap_upper = b.gap ? std::max(b.gap_upper, t[i]) : t[i];
      b.gap = true;
      continue;
    }
    const Point p{i, t[i], v[i]};
    if (!b.any) {
      // Overwrites the whole bucket, so a gap seen before the first point has to be carried over.
      b = {true, p, p, p, p, b.gap, b.gap_lower, b.gap_upper};
      continue;
    }
    if (p.key < b.first.key) b.first = p;
    // With equal times `first` keeps the earliest recorded sample and `last` takes the latest.
    if (p.key >= b.last.key) b.last = p;
    if (p.value < b.lower.value) b.lower = p;
    if (p.value > b.upper.value) b.upper = p;
  }
  std::vector<Point> points;
  for (const Bucket& b : buckets) {
    points.clear();
    if (b.any) {
      for (const Point& p : {b.first, b.lower, b.upper, b.last}) {
        // One sample can fill several roles; comparing indices drops repeats but keeps distinct
        // samples with equal time and value.
        if (std::none_of(points.begin(), points.end(), [&](const Point& q) { return q.index == p.index; })) {
          points.push_back(p);
        }
      }
    }
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.key < b.key; });
    if (b.gap) {
      // A break sorts after the points of its own time.
      for (const double key : {b.gap_lower, b.gap_upper}) {
        const auto at = std::upper_bound(points.begin(), points.end(), key,
                                         [](double k, const Point& p) { return k < p.key; });
        // Index 0 is only a filler, as duplicates are already removed. Points at 1, 2, 3 with gaps
        // at 1.5 and 2.5 come out as 1, break, 2, break, 3.
        points.insert(at, Point{0, key, kNaN});
      }
    }
    for (const Point& p : points) out.push_back({p.key, p.value});
  }
}

}  // namespace

void decimate(const RunSeries& series, const PlotIndex& index, Sample::Column column, const PixelColumns& columns,
              std::vector<PlotPoint>& out) {
  out.clear();
  if (!columns.valid() || series.empty()) return;
  if (index.drawable_times_sorted()) {
    const SeriesSummary& summary = index.summary();
    LineBuilder line(out, columns.width(), series.column(column), summary.begin());
    SortedSweep<PixelColumns, LineBuilder>(series, index, column, columns, line).run(summary.begin(), summary.end());
    line.finish();
  } else {
    decimate_unsorted(series, column, columns, out);
  }
}

std::vector<PlotPoint> decimate(const RunSeries& series, const PlotIndex& index, Sample::Column column,
                                const PixelColumns& columns) {
  std::vector<PlotPoint> out;
  decimate(series, index, column, columns, out);
  return out;
}

// Sums the absolute value steps, skipping those into or out of a break: 1, 3, NaN, 10, 8 gives 2 +
// 2 = 4.
double value_travel(const std::vector<PlotPoint>& points) {
  double travel = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double step = std::abs(points[i].value - points[i - 1].value);
    if (!std::isnan(step)) travel += step;
  }
  return travel;
}

}  // namespace regsim
