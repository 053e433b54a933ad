#include "sweep/map_refusal_text.h"
#include "sweep/tuning_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "sim/model_presets.h"
#include "run/run.h"
#include "analysis/point_run.h"
#include "sweep/tick_radius.h"

namespace regsim {
namespace {

// A closed PID loop stepping from 0 to 1, its limits far beyond anything
// the runs reach: the tick map is the loop exactly as simulated, so where
// ρ crosses 1 single runs must turn from decaying to growing.
RunSettings step_settings(std::string_view preset, double dt) {
  RunSettings s;
  s.plant = *find_preset(preset);
  s.dt = dt;
  s.closed_loop = true;
  s.sp_base = 1.0;
  s.pid.u_min = -1e12;
  s.pid.u_max = 1e12;
  s.window = 1e9;  // every sample kept, from the start
  return s;
}

MapRequest kp_ki_request(const RunSettings& base, MapAxis x, MapAxis y) {
  MapRequest r;
  r.base = base;
  r.x = x;
  r.y = y;
  r.duration = 5.0;
  return r;
}

TuningMap computed(const MapRequest& request, std::size_t threads = 0) {
  MapProgress progress;
  std::optional<TuningMap> map = compute_tuning_map(request, progress, threads);
  EXPECT_TRUE(map.has_value());
  EXPECT_EQ(progress.done, request.points());
  return map.value_or(TuningMap{});
}

// The largest |e| over the ticks [from, to) of a run from rest.
double largest_error(const Run& run, std::size_t from, std::size_t to) {
  double largest = 0.0;
  for (std::size_t i = from; i < to; ++i) largest = std::max(largest, std::abs(run.series().e_data()[i]));
  return largest;
}

// Whether a single run at these settings dies away: the error's swing in
// the last quarter of many ticks against that in the second quarter.
bool decays(const RunSettings& settings, long long ticks) {
  Run run(settings);
  EXPECT_EQ(run_from_rest(run, RunLength{ticks, std::nullopt}), RunStop{});
  const std::size_t n = run.series().size();
  return largest_error(run, 3 * n / 4, n) < largest_error(run, n / 4, n / 2);
}

struct BorderCase {
  const char* preset;
  double dt;
  MapAxis kp;
  double ki;           // the row of the map the crossing is read on
  bool stable_below;   // the loop is stable at gains below the border
  long long ticks;     // enough for a 2 % change of gain to show
  double delay = 0.0;  // s of dead time
};

void PrintTo(const BorderCase& c, std::ostream* os) { *os << c.preset << ", dt = " << c.dt << ", Ki = " << c.ki; }

class StabilityBorder : public ::testing::TestWithParam<BorderCase> {};

// The map's grid is coarse (a step of Kp is 5 % or more of the gain at
// the border); the border must still lie within 2 % of where single runs
// turn, which only the narrowing between grid points gives.
TEST_P(StabilityBorder, LiesWhereSingleRunsTurnFromDecayingToGrowing) {
  const BorderCase& c = GetParam();
  RunSettings base = step_settings(c.preset, c.dt);
  base.delay = c.delay;
  const TuningMap map = computed(kp_ki_request(base, c.kp, MapAxis{Gain::Ki, c.ki / 2, c.ki, 3}));
  std::vector<double> crossings;
  for (const BorderSegment& s : map.border) {
    for (const GainPoint& p : {s.from, s.to}) {
      if (p.y == c.ki) crossings.push_back(p.x);
    }
  }
  ASSERT_FALSE(crossings.empty()) << c.preset;
  // Both cells beside the crossing name the same point.
  EXPECT_TRUE(std::all_of(crossings.begin(), crossings.end(), [&](double x) { return x == crossings[0]; }));
  const double border = crossings[0];
  for (const double side : {0.98, 1.02}) {
    RunSettings s = base;
    s.pid.kp = border * side;
    s.pid.ki = c.ki;
    EXPECT_EQ(decays(s, c.ticks), (side < 1) == c.stable_below) << c.preset << " Kp = " << s.pid.kp;
  }
}

INSTANTIATE_TEST_SUITE_P(
    TwoPresets, StabilityBorder,
    ::testing::Values(
        // Integral action against an oscillatory plant: more Kp damps the
        // loop, the border is the model's own (Ki = (1 + Kp) / 0.9 nearly).
        BorderCase{"Oscylacyjny 1", 0.01, MapAxis{Gain::Kp, 0.0, 8.0, 9}, 4.0, false, 60'000},
        BorderCase{"Oscylacyjny 1", 0.05, MapAxis{Gain::Kp, 0.0, 8.0, 9}, 6.0, false, 20'000},
        // A first-order plant the model keeps stable at any gain: the
        // border is the step's, where RK4 lets one tick overshoot.
        BorderCase{"Inercyjny 1", 0.2, MapAxis{Gain::Kp, 10.0, 40.0, 7}, 1.0, true, 4'000},
        BorderCase{"Inercyjny 1", 0.1, MapAxis{Gain::Kp, 30.0, 70.0, 9}, 2.0, true, 4'000},
        // Dead time: the border is the delay's, far below the step's.
        BorderCase{"Inercyjny 1", 0.05, MapAxis{Gain::Kp, 0.0, 20.0, 11}, 0.5, true, 20'000, 0.5}));

TEST(TuningMap, ThreadsChangeNothingAndTheBestPointIsTheSmallestStableFigure) {
  const MapRequest request = kp_ki_request(step_settings("Oscylacyjny 1", 0.05), MapAxis{Gain::Kp, 0.5, 8.0, 7},
                                           MapAxis{Gain::Ki, 0.0, 9.0, 6});
  const TuningMap one = computed(request, 1);
  const TuningMap three = computed(request, 3);
  for (std::size_t i = 0; i < request.points(); ++i) {
    EXPECT_EQ(one.radius[i], three.radius[i]) << i;
    EXPECT_EQ(std::isnan(one.figure[i]) ? -1.0 : one.figure[i], std::isnan(three.figure[i]) ? -1.0 : three.figure[i]);
  }
  ASSERT_EQ(one.border.size(), three.border.size());
  ASSERT_TRUE(one.best && three.best);
  EXPECT_EQ(one.best->value, three.best->value);
  // Part of this plane is unstable; none of it may be chosen, whatever
  // its figures.
  int unstable = 0;
  double smallest = INFINITY;
  for (int iy = 0; iy < request.y.count; ++iy) {
    for (int ix = 0; ix < request.x.count; ++ix) {
      if (!one.stable(ix, iy)) {
        ++unstable;
        continue;
      }
      smallest = std::min(smallest, one.figure[one.index(ix, iy)]);
    }
  }
  EXPECT_GT(unstable, 0);
  EXPECT_EQ(one.best->value, smallest);
  EXPECT_TRUE(one.stable(one.best->ix, one.best->iy));
}

TEST(TuningMap, PointRunsAreTheLoopOfTheBaseWithTwoGainsReplacedFromRest) {
  RunSettings base = step_settings("Oscylacyjny 2", 0.02);
  base.closed_loop = false;  // a map is of the closed loop whatever the switch
  base.pid.kd = 0.3;
  base.window = 1.0;  // shorter than the runs: the figures must still see the step
  MapRequest request = kp_ki_request(base, MapAxis{Gain::Ki, 0.1, 10.0, 3, true}, MapAxis{Gain::Kp, 1.0, 2.0, 2});
  request.figure = MapFigure::Overshoot;
  const TuningMap map = computed(request);
  EXPECT_DOUBLE_EQ(request.x.value(1), 1.0);  // the middle of 0.1 … 10 on a log scale
  RunSettings single = base;
  single.closed_loop = true;
  single.pid.ki = request.x.value(1);
  single.pid.kp = 2.0;
  single.window = 100.0;
  const PointRun run = run_point(single, RunLength{std::nullopt, request.duration});
  ASSERT_TRUE(run.figures.overshoot);
  EXPECT_EQ(map.figure[map.index(1, 1)], *run.figures.overshoot);
  EXPECT_EQ(map.radius[map.index(1, 1)], tick_radius(single));
  EXPECT_EQ(single.pid.kd, request.settings_at(1, 1).pid.kd);
}

TEST(TuningMap, BestPointTextIsCLocaleWithTheFiguresUnit) {
  TuningMap map;
  map.request.x = MapAxis{Gain::Kd};
  map.request.y = MapAxis{Gain::Kp};
  map.request.figure = MapFigure::Overshoot;
  map.best = BestPoint{3, 7, {2.15, 0.123456}, 12.3456};
  EXPECT_EQ(best_point_text(map), "Kd = 2.15, Kp = 0.1235: Przeregulowanie = 12.35 %");
  // On any side of the grid the best of the range says that it may not be
  // the best there is.
  for (const auto& [ix, iy] : {std::pair{0, 7}, {99, 7}, {3, 0}, {3, 99}}) {
    map.best = BestPoint{ix, iy, {2.15, 0.123456}, 12.3456};
    EXPECT_EQ(best_point_text(map),
              "Kd = 2.15, Kp = 0.1235: Przeregulowanie = 12.35 % (na brzegu zakresu — rozszerz zakres)")
        << ix << ", " << iy;
  }
}

// Cells are visited row by row, so a line's segments come out of order and
// either way round; drawn one by one they would be hundreds of pieces.
TEST(BorderLines, JoinSegmentsThatShareAnEndIntoOneLineEach) {
  const GainPoint a{0, 0}, b{1, 0.5}, c{2, 0.5}, d{3, 2}, p{5, 5}, q{6, 6};
  const std::vector<BorderSegment> segments{{c, b}, {p, q}, {c, d}, {a, b}};
  std::vector<std::vector<GainPoint>> lines = border_lines(segments);
  ASSERT_EQ(lines.size(), 2u);
  if (lines[0].front() == d) std::reverse(lines[0].begin(), lines[0].end());
  EXPECT_EQ(lines[0], (std::vector<GainPoint>{a, b, c, d}));
  EXPECT_EQ(lines[1], (std::vector<GainPoint>{p, q}));
}

struct Refusal {
  MapAxis x;
  MapAxis y;
  double dt;
  double duration;
  std::string reason;
};

class MapRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(MapRefusals, AreToldBeforeAnyRun) {
  MapRequest r;
  r.x = GetParam().x;
  r.y = GetParam().y;
  r.base.dt = GetParam().dt;
  r.duration = GetParam().duration;
  EXPECT_EQ(map_refusal_text(r.refusal()), GetParam().reason);
  EXPECT_EQ(static_cast<bool>(r.refusal()), !GetParam().reason.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, MapRefusals,
    ::testing::Values(
        Refusal{{Gain::Kp}, {Gain::Ki}, 0.05, 20, ""},
        Refusal{{Gain::Ki}, {Gain::Ki}, 0.05, 20, "osie X i Y muszą pokazywać różne nastawy"},
        Refusal{{Gain::Kp, 0.0, 1.0, 10, true}, {Gain::Ki}, 0.05, 20,
                "skala logarytmiczna Kp wymaga zakresu powyżej zera"},
        Refusal{{Gain::Kp}, {Gain::Kd, 2.0, 2.0}, 0.05, 20, "początek zakresu Kd musi być mniejszy niż jego koniec"},
        Refusal{{Gain::Kp, 0.0, NAN}, {Gain::Kd}, 0.05, 20, "zakres Kp musi być skończony"},
        Refusal{{Gain::Kp, 0.0, 1.0, 1}, {Gain::Kd}, 0.05, 20, "rozdzielczość musi wynosić od 2 do 1000 punktów"},
        Refusal{{Gain::Kp}, {Gain::Ki}, 0.0, 20, "krok dt musi być dodatni"},
        Refusal{{Gain::Kp}, {Gain::Ki}, 1e-9, 20,
                "czas przebiegu musi być dodatni i wynosić najwyżej 10 000 000 kroków dt"}));

TEST(MapRefusal, DeadTimeOfMoreTicksThanTheMapCanSolve) {
  MapRequest r;
  r.base.dt = 0.01;
  r.base.delay = 0.6;
  EXPECT_FALSE(r.refusal());
  r.base.delay = 0.62;
  EXPECT_EQ(r.refusal().kind, MapRefusal::Kind::DelayTooLong);
  EXPECT_EQ(map_refusal_text(r.refusal()),
            "opóźnienie dłuższe niż 60 kroków dt: mapa liczyłaby się zbyt długo (zwiększ dt lub zmniejsz opóźnienie)");
}

TEST(TuningMap, CancelledMapIsNoMap) {
  MapRequest request = kp_ki_request(step_settings("Inercyjny 1", 0.05), MapAxis{Gain::Kp, 0.0, 1.0, 50},
                                     MapAxis{Gain::Ki, 0.0, 1.0, 50});
  MapProgress progress;
  progress.cancelled = true;
  EXPECT_FALSE(compute_tuning_map(request, progress, 2));
  EXPECT_EQ(progress.done, 0u);
}

}  // namespace
}  // namespace regsim
