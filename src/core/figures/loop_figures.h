#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controllers.h"
#include "interval_sums.h"
#include "run_series.h"
#include "suffix_extremes.h"

namespace regsim {

// What the figures need to know about the loop: the kind of controller it
// holds (and a PID controller's limits) and whether the latest tick ran the
// loop closed.
struct LoopContext {
  enum class Kind : std::uint8_t { PID, TwoPosition };
  Kind kind = Kind::PID;
  bool closed = false;
  double u_min = 0.0;
  double u_max = 0.0;
  // A two-position controller's levels: a cycle begins where u goes from
  // u_off to u_on.
  double u_off = 0.0;
  double u_on = 1.0;

  static LoopContext of(const Controller& controller, bool closed);
  bool pid_closed() const { return closed && kind == Kind::PID; }
  bool two_position_closed() const { return closed && kind == Kind::TwoPosition; }
};

// The quality figures at one moment; nullopt where a figure is not defined.
struct FigureValues {
  std::optional<double> overshoot;      // %
  std::optional<double> rise_time;      // s
  std::optional<double> settling_time;  // s
  std::optional<double> steady_error;
  std::optional<double> iae;
  std::optional<double> ise;
  std::optional<double> saturation;  // %
  std::optional<std::uint64_t> switches;
  std::optional<double> cycle_period;  // s
  std::optional<double> cycle_amplitude;

  bool operator==(const FigureValues&) const = default;
};

// A span of the series' time during which a PID output sat at a limit.
struct TimeBand {
  double begin;
  double end;
  bool operator==(const TimeBand&) const = default;
};

// Quality figures of the run series, followed incrementally: follow() costs
// O(1) per sample appended or dropped since its last call (a new series, or
// new PID limits, are read once whole), and values() costs one short scan of
// at most IntervalSums::kBlock samples plus one number per block of them, so
// the figures can be refreshed at every repaint of a window of 600 000
// samples without slowing the run.
//
// Step figures follow the latest setpoint change j (sp[j] != sp[j-1]) while
// its new value has held for two samples; window figures need two samples.
class LoopFigures {
 public:
  void follow(const RunSeries& series, const LoopContext& context);
  // The series these figures followed has been moved into `series`
  // (RunSeries::replace): they go on following it there instead of reading
  // it afresh. A file read in the background brings its figures along so.
  void moved_into(const RunSeries& series);
  // The figures of `series` as last followed.
  FigureValues values(const RunSeries& series) const;
  // Where a PID output sat at a limit: the union of the intervals
  // [t[i-1], t[i]] with u[i] at u_min or u_max, the same time that the
  // saturation figure counts. Empty unless the loop is closed with a PID.
  std::vector<TimeBand> saturation_bands(const RunSeries& series) const;

 private:
  struct Step {
    std::uint64_t j;  // absolute index of the sample after the change
    double r0;
    double r1;
    double delta;
    double sign;
    double t0;
    double peak;  // max of sign * (y - r1) from j on, nan before any number
    std::optional<double> t10;
    std::optional<double> t90;
    SuffixExtremes tail;  // y from j on
  };
  struct IndexRun {
    std::uint64_t first;
    std::uint64_t last;
  };

  void restart(const RunSeries& series);
  void drop_to(std::uint64_t first);
  void append(const RunSeries& series);
  void start_step(const RunSeries& series, std::uint64_t a);
  void follow_step(const RunSeries& series, std::uint64_t a);
  std::optional<double> crossing(const RunSeries& series, std::uint64_t a, double fraction) const;
  void start_edge(std::uint64_t a, double y);
  bool matches(const RunSeries& series) const;
  bool at_limit(double u) const;
  IntervalSums::Terms terms_of(const RunSeries& series, std::uint64_t interval) const;
  std::size_t local(std::uint64_t a) const { return static_cast<std::size_t>(a - first_); }

  bool following_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t first_ = 0;  // absolute index of series sample 0
  std::uint64_t end_ = 0;    // absolute index one past the newest followed sample
  LoopContext context_;
  bool tracks_limits_ = false;  // saturation terms follow context_'s limits
  bool tracks_levels_ = false;  // the edges follow context_'s on/off levels

  IntervalSums sums_;  // |e| and e^2 areas, time at a limit, output changes
  // Kept while no step is in the window, so a setpoint that changes every
  // tick reuses the storage of its staircases.
  Step step_{};
  bool has_step_ = false;
  // The two latest rising edges of an on/off output (index of the sample
  // with u = u_on after one with u_off), and the range of y between them and
  // since the latest.
  std::optional<std::uint64_t> edge_before_;
  std::optional<std::uint64_t> edge_last_;
  double cycle_low_ = 0.0;
  double cycle_high_ = 0.0;
  double since_low_ = 0.0;
  double since_high_ = 0.0;
  std::deque<IndexRun> saturated_;  // runs of intervals at a PID limit
};

// A figure as the window shows it: "%.4g" in the C locale whatever the
// process locale, a blank and the unit when there is one; "—" when the
// figure is not defined or not a number.
std::string figure_text(std::optional<double> value, std::string_view unit = {});
std::string count_text(std::optional<std::uint64_t> count);

// True for an output that has left every sensible range: not finite, or
// beyond 1e250 in magnitude.
bool output_diverged(double y);

}  // namespace regsim
