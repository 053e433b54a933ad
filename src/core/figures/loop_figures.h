#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/controllers.h"
#include "figures/interval_sums.h"
#include "series/run_series.h"
#include "figures/step_response.h"
#include "plot/plot_range.h"

namespace regsim {

// Where a linear, stable loop comes to rest for a constant setpoint r and a
// constant load d on the plant's input: y = y_per_setpoint·r + y_per_load·d,
// and the controller's output there, u = u_per_setpoint·r + u_per_load·d.
struct LinearRest {
  double y_per_setpoint = 0.0;
  double y_per_load = 0.0;
  double u_per_setpoint = 0.0;
  double u_per_load = 0.0;
};

// What the figures need to know about the loop: the kind of controller it
// holds (and a PID controller's limits), whether the latest tick ran the
// loop closed, where it rests when it is linear and stable, what counts as
// a step and when the load step acts.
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
  // Absent for a loop that is not linear or not stable: the final value is
  // then the one the output is seen to hold.
  std::optional<LinearRest> rest;
  // A sine setpoint moves at every sample: none of its changes is a step.
  bool setpoint_steps = true;
  // Off where only the window's figures are asked for (a map of the IAE):
  // no event is followed at all.
  bool step_figures = true;
  // The load step of the run, added to the plant's input from load_time on.
  bool load_enabled = false;
  double load_amplitude = 0.0;
  double load_time = 0.0;

  static LoopContext of(const Controller& controller, bool closed);
  bool pid_closed() const { return closed && kind == Kind::PID; }
  bool two_position_closed() const { return closed && kind == Kind::TwoPosition; }
};

// The latest event whose response the step figures describe.
enum class FigureEvent : std::uint8_t { None, SetpointStep, LoadStep };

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
  std::optional<double> load_deviation;  // largest |y - y_f| after the load step
  std::optional<double> recovery_time;   // s, back inside the band after it
  FigureEvent event = FigureEvent::None;
  // An event is followed but its response has not settled yet: that is why
  // the settling figures are not shown.
  bool awaiting_rest = false;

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
// The step figures follow the latest event: a change of a constant or
// square setpoint, or the load step acting; they keep following it after
// its samples have left the window, until a newer event comes. They need
// two samples after the event, the window figures two samples.
//
// The final value y_f is the loop's exact rest when it is linear, stable and
// rests inside its limits; otherwise the output as it stands, and only once
// it has held still. A response has settled when the present sample and
// every sample of at least the last quarter of the time since the event,
// and at least the last kSettledSamples samples, lie within the band of
// ±2 % of |y_f - y_0| around y_f (y_0 the output before the event); for a
// load step the band is 2 % of the largest deviation. The settling time
// runs from the event to the last sample outside the band.
class LoopFigures {
 public:
  static constexpr std::uint64_t kSettledSamples = 20;

  void follow(const RunSeries& series, const LoopContext& context);
  // The series these figures followed has been moved into `series`
  // (RunSeries::replace): they go on following it there instead of reading
  // it afresh. A file read in the background brings its figures along so.
  void moved_into(const RunSeries& series);
  // True when the series has moved on so far that its time window could
  // drop samples these figures have not seen before the next follow: half
  // the kept samples are new (or it is another series). Costs O(1), so a
  // run that trims faster than it repaints asks after every sample and
  // never loses the latest step.
  bool behind(const RunSeries& series) const {
    if (!following_ || series.generation() != generation_ || series.dropped() >= end_) return true;
    const std::uint64_t unseen = series.dropped() + series.size() - end_;
    return unseen >= std::max<std::uint64_t>(1, series.size() / 2);
  }
  // The figures of `series` as last followed.
  FigureValues values(const RunSeries& series) const;

  // For a run that keeps no samples (a point of a sweep or a map): the
  // figures told of its samples in blocks as they come, the start sample
  // first, and their values as values() gives them for the series the
  // window holds at the end, the samples from number `first` on. `head`
  // holds `head_count` samples from `first` on: those of the first block
  // of intervals, which values() adds up again (kHeadSamples of them, or
  // all to the end). So only where no follow() would have read the series
  // afresh (the window always holds many samples, or drops none); not for
  // an on/off loop, whose cycles are timed from the kept samples.
  struct Columns {
    const double* t;
    const double* y;
    const double* u;
    const double* e;
    const double* sp;
  };
  static constexpr std::size_t kHeadSamples = IntervalSums::kBlock + 1;
  void start_unkept(const LoopContext& context);
  void take_unkept(const Columns& block, std::size_t count);
  FigureValues unkept_values(std::uint64_t first, const Columns& head, std::size_t head_count) const;
  // Where a PID output sat at a limit: the union of the intervals
  // [t[i-1], t[i]] with u[i] at u_min or u_max, the same time that the
  // saturation figure counts. Empty unless the loop is closed with a PID.
  std::vector<TimeBand> saturation_bands(const RunSeries& series) const;

 private:
  struct Event {
    FigureEvent kind = FigureEvent::None;
    std::uint64_t j = 0;  // absolute index of the first sample after it
    double r0 = 0.0;      // the setpoint before and after it
    double r1 = 0.0;
    StepResponse response;
  };
  struct IndexRun {
    std::uint64_t first;
    std::uint64_t last;
  };

  void restart(const RunSeries& series);
  void drop_to(std::uint64_t first);
  // Takes in the samples of `series` from end_ on, oldest first.
  void append_new(const RunSeries& series);
  // The parts of append_new, each over `count` samples from end_ on, read
  // through iterators on their columns.
  using Column = std::deque<double>::const_iterator;
  template <class It>
  void follow_sums(It t, It e, It u, std::size_t count);
  template <class It>
  void follow_event(It t, It y, It sp, std::size_t count);
  // Interval `a` has the PID output at a limit.
  void note_at_limit(std::uint64_t a);
  // Rising edges of an on/off output; a PID's are never shown.
  void follow_edges(Column u, Column y, std::size_t count);
  // The latest sample the event part has seen, kept apart: with a window
  // that keeps a single sample, a step's two sides are never in the series
  // together.
  struct Seen {
    std::uint64_t index;
    double t;
    double y;
    double sp;
  };
  void start_event(const Seen& before, const Seen& after, FigureEvent kind);
  std::optional<FigureEvent> event_at(const Seen& before, const Seen& after) const;
  std::optional<double> exact_final_value() const;
  void event_figures(FigureValues& v) const;
  void start_edge(std::uint64_t a, double y);
  bool matches(const RunSeries& series) const;
  bool at_limit(double u) const;
  // A sample's time, error and output: what the terms of an interval need.
  struct Point {
    double t;
    double e;
    double u;
  };
  // The terms of the intervals from..to (inclusive) added up, oldest first.
  IntervalSums::Terms terms_added(const RunSeries& series, std::uint64_t from, std::uint64_t to) const;
  // The same over `count` intervals, the columns starting at the sample
  // before the first.
  template <class It>
  IntervalSums::Terms terms_over(It t, It e, It u, std::uint64_t count) const;
  IntervalSums::Terms terms_between(const Point& before, const Point& now) const;
  std::size_t local(std::uint64_t a) const { return static_cast<std::size_t>(a - first_); }
  // What values() and unkept_values() share: the step's figures and those
  // of the `n` samples from number `first`, at `t_first`, to `t_last`, the
  // first block of interval sums from `head_sum`.
  template <class HeadSum>
  void add_values(FigureValues& v, std::uint64_t first, std::size_t n, double t_first, double t_last,
                  HeadSum head_sum) const;

  bool following_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t first_ = 0;  // absolute index of series sample 0
  std::uint64_t end_ = 0;    // absolute index one past the newest followed sample
  LoopContext context_;
  bool tracks_limits_ = false;  // saturation terms follow context_'s limits
  bool tracks_levels_ = false;  // the edges follow context_'s on/off levels

  IntervalSums sums_;  // |e| and e^2 areas, time at a limit, output changes
  // Kept when a new event comes, so a setpoint that changes often reuses
  // the storage of its lists.
  Event event_{};
  bool has_event_ = false;
  // Absolute index of the next sample the event has not seen: a series read
  // again (other limits) does not feed it twice.
  std::uint64_t event_next_ = 0;
  std::optional<Seen> seen_;
  Point previous_{};  // the sample appended last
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
inline bool output_diverged(double y) { return !plottable(y); }

}  // namespace regsim
