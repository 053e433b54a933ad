#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "run/run.h"
#include "io/run_file.h"

namespace regsim {
namespace {

// FNV-1a over the bytes of a saved run: one number stands for every bit of
// every sample.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char ch : bytes) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

struct RecordedCase {
  const char* name;
  RunSettings settings;
  int ticks;
  std::uint64_t hash;  // of the run file these settings gave before dead time and load existed
};

void PrintTo(const RecordedCase& c, std::ostream* os) { *os << c.name; }

RunSettings saturating_pid() {
  RunSettings s;
  s.plant = {1.2, 0.5, 1.0, 0.8};
  s.closed_loop = true;
  s.pid = {30.0, 8.0, 2.0, -3.0, 3.0};
  s.setpoint = SetpointKind::Square;
  s.sp_base = 0.5;
  s.sp_amp = 2.0;
  s.sp_freq = 0.05;
  s.disturbance = true;
  s.disturbance_amp = 0.02;
  s.seed = 11;
  s.window = 1000.0;
  return s;
}

RunSettings on_off_inertial() {
  RunSettings s;
  s.plant = {0.0, 1.0, 2.0, 1.2};
  s.closed_loop = true;
  s.controller = ControllerKind::TwoPosition;
  s.two_position = {0.1, 0.3};
  s.setpoint = SetpointKind::Sine;
  s.sp_base = 0.5;
  s.sp_amp = 0.2;
  s.window = 1000.0;
  return s;
}

RunSettings open_loop_oscillatory() {
  RunSettings s;
  s.plant = {0.9, 1.0, 1.0, 1.0};
  s.setpoint = SetpointKind::Sine;
  s.sp_freq = 0.3;
  s.window = 1000.0;
  return s;
}

class RecordedRun : public ::testing::TestWithParam<RecordedCase> {};

// With no dead time, no load and no anti-windup the loop must compute what
// it computed before these settings existed: saved files compare byte for
// byte between versions.
TEST_P(RecordedRun, DefaultsReproduceTheRunBitForBit) {
  const RecordedCase& c = GetParam();
  regsim::Run run(c.settings);
  run.start();
  for (int i = 0; i < c.ticks; ++i) ASSERT_TRUE(run.record().recorded);
  EXPECT_EQ(fnv1a(write_run_file(run.series())), c.hash) << std::hex << fnv1a(write_run_file(run.series()));
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordedRun,
                         ::testing::Values(RecordedCase{"saturating_pid", saturating_pid(), 800, 0x7531640c25961e51ULL},
                                           RecordedCase{"on_off_inertial", on_off_inertial(), 600, 0x80e8cc192225171eULL},
                                           RecordedCase{"open_loop", open_loop_oscillatory(), 400, 0xf33746ab970d36b9ULL}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TicksCase {
  const char* name;
  double delay;
  double dt;
  std::size_t ticks;
};

void PrintTo(const TicksCase& c, std::ostream* os) { *os << c.name; }

class DelayTicks : public ::testing::TestWithParam<TicksCase> {};

TEST_P(DelayTicks, AreTheDelayOverTheStepRounded) {
  RunSettings settings;
  settings.delay = GetParam().delay;
  settings.dt = GetParam().dt;
  EXPECT_EQ(settings.delay_ticks_at(settings.dt), GetParam().ticks);
  // The loop built from the settings holds the same number.
  EXPECT_EQ(regsim::Run(settings).loop().delay_ticks, GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayTicks,
                         ::testing::Values(TicksCase{"none", 0.0, 0.05, 0}, TicksCase{"whole", 0.5, 0.05, 10},
                                           TicksCase{"rounds_down", 0.124, 0.05, 2},
                                           TicksCase{"rounds_up", 0.026, 0.05, 1},
                                           TicksCase{"below_half_a_tick", 0.02, 0.05, 0},
                                           TicksCase{"negative", -1.0, 0.05, 0},
                                           TicksCase{"not_a_number", std::numeric_limits<double>::quiet_NaN(), 0.05, 0},
                                           TicksCase{"zero_step", 0.5, 0.0, 0},
                                           TicksCase{"negative_step", 0.5, -0.05, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DelayCase {
  const char* name;
  double delay;  // s, at dt = 0.05
  std::size_t ticks;
  bool closed;
  LoadSettings load;
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class DelayedRun : public ::testing::TestWithParam<DelayCase> {};

// The plant, stepped here by hand, must see exactly the recorded output of
// N ticks before (0 before the first N ticks), plus the load from the
// sample at or after its time; the recorded u stays the present output.
TEST_P(DelayedRun, PlantSeesTheOutputOfNTicksBeforePlusTheLoad) {
  const DelayCase& c = GetParam();
  RunSettings s;
  s.plant = {0.9, 1.0, 1.0, 1.0};
  s.closed_loop = c.closed;
  s.pid = {2.0, 1.0, 0.1, -50.0, 50.0};
  s.setpoint = SetpointKind::Square;
  s.sp_freq = 0.2;
  s.delay = c.delay;
  s.load = c.load;
  s.window = 1000.0;
  regsim::Run run(s);
  ASSERT_EQ(run.loop().delay_ticks, c.ticks);
  run.start();
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(run.record().recorded);

  const auto& t = run.series().t_data();
  const auto& y = run.series().y_data();
  const auto& u = run.series().u_data();
  const DifferentialEquationSolver solver;
  PlantState x{0.0, 0.0};
  std::size_t shifted = 0;  // ticks whose delayed output differs from the present one
  for (std::size_t i = 1; i < run.series().size(); ++i) {
    double drive = i > c.ticks ? u[i - c.ticks] : 0.0;
    shifted += drive != u[i];
    if (c.load.enabled && t[i] >= c.load.time) drive += c.load.amplitude;
    x = solver.step(x, drive, s.plant, s.dt);
    ASSERT_EQ(y[i], x[0]) << "sample " << i << " at t = " << t[i];
    if (!c.closed) {
      ASSERT_EQ(u[i], run.series().sp_data()[i]) << "sample " << i;
    }
  }
  // Otherwise the run could not tell a shift from none.
  EXPECT_EQ(shifted > 0, c.ticks > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, DelayedRun,
    ::testing::Values(DelayCase{"none", 0.0, 0, true, {}}, DelayCase{"one_tick", 0.05, 1, true, {}},
                      DelayCase{"two_ticks_rounded", 0.124, 2, true, {}},
                      DelayCase{"half_a_second", 0.5, 10, true, {}},
                      DelayCase{"longer_than_a_setpoint_level", 3.0, 60, true, {}},
                      DelayCase{"open_loop", 0.5, 10, false, {}},
                      DelayCase{"load_without_delay", 0.0, 0, true, {true, 0.75, 4.0}},
                      DelayCase{"load_with_delay", 0.5, 10, true, {true, -0.75, 4.0}},
                      DelayCase{"load_in_open_loop", 0.25, 5, false, {true, 2.0, 1.0}},
                      DelayCase{"load_switched_off", 0.25, 5, true, {false, 2.0, 1.0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Open loop around a pure integrator with the setpoint 0: the output moves
// only once the load is in. Time is the running sum of dt, so the tenth
// sample sits at 0.49999999999999994, just short of 0.5: the load enters at
// the eleventh, the first whose t reaches its time.
TEST(LoadStep, EntersAtTheFirstSampleWhoseTimeReachesIt) {
  RunSettings s;
  s.plant = {0.0, 1.0, 0.0, 1.0};
  s.load = {true, 1.0, 0.5};
  regsim::Run run(s);
  run.start();
  for (int i = 0; i < 12; ++i) run.record();
  const auto& t = run.series().t_data();
  const auto& y = run.series().y_data();
  ASSERT_EQ(t[10], 0.49999999999999994);
  EXPECT_EQ(y[10], 0.0);
  EXPECT_EQ(y[11], 0.05);  // one step of dt under the input 1
  EXPECT_EQ(y[12], 0.1);
  // The recorded control is the setpoint alone: the load is not the controller's.
  for (const double u : run.series().u_data()) EXPECT_EQ(u, 0.0);
}

// "Zastosuj regulator" and "Start od spoczynku" build a new loop: its line
// of past outputs starts empty, so the plant sees zeros for N ticks. A new
// plant keeps the line while the number of ticks stays.
TEST(DeadTime, NewLoopStartsTheLineEmptyAndANewPlantKeepsIt) {
  RunSettings s;
  s.plant = {0.0, 1.0, 0.0, 1.0};  // integrator: y rises only under an input
  s.sp_base = 1.0;
  s.delay = 0.15;  // 3 ticks
  regsim::Run run(s);
  run.start();
  for (int i = 0; i < 5; ++i) run.record();
  const auto& y = run.series().y_data();
  EXPECT_EQ(y[3], 0.0);
  EXPECT_GT(y[4], 0.0);

  run.rebuild_loop();
  run.start();
  for (int i = 0; i < 4; ++i) run.record();
  EXPECT_EQ(run.series().y_data()[3], 0.0);
  EXPECT_GT(run.series().y_data()[4], 0.0);

  // Same ticks, new coefficients: the outputs already in the line come out.
  run.settings().plant = {0.0, 2.0, 0.0, 1.0};
  run.apply_plant();
  const double before = run.series().y_data().back();
  run.record();
  EXPECT_GT(run.series().y_data().back(), before);
  // Another number of ticks: the line starts again, empty.
  run.settings().delay = 0.1;
  run.apply_plant();
  EXPECT_EQ(run.loop().delay_ticks, 2u);
  const double held = run.series().y_data().back();
  run.record();
  run.record();
  EXPECT_EQ(run.series().y_data().back(), held);
  run.record();
  EXPECT_GT(run.series().y_data().back(), held);
}

// A step that fails leaves no trace in the line of past outputs either.
TEST(DeadTime, FailedStepLeavesTheLineAsItWas) {
  ControlSystem loop(PIDController(1.0, 0.0, 0.0, -50.0, 50.0), {0.0, 1.0, 1.0, 1.0}, 0.05, 2);
  loop.step(1.0, 0.0, false);  // u = 1 goes into the line
  loop.set_params(0.0, 0.0, 1.0, 1.0);
  EXPECT_THROW(loop.step(5.0, 0.0, false), std::domain_error);
  loop.set_params(0.0, 1.0, 1.0, 1.0);
  ControlSystem spared(PIDController(1.0, 0.0, 0.0, -50.0, 50.0), {0.0, 1.0, 1.0, 1.0}, 0.05, 2);
  spared.step(1.0, 0.0, false);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(loop.step(1.0, 0.0, false).y, spared.step(1.0, 0.0, false).y) << i;
}

struct LongDelayCase {
  const char* name;
  double delay;  // s
  double dt;
  bool runs;
};

void PrintTo(const LongDelayCase& c, std::ostream* os) { *os << c.name; }

class LongDelay : public ::testing::TestWithParam<LongDelayCase> {};

// A dead time far longer than the run used to grow its line of past
// outputs by a value a tick for as long as the run went on (4.9 GB after
// 105 s at "Maks." with 1e9 s). Up to the limit it runs; beyond it the
// first step is refused, naming both numbers, and nothing is recorded.
TEST_P(LongDelay, BeyondTheLimitIsRefusedAtTheFirstStep) {
  const LongDelayCase& c = GetParam();
  RunSettings settings;
  settings.delay = c.delay;
  settings.dt = c.dt;
  regsim::Run run(settings);
  run.start();
  const RecordOutcome outcome = run.record();
  EXPECT_EQ(outcome.recorded, c.runs) << outcome.failure;
  EXPECT_EQ(run.series().size(), c.runs ? 2u : 1u);
  if (!c.runs) {
    const std::string ticks = std::to_string(settings.delay_ticks_at(c.dt));
    EXPECT_EQ(outcome.failure, "Opóźnienie obiektu to " + ticks +
                                   " kroków dt, a najwięcej można 20000000 (tyle próbek mieści przebieg): skróć "
                                   "opóźnienie albo zwiększ dt.");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Delays, LongDelay,
    ::testing::Values(LongDelayCase{"exactly_the_limit", 1e6, 0.05, true},
                      LongDelayCase{"one_tick_beyond", 1e6 + 0.05, 0.05, false},
                      LongDelayCase{"far_beyond", 1e9, 0.05, false},
                      LongDelayCase{"beyond_by_a_small_step", 0.2001, 1e-8, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace regsim
