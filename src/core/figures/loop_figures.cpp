/*
 * Computes control quality figures incrementally over a sliding window of run samples. follow()
 * compares the series and context with what it last saw, then either reads everything again
 * through restart() or trims with drop_to() and feeds new samples to append(). append() updates
 * the interval sums, the latest setpoint step, the on/off edges and the runs at a limit; values()
 * and saturation_bands() read that state. Samples and intervals are kept under absolute indices,
 * which local() turns into positions, so first_ must agree with the series before a lookup.
 */
#include "loop_figures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "plot_range.h"

namespace regsim {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Limits compared bit for bit: a nan limit is still the same limit.
bool same_value(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

LoopContext LoopContext::of(const Controller& controller, bool closed) {
  LoopContext context;
  context.closed = closed;
  if (const auto* pid = std::get_if<PIDController>(&controller)) {
    context.kind = Kind::PID;
    context.u_min = pid->u_min;
    context.u_max = pid->u_max;
  } else {
    const auto& on_off = std::get<TwoPositionController>(controller);
    context.kind = Kind::TwoPosition;
    context.u_off = on_off.u_off;
    context.u_on = on_off.u_on;
  }
  return context;
}

void LoopFigures::follow(const RunSeries& series, const LoopContext& context) {
  const bool pid = context.kind == LoopContext::Kind::PID;
  // The time at a limit is summed for the limits in use; other limits, other sums.
  const bool limits_changed = pid != tracks_limits_ || (pid && (!same_value(context.u_min, context_.u_min) ||
                                                                !same_value(context.u_max, context_.u_max)));
  // So are the cycles, found anew for other levels.
  const bool levels_changed = !pid && (!tracks_levels_ || !same_value(context.u_off, context_.u_off) ||
                                       !same_value(context.u_on, context_.u_on));
  // Stored before any restart, because append() reads the limits and levels from here. A change of
  // `closed` alone needs no restart: it affects which figures are given out, not what is summed.
  context_ = context;
  tracks_limits_ = pid;
  tracks_levels_ = !pid;
  // A new series, or one whose followed samples have all been dropped
  // (many ticks between two calls with a short window), is read afresh.
  if (!following_ || limits_changed || levels_changed || series.generation() != generation_ ||
      series.dropped() >= end_) {
    restart(series);
    return;
  }
  // Must come before the appends, since local() is relative to first_. At least one followed
  // sample is still in the series here.
  drop_to(series.dropped());
  while (end_ < first_ + series.size()) append(series);
}

void LoopFigures::moved_into(const RunSeries& series) {
  // Anything but the very samples followed is read afresh at the next follow.
  following_ = following_ && series.dropped() == first_ && first_ + series.size() == end_;
  // Without the new generation the next follow() would restart.
  generation_ = series.generation();
}

void LoopFigures::restart(const RunSeries& series) {
  following_ = true;
  generation_ = series.generation();
  first_ = series.dropped();
  end_ = first_;
  sums_.clear();
  // The old contents of step_ may stay, as has_step_ guards them.
  has_step_ = false;
  edge_before_.reset();
  edge_last_.reset();
  saturated_.clear();
  while (end_ < first_ + series.size()) append(series);
}

void LoopFigures::drop_to(std::uint64_t first) {
  first_ = first;
  // Interval i needs sample i - 1: the oldest kept interval is first + 1.
  const std::uint64_t first_interval = first + 1;
  sums_.drop_before(first_interval);
  if (has_step_ && step_.j < first_interval) has_step_ = false;
  if (edge_before_ && *edge_before_ < first_interval) edge_before_.reset();
  if (edge_last_ && *edge_last_ < first_interval) edge_last_.reset();
  while (!saturated_.empty() && saturated_.front().last < first_interval) saturated_.pop_front();
  // A run cut by the window's start is shortened: with first = 100, the run 95..120 becomes
  // 101..120. saturation_bands() can then still read the sample before the run.
  if (!saturated_.empty()) saturated_.front().first = std::max(saturated_.front().first, first_interval);
}

void LoopFigures::append(const RunSeries& series) {
  const std::uint64_t a = end_++;
  const std::size_t k = local(a);
  const double u = series.u_data()[k];
  const double y = series.y_data()[k];
  if (a > first_) {
    sums_.push(a, terms_of(series, a));
    if (tracks_limits_ && at_limit(u)) {
      if (!saturated_.empty() && saturated_.back().last + 1 == a) {
        saturated_.back().last = a;
      } else {
        saturated_.push_back({a, a});
      }
    }
    // Comes before follow_step(), so that sample j itself counts towards the peak, the crossings
    // and the tail.
    if (series.sp_data()[k] != series.sp_data()[k - 1]) start_step(series, a);
  }
  if (has_step_) follow_step(series, a);
  if (a > first_ && series.u_data()[k - 1] == context_.u_off && u == context_.u_on) {
    start_edge(a, y);
  } else if (edge_last_) {
    since_low_ = std::fmin(since_low_, y);
    since_high_ = std::fmax(since_high_, y);
  }
}

void LoopFigures::start_step(const RunSeries& series, std::uint64_t a) {
  const std::size_t k = local(a);
  step_.j = a;
  step_.r0 = series.sp_data()[k - 1];
  step_.r1 = series.sp_data()[k];
  step_.delta = step_.r1 - step_.r0;
  // The sign lets a downward step be judged like an upward one: from 5 to 2, an output of 1.4
  // gives -1 * (1.4 - 2) = 0.6 past the target, an overshoot of 20 % of the step size 3.
  step_.sign = step_.delta > 0 ? 1.0 : -1.0;
  // Times are measured from the last sample that still had the old setpoint.
  step_.t0 = series.t_data()[k - 1];
  step_.peak = kNaN;
  step_.t10.reset();
  step_.t90.reset();
  step_.tail.clear();
  has_step_ = true;
}

void LoopFigures::follow_step(const RunSeries& series, std::uint64_t a) {
  const double y = series.y_data()[local(a)];
  // fmax skips a nan output: the peak is that of the numbers.
  step_.peak = std::fmax(step_.peak, step_.sign * (y - step_.r1));
  if (!step_.t10) step_.t10 = crossing(series, a, 0.1);
  if (!step_.t90) step_.t90 = crossing(series, a, 0.9);
  const auto& ys = series.y_data();
  const std::uint64_t j = step_.j;
  // Offsets count from j, so those already stored stay valid when drop_to() moves first_.
  step_.tail.push(static_cast<std::uint32_t>(a - j), y,
                  [&](std::uint32_t offset) { return ys[local(j + offset)]; });
}

std::optional<double> LoopFigures::crossing(const RunSeries& series, std::uint64_t a, double fraction) const {
  const std::size_t i = local(a);
  const auto& t = series.t_data();
  const auto& y = series.y_data();
  const double level = step_.r0 + fraction * step_.delta;
  // Written as a negated >= so that a nan output counts as not having reached the level.
  if (!(step_.sign * (y[i] - level) >= 0)) return std::nullopt;
  // Only possible at the step's first sample; later on, the previous sample would already have
  // recorded the crossing.
  if (step_.sign * (y[i - 1] - level) >= 0) return t[i - 1];
  // Linear interpolation between the two samples: for level 1, y going from 0.5 at 2 s to 1.5 at 3
  // s crosses at 2.5 s.
  return t[i - 1] + (level - y[i - 1]) * (t[i] - t[i - 1]) / (y[i] - y[i - 1]);
}

void LoopFigures::start_edge(std::uint64_t a, double y) {
  if (edge_last_) {
    // The cycle just closed spans both edges, inclusive.
    cycle_low_ = std::fmin(since_low_, y);
    cycle_high_ = std::fmax(since_high_, y);
    // Moves together with cycle_low_ and cycle_high_, so the stored range belongs to the cycle
    // between the two stored edges.
    edge_before_ = edge_last_;
  } else {
    edge_before_.reset();
  }
  edge_last_ = a;
  // The edge sample also opens the next cycle, so its y counts in both ranges.
  since_low_ = y;
  since_high_ = y;
}

bool LoopFigures::at_limit(double u) const { return u == context_.u_min || u == context_.u_max; }

// The areas use the trapezoid rule: dt = 0.5 with errors 2 and -1 adds 0.75 to the first sum and
// 1.25 to the second. Time at a limit is credited by the interval's newer sample, the same test
// append() uses for saturated_, so the bands and the percentage agree. IntervalSums::sum() calls
// this again for the oldest block, so a change of limits has to restart the sums.
IntervalSums::Terms LoopFigures::terms_of(const RunSeries& series, std::uint64_t interval) const {
  const std::size_t i = local(interval);
  const auto& e = series.e_data();
  const auto& u = series.u_data();
  const double dt = series.t_data()[i] - series.t_data()[i - 1];
  return {dt * (std::abs(e[i]) + std::abs(e[i - 1])) / 2,  //
          dt * (e[i] * e[i] + e[i - 1] * e[i - 1]) / 2,    //
          tracks_limits_ && at_limit(u[i]) ? dt : 0.0,     //
          u[i] != u[i - 1] ? 1.0 : 0.0};
}

bool LoopFigures::matches(const RunSeries& series) const {
  return following_ && series.generation() == generation_ && series.dropped() == first_ &&
         first_ + series.size() == end_;
}

FigureValues LoopFigures::values(const RunSeries& series) const {
  FigureValues v;
  if (!matches(series) || series.size() < 2) return v;
  const std::size_t n = series.size();
  const auto& t = series.t_data();
  const auto& y = series.y_data();
  // The sum starts at first_ + 1 because the window's first sample has no predecessor to form an
  // interval with.
  const auto sums = sums_.sum(first_ + 1, end_ - 1, [&](std::uint64_t i) { return terms_of(series, i); });
  v.iae = sums[0];
  v.ise = sums[1];
  if (context_.pid_closed()) v.saturation = 100.0 * sums[2] / (t[n - 1] - t[0]);
  if (context_.two_position_closed()) {
    // A sum of ones is a whole number, so the cast loses nothing.
    v.switches = static_cast<std::uint64_t>(sums[3]);
    // edge_before_ is older than edge_last_ and drops out first, so when it is set both are.
    if (edge_before_) {
      v.cycle_period = t[local(*edge_last_)] - t[local(*edge_before_)];
      v.cycle_amplitude = cycle_high_ - cycle_low_;
    }
  }
  // The new setpoint must have held for two samples (j <= n - 2); a step to
  // or from a non-finite setpoint has no size to measure against.
  if (!has_step_ || step_.j + 1 >= end_ || !std::isfinite(step_.delta)) return v;
  const double size = std::abs(step_.delta);
  // An output gone to infinity overshot by no percentage there is.
  if (std::isfinite(step_.peak)) v.overshoot = 100.0 * std::fmax(0.0, step_.peak) / size;
  // An output at the 90 % level is also past the 10 % level, so t10 is set whenever t90 is.
  if (step_.t90) v.rise_time = *step_.t90 - *step_.t10;
  const double final_value = y[n - 1];
  if (std::isfinite(final_value)) {
    const std::uint64_t j = step_.j;
    const auto count = static_cast<std::uint32_t>(end_ - j);
    // The band is 2 % of the step around the newest output, not around the setpoint: a step from 0
    // to 10 allows 0.2 either way. The newest value always lies within its own band, so `from`
    // stays below count and the time lookup is in range.
    const std::uint32_t from =
        step_.tail.settled_from(final_value, 0.02 * size, count, [&](std::uint32_t offset) { return y[local(j + offset)]; });
    v.settling_time = t[local(j + from)] - step_.t0;
  }
  v.steady_error = series.e_data()[n - 1];
  return v;
}

std::vector<TimeBand> LoopFigures::saturation_bands(const RunSeries& series) const {
  std::vector<TimeBand> bands;
  if (!context_.pid_closed() || !matches(series)) return bands;
  const auto& t = series.t_data();
  bands.reserve(saturated_.size());
  // Interval i starts at sample i - 1, so with first_ = 0 the run 5..7 becomes the band from t[4]
  // to t[7].
  for (const IndexRun& run : saturated_) bands.push_back({t[local(run.first) - 1], t[local(run.last)]});
  return bands;
}

std::string figure_text(std::optional<double> value, std::string_view unit) {
  if (!value || std::isnan(*value)) return "—";
  // Four significant digits need at most 11 characters, as in -1.235e+308, so the buffer cannot
  // run out.
  std::array<char, 32> buf;
  // to_chars with a precision writes what printf("%.4g") writes in the C locale.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), *value, std::chars_format::general, 4);
  std::string text(buf.data(), res.ptr);
  if (!unit.empty()) text.append(" ").append(unit);
  return text;
}

std::string count_text(std::optional<std::uint64_t> count) {
  return count ? std::to_string(*count) : std::string("—");
}

bool output_diverged(double y) { return !plottable(y); }

}  // namespace regsim
