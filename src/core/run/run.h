#pragma once

#include <cstddef>
#include <string>

#include "run/disturbance.h"
#include "run/divergence_watch.h"
#include "run/pid_parts.h"
#include "run/computed_sample.h"
#include "run/record_outcome.h"
#include "run/sample_stepper.h"
#include "series/run_series.h"
#include "run/run_settings.h"
#include "sim/systems.h"

namespace regsim {

// One run: the settings it reads, the loop it steps, the recorded series,
// the setpoint's time origin, the disturbance and the time of the last
// sample. A window shows it; a batch run drives it alone. The defaults are
// those of a window just opened: the loop is built from the settings.
class Run {
 public:
  explicit Run(const RunSettings& settings = {});

  // The settings are read afresh by every sample; changing them changes
  // nothing else until then.
  const RunSettings& settings() const { return settings_; }
  RunSettings& settings() { return settings_; }

  // "Zastosuj regulator": a new controller and loop from the settings, the
  // plant at rest; the series, the time and the setpoint origin stay.
  void rebuild_loop();
  // A preset or "Zastosuj parametry": the settings' plant into the present
  // loop, whose state and controller memory stay.
  void apply_plant();
  // The setpoint's waveform starts again at the last kept sample (at 0 with
  // none), as when its type changes.
  void reset_sp_time();

  // "Start": the series becomes the start sample (all whole-number zeros at
  // time 0) and the disturbance starts over. The loop goes on from where it
  // was.
  void start();
  // "Reset": no samples, time back at 0.
  void clear();
  // A file's samples replace the series; the next sample follows its last.
  void load(RunSeries&& series);

  // One step of dt: the sample at the last time + dt, then the series
  // trimmed to the window and the kept-sample limit.
  RecordOutcome record();
  // record() for a caller that needs no outcome (a run from rest, a sweep):
  // the same sample kept the same way. False, with the loop's reason in
  // `failure`, when its step failed and nothing was recorded.
  bool advance(std::string& failure);
  // The second half of record(): a sample computed from this run's loop
  // (by record() or a stepper of it) kept, trimmed and watched.
  RecordOutcome keep(const ComputedSample& computed);
  // The loop, disturbance and settings copied out to compute the samples
  // that follow the last one elsewhere; keep() takes them in order, and
  // resume_from() hands the stepped loop back. Until then this run's loop
  // is read only for what a sample does not change.
  SampleStepper stepper();
  void resume_from(SampleStepper& stepper);

  const RunSeries& series() const { return series_; }
  // The PID's proportional, integral and derivative parts of the newest
  // samples (nan where no controller acted), kept beside the series and
  // trimmed with it only while asked for: the run file does not hold them.
  const PidParts& pid_parts() const { return pid_parts_; }
  void set_keeps_pid_parts(bool keep);
  bool keeps_pid_parts() const { return keeps_pid_parts_; }
  // Whoever draws the run follows its series (nullptr: nobody, as in a batch
  // run, where the series costs its columns alone).
  void set_series_observer(SeriesObserver* observer) { series_.set_observer(observer); }
  const ControlSystem& loop() const { return loop_; }
  double sp_time_offset() const { return sp_time_offset_; }
  // Time the next sample adds dt to: the last kept sample's, or the last one
  // recorded or loaded when the window has dropped them all.
  double previous_time() const { return series_.empty() ? last_time_ : series_.t_data().back(); }

  // Beyond this many kept samples the oldest are dropped, whatever the
  // window: a step that does not advance time would otherwise fill memory.
  static constexpr std::size_t kDefaultKeptSampleLimit = 20'000'000;
  std::size_t kept_sample_limit() const { return kept_sample_limit_; }
  void set_kept_sample_limit(std::size_t most) { kept_sample_limit_ = most; }
  // The limit has dropped samples since the series was last replaced
  // (Start, Reset, a load): the series no longer begins where the run did.
  bool dropped_beyond_kept_limit() const { return dropped_beyond_kept_limit_; }
  // What the samples recorded since the series was last replaced showed of
  // a divergence.
  const DivergenceWatch& divergence() const { return divergence_; }

 private:
  bool compute(ComputedSample& computed, std::string& failure);
  // Keeps, trims and watches; true when the kept-sample limit dropped samples.
  bool keep_sample(const ComputedSample& computed);
  static void told(RecordOutcome& outcome, const ComputedSample& computed, bool beyond_kept_limit);

  RunSettings settings_;
  ControlSystem loop_;
  RunSeries series_;
  Disturbance disturbance_;
  double sp_time_offset_ = 0.0;
  double last_time_ = 0.0;
  std::size_t kept_sample_limit_ = kDefaultKeptSampleLimit;
  PidParts pid_parts_;
  bool keeps_pid_parts_ = false;
  bool dropped_beyond_kept_limit_ = false;
  DivergenceWatch divergence_;
};

}  // namespace regsim
