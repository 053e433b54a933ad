#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "plot_range.h"

namespace regsim {

// Lowest and highest plottable value of one column of the run series, kept
// per block of samples, so the plot can fit its axes to a window of 600 000
// samples by looking at a few thousand numbers instead of all of them.
class ColumnBounds {
 public:
  static constexpr std::size_t kBlock = 256;

  void push(double v);
  void pop_front();
  void clear();
  // Bounds of the plottable values of `values`, the column these bounds
  // follow: the partly dropped first block is scanned, the rest summarised.
  std::optional<AxisBounds> bounds(const std::deque<double>& values) const;

 private:
  struct Block {
    double lower = 0.0;
    double upper = 0.0;
    bool any = false;
  };
  std::deque<Block> blocks_;
  std::size_t head_ = 0;  // dropped samples at the start of the first block
  std::size_t tail_ = 0;  // samples in the last block
};

}  // namespace regsim
