#include "figures/step_response.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace regsim {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// std::fmax and std::fmin for a `y` that is a number, inline: the library's
// calls cost more than the rest of a sample's bookkeeping. As the library
// does, a nan `x` gives `y`, and of two equal values (zeros of either sign)
// `x` is kept.
double larger(double x, double y) { return x >= y ? x : y; }
double smaller(double x, double y) { return x <= y ? x : y; }

}  // namespace

void StepResponse::start(double t0, double y0) {
  t0_ = t0;
  y0_ = y0;
  count_ = 0;
  last_t_ = t0;
  last_y_ = y0;
  highest_ = kNaN;
  lowest_ = kNaN;
  rises_.clear();
  falls_.clear();
  highs_.clear();
  lows_.clear();
  last_nan_.reset();
  if (std::isnan(y0)) {
    last_nan_ = Moment{0, t0};
  } else {
    highs_.push({0, y0, t0});
    lows_.push({0, y0, t0});
  }
}

void StepResponse::push(double t, double y) {
  const double t_before = last_t_;
  const double y_before = last_y_;
  const std::uint64_t index = ++count_;
  last_t_ = t;
  last_y_ = y;
  if (std::isnan(y)) {
    last_nan_ = Moment{index, t};
    return;
  }
  highest_ = larger(highest_, y);
  lowest_ = smaller(lowest_, y);
  // A record beats the output before the event too: a level the output was
  // at already is reached at the event itself.
  const double top = rises_.empty() ? y0_ : rises_.back().y;
  if (!(y <= top)) rises_.push_back({t_before, y_before, t, y});
  const double bottom = falls_.empty() ? y0_ : falls_.back().y;
  if (!(y >= bottom)) falls_.push_back({t_before, y_before, t, y});
  while (!highs_.empty() && highs_.back().y <= y) highs_.pop();
  highs_.push({index, y, t});
  while (!lows_.empty() && lows_.back().y >= y) lows_.pop();
  lows_.push({index, y, t});
}

void StepResponse::Stack::grow() { items_.resize(std::max<std::size_t>(64, 2 * items_.size())); }

std::optional<double> StepResponse::first_reached(double level, bool rising) const {
  const auto there = [&](double y) { return rising ? y >= level : y <= level; };
  if (there(y0_)) return t0_;
  const std::vector<Record>& records = rising ? rises_ : falls_;
  const auto first = std::partition_point(records.begin(), records.end(), [&](const Record& r) { return !there(r.y); });
  if (first == records.end()) return std::nullopt;
  const Record& r = *first;
  if (there(r.y_before)) return r.t_before;
  return r.t_before + (level - r.y_before) * (r.t - r.t_before) / (r.y - r.y_before);
}

std::optional<StepResponse::Moment> StepResponse::last_outside(double reference, double band) const {
  // Rounded subtraction is monotone in its first operand, so "above the
  // band" holds for a leading part of the highs and "below" for a leading
  // part of the lows; the comparisons are those of |y - r| <= band, split
  // into its two sides.
  const auto above = [&](const Entry& e) { return e.y - reference > band; };
  const auto below = [&](const Entry& e) { return e.y - reference < -band; };
  std::optional<Moment> last = last_nan_;
  const auto later = [&](const Entry& e) {
    if (!last || e.index > last->index) last = Moment{e.index, e.t};
  };
  const auto high_end = std::partition_point(highs_.begin(), highs_.end(), above);
  if (high_end != highs_.begin()) later(*(high_end - 1));
  const auto low_end = std::partition_point(lows_.begin(), lows_.end(), below);
  if (low_end != lows_.begin()) later(*(low_end - 1));
  return last;
}

}  // namespace regsim
