#include "analysis/pid_tuning.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "analysis/loop_analysis.h"
#include "text/number_text.h"
#include "figures/loop_figures.h"
#include "analysis/loop_rest.h"
#include "series/run_series.h"

namespace regsim {
namespace {

// A gain that is zero but for the rounding of the difference it came from.
double difference(double term, double minus) {
  const double d = term - minus;
  return std::abs(d) <= 1e-12 * (std::abs(term) + std::abs(minus)) ? 0.0 : d;
}

// The families of placements tried, each with one speed ω (rad/s) that
// sets how fast the loop settles.
struct Pattern {
  enum class Kind {
    // a ≠ 0: a pair at ω·(-ζ ± j·√(1 - ζ²)) and a third pole at -p; a = 0:
    // the pair alone (ζ < 1) or poles at -ω and -p (ζ = 1). p = ω unless a
    // pole of the plant is already faster than the pattern (b/a or c/b
    // large), where that would need a negative kd or kp: p then goes where
    // that gain is zero, and the pair, the slowest poles, still sets the
    // settling time.
    Placed,
    // The controller's zeros cancel the plant's poles, leaving L = ω/s: the
    // model's setpoint step is the first-order 1 - e^{-ωt}, with the least
    // derivative action of any placement that fast. Only for a plant that
    // is itself stable or an integrator.
    Cancellation,
  };
  Kind kind;
  double zeta;
};

// Tried in this order until one meets the request. Where the limits or the
// discrete derivative slow the repeated pole's response, a lightly damped
// pair asks for less derivative action and reaches the band sooner.
constexpr Pattern patterns[] = {
    {Pattern::Kind::Placed, 1.0},
    {Pattern::Kind::Placed, 0.7},
    {Pattern::Kind::Placed, 0.5},
    {Pattern::Kind::Cancellation, 1.0},
};

PidGains place(const Pattern& pattern, const PlantParams& params, double w) {
  const auto [a, b, c, k] = params;
  if (pattern.kind == Pattern::Kind::Cancellation) return {b * w / k, c * w / k, a * w / k};
  const double z = pattern.zeta;
  if (a != 0) {
    // a·(s² + 2ζω·s + ω²)·(s + p) = a·s³ + (b + k·kd)·s² + (c + k·kp)·s + k·ki
    const double p = std::max({w, b / a - 2 * z * w, (c / a - w * w) / (2 * z * w)});
    return {difference(a * (w * w + 2 * z * w * p), c) / k, a * w * w * p / k, difference(a * (2 * z * w + p), b) / k};
  }
  if (z < 1 && 2 * z * w * b >= c) {
    // b·(s² + 2ζω·s + ω²) = b·s² + (c + k·kp)·s + k·ki
    return {difference(2 * z * w * b, c) / k, b * w * w / k, 0.0};
  }
  // b·(s + ω)·(s + p) = b·s² + (c + k·kp)·s + k·ki
  const double p = std::max(w, c / b - w);
  return {difference(b * (w + p), c) / k, b * w * p / k, 0.0};
}

// ω·Ts of the pattern's model response, where the search starts.
double settling_product(const Pattern& pattern, bool second_order) {
  if (pattern.kind == Pattern::Kind::Cancellation) return std::log(50.0);  // e^{-ωt} = 0.02
  return repeated_pole_settling_product(second_order ? 3 : 2);
}


// The verdict on the tick map of the loop these gains close.
Stability tick_verdict(const PlantParams& params, const PidGains& g, double dt, double* rho) {
  const LoopAnalysis loop = analyze_loop(params, dt, PIDController(g.kp, g.ki, g.kd, -INFINITY, INFINITY), true);
  *rho = loop.rho;
  return loop.scope == AnalysisScope::Linear ? loop.simulation : Stability::Unstable;
}

struct StepRun {
  std::optional<double> settling;
  bool at_limit = false;
};

StepRun run_step(const PlantParams& params, const PidGains& g, double dt, double u_min, double u_max, int steps) {
  StepRun run;
  ControlSystem loop(PIDController(g.kp, g.ki, g.kd, u_min, u_max), params, dt);
  // The settling time is the quality figures' own, of a unit step from rest.
  LoopContext context = LoopContext::of(loop.controller, true);
  context.rest = linear_rest(loop, true);
  RunSeries series;
  series.push({0.0, 0.0, 0.0, 0.0, 0.0});
  double t = 0.0;
  try {
    for (int i = 1; i <= steps; ++i) {
      // Time as the window counts it: the previous sample's plus dt.
      t += dt;
      const LoopOutput out = loop.step(1.0, 0.0, false);
      series.push({t, out.y, out.u, out.e, 1.0});
      run.at_limit = run.at_limit || out.u == u_min || out.u == u_max;
      if (!std::isfinite(out.y)) return run;
    }
  } catch (const std::domain_error&) {
    return run;
  }
  LoopFigures figures;
  figures.follow(series, context);
  run.settling = figures.values(series).settling_time;
  return run;
}

// One candidate ω: its written gains, their tick map and, when that is
// stable, the simulated settling time.
struct Try {
  PidGains gains;
  Stability tick = Stability::Unstable;
  double rho = 0.0;
  StepRun run;
};

class Refinement {
 public:
  Refinement(const Pattern& pattern, const PlantParams& params, double settling_time, double dt, double u_min, double u_max,
             int steps)
      : pattern_(pattern),
        params_(params),
        target_(settling_time),
        dt_(dt),
        u_min_(u_min),
        u_max_(u_max),
        steps_(steps) {}

  Try evaluate(double w) const {
    Try t{written_gains(place(pattern_, params_, w)), Stability::Unstable, 0.0, {}};
    t.tick = tick_verdict(params_, t.gains, dt_, &t.rho);
    if (t.tick == Stability::Stable) t.run = run_step(params_, t.gains, dt_, u_min_, u_max_, steps_);
    return t;
  }

  // log(reached / requested): positive when too slow; an unsettled run
  // counts as slower than any settled one.
  double error(const Try& t) const {
    if (!t.run.settling) return INFINITY;
    return std::log(*t.run.settling / target_);
  }

  bool within(const Try& t) const {
    return t.run.settling && std::abs(*t.run.settling / target_ - 1.0) <= settling_tolerance;
  }

 private:
  Pattern pattern_;
  PlantParams params_;
  double target_;
  double dt_;
  double u_min_;
  double u_max_;
  int steps_;
};

// log ω and log(settling time / request) of one stable try.
struct Point {
  double x;
  double error;
};

// The settling time of a pattern falls with ω, about as 1/ω, but bends
// where the controller's zeros, the step or the limits have their say; it
// rises again as ω nears the speed the step can no longer follow, and it
// jumps where an excursion leaves the band. So ω is scanned outwards from
// the model's own answer, in quarter octaves up to a factor of 8 either
// way, and wherever two neighbours enclose the request it is closed in on
// by regula falsi on log ω (Illinois: an end kept twice has its error
// halved).
class Search {
 public:
  explicit Search(const Refinement& r) : r_(r) {}

  void run(double w0) {
    constexpr int reach = 12;
    const double quarter_octave = std::log(2.0) / 4;
    std::array<std::optional<Point>, 2 * reach + 1> scan;
    for (int step = 0; step <= 2 * reach; ++step) {
      const int i = (step % 2 == 0 ? 1 : -1) * ((step + 1) / 2);  // 0, -1, 1, -2, 2, ...
      const double x = std::log(w0) + i * quarter_octave;
      const auto here = consider(x);
      if (hit()) return;
      const std::size_t k = static_cast<std::size_t>(i + reach);
      scan[k] = here;
      for (const std::size_t n : {k - 1, k + 1}) {
        if (!here || n >= scan.size() || !scan[n] || (scan[n]->error > 0) == (here->error > 0)) continue;
        close_in(*here, *scan[n]);
        if (hit()) return;
      }
    }
  }

  bool found() const { return best && r_.within(*best); }

  std::optional<Try> best;            // the stable try closest to the request
  std::optional<Try> first_unstable;  // the first try the step could not follow

 private:
  std::optional<Point> consider(double x) {
    const Try t = r_.evaluate(std::exp(x));
    if (t.tick != Stability::Stable) {
      if (!first_unstable) first_unstable = t;
      return std::nullopt;
    }
    if (!best || std::abs(r_.error(t)) < std::abs(r_.error(*best))) best = t;
    return Point{x, r_.error(t)};
  }

  // Well inside the promise, so that a request on an edge stays inside it.
  bool hit() const { return best && std::abs(r_.error(*best)) <= 0.02; }

  void close_in(Point low, Point high) {
    int kept_low = 0;
    int kept_high = 0;
    for (int i = 0; i < 40 && std::abs(high.x - low.x) > 1e-6; ++i) {
      double x = 0.5 * (low.x + high.x);
      if (std::isfinite(low.error) && std::isfinite(high.error)) {
        x = low.x - low.error * (high.x - low.x) / (high.error - low.error);
      }
      const auto here = consider(x);
      if (hit()) return;
      const double e = here ? here->error : -INFINITY;  // diverging: far too fast
      if ((e > 0) == (low.error > 0)) {
        low = {x, e};
        kept_low = 0;
        if (++kept_high >= 2 && std::isfinite(high.error)) high.error /= 2;
      } else {
        high = {x, e};
        kept_high = 0;
        if (++kept_low >= 2 && std::isfinite(low.error)) low.error /= 2;
      }
    }
  }

  const Refinement& r_;
};

// The best of every pattern tried: its gains when one met the request;
// otherwise the reason, with the closest try or the first that diverged.
TuningResult conclude(TuningResult result, const std::optional<Try>& best, const std::optional<Try>& unstable,
                      bool found, double settling_time) {
  if (best) {
    result.gains = best->gains;
    result.rho = best->rho;
    result.reached = best->run.settling;
    result.reached_at_limit = best->run.at_limit;
  }
  if (found) return result;
  // Faster placements diverge at this step: dt, not the search, stops it;
  // unless the output already sat at a limit, which no faster placement
  // could have lifted.
  const bool too_slow = !best || !best->run.settling || *best->run.settling > settling_time;
  if (unstable && too_slow && !(best && best->run.at_limit)) {
    result.gains = unstable->gains;
    result.rho = unstable->rho;
    result.failure =
        unstable->tick == Stability::Marginal ? TuningFailure::MarginalSimulation : TuningFailure::UnstableSimulation;
    return result;
  }
  result.failure = TuningFailure::Unreachable;
  return result;
}

}  // namespace

// The gains as "%.4g" writes them and a field reads them back.
PidGains written_gains(const PidGains& g) {
  return {round_significant(g.kp, 4), round_significant(g.ki, 4), round_significant(g.kd, 4)};
}

double repeated_pole_settling_product(int multiplicity) {
  // Outside the band: e^{-τ} Σ_{i<n} τ^i/i! > 0.02, which falls monotonically
  // in τ, so halving the bracket finds the crossing to the last bit.
  auto outside = [multiplicity](double tau) {
    double term = 1.0;
    double sum = 1.0;
    for (int i = 1; i < multiplicity; ++i) {
      term *= tau / i;
      sum += term;
    }
    return std::exp(-tau) * sum > 0.02;
  };
  double low = 0.0;
  double high = 100.0;
  for (int i = 0; i < 200; ++i) {
    const double middle = 0.5 * (low + high);
    (outside(middle) ? low : high) = middle;
  }
  return high;
}

TuningResult tune_pid(const PlantParams& given, double settling_time, double dt, double u_min, double u_max) {
  TuningResult result;
  if (!(settling_time > 0) || !std::isfinite(settling_time)) {
    result.failure = TuningFailure::BadSettlingTime;
    return result;
  }
  if (!(dt > 0) || !std::isfinite(dt)) {
    result.failure = TuningFailure::BadStep;
    return result;
  }
  if (given[0] == 0 && given[1] == 0) {
    result.failure = TuningFailure::UndefinedPlant;
    return result;
  }
  if (given[3] == 0) {
    result.failure = TuningFailure::NoInput;
    return result;
  }
  // The settling time is counted in whole steps from t = 0.
  if (settling_time * (1.0 + settling_tolerance) < dt) {
    result.failure = TuningFailure::BelowStep;
    return result;
  }
  // The same equation with its leading coefficient positive.
  PlantParams params = given;
  if ((params[0] != 0 ? params[0] : params[1]) < 0) {
    for (double& v : params) v = -v;
  }
  // With integral action the loop can only rest at y = 1 with c·1 = k·u.
  result.rest_control = params[2] / params[3];
  if (!(u_min < u_max) || !(result.rest_control >= u_min && result.rest_control <= u_max)) {
    result.failure = TuningFailure::LimitsExcludeRest;
    return result;
  }

  const bool second_order = params[0] != 0;
  const Pattern& repeated_pole = patterns[0];
  const double w0 = settling_product(repeated_pole, second_order) / settling_time;
  result.gains = written_gains(place(repeated_pole, params, w0));
  const PidGains& g = result.gains;
  if (!std::isfinite(g.kp) || !std::isfinite(g.ki) || !std::isfinite(g.kd)) {
    result.failure = TuningFailure::NonFinite;
    return result;
  }
  if (g.kp < 0 || g.ki < 0 || g.kd < 0) {
    result.failure = TuningFailure::NegativeGain;
    return result;
  }
  // A step so small against the request that the loop's |λ| reads as 1.
  if (tick_verdict(params, g, dt, &result.rho) == Stability::Marginal) {
    result.failure = TuningFailure::MarginalSimulation;
    return result;
  }
  // Six requested times let the response run out: the figures call a
  // response settled only once it has stayed so for a quarter of the run,
  // so a loop up to 4.5 times slower than asked still shows its time. A run
  // that long must stay within what one click can afford. The figures also
  // want a settled stretch of some samples, however short the request.
  result.steps = std::ceil(6.0 * settling_time / dt) + 2.0 * static_cast<double>(LoopFigures::kSettledSamples);
  if (result.steps > max_check_steps) {
    result.failure = TuningFailure::TooManySteps;
    return result;
  }
  const int check_steps = static_cast<int>(result.steps);

  const bool cancellable = params[1] >= 0 && params[2] >= 0;
  std::optional<Try> best;
  std::optional<Try> unstable;
  for (const Pattern& pattern : patterns) {
    if (pattern.kind == Pattern::Kind::Cancellation && !cancellable) continue;
    const Refinement refinement(pattern, params, settling_time, dt, u_min, u_max, check_steps);
    Search search(refinement);
    search.run(settling_product(pattern, second_order) / settling_time);
    if (!unstable) unstable = search.first_unstable;
    if (search.best && (!best || std::abs(refinement.error(*search.best)) < std::abs(refinement.error(*best)))) {
      best = search.best;
    }
    if (search.found()) return conclude(result, search.best, unstable, true, settling_time);
  }
  return conclude(result, best, unstable, false, settling_time);
}

}  // namespace regsim
