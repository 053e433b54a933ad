#include "figures/loop_figures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cmath>
#include <functional>
#include <ostream>
#include <limits>
#include <random>
#include <vector>

#include "analysis/loop_rest.h"
#include "run/run.h"

namespace regsim {
namespace {

constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

using Kind = LoopContext::Kind;

LoopContext pid(bool closed, double lo = -50.0, double hi = 50.0) {
  LoopContext c;
  c.kind = Kind::PID;
  c.closed = closed;
  c.u_min = lo;
  c.u_max = hi;
  return c;
}
LoopContext on_off(bool closed, double u_off = 0.0, double u_on = 1.0) {
  LoopContext c;
  c.kind = Kind::TwoPosition;
  c.closed = closed;
  c.u_off = u_off;
  c.u_on = u_on;
  return c;
}

struct Columns {
  std::vector<double> t, y, u, e, sp;
};

void push_all(RunSeries& s, const Columns& c) {
  for (std::size_t i = 0; i < c.t.size(); ++i) s.push({c.t[i], c.y[i], c.u[i], c.e[i], c.sp[i]});
}

std::vector<double> zeros(std::size_t n) { return std::vector<double>(n, 0.0); }

// The step figures alone, from every sample since the figures last had to
// start afresh.
void step_figures(const RunSeries& h, FigureValues& v) {
  const std::size_t m = h.size();
  const auto &ht = h.t_data(), &hy = h.y_data(), &sp = h.sp_data();
  std::size_t j = 0;
  for (std::size_t i = 1; i < m; ++i) {
    if (sp[i] != sp[i - 1]) j = i;
  }
  if (j == 0 || j > m - 2 || !std::isfinite(sp[j] - sp[j - 1])) return;
  v.event = FigureEvent::SetpointStep;
  v.awaiting_rest = true;
  const double y0 = hy[j - 1], t0 = ht[j - 1], final_value = hy[m - 1];
  if (!std::isfinite(final_value) || !std::isfinite(y0)) return;
  const double size = std::abs(final_value - y0), band = 0.02 * size;
  // The last sample outside the band, the one before the step included.
  std::size_t out = j - 1;
  for (std::size_t i = j - 1; i < m; ++i) {
    if (!(std::abs(hy[i] - final_value) <= band)) out = i;
  }
  const bool settled = out < m - 1 && m - 1 - out >= 20 && ht[m - 1] - ht[out] >= (ht[m - 1] - t0) / 4;
  if (!settled) return;
  v.awaiting_rest = false;
  if (size > 0) {
    const double sign = final_value > y0 ? 1.0 : -1.0;
    double peak = kQuietNaN;
    for (std::size_t i = j; i < m; ++i) peak = std::fmax(peak, sign * (hy[i] - final_value));
    if (std::isfinite(peak)) v.overshoot = 100 * std::fmax(0.0, peak) / size;
    const auto reached = [&](double p) -> std::optional<double> {
      const double level = y0 + p * (final_value - y0);
      for (std::size_t i = j; i < m; ++i) {
        if (!(sign * (hy[i] - level) >= 0)) continue;
        if (sign * (hy[i - 1] - level) >= 0) return ht[i - 1];
        return ht[i - 1] + (level - hy[i - 1]) * (ht[i] - ht[i - 1]) / (hy[i] - hy[i - 1]);
      }
      return std::nullopt;
    };
    const auto t10 = reached(0.1), t90 = reached(0.9);
    if (t10 && t90) v.rise_time = *t90 - *t10;
  }
  if (size > 0) v.settling_time = ht[out] - t0;
  const double steady = sp[j] - final_value;
  v.steady_error = std::abs(steady) < 1e-9 * std::abs(sp[j] - sp[j - 1]) ? 0.0 : steady;
}

// The figures straight from their definitions, with nothing kept between
// calls: the reference the incremental figures must match. The window
// figures come from the series `s`; the step figures from `h`, every sample
// since the figures last lost track (a new series, or samples they never
// saw), which may reach back before the window. Only the output's own
// final value is known here (no loop model).
FigureValues reference(const RunSeries& s, const RunSeries& h, const LoopContext& c) {
  FigureValues v;
  step_figures(h, v);
  const std::size_t n = s.size();
  if (n < 2) return v;
  const auto &t = s.t_data(), &u = s.u_data(), &e = s.e_data(), &y = s.y_data();
  double iae = 0, ise = 0, limited = 0;
  std::uint64_t switches = 0;
  std::vector<std::size_t> edges;
  for (std::size_t i = 1; i < n; ++i) {
    iae += (t[i] - t[i - 1]) * (std::abs(e[i]) + std::abs(e[i - 1])) / 2;
    ise += (t[i] - t[i - 1]) * (e[i] * e[i] + e[i - 1] * e[i - 1]) / 2;
    if (u[i] == c.u_min || u[i] == c.u_max) limited += t[i] - t[i - 1];
    if (u[i] != u[i - 1]) ++switches;
    if (u[i - 1] == c.u_off && u[i] == c.u_on) edges.push_back(i);
  }
  v.iae = iae;
  v.ise = ise;
  if (c.pid_closed()) v.saturation = 100 * limited / (t[n - 1] - t[0]);
  if (c.two_position_closed()) {
    v.switches = switches;
    if (edges.size() >= 2) {
      const std::size_t a = edges[edges.size() - 2], b = edges.back();
      v.cycle_period = t[b] - t[a];
      double lo = kQuietNaN, hi = kQuietNaN;
      for (std::size_t i = a; i <= b; ++i) {
        lo = std::fmin(lo, y[i]);
        hi = std::fmax(hi, y[i]);
      }
      v.cycle_amplitude = hi - lo;
    }
  }
  return v;
}

// Equal figure by figure; sums may differ in the last bits, since the
// incremental ones add block sums instead of one term after another.
void expect_figures(const FigureValues& got, const FigureValues& want, double tolerance, const std::string& where) {
  const auto same = [&](const char* name, std::optional<double> g, std::optional<double> w) {
    ASSERT_EQ(g.has_value(), w.has_value()) << name << " " << where;
    if (!g) return;
    if (std::isnan(*w)) {
      EXPECT_TRUE(std::isnan(*g)) << name << " " << where;
    } else if (std::isinf(*w) || tolerance == 0) {
      EXPECT_EQ(*g, *w) << name << " " << where;
    } else {
      EXPECT_NEAR(*g, *w, tolerance * std::max(1.0, std::abs(*w))) << name << " " << where;
    }
  };
  same("overshoot", got.overshoot, want.overshoot);
  same("rise_time", got.rise_time, want.rise_time);
  same("settling_time", got.settling_time, want.settling_time);
  same("steady_error", got.steady_error, want.steady_error);
  same("iae", got.iae, want.iae);
  same("ise", got.ise, want.ise);
  same("saturation", got.saturation, want.saturation);
  EXPECT_EQ(got.switches, want.switches) << "switches " << where;
  same("cycle_period", got.cycle_period, want.cycle_period);
  same("cycle_amplitude", got.cycle_amplitude, want.cycle_amplitude);
  same("load_deviation", got.load_deviation, want.load_deviation);
  same("recovery_time", got.recovery_time, want.recovery_time);
  EXPECT_EQ(got.event, want.event) << "event " << where;
  EXPECT_EQ(got.awaiting_rest, want.awaiting_rest) << "awaiting_rest " << where;
}

// ---------------------------------------------------------------------------
// Hand-made series with figures worked out on paper.

struct FigureCase {
  const char* name;
  LoopContext context;
  // Builds the series; may follow it on the way, as the window does between ticks.
  std::function<void(RunSeries&, LoopFigures&, const LoopContext&)> build;
  FigureValues want;
};

void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

// y climbs in straight lines, so the interpolated crossing times are exact.
const Columns kFirstOrderStep{{0, 1, 2, 3, 4, 5, 6},
                              {0, 0.25, 0.5, 0.75, 1, 1, 1},
                              {0, 0.75, 0.5, 0.25, 0, 0, 0},
                              {0, 0.75, 0.5, 0.25, 0, 0, 0},
                              {0, 1, 1, 1, 1, 1, 1}};

const Columns kOvershoot{{0, 1, 2, 3, 4, 5, 6, 7},
                         {0, 0, 1, 2.5, 2.2, 1.9, 2, 2},
                         {0, 0, 50, 50, 10, 5, 1, 1},
                         {0, 0, 1, -0.5, -0.2, 0.1, 0, 0},
                         {0, 0, 2, 2, 2, 2, 2, 2}};

const Columns kNegativeStep{{0, 1, 2, 3, 4, 5},
                            {1, 1, 0, -1.2, -1, -1},
                            {1, 1, -50, -50, 0, 0},
                            {0, 0, -1, 0.2, 0, 0},
                            {1, 1, -1, -1, -1, -1}};

// On/off output with rising edges at samples 1, 5 and 9.
const Columns kOnOff{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                     {0, 0.1, 0.3, 0.4, 0.35, 0.3, 0.45, 0.5, 0.42, 0.38},
                     {0, 1, 1, 0, 0, 1, 1, 0, 0, 1},
                     zeros(10),
                     std::vector<double>(10, 0.4)};

// kOnOff with the levels -1.5 (off) and 2 (on).
Columns with_levels(Columns c) {
  for (double& u : c.u) u = u == 1.0 ? 2.0 : -1.5;
  return c;
}

// Limits -1 and 2, reached in intervals 1, 2 (u_max) and 4 (u_min); uneven steps.
const Columns kBothLimits{{0, 0.5, 1.5, 2, 4, 5}, {0, 1, 2, 2, 1, 1}, {0, 2, 2, 0.5, -1, 0.5}, zeros(6), zeros(6)};

// A step of 100 has a band of exactly 2: y lands on both edges of it.
const Columns kOnTheBandEdges{{0, 1, 2, 3, 4, 5, 6},
                              {0, 0, 50, 102, 98, 101, 100},
                              zeros(7),
                              zeros(7),
                              {0, 100, 100, 100, 100, 100, 100}};

auto pushes(const Columns& c) {
  return [c](RunSeries& s, LoopFigures&, const LoopContext&) { push_all(s, c); };
}

// The series held still for 24 more seconds at its last values: long enough
// (over 20 samples and a quarter of the time since the step) for the
// figures to call the output's last value final.
Columns held_still(Columns c) {
  for (int i = 0; i < 24; ++i) {
    c.t.push_back(c.t.back() + 1);
    for (auto* column : {&c.y, &c.u, &c.e, &c.sp}) column->push_back(column->back());
  }
  return c;
}

FigureValues window_only(double iae, double ise) {
  FigureValues v;
  v.iae = iae;
  v.ise = ise;
  return v;
}

FigureValues with_step(FigureValues v, std::optional<double> overshoot, std::optional<double> rise, double settling,
                       double steady) {
  v.event = FigureEvent::SetpointStep;
  v.overshoot = overshoot;
  v.rise_time = rise;
  v.settling_time = settling;
  v.steady_error = steady;
  return v;
}

// A step is followed, but its output has not been seen to hold still.
FigureValues moving(FigureValues v) {
  v.event = FigureEvent::SetpointStep;
  v.awaiting_rest = true;
  return v;
}

FigureValues with(FigureValues v, const std::function<void(FigureValues&)>& change) {
  change(v);
  return v;
}

const FigureCase kCases[] = {
    {"first_order_step", pid(true), pushes(held_still(kFirstOrderStep)),
     // t(0.1) = 0.4, t(0.9) = 3.6; out of the band last at t = 3.
     with(with_step(window_only(1.5, 0.875), 0, 3.2, 3, 0), [](FigureValues& v) { v.saturation = 0; })},
    {"overshooting_step", pid(true), pushes(held_still(kOvershoot)),
     // Peak 2.5 over a step of 2; t(0.1) = 1.2, t(0.9) = 2 + 0.8 / 1.5; out of
     // the 2 % band (0.04 around 2) last at t = 5, 4 s after the step at t = 1;
     // u = 50 in two of 31 seconds.
     with(with_step(window_only(1.8, 1.3), 25, 2 + 0.8 / 1.5 - 1.2, 4, 0),
          [](FigureValues& v) { v.saturation = 100.0 * 2 / 31; })},
    {"negative_step", pid(false), pushes(held_still(kNegativeStep)),
     // Undershoot to -1.2 of a step of -2; t(0.1) = 1.2, t(0.9) = 2 + 0.8 / 1.2.
     with_step(window_only(1.2, 1.04), 10, 2 + 0.8 / 1.2 - 1.2, 2, 0)},
    {"settled_on_the_band_edges", pid(false), pushes(held_still(kOnTheBandEdges)),
     // A value on the edge of the band is inside it: out of it last at 50, t = 2.
     // t(0.1) = 1.2, t(0.9) = 2 + 40 / 52.
     with_step(window_only(0, 0), 2, 2 + 40.0 / 52 - 1.2, 2, 0)},
    // Still rising at the last sample: nothing is claimed of a final value.
    {"still_moving", pid(false), pushes({{0, 1, 2, 3}, {0, 0.5, 0.8, 0.85}, zeros(4), zeros(4), {0, 1, 1, 1}}),
     moving(window_only(0, 0))},
    // Held still, but for less than a quarter of the time since the step.
    {"held_too_briefly", pid(false),
     [](RunSeries& s, LoopFigures&, const LoopContext&) {
       for (int i = 0; i <= 100; ++i) s.push({0.1 * i, i == 0 ? 0.0 : std::fmin(1.0, 0.0125 * i), 0, 0, i == 0 ? 0.0 : 1.0});
     },
     moving(window_only(0, 0))},
    // Against its own final value 0.85 the output has risen and settled.
    {"settles_short_of_the_setpoint", pid(false),
     pushes(held_still({{0, 1, 2, 3}, {0, 0.5, 0.8, 0.85}, zeros(4), zeros(4), {0, 1, 1, 1}})),
     // t(0.1) = 0.085 / 0.5, t(0.9) = 1 + 0.265 / 0.3; out of ±0.017 last at t = 2.
     with_step(window_only(0, 0), 0, 1 + 0.265 / 0.3 - 0.085 / 0.5, 2, 0.15)},
    {"new_value_held_one_sample", pid(false), pushes({{0, 1, 2}, {0, 0, 0}, zeros(3), {0, 0, 1}, {0, 0, 1}}),
     window_only(0.5, 0.5)},
    {"setpoint_never_changes", pid(false), pushes({{0, 1, 2, 3}, {0, 0.5, 1, 1}, zeros(4), {1, 0.5, 0, 0}, {1, 1, 1, 1}}),
     window_only(1, 0.75)},
    {"sine_setpoint", pid(false),
     [](RunSeries& s, LoopFigures&, const LoopContext&) {
       for (int i = 0; i < 50; ++i) {
         const double sp = std::sin(0.3 * i);
         s.push({0.1 * i, 0.9 * sp, sp, 0.0, sp});
       }
     },
     window_only(0, 0)},
    // The window has lost the step and most of its response; the figures
    // have not.
    {"trim_leaves_the_step_behind", pid(false),
     [](RunSeries& s, LoopFigures& f, const LoopContext& c) {
       push_all(s, held_still(kFirstOrderStep));
       f.follow(s, c);
       s.trim_to_window(10);
     },
     with_step(window_only(0, 0), 0, 3.2, 3, 0)},
    {"trim_keeps_step", pid(false),
     [](RunSeries& s, LoopFigures& f, const LoopContext& c) {
       push_all(s, held_still(kOvershoot));
       f.follow(s, c);
       s.trim_to_window(30.5);  // drops sample 0 only
     },
     with_step(window_only(1.8, 1.3), 25, 2 + 0.8 / 1.5 - 1.2, 4, 0)},
    {"replaced_by_load", pid(false),
     [](RunSeries& s, LoopFigures& f, const LoopContext& c) {
       push_all(s, kOvershoot);
       f.follow(s, c);
       RunSeries loaded;
       push_all(loaded, {{10, 11, 12}, {1, 1, 1}, zeros(3), {2, 2, 2}, {3, 3, 3}});
       s.replace(std::move(loaded));
     },
     window_only(4, 8)},
    {"cleared", pid(false),
     [](RunSeries& s, LoopFigures& f, const LoopContext& c) {
       push_all(s, kOvershoot);
       f.follow(s, c);
       s.clear();
       s.push({0, 0, 0, 0, 0});
     },
     {}},
    {"on_off_cycles", on_off(true), pushes(kOnOff), with(window_only(0, 0), [](FigureValues& v) {
       v.switches = 5;
       v.cycle_period = 4;
       v.cycle_amplitude = 0.2;  // y from 0.3 to 0.5 between samples 5 and 9
     })},
    {"on_off_one_edge_left", on_off(true),
     [](RunSeries& s, LoopFigures& f, const LoopContext& c) {
       push_all(s, kOnOff);
       f.follow(s, c);
       s.trim_to_window(4.5);  // keeps samples 5 to 9: the edge at 5 has lost sample 4
     },
     with(window_only(0, 0), [](FigureValues& v) { v.switches = 2; })},
    {"on_off_open_loop", on_off(false), pushes(kOnOff), window_only(0, 0)},
    // The cycle runs from one rise u_off → u_on to the next, whatever the levels.
    {"on_off_levels", on_off(true, -1.5, 2.0), pushes(with_levels(kOnOff)), with(window_only(0, 0), [](FigureValues& v) {
       v.switches = 5;
       v.cycle_period = 4;
       v.cycle_amplitude = 0.2;
     })},
    // 0 → 1 is no rise between the levels -1.5 and 2: switches, but no cycle.
    {"on_off_other_levels", on_off(true, -1.5, 2.0), pushes(kOnOff),
     with(window_only(0, 0), [](FigureValues& v) { v.switches = 5; })},
    // Followed with the levels 0 and 1 first (no rise), then with the levels
    // of the controller in use: the cycles are found anew.
    {"on_off_levels_changed", on_off(true, -1.5, 2.0),
     [](RunSeries& s, LoopFigures& f, const LoopContext&) {
       push_all(s, with_levels(kOnOff));
       f.follow(s, on_off(true));
     },
     with(window_only(0, 0), [](FigureValues& v) {
       v.switches = 5;
       v.cycle_period = 4;
       v.cycle_amplitude = 0.2;
     })},
    {"u_at_both_limits", pid(true, -1, 2), pushes(kBothLimits),
     with(window_only(0, 0), [](FigureValues& v) { v.saturation = 70; })},
    {"limits_of_other_controller", on_off(true), pushes(kBothLimits),
     with(window_only(0, 0), [](FigureValues& v) { v.switches = 4; })},
    {"one_sample", pid(true), pushes({{0}, {0}, {0}, {0}, {0}}), {}},
    // The overshoot used to read "inf %". t(0.1) = 0.2; t(0.9) = 1, as the
    // line from 0.5 to inf leaves 0.5 at once; out of the band last at inf, t = 2.
    {"output_passes_infinity", pid(false),
     pushes(held_still({{0, 1, 2, 3}, {0, 0.5, HUGE_VAL, 1}, zeros(4), zeros(4), {0, 1, 1, 1}})),
     with_step(window_only(0, 0), std::nullopt, 0.8, 2, 0)},
};

class Figures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(Figures, MatchHandWorkedValues) {
  const FigureCase& c = GetParam();
  RunSeries s;
  LoopFigures f;
  c.build(s, f, c.context);
  f.follow(s, c.context);
  expect_figures(f.values(s), c.want, 1e-12, c.name);
}

INSTANTIATE_TEST_SUITE_P(Series, Figures, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoopFigures, SaturationBandsCoverTheCountedTime) {
  RunSeries s;
  push_all(s, kBothLimits);
  LoopFigures f;
  f.follow(s, pid(true, -1, 2));
  EXPECT_EQ(f.saturation_bands(s), (std::vector<TimeBand>{{0, 1.5}, {2, 4}}));
  // Only a closed loop with a PID controller shows them.
  f.follow(s, pid(false, -1, 2));
  EXPECT_TRUE(f.saturation_bands(s).empty());
  f.follow(s, on_off(true));
  EXPECT_TRUE(f.saturation_bands(s).empty());
  // New limits are applied to the samples already kept.
  f.follow(s, pid(true, -1, 0.5));
  EXPECT_EQ(f.saturation_bands(s), (std::vector<TimeBand>{{1.5, 5}}));
  // A trim cuts the first band at the oldest kept interval.
  f.follow(s, pid(true, -1, 2));
  s.trim_to_window(4.6);  // drops t = 0: the first band now starts at t = 0.5
  f.follow(s, pid(true, -1, 2));
  EXPECT_EQ(f.saturation_bands(s), (std::vector<TimeBand>{{0.5, 1.5}, {2, 4}}));
  s.trim_to_window(3.0);  // keeps t = 2 ... 5
  f.follow(s, pid(true, -1, 2));
  EXPECT_EQ(f.saturation_bands(s), (std::vector<TimeBand>{{2, 4}}));
}

TEST(LoopFigures, CatchesUpAfterEveryFollowedSampleWasDropped) {
  // A window of zero keeps one sample; many ticks between two repaints drop
  // everything the figures had seen.
  RunSeries s;
  LoopFigures f;
  const LoopContext c = pid(true);
  push_all(s, kOvershoot);
  f.follow(s, c);
  for (int i = 0; i < 5; ++i) {
    s.push({8.0 + i, 2, 50, 0, i < 3 ? 5.0 : 6.0});
    s.trim_to_window(2.0);
  }
  f.follow(s, c);
  expect_figures(f.values(s), reference(s, s, c), 0, "after catching up");
  EXPECT_EQ(f.values(s).event, FigureEvent::SetpointStep);
}

TEST(LoopFigures, NothingBeforeTheFirstFollow) {
  RunSeries s;
  push_all(s, kOvershoot);
  LoopFigures f;
  EXPECT_EQ(f.values(s), FigureValues{});
  f.follow(s, pid(true));
  s.push({8, 2, 0, 0, 2});
  // Not yet followed: no figures from a stale state rather than wrong ones.
  EXPECT_EQ(f.values(s), FigureValues{});
}

// ---------------------------------------------------------------------------
// Random appends, trims, clears, loads and context changes, with the figures
// followed at random moments, as repaints come between ticks.

class RandomRun {
 public:
  explicit RandomRun(unsigned seed) : rng_(seed) {}

  Sample next() {
    t_ += pick({0.05, 0.1, 0.25, 0.1});
    if (chance(0.04)) sp_ = pick({0.0, 1.0, -2.0, 0.5, sp_ + 1});
    const double sp = sine_ ? std::sin(t_) : sp_;
    if (chance(0.01)) sine_ = !sine_;
    // Values on a coarse grid, so equal values and values exactly at the
    // 2 % band meet often.
    // Now and then the output holds nearly still, long enough to settle.
    if (chance(0.03)) hold_ = !hold_;
    y_ += hold_ ? pick({0.0, 0.0, 0.001, -0.001}) : pick({-0.01, 0.0, 0.01, 0.02, -0.02, 0.25, -0.25});
    double y = y_;
    if (chance(0.003)) y = pick({kQuietNaN, kInfinity, -kInfinity});
    const double u = pick({0.0, 1.0, 1.0, 0.0, -1.0, 2.0, y_});
    return {t_, y, u, sp - y, sp};
  }

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  double pick(std::initializer_list<double> values) {
    const auto i = std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng_);
    return values.begin()[i];
  }
  LoopContext context() {
    const bool closed = chance(0.8);
    if (chance(0.3)) return on_off(closed);
    return pid(closed, pick({-1.0, 0.0}), pick({2.0, 1.0}));
  }
  void restart_time() { t_ = 0; }

 private:
  std::mt19937_64 rng_;
  double t_ = 0;
  double sp_ = 0;
  double y_ = 0;
  bool sine_ = false;
  bool hold_ = false;
};

TEST(LoopFigures, IncrementalEqualsFromScratch) {
  int settled = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    RandomRun run(seed);
    RunSeries s;
    // Every sample since the figures last had to start afresh: what the
    // step figures may still draw on after the window has dropped it.
    RunSeries history;
    std::optional<std::uint64_t> followed_generation;
    std::uint64_t followed_end = 0;
    LoopFigures f;
    LoopContext c = run.context();
    int checks = 0;
    for (int op = 0; op < 6000; ++op) {
      if (run.chance(0.004)) {
        s.clear();
        run.restart_time();
      } else if (run.chance(0.003)) {
        RunSeries loaded;
        for (int i = static_cast<int>(run.uniform(0, 400)); i > 0; --i) loaded.push(run.next());
        // A load in the background brings the figures of what it read,
        // worked out for the loop as it was when the load began.
        std::optional<LoopFigures> read_figures;
        if (run.chance(0.5)) {
          read_figures.emplace();
          read_figures->follow(loaded, run.chance(0.8) ? c : run.context());
        }
        s.replace(std::move(loaded));
        if (read_figures) {
          f = std::move(*read_figures);
          f.moved_into(s);
          history = s;
          followed_generation = s.generation();
          followed_end = s.size();
        }
      } else if (run.chance(0.01)) {
        c = run.context();
      } else if (run.chance(0.08)) {
        s.trim_to_window(run.uniform(-1, 80));
      } else {
        const Sample next = run.next();
        s.push(next);
        history.push(next);
      }
      if (run.chance(0.15)) {
        // Another series, or one whose followed samples have all gone, is
        // read afresh from what it keeps.
        if (followed_generation != s.generation() || s.dropped() > followed_end) history = s;
        f.follow(s, c);
        followed_generation = s.generation();
        followed_end = s.dropped() + s.size();
        const std::string where = "seed " + std::to_string(seed) + " op " + std::to_string(op);
        const FigureValues got = f.values(s);
        expect_figures(got, reference(s, history, c), 1e-9, where);
        if (::testing::Test::HasFailure()) return;
        if (got.settling_time) ++settled;
        ++checks;
      }
    }
    EXPECT_GT(checks, 500);
  }
  // The comparison reached settled responses too, not only moving ones.
  EXPECT_GT(settled, 50);
}

// ---------------------------------------------------------------------------
// Runs of the real loop, their figures followed after every sample and in
// blocks of many: the figures must not depend on how often they are asked
// for, down to the last bit (a window follows them at its repaints, a batch
// run and a map when half the window is new).

std::uint64_t bits_of(std::optional<double> v) { return v ? std::bit_cast<std::uint64_t>(*v) : 0x7ff4dead0000beefull; }

void expect_same_bits(const FigureValues& got, const FigureValues& want, const std::string& where) {
  const std::pair<const char*, std::optional<double> FigureValues::*> figures[] = {
      {"overshoot", &FigureValues::overshoot},       {"rise_time", &FigureValues::rise_time},
      {"settling_time", &FigureValues::settling_time}, {"steady_error", &FigureValues::steady_error},
      {"iae", &FigureValues::iae},                   {"ise", &FigureValues::ise},
      {"saturation", &FigureValues::saturation},     {"cycle_period", &FigureValues::cycle_period},
      {"cycle_amplitude", &FigureValues::cycle_amplitude}, {"load_deviation", &FigureValues::load_deviation},
      {"recovery_time", &FigureValues::recovery_time},
  };
  for (const auto& [name, member] : figures) {
    EXPECT_EQ(bits_of(got.*member), bits_of(want.*member)) << name << " " << where;
  }
  EXPECT_EQ(got.switches, want.switches) << "switches " << where;
  EXPECT_EQ(got.event, want.event) << "event " << where;
  EXPECT_EQ(got.awaiting_rest, want.awaiting_rest) << "awaiting_rest " << where;
}

struct FollowedRunCase {
  const char* name;
  RunSettings settings;
};

RunSettings followed_run_base() {
  RunSettings s;
  s.plant = {0.9, 1.0, 1.0, 1.0};
  s.closed_loop = true;
  s.pid.kp = 2.0;
  s.pid.ki = 1.0;
  s.pid.kd = 0.1;
  s.setpoint = SetpointKind::Square;
  s.sp_base = 0.5;
  s.sp_amp = 1.0;
  s.sp_freq = 0.4;
  s.disturbance = true;
  s.seed = 11;
  s.dt = 0.01;
  s.window = 3.0;
  return s;
}

std::vector<FollowedRunCase> followed_run_cases() {
  std::vector<FollowedRunCase> cases;
  const auto with = [&](const char* name, auto change) {
    RunSettings s = followed_run_base();
    change(s);
    cases.push_back({name, s});
  };
  with("square steps, 3 s window", [](RunSettings&) {});
  with("sine, no steps", [](RunSettings& s) { s.setpoint = SetpointKind::Sine; });
  with("constant with a load step", [](RunSettings& s) {
    s.setpoint = SetpointKind::Constant;
    s.load = {true, 0.7, 2.5};
  });
  with("saturating limits", [](RunSettings& s) {
    s.pid.u_min = -0.3;
    s.pid.u_max = 1.1;
    s.pid.kp = 20.0;
  });
  with("two-position", [](RunSettings& s) {
    s.controller = ControllerKind::TwoPosition;
    s.two_position = {0.05, 0.05, -1.0, 2.0};
  });
  with("open loop", [](RunSettings& s) { s.closed_loop = false; });
  with("window of one sample", [](RunSettings& s) { s.window = 0.0; });
  with("window of a few samples", [](RunSettings& s) { s.window = 0.035; });
  with("window longer than the run", [](RunSettings& s) { s.window = 1e9; });
  with("dead time", [](RunSettings& s) { s.delay = 0.2; });
  return cases;
}

void PrintTo(const FollowedRunCase& c, std::ostream* os) { *os << c.name; }

class FiguresFollowed : public ::testing::TestWithParam<FollowedRunCase> {};

TEST_P(FiguresFollowed, InBlocksAsAfterEverySample) {
  regsim::Run run(GetParam().settings);
  run.rebuild_loop();
  const LoopContext context = loop_context(run);
  run.start();
  // Every sample; when half the window is new (a batch run); every 97
  // samples and when half is new (a window's repaints between ticks).
  LoopFigures each, behind, blocks;
  for (LoopFigures* f : {&each, &behind, &blocks}) f->follow(run.series(), context);
  int compared = 0;
  for (int i = 1; i <= 1500; ++i) {
    ASSERT_TRUE(run.record().recorded);
    const RunSeries& series = run.series();
    each.follow(series, context);
    if (behind.behind(series)) behind.follow(series, context);
    if (i % 97 == 0 || blocks.behind(series)) blocks.follow(series, context);
    if (i % 250 != 0 && i != 1500) continue;
    for (LoopFigures* f : {&behind, &blocks}) f->follow(series, context);
    const FigureValues want = each.values(series);
    const std::string where = "sample " + std::to_string(i);
    expect_same_bits(behind.values(series), want, "when behind, " + where);
    expect_same_bits(blocks.values(series), want, "in blocks, " + where);
    EXPECT_EQ(behind.saturation_bands(series), each.saturation_bands(series)) << where;
    EXPECT_EQ(blocks.saturation_bands(series), each.saturation_bands(series)) << where;
    ++compared;
  }
  EXPECT_EQ(compared, 6);
}

INSTANTIATE_TEST_SUITE_P(Runs, FiguresFollowed, ::testing::ValuesIn(followed_run_cases()),
                         [](const ::testing::TestParamInfo<FollowedRunCase>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
                           return name;
                         });

// ---------------------------------------------------------------------------

TEST(FigureText, FourSignificantDigitsWithUnit) {
  EXPECT_EQ(figure_text(12.5, "%"), "12.5 %");
  EXPECT_EQ(figure_text(1.23449, "s"), "1.234 s");
  EXPECT_EQ(figure_text(123456.0), "1.235e+05");
  EXPECT_EQ(figure_text(0.0001234, "s"), "0.0001234 s");
  EXPECT_EQ(figure_text(-0.5), "-0.5");
  EXPECT_EQ(figure_text(kInfinity), "inf");
  EXPECT_EQ(figure_text(kQuietNaN, "s"), "—");
  EXPECT_EQ(figure_text(std::optional<double>{}, "%"), "—");
  EXPECT_EQ(count_text(std::optional<std::uint64_t>{123456}), "123456");
  EXPECT_EQ(count_text(std::optional<std::uint64_t>{}), "—");
}

TEST(FigureText, DecimalPointInACommaLocale) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "pl_PL.UTF-8")) GTEST_SKIP() << "pl_PL.UTF-8 locale not installed";
  const std::string text = figure_text(1.5, "s");
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(text, "1.5 s");
}

TEST(OutputDiverged, BeyondTheLimitOrNotFinite) {
  EXPECT_FALSE(output_diverged(1e250));
  EXPECT_FALSE(output_diverged(-1e250));
  EXPECT_TRUE(output_diverged(1.0000000000000001e250 * 10));
  EXPECT_TRUE(output_diverged(-kInfinity));
  EXPECT_TRUE(output_diverged(kQuietNaN));
  EXPECT_FALSE(output_diverged(0.0));
}

}  // namespace
}  // namespace regsim
