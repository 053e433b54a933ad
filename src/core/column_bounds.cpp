/*
 * Keeps a running minimum and maximum per block while samples enter at the back and leave at the
 * front, which works only if each push and pop_front mirrors the deque later given to bounds.
 */
#include "column_bounds.h"

#include <algorithm>

namespace regsim {

void ColumnBounds::push(double v) {
  if (blocks_.empty() || tail_ == kBlock) {
    blocks_.emplace_back();
    tail_ = 0;
  }
  ++tail_;
  // Counted above even when not plottable, so block positions still match the column.
  if (!plottable(v)) return;
  Block& b = blocks_.back();
  if (!b.any) {
    b = {v, v, true};
  } else {
    b.lower = std::min(b.lower, v);
    b.upper = std::max(b.upper, v);
  }
}

// Needs at least one sample held.
void ColumnBounds::pop_front() {
  ++head_;
  const std::size_t filled = blocks_.size() == 1 ? tail_ : kBlock;
  if (head_ == filled) {
    blocks_.pop_front();
    head_ = 0;
    if (blocks_.empty()) tail_ = 0;
  }
}

void ColumnBounds::clear() {
  blocks_.clear();
  head_ = 0;
  tail_ = 0;
}

std::optional<AxisBounds> ColumnBounds::bounds(const std::deque<double>& values) const {
  std::optional<AxisBounds> result;
  auto include = [&](double lo, double hi) {
    if (!result) {
      result = AxisBounds{lo, hi};
    } else {
      result->lower = std::min(result->lower, lo);
      result->upper = std::max(result->upper, hi);
    }
  };
  if (blocks_.empty()) return result;
  // The first block may hold dropped samples: look at the kept ones.
  const std::size_t first_count = std::min(values.size(), (blocks_.size() == 1 ? tail_ : kBlock) - head_);
  for (std::size_t i = 0; i < first_count; ++i) {
    if (plottable(values[i])) include(values[i], values[i]);
  }
  for (std::size_t k = 1; k < blocks_.size(); ++k) {
    if (blocks_[k].any) include(blocks_[k].lower, blocks_[k].upper);
  }
  return result;
}

}  // namespace regsim
