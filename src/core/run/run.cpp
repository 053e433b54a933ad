#include "run/run.h"

#include "run/loop_sample.h"

#include <utility>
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
  RecordOutcome outcome;
  ComputedSample computed;
  if (!compute(computed, outcome.failure)) return outcome;
  told(outcome, computed, keep_sample(computed));
  return outcome;
}

bool Run::advance(std::string& failure) {
  ComputedSample computed;
  if (!compute(computed, failure)) [[unlikely]] return false;
  keep_sample(computed);
  return true;
}

RecordOutcome Run::keep(const ComputedSample& computed) {
  RecordOutcome outcome;
  told(outcome, computed, keep_sample(computed));
  return outcome;
}

bool Run::compute(ComputedSample& computed, std::string& failure) {
  return compute_loop_sample(loop_, disturbance_, settings_, previous_time() + settings_.dt, sp_time_offset_,
                             keeps_pid_parts_, computed, failure);
}

bool Run::keep_sample(const ComputedSample& computed) {
  const Sample& sample = computed.sample;
  series_.push(sample);
  divergence_.saw(sample, series_.dropped() + series_.size());
  last_time_ = sample.t;
  series_.trim_to_window(settings_.window);
  if (keeps_pid_parts_) {
    pid_parts_.push(computed.proportional, computed.integral, computed.derivative);
    pid_parts_.drop_oldest_beyond(series_.size());
  }
  const bool beyond = series_.drop_oldest_beyond(kept_sample_limit_);
  if (keeps_pid_parts_) pid_parts_.drop_oldest_beyond(series_.size());
  dropped_beyond_kept_limit_ |= beyond;
  return beyond;
}

void Run::told(RecordOutcome& outcome, const ComputedSample& computed, bool beyond_kept_limit) {
  outcome.recorded = true;
  outcome.sample = computed.sample;
  outcome.closed = computed.closed;
  outcome.beyond_kept_limit = beyond_kept_limit;
}

SampleStepper Run::stepper() {
  // Written as the first sample would write it: whoever reads the loop while
  // the stepper has it sees the switch as the samples use it.
  if (auto* pid = std::get_if<PIDController>(&loop_.controller)) {
    pid->manual = settings_.pid.manual;
    pid->u_manual = settings_.pid.u_manual;
  }
  return SampleStepper(loop_, disturbance_, settings_, sp_time_offset_, previous_time(), keeps_pid_parts_);
}

void Run::resume_from(SampleStepper& stepper) {
  loop_ = std::move(stepper.loop());
  disturbance_ = std::move(stepper.disturbance());
}

void Run::set_keeps_pid_parts(bool keep) {
  keeps_pid_parts_ = keep;
  if (!keep) pid_parts_.clear();
}

}  // namespace regsim
