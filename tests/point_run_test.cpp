// A point of a sweep or a map keeps none of its samples when its window
// would drop none: its figures must be those of the same run kept whole,
// bit for bit, and its stops the same. Each case is checked both ways.
#include "analysis/point_run.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/run.h"
#include "sim/model_presets.h"

namespace regsim {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Optional figures compared bit for bit: a nan figure equals a nan.
void expect_same(const std::optional<double>& a, const std::optional<double>& b, const char* what) {
  // Stops before the dereferences when just one side has a value; after it, testing a alone covers
  // both. The assertion leaves only this helper, so the caller still compares the remaining
  // figures.
  ASSERT_EQ(a.has_value(), b.has_value()) << what;
  if (a) {
    EXPECT_EQ(bits(*a), bits(*b)) << what << ": " << *a << " against " << *b;
  }
}

void expect_same(const FigureValues& a, const FigureValues& b) {
  expect_same(a.overshoot, b.overshoot, "overshoot");
  expect_same(a.rise_time, b.rise_time, "rise time");
  expect_same(a.settling_time, b.settling_time, "settling time");
  expect_same(a.steady_error, b.steady_error, "steady error");
  expect_same(a.iae, b.iae, "IAE");
  expect_same(a.ise, b.ise, "ISE");
  expect_same(a.saturation, b.saturation, "saturation");
  EXPECT_EQ(a.switches, b.switches);
  expect_same(a.cycle_period, b.cycle_period, "cycle period");
  expect_same(a.cycle_amplitude, b.cycle_amplitude, "cycle amplitude");
  expect_same(a.load_deviation, b.load_deviation, "load deviation");
  expect_same(a.recovery_time, b.recovery_time, "recovery time");
  EXPECT_EQ(a.event, b.event);
  EXPECT_EQ(a.awaiting_rest, b.awaiting_rest);
}

// The common starting point that each case then alters. The preset must exist, because the
// lookup's result is dereferenced unchecked. The window of 1e9 s is far longer than any run here
// (20000 steps of 0.01 s are 200 s), so samples are dropped only in cases that set a shorter one.
RunSettings pid_on(const char* preset, double kp, double ki, double kd) {
  RunSettings s;
  s.plant = *find_preset(preset);
  s.closed_loop = true;
  s.pid.kp = kp;
  s.pid.ki = ki;
  s.pid.kd = kd;
  s.setpoint = SetpointKind::Constant;
  s.sp_base = 1.0;
  s.dt = 0.01;
  s.window = 1e9;
  return s;
}

// One run to be made both ways. The length is given either in steps or in seconds, with the other
// left empty, and empty needs take their defaults.
struct PointCase {
  const char* name;
  RunSettings settings;
  RunLength length;
  FigureNeeds needs;
};

std::vector<PointCase> point_cases() {
  std::vector<PointCase> cases;
  const RunLength twenty_seconds{std::nullopt, 20.0};
  cases.push_back({"a step into a stable loop", pid_on("Inercyjny 2", 2.0, 1.0, 0.1), twenty_seconds, {}});
  cases.push_back({"the map's IAE, no step followed", pid_on("Oscylacyjny 1", 4.0, 3.0, 0.0), twenty_seconds,
                   {false, std::nullopt}});
  {
    RunSettings s = pid_on("Inercyjny 2", 2.0, 1.0, 0.1);
    s.setpoint = SetpointKind::Square;
    s.sp_base = 0.0;
    s.sp_freq = 0.1;
    s.disturbance = true;
    // A fixed seed goes to both runs through the same settings, so the noise cannot make them
    // differ.
    s.seed = 7;
    cases.push_back({"a noisy square wave, many steps", s, RunLength{3000, std::nullopt}, {}});
  }
  {
    RunSettings s = pid_on("Oscylacyjny 1", 1.0, 0.5, 0.0);
    s.setpoint = SetpointKind::Sine;
    s.sp_freq = 0.3;
    cases.push_back({"a sine: no steps", s, twenty_seconds, {}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 2.0, 1.0, 0.0);
    s.load = {true, 0.5, 8.0};
    cases.push_back({"a load step", s, twenty_seconds, {}});
  }
  {
    // With a gain of 20, a unit error asks for far more than the limits of 1.5 set below, so the
    // output saturates.
    RunSettings s = pid_on("Inercyjny 2", 20.0, 5.0, 0.0);
    s.pid.u_min = -1.5;
    s.pid.u_max = 1.5;
    s.pid.anti_windup = AntiWindup::Tracking;
    cases.push_back({"an output at its limits", s, twenty_seconds, {}});
  }
  {
    RunSettings s = pid_on("Oscylacyjny 1", 40.0, 30.0, 0.0);
    // The long run gives the growing output time to overflow, which is where figures may become
    // infinite or nan and the bitwise comparison matters.
    cases.push_back({"an unstable loop, its output gone to infinity", s, RunLength{20000, std::nullopt}, {}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 1.0, 0.5, 0.0);
    s.closed_loop = false;
    cases.push_back({"open loop", s, twenty_seconds, {}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 1.0, 0.5, 0.0);
    s.plant[3] = 1.0;
    // 0.3 s at the 0.01 s step is a delay of 30 steps.
    s.delay = 0.3;
    cases.push_back({"dead time", s, twenty_seconds, {}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 2.0, 1.0, 0.1);
    // 2000 steps of 0.01 s add up to about the window's own 20 s, so the start sample sits right
    // at the edge of being dropped when the run ends.
    s.window = 20.0;
    cases.push_back({"a window that drops the start sample at the last step", s, RunLength{2000, std::nullopt}, {}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 6.0, 3.0, 0.1);
    // The window holds about 500 of the 3000 samples, so most of the run has left it by the end.
    s.window = 5.0;
    s.setpoint = SetpointKind::Square;
    s.sp_freq = 0.15;
    s.disturbance = true;
    s.seed = 3;
    s.pid.u_min = -2.0;
    s.pid.u_max = 2.0;
    cases.push_back({"a window of five seconds over thirty, noise and limits", s, RunLength{std::nullopt, 30.0}, {}});
  }
  {
    RunSettings s = pid_on("Oscylacyjny 1", 2.0, 1.0, 0.0);
    // About 730 of the 5000 samples stay, a cut that falls inside a block and not at its edge.
    s.window = 7.3;
    cases.push_back({"a window of 7.3 s, its first block partly dropped", s, RunLength{5000, std::nullopt},
                     {false, std::nullopt}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 2.0, 1.0, 0.1);
    s.window = 0.1;
    cases.push_back({"a window of ten samples", s, twenty_seconds, {}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 2.0, 1.0, 0.1);
    s.controller = ControllerKind::TwoPosition;
    cases.push_back({"an on/off loop", s, twenty_seconds, {}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 2.0, 1.0, 0.1);
    s.plant = {0.0, 0.0, 1.0, 1.0};
    cases.push_back({"a plant with no derivative", s, twenty_seconds, {}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 2.0, 1.0, 0.1);
    // Time never reaches 20 s at this step, so the length in seconds cannot end the run; both ways
    // must still report the same failure.
    s.dt = 0.0;
    cases.push_back({"a step that does not advance", s, twenty_seconds, {}});
  }
  // The length is in steps here because a time that shrinks or is nan would never reach a length
  // in seconds.
  for (const double dt : {-0.01, std::nan("")}) {
    RunSettings s = pid_on("Inercyjny 2", 2.0, 1.0, 0.1);
    s.dt = dt;
    s.window = 1.0;
    cases.push_back({"steps whose time does not grow", s, RunLength{300, std::nullopt}, {}});
  }
  {
    RunSettings s = pid_on("Inercyjny 2", 2.0, 1.0, 0.1);
    // A negative window puts the cutoff one second after the newest sample, so even that one is
    // dropped.
    s.window = -1.0;
    cases.push_back({"a window that drops every sample", s, RunLength{300, std::nullopt}, {}});
  }
  return cases;
}

// Both runs start from the same settings, length and needs: run_point makes its own, while the
// other follows a Run owned by the test. A differing failure does not stop the figures from being
// compared too.
TEST(PointRun, AKeptAndAnUnkeptRunGiveTheSameFiguresAndStops) {
  for (const PointCase& c : point_cases()) {
    // The helpers' messages name only the figure, so the trace adds which case it belongs to.
    SCOPED_TRACE(c.name);
    const PointRun point = run_point(c.settings, c.length, c.needs);
    // The qualifier is needed: inside a test body, plain Run would find the member function of
    // that name in testing::Test.
    regsim::Run run(c.settings);
    const FollowedRun kept = run_with_figures(run, c.length, c.needs);
    EXPECT_EQ(point.failure, kept.failure);
    expect_same(point.figures, kept.figures);
  }
}

}  // namespace
}  // namespace regsim
