// The first-order-plus-dead-time fit to an open-loop step, on runs the
// simulator itself records.
#include "analysis/step_identification.h"

#include <gtest/gtest.h>

#include <cmath>

#include "run/run.h"
#include "run/run_from_rest.h"
#include "run/run_settings.h"

namespace regsim {
namespace step_identification_checks {

// An open-loop run from rest: u jumps from 0 to `level` at the first tick.
RunSeries open_step(const PlantParams& plant, double delay, double dt, double level, double duration) {
  RunSettings s;
  s.plant = plant;
  s.delay = delay;
  s.dt = dt;
  s.closed_loop = false;
  s.setpoint = SetpointKind::Constant;
  s.sp_base = level;
  s.window = duration + 1.0;
  regsim::Run run(s);
  EXPECT_EQ(run_from_rest(run, RunLength{std::nullopt, duration}), RunStop{});
  return run.series();
}

// b·y' + c·y = k·u with L of dead time is exactly the model: K = k/c and
// T = b/c come back within 1 %, L within one step (the simulation's own
// dead time is the whole ticks N = round(L/dt)).
TEST(StepIdentification, RecoversAFirstOrderPlantWithDeadTime) {
  struct Case {
    double K;
    double T;
    double L;
    double dt;
    double level;
  };
  for (const Case& c : {Case{0.9, 1.5, 0.3, 0.05, 1.0}, Case{2.0, 0.4, 0.0, 0.01, 1.0},
                        Case{0.5, 8.0, 2.5, 0.1, 3.0}, Case{-1.2, 2.0, 1.0, 0.02, 1.0},
                        Case{1.0, 0.05, 0.5, 0.001, -2.0}, Case{4.0, 3.0, 0.07, 0.05, 0.5}}) {
    const double rk = 1.7;  // any c: only k/c and b/c are the model
    const RunSeries run = open_step({0.0, c.T * rk, rk, c.K * rk}, c.L, c.dt, c.level, c.L + 8 * c.T);
    const StepIdentification id = identify_step(run);
    ASSERT_EQ(id.failure, IdentificationFailure::None) << c.K << " " << c.T;
    EXPECT_NEAR(id.model.gain, c.K, 0.01 * std::abs(c.K)) << c.K << " " << c.T;
    EXPECT_NEAR(id.model.time_constant, c.T, 0.01 * c.T) << c.K << " " << c.T;
    EXPECT_NEAR(id.model.dead_time, std::round(c.L / c.dt) * c.dt, c.dt) << c.K << " " << c.T;
    EXPECT_NEAR(id.model.dead_time, c.L, c.dt) << c.K << " " << c.T;
    EXPECT_LT(id.rms, 1e-3 * std::abs(c.K * c.level)) << c.K << " " << c.T;
    EXPECT_EQ(id.test.step_time, 0.0);
    EXPECT_EQ(id.test.u_after, c.level);
  }
}

// A second-order plant is no first-order model, but one with dead time
// follows its step closely. The RMS reported is the fit's own, computed
// here again from the model's response at every sample.
TEST(StepIdentification, FitsASecondOrderPlantClosely) {
  struct Case {
    PlantParams plant;
    double delay;
  };
  for (const Case& c : {Case{{0.5, 1.5, 1.0, 1.0}, 0.0}, Case{{1.0, 2.0, 1.0, 2.0}, 0.5},
                        Case{{0.25, 2.0, 1.0, 1.0}, 0.2}, Case{{3.0, 4.0, 1.0, 0.7}, 0.0}}) {
    const RunSeries run = open_step(c.plant, c.delay, 0.02, 1.0, 40.0);
    const StepIdentification id = identify_step(run);
    ASSERT_EQ(id.failure, IdentificationFailure::None);
    const double step = c.plant[3] / c.plant[2];
    double sum = 0.0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      const double miss = run.y_data()[i] - id.model_output(run.t_data()[i]);
      sum += miss * miss;
    }
    EXPECT_NEAR(id.rms, std::sqrt(sum / static_cast<double>(run.size())), 1e-9 * step);
    EXPECT_LT(id.rms, 0.03 * step);
    EXPECT_NEAR(id.model.gain, step, 0.01 * step);
    // The slower time constant and more: never longer than the two together.
    EXPECT_GT(id.model.time_constant, 0.0);
    EXPECT_LT(id.model.time_constant + id.model.dead_time - c.delay, c.plant[1] / c.plant[2] * 1.05);
  }
}

// Noise on the measurement moves the fit by about its own size, not more.
TEST(StepIdentification, NoiseOnYMovesTheModelLittle) {
  RunSettings s;
  s.plant = {0.0, 1.5, 1.5, 0.9};
  s.delay = 0.3;
  s.sp_base = 1.0;
  s.disturbance = true;
  s.disturbance_amp = 0.05;
  s.seed = 11;
  s.window = 30.0;
  regsim::Run run(s);
  ASSERT_EQ(run_from_rest(run, RunLength{std::nullopt, 20.0}), RunStop{});
  const StepIdentification id = identify_step(run.series());
  ASSERT_EQ(id.failure, IdentificationFailure::None);
  EXPECT_NEAR(id.model.gain, 0.6, 0.02);
  EXPECT_NEAR(id.model.time_constant, 1.0, 0.1);
  EXPECT_NEAR(id.model.dead_time, 0.3, 0.1);
}

// Only the stretch of constant u after the first change is a step test.
TEST(StepIdentification, ReadsTheFirstStepUntilUChangesAgain) {
  RunSettings s;
  s.plant = {0.0, 0.5, 1.0, 2.0};
  s.setpoint = SetpointKind::Square;
  s.sp_base = 0.0;
  s.sp_amp = 1.0;
  s.sp_freq = 0.1;  // 10 s up, then 10 s down
  s.window = 30.0;
  regsim::Run run(s);
  ASSERT_EQ(run_from_rest(run, RunLength{std::nullopt, 25.0}), RunStop{});
  const StepIdentification id = identify_step(run.series());
  ASSERT_EQ(id.failure, IdentificationFailure::None);
  EXPECT_NEAR(id.test.end_time, 10.0, 0.051);
  EXPECT_NEAR(id.model.gain, 2.0, 0.02);
  EXPECT_NEAR(id.model.time_constant, 0.5, 0.005);
}

TEST(StepIdentification, RefusesWhatIsNoSettledOpenLoopStep) {
  struct Case {
    const char* name;
    PlantParams plant;
    double level;
    bool closed;
    double duration;
    IdentificationFailure failure;
  };
  for (const Case& c : {
           Case{"u constant", {0.0, 1.0, 1.0, 1.0}, 0.0, false, 10.0, IdentificationFailure::NoStep},
           Case{"closed loop", {0.0, 1.0, 1.0, 1.0}, 1.0, true, 10.0, IdentificationFailure::ClosedLoop},
           Case{"two time constants only", {0.0, 5.0, 1.0, 1.0}, 1.0, false, 10.0, IdentificationFailure::NotSettled},
           Case{"integrating", {0.0, 1.0, 0.0, 1.0}, 1.0, false, 10.0, IdentificationFailure::NotSettled},
           Case{"k = 0", {0.0, 1.0, 1.0, 0.0}, 1.0, false, 10.0, IdentificationFailure::NoResponse},
           Case{"ten ticks", {0.0, 1.0, 1.0, 1.0}, 1.0, false, 0.5, IdentificationFailure::TooFewSamples},
       }) {
    RunSettings s;
    s.plant = c.plant;
    s.sp_base = c.level;
    s.closed_loop = c.closed;
    regsim::Run run(s);
    ASSERT_EQ(run_from_rest(run, RunLength{std::nullopt, c.duration}), RunStop{}) << c.name;
    EXPECT_EQ(identify_step(run.series()).failure, c.failure) << c.name;
  }
  EXPECT_EQ(identify_step(RunSeries()).failure, IdentificationFailure::NoStep);
}

// A derivative-like response (up, then back to where it was) has no steady
// gain, however large its excursion.
TEST(StepIdentification, RefusesAResponseThatReturnsToItsRest) {
  RunSeries series;
  for (int i = 0; i <= 400; ++i) {
    const double t = 0.05 * i;
    series.push({t, i == 0 ? 0.0 : t * std::exp(-t), i == 0 ? 0.0 : 1.0, 0.0, i == 0 ? 0.0 : 1.0});
  }
  EXPECT_EQ(identify_step(series).failure, IdentificationFailure::NoResponse);
}

}  // namespace step_identification_checks
}  // namespace regsim
