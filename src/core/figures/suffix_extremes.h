#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace regsim {

// A growing sequence of values (held elsewhere, read through an accessor),
// indexed by offsets 0, 1, 2, ... It answers "from which offset on do all
// values stay within `band` of `reference`" for any reference in O(log n),
// after amortised O(1) work per value: the offsets of the values greater
// than every later value (and of those smaller than every later value) form
// two monotone staircases, and the last value outside the band is always on
// one of them.
class SuffixExtremes {
 public:
  void clear();

  // `value_at(offset)` reads a value already pushed.
  template <class ValueAt>
  void push(std::uint32_t offset, double value, ValueAt value_at);

  // The smallest offset k < count such that every value from k on satisfies
  // |value - reference| <= band (a nan value never does), for a finite
  // reference and a band that is not nan; count when even the newest value
  // is outside.
  template <class ValueAt>
  std::uint32_t settled_from(double reference, double band, std::uint32_t count, ValueAt value_at) const;

 private:
  std::vector<std::uint32_t> highs_;  // values strictly decreasing
  std::vector<std::uint32_t> lows_;   // values strictly increasing
  std::optional<std::uint32_t> last_nan_;
};

inline void SuffixExtremes::clear() {
  highs_.clear();
  lows_.clear();
  last_nan_.reset();
}

template <class ValueAt>
void SuffixExtremes::push(std::uint32_t offset, double value, ValueAt value_at) {
  if (std::isnan(value)) {
    last_nan_ = offset;
    return;
  }
  while (!highs_.empty() && value_at(highs_.back()) <= value) highs_.pop_back();
  highs_.push_back(offset);
  while (!lows_.empty() && value_at(lows_.back()) >= value) lows_.pop_back();
  lows_.push_back(offset);
}

template <class ValueAt>
std::uint32_t SuffixExtremes::settled_from(double reference, double band, std::uint32_t count,
                                           ValueAt value_at) const {
  // Rounded subtraction is monotone in its first operand, so "above the
  // band" holds for a leading part of the high staircase and "below" for a
  // leading part of the low one; the comparisons are the ones the definition
  // makes, |v - r| <= band, split into its two sides.
  const auto above = [&](std::uint32_t k) { return value_at(k) - reference > band; };
  const auto below = [&](std::uint32_t k) { return value_at(k) - reference < -band; };
  std::uint32_t from = 0;
  const auto high_end = std::partition_point(highs_.begin(), highs_.end(), above);
  if (high_end != highs_.begin()) from = std::max(from, *(high_end - 1) + 1);
  const auto low_end = std::partition_point(lows_.begin(), lows_.end(), below);
  if (low_end != lows_.begin()) from = std::max(from, *(low_end - 1) + 1);
  if (last_nan_) from = std::max(from, *last_nan_ + 1);
  return std::min(from, count);
}

}  // namespace regsim
