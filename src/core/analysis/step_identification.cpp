#include "analysis/step_identification.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace regsim {
namespace {

using Array = Eigen::ArrayXd;

// Three parameters need a good many more samples than three, or the fit
// follows the last samples' noise.
constexpr std::size_t min_step_samples = 20;
// Between the last two tenths of the samples y may still move by this
// share of its whole change: a first-order step has done so once it has
// run about four time constants.
constexpr double settled_share = 0.02;
// A response the final change of which is below this share of its largest
// excursion has no steady gain to speak of.
constexpr double response_share = 0.01;
// The search runs on at most about this many samples, every n-th one; the
// polish afterwards uses them all.
constexpr Eigen::Index search_samples = 4000;

// The response as the fit sees it: time since the step, y less its rest.
struct Response {
  Array tau;
  Array dy;
};

// G is K·Δu: the change of y the step finally makes.
struct Fit {
  double gain;
  double time_constant;
  double dead_time;
  double sse;
};

Array decay(const Response& r, double dead_time, double time_constant) {
  return (-(r.tau - dead_time).max(0.0) / time_constant).exp();
}

double sse_of(const Response& r, double gain, double dead_time, double time_constant) {
  return (r.dy - gain * (1.0 - decay(r, dead_time, time_constant))).square().sum();
}

// For a given shape the gain enters linearly: its least-squares value in
// closed form.
Fit best_gain(const Response& r, double dead_time, double time_constant) {
  const Array shape = 1.0 - decay(r, dead_time, time_constant);
  const double norm = shape.square().sum();
  const double gain = norm > 0 ? (shape * r.dy).sum() / norm : 0.0;
  return {gain, time_constant, dead_time, (r.dy - gain * shape).square().sum()};
}

// The minimum of `cost` over [low, high]: the best of a grid of `points`,
// then golden-section search between its neighbours. The cost of a step
// fit has one valley in each parameter near its minimum, not everywhere:
// the grid finds the valley, the section its floor.
template <class Cost>
double minimise(const Cost& cost, double low, double high, int points) {
  auto at = [&](int i) { return low + (high - low) * i / (points - 1); };
  int best = 0;
  double best_cost = std::numeric_limits<double>::infinity();
  for (int i = 0; i < points; ++i) {
    const double c = cost(at(i));
    if (c < best_cost) {
      best_cost = c;
      best = i;
    }
  }
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = at(std::max(0, best - 1));
  double b = at(std::min(points - 1, best + 1));
  double x1 = b - ratio * (b - a);
  double x2 = a + ratio * (b - a);
  double f1 = cost(x1);
  double f2 = cost(x2);
  for (int i = 0; i < 40; ++i) {
    if (f1 < f2) {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - ratio * (b - a);
      f1 = cost(x1);
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + ratio * (b - a);
      f2 = cost(x2);
    }
  }
  const double found = f1 < f2 ? x1 : x2;
  return std::min(f1, f2) < best_cost ? found : at(best);
}

// The best K and T for a dead time L: T searched on a log scale, from far
// faster than the samples can show to far slower than they span.
Fit best_for_dead_time(const Response& r, double dead_time, double span) {
  const double time_constant =
      std::exp(minimise([&](double log_t) { return best_gain(r, dead_time, std::exp(log_t)).sse; },
                        std::log(span * 1e-4), std::log(span * 10.0), 24));
  return best_gain(r, dead_time, time_constant);
}

// Gauss–Newton on (G, T, L) together, each step halved until it lowers the
// sum of squares: L moves off the grid the search left it on.
Fit polish(const Response& r, Fit fit) {
  const Eigen::Index n = r.tau.size();
  for (int iteration = 0; iteration < 50; ++iteration) {
    const double T = fit.time_constant;
    const Array lag = (r.tau - fit.dead_time).max(0.0);
    const Array fall = (-lag / T).exp();
    const Array active = (r.tau > fit.dead_time).cast<double>();
    Eigen::MatrixXd jacobian(n, 3);
    jacobian.col(0) = (1.0 - fall).matrix();
    jacobian.col(1) = (-fit.gain * lag / (T * T) * fall).matrix();
    jacobian.col(2) = (-fit.gain / T * fall * active).matrix();
    const Eigen::VectorXd residual = (r.dy - fit.gain * (1.0 - fall)).matrix();
    const Eigen::Vector3d step = jacobian.colPivHouseholderQr().solve(residual);
    bool improved = false;
    for (double scale = 1.0; scale > 1e-6 && !improved; scale /= 2) {
      Fit trial{fit.gain + scale * step(0), T + scale * step(1), std::max(0.0, fit.dead_time + scale * step(2)), 0};
      if (!(trial.time_constant > 0)) continue;
      trial.sse = sse_of(r, trial.gain, trial.dead_time, trial.time_constant);
      if (trial.sse < fit.sse) {
        improved = fit.sse - trial.sse > 1e-15 * fit.sse;
        fit = trial;
        if (!improved) return fit;
      }
    }
    if (!improved) break;
  }
  return fit;
}

Response every_nth(const Response& r, Eigen::Index stride) {
  const Eigen::Index count = (r.tau.size() + stride - 1) / stride;
  Response thinned{Array(count), Array(count)};
  for (Eigen::Index i = 0; i < count; ++i) {
    thinned.tau(i) = r.tau(i * stride);
    thinned.dy(i) = r.dy(i * stride);
  }
  return thinned;
}

double mean_of(const Array& values, Eigen::Index first, Eigen::Index count) {
  return values.segment(first, count).mean();
}

// A dead time no later than y's first passage through half its change.
double latest_dead_time(const Response& r, double change) {
  for (Eigen::Index i = 0; i < r.dy.size(); ++i) {
    if (r.dy(i) * change >= 0.5 * change * change) return r.tau(i);
  }
  return r.tau(r.tau.size() - 1);
}

Fit fit_step(const Response& r, double change) {
  const double span = r.tau(r.tau.size() - 1);
  const Eigen::Index stride = std::max<Eigen::Index>(1, r.tau.size() / search_samples);
  const Response coarse = every_nth(r, stride);
  const double dead_time =
      minimise([&](double L) { return best_for_dead_time(coarse, L, span).sse; }, 0.0, latest_dead_time(r, change), 32);
  Fit fit = best_for_dead_time(r, dead_time, span);
  return polish(r, fit);
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Where u first changes: the index of the first sample recorded with the
// new u, or 0 when it never does.
std::size_t first_change(const std::deque<double>& u, std::size_t from) {
  for (std::size_t i = from; i < u.size(); ++i) {
    if (!same(u[i], u[from - 1])) return i;
  }
  return 0;
}

}  // namespace

double StepIdentification::model_output(double t) const {
  const double lag = t - test.step_time - model.dead_time;
  if (!(lag > 0)) return test.y_before;
  return test.y_before + model.gain * (test.u_after - test.u_before) * (1.0 - std::exp(-lag / model.time_constant));
}

StepCurve model_curve(const StepIdentification& id, std::size_t count) {
  StepCurve curve;
  const double begin = id.test.step_time;
  const double corner = begin + id.model.dead_time;
  const double end = id.test.end_time;
  bool corner_added = false;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = begin + (end - begin) * static_cast<double>(i) / static_cast<double>(std::max<std::size_t>(1, count - 1));
    if (!corner_added && t >= corner && corner <= end) {
      curve.t.push_back(corner);
      curve.y.push_back(id.model_output(corner));
      corner_added = true;
      if (t == corner) continue;
    }
    curve.t.push_back(t);
    curve.y.push_back(id.model_output(t));
  }
  return curve;
}

StepIdentification identify_step(const RunSeries& series) {
  StepIdentification id;
  const auto& t = series.t_data();
  const auto& y = series.y_data();
  const auto& u = series.u_data();
  const auto& sp = series.sp_data();
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (!same(u[i], sp[i])) {
      id.failure = IdentificationFailure::ClosedLoop;
      return id;
    }
  }
  const std::size_t step = series.size() < 2 ? 0 : first_change(u, 1);
  if (step == 0) {
    id.failure = IdentificationFailure::NoStep;
    return id;
  }
  // Sample i holds the u that drove the plant from t[i-1] to t[i]: the step
  // starts at the sample before the first new u, and its response is read
  // until u changes again.
  const std::size_t next = first_change(u, step + 1);
  const std::size_t first = step - 1;
  const std::size_t last = (next == 0 ? series.size() : next) - 1;
  StepTest& test = id.test;
  test.step_time = t[first];
  test.end_time = t[last];
  test.u_before = u[first];
  test.u_after = u[step];
  test.samples = last - first + 1;
  if (test.samples < min_step_samples + 1) {
    id.failure = IdentificationFailure::TooFewSamples;
    return id;
  }
  // The rest before the step: the latest quarter of the samples before it,
  // where any earlier motion has died away most.
  const std::size_t rest = std::max<std::size_t>(1, step / 4);
  double sum = 0.0;
  for (std::size_t i = step - rest; i < step; ++i) sum += y[i];
  test.y_before = sum / static_cast<double>(rest);

  const auto count = static_cast<Eigen::Index>(test.samples);
  Response r{Array(count), Array(count)};
  for (Eigen::Index i = 0; i < count; ++i) {
    r.tau(i) = t[first + static_cast<std::size_t>(i)] - test.step_time;
    r.dy(i) = y[first + static_cast<std::size_t>(i)] - test.y_before;
  }
  if (!r.tau.allFinite() || !r.dy.allFinite() || !(r.tau(count - 1) > 0) || !std::isfinite(test.u_after - test.u_before)) {
    id.failure = IdentificationFailure::NonFinite;
    return id;
  }
  const Eigen::Index tenth = std::max<Eigen::Index>(1, count / 10);
  const double change = mean_of(r.dy, count - tenth, tenth);
  const double before_end = mean_of(r.dy, count - 2 * tenth, tenth);
  const double largest = r.dy.abs().maxCoeff();
  if (!(largest > 0) || std::abs(change) < response_share * largest) {
    id.failure = IdentificationFailure::NoResponse;
    return id;
  }
  if (std::abs(change - before_end) > settled_share * std::abs(change)) {
    id.failure = IdentificationFailure::NotSettled;
    return id;
  }
  const Fit fit = fit_step(r, change);
  id.model = {fit.gain / (test.u_after - test.u_before), fit.time_constant, fit.dead_time};
  id.rms = std::sqrt(fit.sse / static_cast<double>(count));
  return id;
}

}  // namespace regsim
