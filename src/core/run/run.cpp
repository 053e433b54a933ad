#include "run/run.h"

#include <exception>
#include <limits>
#include <variant>

namespace regsim {

Run::Run(const RunSettings& settings)
    : settings_(settings),
      loop_(settings.make_controller(), settings.plant, settings.dt, settings.delay_ticks_at(settings.dt)) {}

void Run::rebuild_loop() {
  loop_ = ControlSystem(settings_.make_controller(), settings_.plant, settings_.dt,
                        settings_.delay_ticks_at(settings_.dt));
}

void Run::apply_plant() {
  const auto [a, b, c, k] = settings_.plant;
  loop_.set_params(a, b, c, k);
  // Counted in the loop's own step, which stays until the loop is rebuilt.
  // Another number of ticks starts the line of past outputs empty; the same
  // one leaves it running.
  loop_.delay_ticks = settings_.delay_ticks_at(loop_.dt);
}

void Run::reset_sp_time() { sp_time_offset_ = series_.empty() ? 0.0 : series_.t_data().back(); }

void Run::start() {
  series_.clear();
  series_.push({0, 0, 0, 0, 0, Sample::ALL});
  last_time_ = 0.0;
  dropped_beyond_kept_limit_ = false;
  divergence_.restart();
  disturbance_.restart(settings_.seed);
  // The start sample's controller did nothing yet.
  pid_parts_.clear();
  if (keeps_pid_parts_) pid_parts_.push(0.0, 0.0, 0.0);
}

void Run::clear() {
  series_.clear();
  pid_parts_.clear();
  last_time_ = 0.0;
  dropped_beyond_kept_limit_ = false;
  divergence_.restart();
}

void Run::load(RunSeries&& series) {
  series_.replace(std::move(series));
  // A run file holds no controller parts.
  pid_parts_.clear();
  last_time_ = series_.empty() ? 0.0 : series_.t_data().back();
  dropped_beyond_kept_limit_ = false;
  divergence_.restart();
}

RecordOutcome Run::record() {
  const RunSettings& s = settings_;
  const double t = previous_time() + s.dt;
  const SetpointValue sp = setpoint_at(s.setpoint, s.sp_base, s.sp_amp, s.sp_freq, t - sp_time_offset_);
  const double disturbance = s.disturbance ? disturbance_.draw(s.disturbance_amp) : 0.0;
  const bool open_loop = !s.closed_loop;
  // The load enters at the sample of its time, at the same t as the setpoint.
  const double load = s.load.enabled && t >= s.load.time ? s.load.amplitude : -0.0;
  RecordOutcome outcome;
  LoopOutput out{};
  // Manual mode is a switch, like the loop's own: it reaches the controller
  // in use at the next sample, without building a new one.
  if (auto* pid = std::get_if<PIDController>(&loop_.controller)) {
    pid->manual = s.pid.manual;
    pid->u_manual = s.pid.u_manual;
  }
  try {
    out = loop_.step(sp.value, disturbance, open_loop, load);
  } catch (const std::exception& e) {
    outcome.failure = e.what();
    return outcome;
  }
  std::uint8_t whole_zero = 0;
  if (sp.whole_zero) whole_zero |= Sample::SP;
  // In open loop u is the setpoint itself, whole zero and all.
  if (sp.whole_zero && open_loop) whole_zero |= Sample::U;
  const Sample sample{t, out.y, out.u, out.e, sp.value, whole_zero};
  series_.push(sample);
  divergence_.saw(sample, series_.dropped() + series_.size());
  last_time_ = t;
  series_.trim_to_window(s.window);
  if (keeps_pid_parts_) keep_pid_parts(open_loop);
  outcome.recorded = true;
  outcome.sample = sample;
  outcome.closed = !open_loop;
  outcome.beyond_kept_limit = series_.drop_oldest_beyond(kept_sample_limit_);
  if (keeps_pid_parts_) pid_parts_.drop_oldest_beyond(series_.size());
  dropped_beyond_kept_limit_ |= outcome.beyond_kept_limit;
  return outcome;
}

void Run::keep_pid_parts(bool open_loop) {
  const auto* pid = std::get_if<PIDController>(&loop_.controller);
  if (pid && !open_loop) {
    pid_parts_.push(pid->last_proportional, pid->last_integral_part(), pid->last_derivative);
  } else {
    // No controller acted: nothing of it to draw.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    pid_parts_.push(none, none, none);
  }
  pid_parts_.drop_oldest_beyond(series_.size());
}

void Run::set_keeps_pid_parts(bool keep) {
  keeps_pid_parts_ = keep;
  if (!keep) pid_parts_.clear();
}

}  // namespace regsim
