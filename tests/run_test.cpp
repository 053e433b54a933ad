/*
 * Drives the run object tick by tick and checks the series it builds: time by running sums,
 * setpoint, disturbance, window and sample limit. Changed settings such as the step, the window or
 * the disturbance reach the next recorded sample, but the control loop is built on construction
 * and takes new values through rebuild_loop or, for the plant, apply_plant; several tests rest on
 * this difference. The usual order is construct, start, record, with start adding a sample of
 * whole zeros at time 0. The last test leaves the stepping to run_from_rest and checks which kind
 * of stop comes back.
 */
#include "run/run.h"
#include "run/run_from_rest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "io/run_file.h"

namespace regsim {
namespace {

// A run started with `settings` that has recorded `ticks` samples after the
// start sample.
regsim::Run started_run(const RunSettings& settings, int ticks) {
  regsim::Run run(settings);
  run.start();
  // EXPECT and not ASSERT: the fatal form returns without a value, which a function returning a
  // Run does not allow.
  for (int i = 0; i < ticks; ++i) EXPECT_TRUE(run.record().recorded);
  return run;
}

// Results are compared exactly, so the grouping matters: another order of the multiplications
// could round differently.
double sine_at(double tau) { return std::sin(((2 * std::numbers::pi) * 0.1) * tau); }

TEST(Run, DefaultRunAdvancesByRunningSumsOfDt) {
  // The regsim:: qualifier is needed inside a test body, where plain Run would find the member
  // function of testing::Test.
  const regsim::Run run = started_run({}, 3);
  const std::vector<double> times(run.series().t_data().begin(), run.series().t_data().end());
  EXPECT_EQ(times, (std::vector<double>{0, 0.05, 0.1, 0.15000000000000002}));
  // The start sample's zeros are whole numbers, the recorded ones real.
  const std::string head = "t;y;u;e;sp\r\n0;0;0;0;0\r\n0,05;0,0;0,0;0,0;0,0\r\n";
  EXPECT_EQ(write_run_file(run.series()).substr(0, head.size()), head);
}

TEST(Run, SetpointOriginMovesToLastKeptSampleAndOutlivesStart) {
  RunSettings settings;
  settings.setpoint = SetpointKind::Sine;
  regsim::Run run = started_run(settings, 10);  // last sample at 0.5 s
  const double origin = run.series().t_data().back();
  // Sets the origin to the time of the last kept sample, about 0.5, so the next sample, near 0.55,
  // takes the sine at about 0.05.
  run.reset_sp_time();
  EXPECT_EQ(run.sp_time_offset(), origin);
  run.record();
  const double t = run.series().t_data().back();
  EXPECT_EQ(run.series().sp_data().back(), sine_at(t - origin));
  // Guards the check above: if both sines were equal, it would pass even with the origin ignored.
  ASSERT_NE(sine_at(t), sine_at(t - origin));
  // A new run restarts time, not the waveform: its first tau is negative.
  run.start();
  run.record();
  // The origin survived start, so tau is about 0.05 - 0.5 = -0.45.
  EXPECT_EQ(run.series().sp_data().back(), sine_at(0.05 - origin));
  // With no samples kept the origin goes back to 0.
  run.clear();
  run.reset_sp_time();
  EXPECT_EQ(run.sp_time_offset(), 0.0);
}

// Open loop around a plant at rest with the setpoint 0: the output is the
// disturbance alone.
RunSettings noise_only(double amplitude, std::optional<std::uint64_t> seed) {
  RunSettings settings;
  settings.disturbance = true;
  settings.disturbance_amp = amplitude;
  settings.seed = seed;
  return settings;
}

// Skips the start sample, which draws no disturbance. The series must hold at least one sample, or
// begin() + 1 runs past the end.
std::vector<double> outputs_after_start(const regsim::Run& run) {
  return {run.series().y_data().begin() + 1, run.series().y_data().end()};
}

TEST(Run, SeededDisturbanceHasFixedFirstDrawsAndRepeatsEveryStart) {
  regsim::Run run = started_run(noise_only(1.0, 1), 3);
  // mt19937_64 seeded with 1, r = (w >> 11) 2^-53, ((2 r) - 1) amplitude.
  const std::vector<double> first_three{-0x1.76e90a81125e6p-1, -0x1.7451b6bf739c2p-1, -0x1.8fa5c310a338p-4};
  EXPECT_EQ(outputs_after_start(run), first_three);
  // start must seed the generator again; otherwise the next three outputs would be draws four to
  // six of the sequence.
  run.start();
  for (int i = 0; i < 3; ++i) run.record();
  EXPECT_EQ(outputs_after_start(run), first_three);
  // Negative amplitudes mirror the draws, bounds in order.
  EXPECT_EQ(outputs_after_start(started_run(noise_only(-2.0, 1), 1)), std::vector<double>{-2.0 * first_three[0]});
}

struct DisturbanceCase {
  const char* name;
  double amplitude;
  std::optional<std::uint64_t> seed;
};

class RunDisturbance : public ::testing::TestWithParam<DisturbanceCase> {};

TEST_P(RunDisturbance, TakesBothSignsWithinTheAmplitude) {
  const DisturbanceCase& c = GetParam();
  const regsim::Run run = started_run(noise_only(c.amplitude, c.seed), 400);
  int below = 0, above = 0;
  for (double y : outputs_after_start(run)) {
    EXPECT_LE(std::abs(y), std::abs(c.amplitude));
    below += y < 0;
    above += y > 0;
  }
  // Of 400 even draws about 200 fall on either side with a standard deviation of 10, so the limit
  // of 100 lies ten deviations away and the unseeded cases will not fail by chance in practice.
  EXPECT_GT(below, 100);
  EXPECT_GT(above, 100);
}

INSTANTIATE_TEST_SUITE_P(Draws, RunDisturbance,
                         ::testing::Values(DisturbanceCase{"unseeded", 0.05, std::nullopt},
                                           DisturbanceCase{"unseeded_negative", -3.0, std::nullopt},
                                           DisturbanceCase{"seeded", 0.05, 42},
                                           DisturbanceCase{"seeded_negative", -3.0, 42}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Run, DisturbanceOffDrawsNothing) {
  // Turning the disturbance on after some clean samples gives the seed's
  // first draw: the clean ones drew nothing.
  RunSettings settings = noise_only(1.0, 1);
  settings.disturbance = false;
  regsim::Run run = started_run(settings, 2);
  EXPECT_EQ(run.series().y_data().back(), 0.0);
  run.settings().disturbance = true;
  run.record();
  EXPECT_EQ(run.series().y_data().back(), -0x1.76e90a81125e6p-1);
}

struct WindowCase {
  const char* name;
  double window;
  int ticks;
  std::size_t kept;
};

class RunWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RunWindow, TrimsAfterEverySample) {
  RunSettings settings;
  settings.window = GetParam().window;
  EXPECT_EQ(started_run(settings, GetParam().ticks).series().size(), GetParam().kept);
}

// 1000 ticks of 0.05 s end near 50 s, and a 20 s window keeps 400 steps plus the newest sample,
// 401. With -1 even the sample just recorded is dropped.
INSTANTIATE_TEST_SUITE_P(Windows, RunWindow,
                         ::testing::Values(WindowCase{"twenty_seconds", 20.0, 1000, 401},
                                           WindowCase{"zero_keeps_newest", 0.0, 5, 1},
                                           WindowCase{"negative_keeps_none", -1.0, 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Run, KeptSampleLimitDropsOldestWhenTimeStandsStill) {
  RunSettings settings;
  settings.dt = 0.0;  // every sample at t = 0: the window never trims
  regsim::Run run(settings);
  run.set_kept_sample_limit(5);
  run.start();
  std::vector<bool> beyond;
  for (int i = 0; i < 6; ++i) beyond.push_back(run.record().beyond_kept_limit);
  // The start sample counts toward the limit: four ticks fill the five places, so the fifth and
  // sixth ticks are the ones that report an overflow.
  EXPECT_EQ(beyond, (std::vector<bool>{false, false, false, false, true, true}));
  EXPECT_EQ(run.series().size(), 5u);
  // The start sample went first.
  EXPECT_FALSE(run.series().is_whole_zero(0, Sample::T));
  // Remembered for whoever tells of it at the end (a batch run), until the
  // series is replaced.
  EXPECT_TRUE(run.dropped_beyond_kept_limit());
  run.start();
  EXPECT_FALSE(run.dropped_beyond_kept_limit());
}

TEST(Run, TimeGoesOnAfterTheWindowDroppedEverySample) {
  RunSettings settings;
  settings.window = -1.0;
  regsim::Run run = started_run(settings, 3);
  ASSERT_TRUE(run.series().empty());
  // The clock is kept apart from the series: three ticks moved it although no sample survived, and
  // the next time is built on it.
  EXPECT_EQ(run.previous_time(), 0.15000000000000002);
  run.settings().window = 20.0;
  run.record();
  EXPECT_EQ(run.series().t_data().back(), 0.15000000000000002 + 0.05);
}

TEST(Run, TimeFollowsLoadedSamplesAndRestartsAfterReset) {
  regsim::Run run = started_run({}, 3);
  RunSeries loaded;
  loaded.push({7.0, 1.0, 2.0, 3.0, 4.0, 0});
  // The clock is taken over from the last loaded sample, 7.0, so the next time is 7.05; loading an
  // empty series sets it back to 0.
  run.load(std::move(loaded));
  run.record();
  EXPECT_EQ(run.series().t_data().back(), 7.05);
  run.load(RunSeries{});
  run.record();
  EXPECT_EQ(run.series().t_data().back(), 0.05);
  run.clear();
  EXPECT_TRUE(run.series().empty());
  EXPECT_EQ(run.previous_time(), 0.0);
}

TEST(Run, UnknownSetpointKindIsWholeZeroAndSoIsOpenLoopControl) {
  RunSettings settings;
  settings.setpoint = SetpointKind::Other;
  settings.sp_base = 3.0;
  regsim::Run run = started_run(settings, 1);
  EXPECT_TRUE(run.series().is_whole_zero(1, Sample::SP));
  EXPECT_TRUE(run.series().is_whole_zero(1, Sample::U));
  EXPECT_FALSE(run.series().is_whole_zero(1, Sample::Y));
  // With the loop closed the controller computes u, so it counts as a real number whatever its
  // value.
  run.settings().closed_loop = true;
  run.record();
  EXPECT_TRUE(run.series().is_whole_zero(2, Sample::SP));
  EXPECT_FALSE(run.series().is_whole_zero(2, Sample::U));
}

TEST(Run, LoopKeepsItsStepUntilRebuilt) {
  RunSettings settings;
  settings.setpoint = SetpointKind::Constant;
  settings.sp_base = 1.0;
  regsim::Run run(settings);
  // Changed after construction, this reaches the time axis at once but not the loop, which was
  // built with 0.05.
  run.settings().dt = 0.5;
  run.start();
  run.record();
  EXPECT_EQ(run.loop().dt, 0.05);  // the time axis moved by 0.5, the plant by 0.05
  EXPECT_EQ(run.series().t_data().back(), 0.5);
  run.rebuild_loop();
  EXPECT_EQ(run.loop().dt, 0.5);
  EXPECT_EQ(run.loop().state[0], 0.0);  // from rest
  EXPECT_EQ(run.series().size(), 2u);   // the series stays
}

TEST(Run, ControllerKindPicksTheControllerRebuilt) {
  RunSettings settings;
  settings.controller = ControllerKind::TwoPosition;
  settings.two_position = {0.2, 0.3};
  settings.pid.kp = 7.0;
  regsim::Run run(settings);
  // Points into the loop's variant; rebuild_loop below puts another controller there, so the
  // pointer must not be used after it.
  const auto* on_off = std::get_if<TwoPositionController>(&run.loop().controller);
  ASSERT_NE(on_off, nullptr);
  EXPECT_EQ(on_off->x_min, 0.2);
  EXPECT_EQ(on_off->x_max, 0.3);
  run.settings().controller = ControllerKind::PID;
  run.rebuild_loop();
  ASSERT_NE(std::get_if<PIDController>(&run.loop().controller), nullptr);
  EXPECT_EQ(std::get<PIDController>(run.loop().controller).kp, 7.0);
}

TEST(Run, AppliedPlantKeepsTheLoopState) {
  RunSettings settings;
  settings.sp_base = 1.0;
  regsim::Run run = started_run(settings, 5);
  const PlantState before = run.loop().state;
  run.settings().plant = {0.0, 2.0, 0.0, 1.0};
  // Swaps the parameters under the running loop. rebuild_loop would take them over too, but would
  // bring the plant back to rest.
  run.apply_plant();
  EXPECT_EQ(run.loop().state, before);
  EXPECT_EQ(run.loop().params, (PlantParams{0.0, 2.0, 0.0, 1.0}));
}

TEST(Run, FailedStepRecordsNothingAndSaysWhy) {
  RunSettings settings;
  settings.plant = {0.0, 0.0, 1.0, 1.0};  // no derivative
  regsim::Run run(settings);
  run.start();
  const RecordOutcome outcome = run.record();
  EXPECT_FALSE(outcome.recorded);
  EXPECT_FALSE(outcome.failure.empty());
  EXPECT_EQ(run.series().size(), 1u);
  // A failed step must leave the clock alone, otherwise recording again after the rebuild would
  // leave a gap in time.
  EXPECT_EQ(run.previous_time(), 0.0);
  run.settings().plant = {0.0, 1.0, 1.0, 1.0};
  run.rebuild_loop();
  EXPECT_TRUE(run.record().recorded);
}

}  // namespace
}  // namespace regsim

namespace regsim {
namespace {

// The core says why a run from rest stops, typed; the words are the caller's.
TEST(RunFromRest, SaysWhyItStopsByKind) {
  struct Case {
    const char* name;
    PlantParams plant;
    double dt;
    RunLength length;
    RunStop::Kind kind;
  };
  // The second length field is a duration: 1.0 at a step of 1e-12 needs 1e12 ticks, which is
  // refused and reported in value. A step of 0 has its own kind, since dividing by it gives no
  // usable count.
  const Case cases[] = {
      {"whole_length", {0.0, 1.0, 1.0, 1.0}, 0.05, {std::nullopt, 1.0}, RunStop::Kind::None},
      {"plant_without_derivative", {0.0, 0.0, 1.0, 1.0}, 0.05, {10, std::nullopt}, RunStop::Kind::PlantFailed},
      {"step_not_advancing", {0.0, 1.0, 1.0, 1.0}, 0.0, {std::nullopt, 1.0}, RunStop::Kind::StepDoesNotAdvance},
      {"too_many_ticks", {0.0, 1.0, 1.0, 1.0}, 1e-12, {std::nullopt, 1.0}, RunStop::Kind::TooManyTicks},
  };
  for (const Case& c : cases) {
    RunSettings s;
    s.plant = c.plant;
    s.dt = c.dt;
    regsim::Run run(s);
    const RunStop stop = run_from_rest(run, c.length);
    EXPECT_EQ(stop.kind, c.kind) << c.name;
    if (c.kind == RunStop::Kind::PlantFailed) {
      EXPECT_FALSE(stop.plant_reason.empty()) << c.name;
    }
    if (c.kind == RunStop::Kind::TooManyTicks) {
      EXPECT_EQ(stop.value, 1e12) << c.name;
    }
  }
}

}  // namespace
}  // namespace regsim
