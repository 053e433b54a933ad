#include "figures/loop_figures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

#include "text/number_text.h"
#include "plot/plot_range.h"

namespace regsim {

namespace {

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

// The work of every sample, inline in the loop that feeds it.
inline bool LoopFigures::at_limit(double u) const { return u == context_.u_min || u == context_.u_max; }

inline IntervalSums::Terms LoopFigures::terms_between(const Point& before, const Point& now) const {
  const double dt = now.t - before.t;
  return {dt * (std::abs(now.e) + std::abs(before.e)) / 2,  //
          dt * (now.e * now.e + before.e * before.e) / 2,    //
          tracks_limits_ && at_limit(now.u) ? dt : 0.0,      //
          now.u != before.u ? 1.0 : 0.0};
}

void LoopFigures::append_new(const RunSeries& series) {
  const std::size_t from = local(end_);
  const std::size_t to = series.size();
  if (from >= to) return;
  // One pass per part of the figures, each over the columns it needs with
  // iterators, not indices: a window takes in millions of samples a second.
  const auto at = [from](const std::deque<double>& column) {
    return column.begin() + static_cast<std::ptrdiff_t>(from);
  };
  const std::size_t count = to - from;
  // The edges read the previous sample's u before the sums move it on.
  if (tracks_levels_) follow_edges(at(series.u_data()), at(series.y_data()), count);
  if (context_.step_figures) follow_event(at(series.t_data()), at(series.y_data()), at(series.sp_data()), count);
  follow_sums(at(series.t_data()), at(series.e_data()), at(series.u_data()), count);
  end_ += count;
}

template <class It>
void LoopFigures::follow_sums(It t, It e, It u, std::size_t count) {
  // The previous sample's values are kept from its own pass, which always
  // came just before.
  Point before = previous_;
  std::uint64_t first = end_;
  const std::uint64_t end = end_ + count;
  // The oldest kept sample closes no interval.
  if (first == first_ && first < end) {
    before = {*t++, *e++, *u++};
    ++first;
  }
  for (std::uint64_t a = first; a < end;) {
    IntervalSums::Terms& block = sums_.block_of(a);
    // One variable per sum, the iterators local: an array here stays in
    // memory, and each sum would wait for its own store to come back.
    double iae = block[0], ise = block[1], at_limits = block[2], changes = block[3];
    for (const std::uint64_t stop = std::min(end, IntervalSums::block_end(a)); a < stop; ++a) {
      const Point now{*t, *e, *u};
      ++t;
      ++e;
      ++u;
      const IntervalSums::Terms terms = terms_between(before, now);
      iae += terms[0];
      ise += terms[1];
      at_limits += terms[2];
      changes += terms[3];
      if (tracks_limits_ && at_limit(now.u)) [[unlikely]] note_at_limit(a);
      before = now;
    }
    block = {iae, ise, at_limits, changes};
  }
  previous_ = before;
}

void LoopFigures::note_at_limit(std::uint64_t a) {
  if (!saturated_.empty() && saturated_.back().last + 1 == a) {
    saturated_.back().last = a;
  } else {
    saturated_.push_back({a, a});
  }
}

inline std::optional<FigureEvent> LoopFigures::event_at(const Seen& before, const Seen& after) const {
  if (context_.setpoint_steps && after.sp != before.sp) return FigureEvent::SetpointStep;
  if (!context_.load_enabled) return std::nullopt;
  // The load acts from the first sample whose time reaches its time; from
  // the first recorded sample when that time is the start or earlier.
  const double at = context_.load_time;
  if (after.t >= at && (!(before.t >= at) || after.index == 1)) return FigureEvent::LoadStep;
  return std::nullopt;
}

template <class It>
void LoopFigures::follow_event(It t, It y, It sp, std::size_t count) {
  const std::uint64_t last = end_ + count - 1;
  if (last < event_next_) return;
  if (!has_event_ && !context_.setpoint_steps && !context_.load_enabled) {
    // No event can begin and none is followed (a sine without a load):
    // only the latest sample matters, to the one after it.
    const auto back = static_cast<std::ptrdiff_t>(count - 1);
    seen_ = Seen{last, t[back], y[back], sp[back]};
    event_next_ = last + 1;
    return;
  }
  // Samples read again for other limits were seen already.
  const std::uint64_t from = std::max(end_, event_next_);
  const auto skipped = static_cast<std::ptrdiff_t>(from - end_);
  t += skipped;
  y += skipped;
  sp += skipped;
  // The latest event among the new samples first: the response of an
  // earlier one would only be started again by it, so the samples before
  // it are not pushed at all.
  std::optional<Seen> event_before;
  Seen event_after{};
  FigureEvent event_kind = FigureEvent::None;
  // The sample before each new one, kept in locals: this pass looks at
  // every sample and finds an event at very few.
  bool has_before = seen_ && seen_->index + 1 == from;
  Seen before = has_before ? *seen_ : Seen{};
  {
    It ti = t, yi = y, si = sp;
    for (std::uint64_t a = from; a <= last; ++a, ++ti, ++yi, ++si) {
      const Seen now{a, *ti, *yi, *si};
      if (has_before) {
        if (const auto kind = event_at(before, now)) [[unlikely]] {
          event_before = before;
          event_after = now;
          event_kind = *kind;
        }
      }
      before = now;
      has_before = true;
    }
  }
  std::uint64_t push_from = from;
  if (event_before) {
    start_event(*event_before, event_after, event_kind);
    const auto ahead = static_cast<std::ptrdiff_t>(event_after.index - from);
    t += ahead;
    y += ahead;
    push_from = event_after.index;
  }
  if (has_event_) {
    for (std::uint64_t a = push_from; a <= last; ++a, ++t, ++y) event_.response.push(*t, *y);
  }
  seen_ = before;
  event_next_ = last + 1;
}

void LoopFigures::follow_edges(Column u, Column y, std::size_t count) {
  double u_before = previous_.u;
  for (std::uint64_t a = end_; a < end_ + count; ++a, ++u, ++y) {
    if (a > first_ && u_before == context_.u_off && *u == context_.u_on) {
      start_edge(a, *y);
    } else if (edge_last_) {
      since_low_ = std::fmin(since_low_, *y);
      since_high_ = std::fmax(since_high_, *y);
    }
    u_before = *u;
  }
}

void LoopFigures::follow(const RunSeries& series, const LoopContext& context) {
  const bool pid = context.kind == LoopContext::Kind::PID;
  // The time at a limit is summed for the limits in use; other limits, other sums.
  const bool limits_changed = pid != tracks_limits_ || (pid && (!same_value(context.u_min, context_.u_min) ||
                                                                !same_value(context.u_max, context_.u_max)));
  // So are the cycles, found anew for other levels.
  const bool levels_changed = !pid && (!tracks_levels_ || !same_value(context.u_off, context_.u_off) ||
                                       !same_value(context.u_on, context_.u_on));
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
  drop_to(series.dropped());
  append_new(series);
}

void LoopFigures::moved_into(const RunSeries& series) {
  // Anything but the very samples followed is read afresh at the next follow.
  following_ = following_ && series.dropped() == first_ && first_ + series.size() == end_;
  // Without the new generation the next follow() would restart.
  generation_ = series.generation();
}

void LoopFigures::restart(const RunSeries& series) {
  // Other limits or levels read the kept samples again; the event has seen
  // them already and goes on, unless the series is another one or samples
  // it never saw have come and gone.
  const bool same_samples = following_ && series.generation() == generation_ && series.dropped() <= end_;
  if (!same_samples) {
    has_event_ = false;
    event_next_ = series.dropped();
    seen_.reset();
  }
  following_ = true;
  generation_ = series.generation();
  first_ = series.dropped();
  end_ = first_;
  sums_.clear();
  edge_before_.reset();
  edge_last_.reset();
  saturated_.clear();
  append_new(series);
}

void LoopFigures::drop_to(std::uint64_t first) {
  first_ = first;
  // Interval i needs sample i - 1: the oldest kept interval is first + 1.
  const std::uint64_t first_interval = first + 1;
  sums_.drop_before(first_interval);
  if (edge_before_ && *edge_before_ < first_interval) edge_before_.reset();
  if (edge_last_ && *edge_last_ < first_interval) edge_last_.reset();
  while (!saturated_.empty() && saturated_.front().last < first_interval) saturated_.pop_front();
  if (!saturated_.empty()) saturated_.front().first = std::max(saturated_.front().first, first_interval);
}

void LoopFigures::start_event(const Seen& before, const Seen& after, FigureEvent kind) {
  event_.kind = kind;
  event_.j = after.index;
  event_.r0 = before.sp;
  event_.r1 = after.sp;
  event_.response.start(before.t, before.y);
  has_event_ = true;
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

template <class It>
IntervalSums::Terms LoopFigures::terms_over(It t, It e, It u, std::uint64_t count) const {
  // Interval i lies between samples i - 1 and i; the columns are walked
  // oldest first, as the samples came in.
  Point before{*t++, *e++, *u++};
  IntervalSums::Terms total{};
  for (std::uint64_t i = 0; i < count; ++i) {
    const Point now{*t++, *e++, *u++};
    const IntervalSums::Terms terms = terms_between(before, now);
    for (std::size_t c = 0; c < IntervalSums::kColumns; ++c) total[c] += terms[c];
    before = now;
  }
  return total;
}

IntervalSums::Terms LoopFigures::terms_added(const RunSeries& series, std::uint64_t from, std::uint64_t to) const {
  const auto at = [&](const std::deque<double>& column) {
    return column.begin() + static_cast<std::ptrdiff_t>(local(from) - 1);
  };
  return terms_over(at(series.t_data()), at(series.e_data()), at(series.u_data()), to - from + 1);
}

bool LoopFigures::matches(const RunSeries& series) const {
  return following_ && series.generation() == generation_ && series.dropped() == first_ &&
         first_ + series.size() == end_;
}

template <class HeadSum>
void LoopFigures::add_values(FigureValues& v, std::uint64_t first, std::size_t n, double t_first, double t_last,
                             HeadSum head_sum) const {
  // The step's figures need no samples of the window: it may keep only one.
  if (has_event_ && context_.setpoint_steps && context_.step_figures) event_figures(v);
  if (n < 2) return;
  const auto sums = sums_.sum(first + 1, end_ - 1, head_sum);
  v.iae = sums[0];
  v.ise = sums[1];
  if (context_.pid_closed()) v.saturation = 100.0 * sums[2] / (t_last - t_first);
  if (context_.two_position_closed()) v.switches = static_cast<std::uint64_t>(sums[3]);
}

FigureValues LoopFigures::values(const RunSeries& series) const {
  FigureValues v;
  if (!matches(series)) return v;
  const std::size_t n = series.size();
  const auto& t = series.t_data();
  add_values(v, first_, n, n ? t.front() : 0.0, n ? t.back() : 0.0,
             [&](std::uint64_t from, std::uint64_t to) { return terms_added(series, from, to); });
  if (n >= 2 && context_.two_position_closed() && edge_before_) {
    v.cycle_period = t[local(*edge_last_)] - t[local(*edge_before_)];
    v.cycle_amplitude = cycle_high_ - cycle_low_;
  }
  return v;
}

void LoopFigures::start_unkept(const LoopContext& context) {
  *this = LoopFigures();
  context_ = context;
  tracks_limits_ = context.kind == LoopContext::Kind::PID;
  following_ = true;
}

void LoopFigures::take_unkept(const Columns& block, std::size_t count) {
  if (count == 0) return;
  // The passes of append_new, over arrays instead of the series' columns;
  // the blocks of sums are all kept, those a window drops never read.
  if (context_.step_figures) follow_event(block.t, block.y, block.sp, count);
  follow_sums(block.t, block.e, block.u, count);
  end_ += count;
}

FigureValues LoopFigures::unkept_values(std::uint64_t first, const Columns& head,
                                        [[maybe_unused]] std::size_t head_count) const {
  FigureValues v;
  const auto n = static_cast<std::size_t>(end_ - first);
  const auto head_sum = [&](std::uint64_t from, std::uint64_t to) {
    const std::size_t before = static_cast<std::size_t>(from - 1 - first);
    return terms_over(head.t + before, head.e + before, head.u + before, to - from + 1);
  };
  assert(n < 2 || head_count >= std::min<std::size_t>(n, kHeadSamples));
  add_values(v, first, n, head.t[0], previous_.t, head_sum);
  return v;
}

std::optional<double> LoopFigures::exact_final_value() const {
  if (!context_.rest) return std::nullopt;
  const LinearRest& rest = *context_.rest;
  const StepResponse& response = event_.response;
  const bool loaded = context_.load_enabled && response.last_t() >= context_.load_time;
  const double d = loaded ? context_.load_amplitude : 0.0;
  const double r = event_.r1;
  // A term that is not there adds nothing, not 0·inf.
  const auto value = [&](double per_setpoint, double per_load) {
    return d == 0 ? per_setpoint * r : per_setpoint * r + per_load * d;
  };
  const double y = value(rest.y_per_setpoint, rest.y_per_load);
  if (!std::isfinite(y)) return std::nullopt;
  if (context_.pid_closed()) {
    const double u = value(rest.u_per_setpoint, rest.u_per_load);
    // A rest the limits do not allow is not where a saturated loop ends.
    if (!(u >= context_.u_min && u <= context_.u_max)) return std::nullopt;
  }
  return y;
}

namespace {

// What a person reads as no difference at all: a rounding residue far
// below the size of the step.
double as_read(double value, double step) { return std::abs(value) < 1e-9 * std::abs(step) ? 0.0 : value; }

}  // namespace

void LoopFigures::event_figures(FigureValues& v) const {
  const StepResponse& response = event_.response;
  // The new setpoint must have held for two samples; a step to or from a
  // non-finite setpoint has no size to measure against.
  if (response.count() < 2) return;
  const bool load = event_.kind == FigureEvent::LoadStep;
  if (!load && !std::isfinite(event_.r1 - event_.r0)) return;
  v.event = event_.kind;
  v.awaiting_rest = true;
  const std::optional<double> exact = exact_final_value();
  const double final_value = exact ? *exact : response.last_y();
  const double y0 = response.y0();
  if (!std::isfinite(final_value) || !std::isfinite(y0)) return;
  const double size = std::abs(final_value - y0);
  const double deviation = std::fmax(std::abs(response.highest() - final_value),
                                     std::abs(response.lowest() - final_value));
  const double band = 0.02 * (load ? deviation : size);
  if (std::isnan(band)) return;
  const std::optional<StepResponse::Moment> out = response.last_outside(final_value, band);
  const std::uint64_t out_index = out ? out->index : 0;
  const double out_t = out ? out->t : response.t0();
  const double since = response.last_t() - response.t0();
  const bool settled = out_index < response.count() && response.count() - out_index >= kSettledSamples &&
                       response.last_t() - out_t >= since / 4;
  // A value the output merely passes through is no final value.
  if (!exact && !settled) return;
  v.awaiting_rest = !settled;
  if (load) {
    if (std::isfinite(deviation)) v.load_deviation = deviation;
    if (settled) v.recovery_time = out_t - response.t0();
    return;
  }
  const double step = event_.r1 - event_.r0;
  if (size > 0) {
    const bool rising = final_value > y0;
    const double sign = rising ? 1.0 : -1.0;
    const double extreme = rising ? response.highest() : response.lowest();
    // An output gone to infinity overshot by no percentage there is.
    if (std::isfinite(extreme)) {
      const double overshoot = std::fmax(0.0, sign * (extreme - final_value)) / size;
      v.overshoot = 100.0 * as_read(overshoot, 1.0);
    }
    const auto t10 = response.first_reached(y0 + 0.1 * (final_value - y0), rising);
    const auto t90 = response.first_reached(y0 + 0.9 * (final_value - y0), rising);
    if (t10 && t90) v.rise_time = *t90 - *t10;
  }
  if (!settled) return;
  // An output that never moved has not settled after the step: it has not
  // answered it (a loop with no gain at all would otherwise look fastest).
  if (size > 0) v.settling_time = out_t - response.t0();
  v.steady_error = as_read(event_.r1 - final_value, step);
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
  std::string text = format_significant(*value, 4);
  if (!unit.empty()) text.append(" ").append(unit);
  return text;
}

std::string count_text(std::optional<std::uint64_t> count) {
  return count ? std::to_string(*count) : std::string("—");
}

}  // namespace regsim
