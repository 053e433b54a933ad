#pragma once

#include <cmath>

namespace regsim {

// Pixel columns on a grid fixed in time: column k holds the times t with
// floor(t * scale) == k, whatever span is shown. A view that slides along the
// time axis keeps its columns, so what was picked for them at one repaint
// still holds at the next. The view shows `width` columns from column
// `first` on.
class GridColumns {
 public:
  GridColumns() = default;
  // The columns that cover [t0, t1] at `scale` columns per unit of time; not
  // valid when they cannot be numbered exactly in doubles or are too many
  // to draw.
  GridColumns(double scale, double t0, double t1);

  bool valid() const { return width_ > 0; }
  int width() const { return width_; }
  double scale() const { return scale_; }
  double first() const { return first_; }

  // The grid's number for a drawable time.
  double index(double t) const { return std::floor(t * scale_); }
  // The column shown for a drawable time: -1 before the first, width() after
  // the last. Never decreases as t grows.
  int of(double t) const {
    const double k = index(t);
    if (!(k >= first_)) return -1;
    if (k - first_ >= static_cast<double>(width_)) return width_;
    return static_cast<int>(k - first_);
  }

 private:
  double scale_ = 0.0;
  double first_ = 0.0;
  int width_ = 0;
};

}  // namespace regsim
