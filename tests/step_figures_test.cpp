// The step figures of whole runs, against the textbook definitions worked
// out here from the samples: the final value from the loop's equations, the
// settling time as the time from the step to the last sample outside ±2 %
// of the output's change around that value. A response still moving shows
// no settling time and no steady error at all.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "figures/figure_lines.h"
#include "figures/step_response.h"
#include "analysis/point_run.h"
#include "run/run.h"
#include "run/run_from_rest.h"

namespace regsim {
namespace {

RunSettings pid_loop(PlantParams plant, double kp, double ki, double kd) {
  RunSettings s;
  s.plant = plant;
  s.closed_loop = true;
  s.pid.kp = kp;
  s.pid.ki = ki;
  s.pid.kd = kd;
  s.setpoint = SetpointKind::Constant;
  s.sp_base = 1.0;
  // Every sample kept, so that the test sees the whole response.
  s.window = 1e9;
  return s;
}

struct Recorded {
  std::vector<double> t, y, sp;
  FigureValues figures;
};

Recorded run_for(const RunSettings& settings, double duration) {
  Run run(settings);
  EXPECT_FALSE(run_from_rest(run, RunLength{std::nullopt, duration}));
  Recorded r;
  const RunSeries& s = run.series();
  r.t.assign(s.t_data().begin(), s.t_data().end());
  r.y.assign(s.y_data().begin(), s.y_data().end());
  r.sp.assign(s.sp_data().begin(), s.sp_data().end());
  r.figures = figures_of(run);
  return r;
}

// Index of the first sample after the latest setpoint change.
std::size_t latest_step(const Recorded& r) {
  std::size_t j = 0;
  for (std::size_t i = 1; i < r.sp.size(); ++i) {
    if (r.sp[i] != r.sp[i - 1]) j = i;
  }
  return j;
}

// The settling time as the textbooks define it for sampled data, and
// whether the last sample lies inside the band at all.
struct Textbook {
  double settling;
  bool inside_now;
};
Textbook textbook(const Recorded& r, double final_value) {
  const std::size_t j = latest_step(r);
  const double y0 = r.y[j - 1];
  const double band = 0.02 * std::abs(final_value - y0);
  std::size_t last_out = j - 1;
  for (std::size_t i = j; i < r.y.size(); ++i) {
    if (std::abs(r.y[i] - final_value) > band) last_out = i;
  }
  return {r.t[last_out] - r.t[j - 1], last_out + 1 < r.y.size()};
}

struct StepCase {
  const char* name;
  RunSettings settings;
  double final_value;  // of the latest step, from the loop's equations
  double early;        // s: a moment when the output is still outside its band
  double late;         // s: a moment long after it has settled
  std::optional<double> known;  // the settling time the textbook gives, where it is quoted
};

std::vector<StepCase> step_cases() {
  std::vector<StepCase> cases;
  {
    // The inertial exercise without its disturbance, its square setpoint
    // slowed down to fall from 1 to 0 at t = 20: at 21.8 s the output is
    // still at 0.25 (as at 11.8 s in the exercise, which rises again before
    // it has settled).
    RunSettings s = pid_loop({0.0, 1.5, 1.5, 0.9}, 2.0, 1.0, 0.1);
    s.setpoint = SetpointKind::Square;
    s.sp_base = 0.0;
    s.sp_amp = 1.0;
    s.sp_freq = 0.05;
    cases.push_back({"inertial_square_wave", s, 0.0, 21.8, 39.9, std::nullopt});
  }
  // From rest to a constant setpoint: at 2 s y = 0.76 still rises to 1.
  cases.push_back({"inertial_from_rest", pid_loop({0.0, 1.5, 1.5, 0.9}, 2.0, 1.0, 0.1), 1.0, 2.0, 20.0, std::nullopt});
  {
    // A slow PI loop, at 20 s at 0.59 of its way.
    RunSettings s = pid_loop({0.0, 1.0, 1.0, 1.0}, 1.0, 0.02, 0.0);
    s.dt = 0.1;
    cases.push_back({"slow_pi", s, 1.0, 20.0, 600.0, std::nullopt});
  }
  // A lightly damped P loop rests at k·kp / (c + k·kp) = 0.5, not at the
  // setpoint: its steady error is 0.5.
  cases.push_back({"lightly_damped_p", pid_loop({1.0, 0.2, 1.0, 1.0}, 1.0, 0.0, 0.0), 0.5, 30.0, 100.0, 44.65});
  {
    // Saturated: holding y at 2 would need u = 2 beyond u_max = 1, so the
    // output comes to rest at k·u_max / c = 1, which the figures can only
    // see it hold.
    RunSettings s = pid_loop({0.0, 1.0, 1.0, 1.0}, 1.0, 1.0, 0.0);
    s.sp_base = 2.0;
    s.pid.u_max = 1.0;
    cases.push_back({"saturated", s, 1.0, 3.0, 30.0, std::nullopt});
  }
  return cases;
}

TEST(StepFigures, MovingResponsesShowNothingSettledOnesTheTextbookFigure) {
  for (const StepCase& c : step_cases()) {
    SCOPED_TRACE(c.name);
    const Recorded late = run_for(c.settings, c.late);
    const Textbook book = textbook(late, c.final_value);
    ASSERT_TRUE(book.inside_now);
    // Early on, the output is still to leave its band at least once more,
    // whether or not the sample of that moment happens to lie inside it.
    const Recorded early = run_for(c.settings, c.early);
    ASSERT_GT(early.t[latest_step(early) - 1] + book.settling, c.early) << "the case must catch the output moving";
    EXPECT_FALSE(early.figures.settling_time.has_value());
    EXPECT_FALSE(early.figures.steady_error.has_value());
    EXPECT_TRUE(early.figures.awaiting_rest);

    ASSERT_TRUE(late.figures.settling_time.has_value());
    EXPECT_NEAR(*late.figures.settling_time, book.settling, c.settings.dt + 1e-9);
    if (c.known) {
      EXPECT_NEAR(book.settling, *c.known, c.settings.dt + 1e-9);
    }
    ASSERT_TRUE(late.figures.steady_error.has_value());
    const double sp = late.sp.back();
    EXPECT_NEAR(*late.figures.steady_error, sp - c.final_value, 1e-9 * std::abs(sp));
    EXPECT_FALSE(late.figures.awaiting_rest);
    // The overshoot is measured against the final value too.
    const std::size_t j = latest_step(late);
    const double y0 = late.y[j - 1];
    const double sign = c.final_value > y0 ? 1.0 : -1.0;
    double peak = 0.0;
    for (std::size_t i = j; i < late.y.size(); ++i) peak = std::fmax(peak, sign * (late.y[i] - c.final_value));
    ASSERT_TRUE(late.figures.overshoot.has_value());
    EXPECT_NEAR(*late.figures.overshoot, 100.0 * peak / std::abs(c.final_value - y0), 1e-9);
  }
}

TEST(StepFigures, ARiseTimeOnlyOnceTheOutputHasCrossedNinetyPercent) {
  // 0.9 of the way to 1 is reached after about 1.3 s.
  const RunSettings s = pid_loop({0.0, 1.5, 1.5, 0.9}, 2.0, 1.0, 0.1);
  const Recorded before = run_for(s, 0.5);
  EXPECT_FALSE(before.figures.rise_time.has_value());
  const Recorded after = run_for(s, 5.0);
  ASSERT_TRUE(after.figures.rise_time.has_value());
  const auto first_at = [&](double level) -> double {
    for (std::size_t i = 1; i < after.y.size(); ++i) {
      if (after.y[i] >= level) {
        return after.t[i - 1] + (level - after.y[i - 1]) * (after.t[i] - after.t[i - 1]) / (after.y[i] - after.y[i - 1]);
      }
    }
    return NAN;
  };
  EXPECT_NEAR(*after.figures.rise_time, first_at(0.9) - first_at(0.1), 1e-12);
}

TEST(StepFigures, AnOnOffLoopThatCyclesNeverClaimsToHaveSettled) {
  RunSettings s = pid_loop({0.0, 1.0, 1.0, 1.0}, 1.0, 0.0, 0.0);
  s.controller = ControllerKind::TwoPosition;
  s.two_position.x_min = -0.1;
  s.two_position.x_max = 0.1;
  s.two_position.u_on = 2.0;
  for (double duration : {10.0, 40.0, 120.0}) {
    const Recorded r = run_for(s, duration);
    ASSERT_TRUE(r.figures.switches.has_value());
    EXPECT_GT(*r.figures.switches, 10u) << "it cycles";
    EXPECT_FALSE(r.figures.settling_time.has_value()) << duration;
    EXPECT_FALSE(r.figures.steady_error.has_value()) << duration;
  }
}

TEST(StepFigures, ASineHasNoStepsOnlyTrackingFigures) {
  RunSettings s = pid_loop({0.0, 1.0, 1.0, 1.0}, 2.0, 1.0, 0.0);
  s.setpoint = SetpointKind::Sine;
  const Recorded r = run_for(s, 30.0);
  EXPECT_EQ(r.figures.event, FigureEvent::None);
  EXPECT_FALSE(r.figures.overshoot || r.figures.rise_time || r.figures.settling_time || r.figures.steady_error);
  EXPECT_TRUE(r.figures.iae && r.figures.ise && r.figures.saturation);
}

TEST(StepFigures, ALoadStepShowsItsDeviationAndRecovery) {
  // A PI loop at rest at 1 meets a load of 0.5 on its input at 20 s.
  RunSettings s = pid_loop({0.0, 1.0, 1.0, 1.0}, 2.0, 1.0, 0.0);
  s.load = {true, 0.5, 20.0};
  const Recorded early = run_for(s, 21.0);
  EXPECT_EQ(early.figures.event, FigureEvent::LoadStep);
  EXPECT_FALSE(early.figures.settling_time.has_value()) << "the setpoint's figures give way";
  EXPECT_FALSE(early.figures.recovery_time.has_value()) << "not back yet";
  const Recorded late = run_for(s, 60.0);
  std::size_t j = 0;
  while (late.t[j] < 20.0) ++j;
  double deviation = 0.0;
  for (std::size_t i = j; i < late.y.size(); ++i) deviation = std::fmax(deviation, std::abs(late.y[i] - 1.0));
  std::size_t last_out = j - 1;
  for (std::size_t i = j; i < late.y.size(); ++i) {
    if (std::abs(late.y[i] - 1.0) > 0.02 * deviation) last_out = i;
  }
  ASSERT_TRUE(late.figures.load_deviation && late.figures.recovery_time);
  EXPECT_NEAR(*late.figures.load_deviation, deviation, 1e-12);
  EXPECT_NEAR(*late.figures.recovery_time, late.t[last_out] - late.t[j - 1], 1e-9);
}

TEST(StepFigures, ALoopThatDoesNothingHasNoSettlingTime) {
  // Kp = Ki = 0: the output never leaves 0. It is at rest, but it has not
  // settled after the step, so a map can never call it the fastest.
  const Recorded r = run_for(pid_loop({0.0, 1.0, 1.0, 1.0}, 0.0, 0.0, 0.0), 10.0);
  EXPECT_FALSE(r.figures.settling_time.has_value());
  ASSERT_TRUE(r.figures.steady_error.has_value());
  EXPECT_EQ(*r.figures.steady_error, 1.0);
}

}  // namespace
}  // namespace regsim

namespace regsim {
namespace {

TEST(StepFigures, FollowTheStepAfterTheWindowHasDroppedIt) {
  // The step is at the start; runs of 30 s with windows that keep all of
  // it, part of it, or a single sample describe the same step.
  RunSettings s = pid_loop({0.0, 1.5, 1.5, 0.9}, 2.0, 1.0, 0.1);
  const PointRun whole = run_point(s, RunLength{std::nullopt, 30.0});
  ASSERT_TRUE(whole.figures.settling_time && whole.figures.overshoot && whole.figures.rise_time);
  for (double window : {20.0, 5.0, 0.0}) {
    s.window = window;
    const PointRun cut = run_point(s, RunLength{std::nullopt, 30.0});
    EXPECT_EQ(cut.figures.overshoot, whole.figures.overshoot) << window;
    EXPECT_EQ(cut.figures.rise_time, whole.figures.rise_time) << window;
    EXPECT_EQ(cut.figures.settling_time, whole.figures.settling_time) << window;
    EXPECT_EQ(cut.figures.steady_error, whole.figures.steady_error) << window;
  }
}

}  // namespace
}  // namespace regsim

namespace regsim {
namespace {

TEST(StepFigures, ADivergedRunShowsNoFigures) {
  // y' = y + u grows without bound; by 1000 s it is past every double.
  RunSettings s = pid_loop({0.0, 1.0, -1.0, 1.0}, 1.0, 0.0, 0.0);
  s.closed_loop = false;
  const PointRun run = run_point(s, RunLength{std::nullopt, 1000.0});
  ASSERT_FALSE(run.failure);
  for (const FigureLine& line : figure_lines(run.figures)) {
    EXPECT_EQ(line.text, "—") << line.label;
    EXPECT_FALSE(line.value.has_value()) << line.label;
  }
}

// The lists a response keeps answer, for any final value and band, what a
// scan of all its samples answers: a noisy response that swings back and
// forth, rises for a while and falls, several events one after the other in
// the same response (whose storage is reused), and signed zeros.
TEST(StepResponseLists, AnswerAsAScanOfEverySampleWould) {
  struct Point {
    double t, y;
  };
  const auto noisy = [](int n, double drift, std::uint64_t seed) {
    std::vector<Point> points;
    std::uint64_t x = seed;
    for (int i = 1; i <= n; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      const double jitter = static_cast<double>(x >> 11) * 0x1p-53 - 0.5;
      points.push_back({0.01 * i, drift * i + 0.1 * jitter});
    }
    return points;
  };
  std::vector<std::vector<Point>> events = {noisy(3000, 1e-3, 1), noisy(500, -2e-3, 2), noisy(4000, 0.0, 3),
                                            {{0.1, -0.0}, {0.2, 0.0}, {0.3, -0.0}, {0.4, 0.0}}};
  StepResponse response;
  for (const std::vector<Point>& samples : events) {
    response.start(0.0, 0.0);
    for (const Point& p : samples) response.push(p.t, p.y);
    double highest = std::nan(""), lowest = std::nan("");
    for (const Point& p : samples) {
      highest = std::fmax(highest, p.y);
      lowest = std::fmin(lowest, p.y);
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(response.highest()), std::bit_cast<std::uint64_t>(highest));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(response.lowest()), std::bit_cast<std::uint64_t>(lowest));
    for (const double reference : {-0.5, 0.0, 0.3, 1.0, 2.5}) {
      for (const double band : {0.0, 0.02, 0.1, 1.0}) {
        std::optional<std::uint64_t> last;
        if (std::abs(0.0 - reference) > band) last = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
          if (!(std::abs(samples[i].y - reference) <= band)) last = i + 1;
        }
        const std::optional<StepResponse::Moment> got = response.last_outside(reference, band);
        ASSERT_EQ(got.has_value(), last.has_value()) << reference << " ± " << band;
        if (last) {
          EXPECT_EQ(got->index, *last) << reference << " ± " << band;
        }
      }
      for (const bool rising : {true, false}) {
        const auto there = [&](double y) { return rising ? y >= reference : y <= reference; };
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < samples.size() && !first && !there(0.0); ++i) {
          if (there(samples[i].y)) first = i;
        }
        const std::optional<double> got = response.first_reached(reference, rising);
        if (there(0.0)) {
          EXPECT_EQ(got, 0.0);
        } else if (!first) {
          EXPECT_FALSE(got) << reference;
        } else {
          ASSERT_TRUE(got) << reference;
          // Between the sample before the crossing and the crossing one.
          const double before = *first == 0 ? 0.0 : samples[*first - 1].t;
          EXPECT_GE(*got, before);
          EXPECT_LE(*got, samples[*first].t);
        }
      }
    }
  }
}

}  // namespace
}  // namespace regsim
