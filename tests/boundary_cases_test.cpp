// Cases at the edge of a comparison or a limit, each of which a changed
// operator or a dropped guard got through every other test: a time reached
// exactly, the last value of an axis, a tie, a sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sim/controllers.h"
#include "sweep/map_axis.h"
#include "sweep/map_figure.h"
#include "sweep/map_refusal_text.h"
#include "run/run.h"
#include "run/run_from_rest.h"
#include "sweep/stability_border.h"
#include "sweep/tuning_map.h"
#include "analysis/tuning_rules.h"

namespace regsim {
namespace {

// ---- time reached exactly ----------------------------------------------------------

struct ExactTimeCase {
  const char* name;
  double dt;
  double load_time;
  std::size_t first_loaded;  // index of the first sample the load reaches
};

void PrintTo(const ExactTimeCase& c, std::ostream* os) { *os << c.name; }

class LoadAtItsTime : public ::testing::TestWithParam<ExactTimeCase> {};

// A pure integrator in open loop with the setpoint 0 moves only once the
// load is in: y of sample i + 1 is the first to show the load that sample i
// took. A sample whose time equals the load's time takes it (">=", not ">").
TEST_P(LoadAtItsTime, EntersAtTheSampleWhoseTimeEqualsIt) {
  const ExactTimeCase& c = GetParam();
  RunSettings s;
  s.plant = {0.0, 1.0, 0.0, 1.0};
  s.dt = c.dt;
  s.window = 1e9;
  s.load = {true, 1.0, c.load_time};
  regsim::Run run(s);
  run.start();
  for (std::size_t i = 0; i < c.first_loaded + 2; ++i) run.record();
  const auto& y = run.series().y_data();
  EXPECT_EQ(y[c.first_loaded - 1], 0.0);
  EXPECT_EQ(y[c.first_loaded], c.dt) << "t = " << run.series().t_data()[c.first_loaded];
}

INSTANTIATE_TEST_SUITE_P(Times, LoadAtItsTime,
                         ::testing::Values(ExactTimeCase{"half_seconds", 0.5, 1.0, 2},
                                           ExactTimeCase{"quarter_seconds", 0.25, 1.5, 6},
                                           ExactTimeCase{"at_the_first_tick", 0.5, 0.5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DurationCase {
  const char* name;
  double dt;
  double duration;
  std::size_t samples;  // the start sample included
};

void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

class DurationReached : public ::testing::TestWithParam<DurationCase> {};

// A duration that a sample's time reaches exactly ends the run with that
// sample, not one later.
TEST_P(DurationReached, EndsAtTheFirstSampleThatReachesIt) {
  const DurationCase& c = GetParam();
  RunSettings s;
  s.dt = c.dt;
  s.window = 1e9;
  regsim::Run run(s);
  ASSERT_EQ(run_from_rest(run, RunLength{std::nullopt, c.duration}), RunStop{});
  EXPECT_EQ(run.series().size(), c.samples);
}

INSTANTIATE_TEST_SUITE_P(Durations, DurationReached,
                         ::testing::Values(DurationCase{"exactly_on_a_sample", 0.5, 2.0, 5},
                                           DurationCase{"just_past_a_sample", 0.5, 2.0000000001, 6},
                                           DurationCase{"just_before_a_sample", 0.5, 1.9999999999, 5},
                                           DurationCase{"zero", 0.5, 0.0, 1},
                                           DurationCase{"quarters_exactly", 0.25, 3.0, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the disturbance of an unseeded run after a seeded one ------------------------

RunSettings noise(std::optional<std::uint64_t> seed) {
  RunSettings s;
  s.disturbance = true;
  s.disturbance_amp = 1.0;
  s.seed = seed;
  return s;
}

std::vector<double> draws(regsim::Run& run, int count) {
  run.start();
  for (int i = 0; i < count; ++i) run.record();
  return {run.series().y_data().begin() + 1, run.series().y_data().end()};
}

// An unseeded run must not go on with the seeded generator: its draws
// would be fixed by the seed before it, neither the seed's first draws nor
// the ones that follow them.
TEST(Disturbance, UnseededRunAfterASeededOneDrawsNeitherTheSeedsDrawsNorTheirSequel) {
  regsim::Run seeded(noise(7));
  const std::vector<double> first = draws(seeded, 8);
  const std::vector<double> twice = draws(seeded, 16);
  const std::vector<double> sequel(twice.begin() + 8, twice.end());
  regsim::Run run(noise(7));
  draws(run, 8);
  run.settings().seed.reset();
  const std::vector<double> unseeded = draws(run, 8);
  EXPECT_NE(unseeded, first);
  EXPECT_NE(unseeded, sequel);
  // And seeded again, the seed's draws once more.
  run.settings().seed = 7;
  EXPECT_EQ(draws(run, 8), first);
}

// ---- tracking anti-windup on a loop gone to infinity ------------------------------

// An output gone to infinity leaves an excess that is not finite (inf − inf
// or the clamp less inf): fed back, it would make the integral nan for good
// and every later output with it. A plant whose output overflows, then a
// finite measurement again: the controller still computes finite outputs.
TEST(AntiWindup, TrackingIgnoresAnExcessThatIsNotFinite) {
  PIDController pid(1.0, 1.0, 0.0, -1.0, 1.0);
  pid.anti_windup = AntiWindup::Tracking;
  pid.tt = 0.5;
  pid.integral = std::numeric_limits<double>::max();
  // v = 1e308 + max overflows to inf: the excess 1 − inf is −inf.
  pid.calculate(1e308, 0.0, 0.1);
  ASSERT_FALSE(std::isfinite(pid.excess));
  pid.integral = 0.0;
  const double u = pid.calculate(0.5, 0.0, 0.1);
  EXPECT_TRUE(std::isfinite(pid.integral));
  EXPECT_EQ(u, 0.5 + 0.05) << "kp·e + ki·(e·dt), nothing tracked";
}

// ---- the tuning map's axes, figures and best point --------------------------------

struct AxisCase {
  const char* name;
  MapAxis axis;
  bool refused;
};

void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class MapAxisEdges : public ::testing::TestWithParam<AxisCase> {};

// The ends are the values given, whatever the arithmetic makes of them:
// 0.01 · 1000^1 is not 10 in doubles. The counts 2 and 1000 are the
// limits, both taken; a log axis needs a start above zero.
TEST_P(MapAxisEdges, EndsAreTheValuesGivenAndTheLimitsHold) {
  const AxisCase& c = GetParam();
  EXPECT_EQ(static_cast<bool>(c.axis.refusal()), c.refused) << map_refusal_text(c.axis.refusal());
  if (c.refused) return;
  EXPECT_EQ(c.axis.value(0), c.axis.from);
  EXPECT_EQ(c.axis.value(c.axis.count - 1), c.axis.to);
  for (int i = 1; i < c.axis.count; ++i) ASSERT_LT(c.axis.value(i - 1), c.axis.value(i)) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Axes, MapAxisEdges,
    ::testing::Values(AxisCase{"log_decades", {Gain::Kp, 0.01, 10.0, 7, true}, false},
                      AxisCase{"linear_thirds", {Gain::Ki, 0.1, 0.7, 4, false}, false},
                      AxisCase{"fewest_points", {Gain::Kp, 0.0, 1.0, 2, false}, false},
                      AxisCase{"most_points", {Gain::Kp, 0.0, 3.0, 1000, false}, false},
                      AxisCase{"one_point_too_many", {Gain::Kp, 0.0, 3.0, 1001, false}, true},
                      AxisCase{"one_point", {Gain::Kp, 0.0, 3.0, 1, false}, true},
                      AxisCase{"log_from_zero", {Gain::Kd, 0.0, 1.0, 5, true}, true},
                      AxisCase{"log_from_just_above_zero", {Gain::Kd, 1e-300, 1.0, 5, true}, false},
                      AxisCase{"linear_from_zero", {Gain::Kd, 0.0, 1.0, 5, false}, false},
                      AxisCase{"empty_range", {Gain::Kp, 1.0, 1.0, 5, false}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each figure of the map reads its own value among a run's figures.
TEST(MapFigures, EachReadsItsOwnValue) {
  FigureValues values;
  values.overshoot = 1.0;
  values.rise_time = 2.0;
  values.settling_time = 3.0;
  values.steady_error = 4.0;
  values.iae = 5.0;
  values.ise = 6.0;
  values.saturation = 7.0;
  const std::pair<MapFigure, double> cases[] = {{MapFigure::Overshoot, 1.0},
                                                {MapFigure::SettlingTime, 3.0},
                                                {MapFigure::IAE, 5.0},
                                                {MapFigure::ISE, 6.0},
                                                {MapFigure::Saturation, 7.0}};
  for (const auto& [figure, value] : cases) EXPECT_EQ(figure_value(figure, values), value) << figure_name(figure);
  EXPECT_TRUE(std::isnan(figure_value(MapFigure::SettlingTime, FigureValues{})));
}

// A first-order plant under P and I gains over a short run: with Kp = -3
// the loop diverges, with Kp = 0 or 3 it does not, and no output comes near
// the limits ±50, so every point's saturation is 0 %. The best point is the
// first stable one in the order of a sweep's table (row by row): not the
// unstable corner before it, not the last of the equal ones.
TEST(TuningMapBest, IsTheFirstOfEqualStableFiguresAndNeverAnUnstablePoint) {
  MapRequest request;
  request.base.plant = {0.0, 1.0, 1.0, 1.0};
  request.base.sp_base = 1.0;
  request.x = {Gain::Kp, -3.0, 3.0, 3, false};
  request.y = {Gain::Ki, 0.0, 0.1, 2, false};
  request.figure = MapFigure::Saturation;
  request.duration = 1.0;
  ASSERT_FALSE(request.refusal()) << map_refusal_text(request.refusal());
  MapProgress progress;
  const std::optional<TuningMap> map = compute_tuning_map(request, progress, 1);
  ASSERT_TRUE(map);
  ASSERT_FALSE(map->stable(0, 0));
  ASSERT_TRUE(map->stable(1, 0));
  for (int iy = 0; iy < 2; ++iy) {
    for (int ix = 0; ix < 3; ++ix) ASSERT_EQ(map->figure[map->index(ix, iy)], 0.0) << ix << ", " << iy;
  }
  ASSERT_TRUE(map->best);
  EXPECT_EQ(map->best->ix, 1);
  EXPECT_EQ(map->best->iy, 0);
}

// A saddle cell: the two stable corners face each other across the cell,
// ρ = 1 − 4·(x − ½)·(y − ½) + shift. The middle decides which pair of
// corners the line cuts off: a stable middle joins the stable corners, so
// the unstable ones are cut off, and the other way round. Each segment
// joins the crossings of the two sides that meet at its corner.
TEST(StabilityBorderSaddle, CutsOffTheCornersThatDifferFromTheMiddle) {
  struct Case {
    double shift;
    std::vector<std::pair<GainPoint, GainPoint>> segments;  // either way round
  };
  const Case cases[] = {
      {-0.1, {{{0.55, 0.0}, {1.0, 0.45}}, {{0.45, 1.0}, {0.0, 0.55}}}},  // middle stable: unstable corners cut
      {+0.1, {{{0.0, 0.45}, {0.45, 0.0}}, {{1.0, 0.55}, {0.55, 1.0}}}},  // middle unstable: stable corners cut
  };
  const MapAxis x{Gain::Kp, 0.0, 1.0, 2, false};
  const MapAxis y{Gain::Ki, 0.0, 1.0, 2, false};
  for (const Case& c : cases) {
    const RadiusAt rho = [&](GainPoint p) { return 1.0 - 4.0 * (p.x - 0.5) * (p.y - 0.5) + c.shift; };
    const std::vector<double> corners{rho({0, 0}), rho({1, 0}), rho({0, 1}), rho({1, 1})};
    const std::atomic<bool> cancelled{false};
    const std::vector<BorderSegment> border = stability_border(x, y, corners, rho, 1, cancelled);
    ASSERT_EQ(border.size(), 2u) << c.shift;
    const auto near = [](GainPoint a, GainPoint b) { return std::abs(a.x - b.x) < 1e-8 && std::abs(a.y - b.y) < 1e-8; };
    for (const auto& [a, b] : c.segments) {
      const bool found = std::any_of(border.begin(), border.end(), [&](const BorderSegment& s) {
        return (near(s.from, a) && near(s.to, b)) || (near(s.from, b) && near(s.to, a));
      });
      EXPECT_TRUE(found) << "shift " << c.shift << ": (" << a.x << ", " << a.y << ") – (" << b.x << ", " << b.y << ")";
    }
  }
}

// ---- tuning rules at the edges of the plants they take -----------------------------

struct ModelCase {
  const char* name;
  PlantParams plant;
  RuleFailure failure;
  DeadTimeModel model;  // when taken
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class DeadTimeModels : public ::testing::TestWithParam<ModelCase> {};

// The same equation times −1 is the same plant; a negative gain keeps its
// sign in the model; a double pole gives two equal time constants.
TEST_P(DeadTimeModels, FitThePlantWhateverTheSigns) {
  const ModelCase& c = GetParam();
  const ModelFit fit = dead_time_model(c.plant, 0.5);
  EXPECT_EQ(fit.failure, c.failure);
  if (c.failure != RuleFailure::None) return;
  EXPECT_EQ(fit.model.gain, c.model.gain);
  EXPECT_EQ(fit.model.tau1, c.model.tau1);
  EXPECT_EQ(fit.model.tau2, c.model.tau2);
  EXPECT_EQ(fit.model.theta, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, DeadTimeModels,
    ::testing::Values(ModelCase{"second_order", {2.0, 3.0, 1.0, 1.0}, RuleFailure::None, {1.0, 2.0, 1.0, 0.5}},
                      ModelCase{"negative_leading_coefficient", {-2.0, -3.0, -1.0, -1.0}, RuleFailure::None,
                                {1.0, 2.0, 1.0, 0.5}},
                      ModelCase{"negative_first_order", {0.0, -2.0, -1.0, -1.0}, RuleFailure::None,
                                {1.0, 2.0, 0.0, 0.5}},
                      ModelCase{"negative_gain", {0.0, 1.0, 1.0, -2.0}, RuleFailure::None, {-2.0, 1.0, 0.0, 0.5}},
                      ModelCase{"double_pole", {1.0, 2.0, 1.0, 1.0}, RuleFailure::None, {1.0, 1.0, 1.0, 0.5}},
                      ModelCase{"leading_coefficient_alone_negative", {-1.0, 1.0, 1.0, 1.0},
                                RuleFailure::NotInertial, {}},
                      ModelCase{"integrating", {0.0, 1.0, 0.0, 1.0}, RuleFailure::Integrating, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A step that is not a positive finite number is refused before any search;
// a plant of negative gain reaches the boundary at the negative of the
// positive plant's gain, with the same period.
TEST(CriticalGain, RefusesAStepThatIsNoStepAndMirrorsANegativeGain) {
  const PlantParams plant{1.0, 1.0, 1.0, 1.0};
  for (const double dt : {std::numeric_limits<double>::infinity(), std::nan(""), 0.0, -0.05}) {
    EXPECT_EQ(critical_gain(plant, dt, 10).failure, RuleFailure::BadStep) << dt;
  }
  const CriticalSearch positive = critical_gain(plant, 0.05, 10);
  const CriticalSearch negative = critical_gain({1.0, 1.0, 1.0, -1.0}, 0.05, 10);
  ASSERT_EQ(positive.failure, RuleFailure::None);
  ASSERT_EQ(negative.failure, RuleFailure::None);
  ASSERT_TRUE(positive.point && negative.point);
  EXPECT_GT(positive.point->ku, 0.0);
  EXPECT_EQ(negative.point->ku, -positive.point->ku);
  EXPECT_EQ(negative.point->tu, positive.point->tu);
}

}  // namespace
}  // namespace regsim
