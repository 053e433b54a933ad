#include "plot/readout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace regsim {

std::optional<std::size_t> nearest_sample(const std::deque<double>& t_data, double time) {
  std::optional<std::size_t> best;
  double best_distance = 0.0;
  for (std::size_t i = 0; i < t_data.size(); ++i) {
    const double d = std::abs(t_data[i] - time);
    // Strict comparison keeps the lowest index on a tie; nan never wins over
    // a number but a first nan is replaced by the first number that follows.
    if (!best || d < best_distance || (std::isnan(best_distance) && !std::isnan(d))) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

std::optional<std::size_t> nearest_sample(const RunSeries& series, const PlotIndex& index, double time) {
  const std::deque<double>& t = series.t_data();
  // A pointer at no finite time has no nearer side to halve towards.
  if (!index.times_sorted() || !std::isfinite(time)) return nearest_sample(t, time);
  if (t.empty()) return std::nullopt;
  const auto after = std::lower_bound(t.begin(), t.end(), time);
  if (after == t.begin()) return 0;
  // The first of the equal times before the pointer: the lowest index wins.
  const auto before = std::lower_bound(t.begin(), after, *(after - 1));
  const auto position = [&t](auto it) { return static_cast<std::size_t>(it - t.begin()); };
  if (after == t.end()) return position(before);
  // The same distances the scan compares, |t - time|; a tie goes to the earlier.
  return time - *before <= *after - time ? position(before) : position(after);
}

std::string format_fixed2(double x) {
  if (std::isnan(x)) return "nan";
  // 309 integer digits + point + 2 decimals + sign fit comfortably.
  std::array<char, 320> buf;
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, 2);
  return std::string(buf.data(), res.ptr);
}

}  // namespace regsim
