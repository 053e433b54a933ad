#include "analysis/loop_analysis.h"

#include "analysis/delayed_loop.h"
#include "analysis/robustness.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace regsim {
namespace {

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;

// How close to the unit circle (or to the imaginary axis, relative to the
// size of the roots) a pole counts as on the boundary.
constexpr double boundary_tolerance = 1e-9;

constexpr double degrees_per_radian = 180.0 / std::numbers::pi;

struct PlantModel {
  Matrix A;
  Vector B;
};

// x' = A x + B u with x = [y, y'], or x = [y] for the first-order plant,
// whose y' the integrator never changes and so never matters.
PlantModel plant_model(const PlantParams& params) {
  const auto [a, b, c, k] = params;
  PlantModel m;
  if (a != 0) {
    m.A.resize(2, 2);
    m.A << 0.0, 1.0, -c / a, -b / a;
    m.B.resize(2);
    m.B << 0.0, k / a;
  } else {
    m.A = Matrix::Constant(1, 1, -c / b);
    m.B = Vector::Constant(1, k / b);
  }
  return m;
}

// One RK4 step of a linear plant with u held over the step is exactly
// x+ = Φ x + Γ u: the four stages expand into the Taylor polynomial of the
// exponential up to the fourth power of hA.
struct StepMap {
  Matrix phi;
  Vector gamma;
};

StepMap rk4_step_map(const PlantModel& m, double h) {
  const Eigen::Index n = m.A.rows();
  const Matrix I = Matrix::Identity(n, n);
  const Matrix hA = h * m.A;
  const Matrix hA2 = hA * hA;
  const Matrix hA3 = hA2 * hA;
  const Matrix hA4 = hA3 * hA;
  StepMap s;
  s.phi = I + hA + hA2 / 2.0 + hA3 / 6.0 + hA4 / 24.0;
  s.gamma = h * ((I + hA / 2.0 + hA2 / 6.0 + hA3 / 24.0) * m.B);
  return s;
}

// The closed loop's tick on the state [x, I, e_prev]. The setpoint is
// constant, so it only shifts the fixed point; convergence is decided by the
// map with the setpoint at zero, where e = -y. The integral is a state only
// when it feeds u (ki ≠ 0); the previous error only when the derivative is
// computed at all (kd ≠ 0 and dt > 0). Otherwise their eigenvalue of 1 or 0
// would be noise.
//
// A filtered derivative (tf > 0) keeps its last value as one more state:
// D+ = filter_pole·D + kd_per_dt·(e − e_prev), filter_pole = tf/(tf + dt)
// and kd_per_dt = kd/(tf + dt), which is kd/dt without the filter.
struct ControllerStates {
  bool has_integral;
  bool has_derivative;
  bool has_filter;
  double kd_per_dt;
  double filter_pole;
  // The controller integrates before it acts (I+ = I + e·dt, then u uses I+),
  // so the error reaches u with kp + ki·dt + kd/dt.
  double gain_on_y;
  // The setpoint reaches the proportional and derivative parts weighted
  // (beta, gamma): the same sum with weights of 1.
  double gain_on_setpoint;
  double gamma;

  ControllerStates(const PIDController& pid, double dt)
      : has_integral(pid.ki != 0),
        has_derivative(pid.kd != 0 && dt > 0),
        has_filter(has_derivative && pid.tf > 0),
        kd_per_dt(has_derivative ? pid.kd / (has_filter ? pid.tf + dt : dt) : 0.0),
        filter_pole(has_filter ? pid.tf / (pid.tf + dt) : 0.0),
        gain_on_y(pid.kp + (has_integral ? pid.ki * dt : 0.0) + kd_per_dt),
        gain_on_setpoint(pid.kp * pid.beta + (has_integral ? pid.ki * dt : 0.0) + kd_per_dt * pid.gamma),
        gamma(pid.gamma) {}

  Eigen::Index count() const {
    return (has_integral ? 1 : 0) + (has_derivative ? 1 : 0) + (has_filter ? 1 : 0);
  }
};

Matrix closed_tick_map(const StepMap& s, const PIDController& pid, double dt) {
  const ControllerStates c(pid, dt);
  const Eigen::Index n = s.phi.rows();
  const Eigen::Index size = n + c.count();

  Matrix map = Matrix::Zero(size, size);
  map.topLeftCorner(n, n) = s.phi;
  map.col(0).head(n) -= s.gamma * c.gain_on_y;
  Eigen::Index next = n;
  if (c.has_integral) {
    map.col(next).head(n) = s.gamma * pid.ki;
    map(next, 0) = -dt;
    map(next, next) = 1.0;
    ++next;
  }
  if (c.has_derivative) {
    map.col(next).head(n) = -s.gamma * c.kd_per_dt;
    map(next, 0) = -1.0;
    ++next;
  }
  if (c.has_filter) {
    // u carries D+, whose own row is the filter's step.
    map.col(next).head(n) = s.gamma * c.filter_pole;
    map(next, 0) = -c.kd_per_dt;
    map(next, next - 1) = -c.kd_per_dt;
    map(next, next) = c.filter_pole;
  }
  return map;
}

// With N ticks of dead time the plant is driven by the oldest of the last N
// outputs, held in a delay line [u_1 … u_N] behind the plant and controller
// states: this tick's output enters the line at u_1, the rest move one
// place, and u_N leaves it into the plant. `output` is u as a row on the
// state, or nothing when u is not fed back (open loop: the setpoint).
Matrix delayed_tick_map(const StepMap& s, const std::optional<Eigen::RowVectorXd>& output, Eigen::Index size,
                        std::size_t delay) {
  const Eigen::Index n = s.phi.rows();
  const auto line = size - static_cast<Eigen::Index>(delay);
  Matrix map = Matrix::Zero(size, size);
  map.topLeftCorner(n, n) = s.phi;
  map.col(size - 1).head(n) = s.gamma;
  if (output) map.row(line) = *output;
  for (Eigen::Index i = line + 1; i < size; ++i) map(i, i - 1) = 1.0;
  return map;
}

// The PID loop with dead time: the controller rows as without it, and its
// output into the delay line instead of the plant.
Matrix closed_delayed_tick_map(const StepMap& s, const PIDController& pid, double dt, std::size_t delay) {
  const ControllerStates c(pid, dt);
  const Eigen::Index n = s.phi.rows();
  const Eigen::Index size = n + c.count() + static_cast<Eigen::Index>(delay);
  Eigen::RowVectorXd output = Eigen::RowVectorXd::Zero(size);
  output(0) = -c.gain_on_y;
  Eigen::Index next = n;
  if (c.has_integral) output(next++) = pid.ki;
  if (c.has_derivative) output(next++) = -c.kd_per_dt;
  if (c.has_filter) output(next) = c.filter_pole;
  Matrix map = delayed_tick_map(s, output, size, delay);
  next = n;
  if (c.has_integral) {
    map(next, 0) = -dt;
    map(next, next) = 1.0;
    ++next;
  }
  if (c.has_derivative) map(next++, 0) = -1.0;
  if (c.has_filter) {
    map(next, 0) = -c.kd_per_dt;
    map(next, next - 1) = -c.kd_per_dt;
    map(next, next) = c.filter_pole;
  }
  return map;
}

// The map of one tick as the simulator computes it; `pid` null or `closed`
// false for a loop whose output does not depend on its state.
Matrix loop_tick_map(const StepMap& s, const PIDController* pid, bool closed, double dt, std::size_t delay) {
  if (delay == 0) return closed ? closed_tick_map(s, *pid, dt) : s.phi;
  if (closed) return closed_delayed_tick_map(s, *pid, dt, delay);
  return delayed_tick_map(s, std::nullopt, s.phi.rows() + static_cast<Eigen::Index>(delay), delay);
}

std::vector<std::complex<double>> eigenvalues(const Matrix& m) {
  Eigen::EigenSolver<Matrix> solver(m, false);
  std::vector<std::complex<double>> values;
  if (solver.info() != Eigen::Success) return values;
  for (Eigen::Index i = 0; i < solver.eigenvalues().size(); ++i) values.push_back(solver.eigenvalues()[i]);
  return values;
}

// Polynomials below are stored lowest power first, for the arithmetic; the
// public interface takes the highest power first, as they are written.
using Series = std::vector<double>;

Series multiply(const Series& p, const Series& q) {
  if (p.empty() || q.empty()) return {};
  Series r(p.size() + q.size() - 1, 0.0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t j = 0; j < q.size(); ++j) r[i + j] += p[i] * q[j];
  }
  return r;
}

Series combine(const Series& p, const Series& q, double sign) {
  Series r(std::max(p.size(), q.size()), 0.0);
  for (std::size_t i = 0; i < p.size(); ++i) r[i] += p[i];
  for (std::size_t i = 0; i < q.size(); ++i) r[i] += sign * q[i];
  return r;
}

Series shift_up(const Series& p) {  // w·p(w)
  Series r{0.0};
  r.insert(r.end(), p.begin(), p.end());
  return r;
}

bool is_zero(const Series& p) {
  return std::all_of(p.begin(), p.end(), [](double v) { return v == 0.0; });
}

// P(jω) = even(w) + jω·odd(w) with w = ω², for P given highest power first.
struct OnImaginaryAxis {
  Series even;
  Series odd;
};

OnImaginaryAxis split_on_imaginary_axis(const std::vector<double>& highest_first) {
  OnImaginaryAxis parts;
  const std::size_t degree = highest_first.size() - 1;
  for (std::size_t i = 0; i <= degree; ++i) {
    const double coefficient = highest_first[degree - i];  // of s^i
    Series& target = (i % 2 == 0) ? parts.even : parts.odd;
    const std::size_t power = i / 2;
    if (target.size() <= power) target.resize(power + 1, 0.0);
    // j^i = (-1)^(i/2) for even i, j·(-1)^((i-1)/2) for odd i.
    target[power] += ((i / 2) % 2 == 0) ? coefficient : -coefficient;
  }
  return parts;
}

double evaluate_series(const Series& p, double w) {
  double value = 0.0;
  for (auto it = p.rbegin(); it != p.rend(); ++it) value = value * w + *it;
  return value;
}

// Positive real roots w of p, polished by Newton steps on p itself (the
// companion matrix leaves double roots only √ε-accurate).
std::vector<double> positive_real_roots(const Series& p) {
  const std::vector<double> highest_first(p.rbegin(), p.rend());
  Series derivative;
  for (std::size_t i = 1; i < p.size(); ++i) derivative.push_back(static_cast<double>(i) * p[i]);
  std::vector<double> found;
  for (const auto& root : polynomial_roots(highest_first)) {
    if (std::abs(root.imag()) > 1e-6 * std::max(1.0, std::abs(root))) continue;
    double w = root.real();
    for (int i = 0; i < 3; ++i) {
      const double slope = evaluate_series(derivative, w);
      if (slope == 0.0) break;
      const double next = w - evaluate_series(p, w) / slope;
      if (!std::isfinite(next)) break;
      w = next;
    }
    if (w > 0.0) found.push_back(w);
  }
  return found;
}

// True when P(jω) is zero up to the rounding of its terms.
bool vanishes(const std::vector<double>& highest_first, double omega) {
  double terms = 0.0;
  double power = 1.0;
  for (auto it = highest_first.rbegin(); it != highest_first.rend(); ++it) {
    terms += std::abs(*it) * power;
    power *= omega;
  }
  return std::abs(evaluate_at(highest_first, {0.0, omega})) <= 1e-9 * terms;
}

double phase_deg(std::complex<double> value) { return std::arg(value) * degrees_per_radian; }

struct Margins {
  std::optional<Margin> gain;
  std::optional<Margin> phase;
  std::vector<double> crossovers;  // rad/s
  std::vector<Margin> phase_crossings;  // the phase margin at every gain crossover
};

// Gain crossovers solve |N(jω)|² = |D(jω)|²; phase crossovers solve
// Im(N·conj D) = 0 with Re(N·conj D) < 0. Both are polynomials in w = ω².
// Where a loop crosses more than once, the margin closest to zero is the one
// that matters.
Margins stability_margins(const LoopTransfer& loop) {
  const auto n = split_on_imaginary_axis(loop.numerator);
  const auto d = split_on_imaginary_axis(loop.denominator);
  auto L = [&](double omega) { return loop_at(loop, omega); };
  Margins m;
  if (std::all_of(loop.numerator.begin(), loop.numerator.end(), [](double v) { return v == 0.0; })) {
    m.gain = Margin{INFINITY, std::nullopt};
    m.phase = Margin{INFINITY, std::nullopt};
    return m;
  }

  const Series n_squared = combine(multiply(n.even, n.even), shift_up(multiply(n.odd, n.odd)), 1.0);
  const Series d_squared = combine(multiply(d.even, d.even), shift_up(multiply(d.odd, d.odd)), 1.0);
  const Series gain_crossing = combine(n_squared, d_squared, -1.0);
  if (!is_zero(gain_crossing)) {
    for (const double w : positive_real_roots(gain_crossing)) {
      const double omega = std::sqrt(w);
      double pm = 180.0 + phase_deg(L(omega));
      if (pm > 180.0) pm -= 360.0;
      m.crossovers.push_back(omega);
      m.phase_crossings.push_back(Margin{pm, omega});
      if (!m.phase || std::abs(pm) < std::abs(m.phase->value)) m.phase = Margin{pm, omega};
    }
    // No crossing: |L| stays on one side of 1. Below it the loop gain can
    // turn any phase, so the margin is unlimited; above it there is none.
    if (!m.phase && std::abs(L(1.0)) < 1.0) m.phase = Margin{INFINITY, std::nullopt};
  }

  // The delay turns the phase by -ωτ without end: no polynomial holds the
  // phase crossovers, they are found on the response itself.
  if (loop.delay > 0) {
    m.gain = delayed_gain_margin(loop, m.crossovers);
    return m;
  }
  const Series imaginary = combine(multiply(n.odd, d.even), multiply(n.even, d.odd), -1.0);
  const Series real = combine(multiply(n.even, d.even), shift_up(multiply(n.odd, d.odd)), 1.0);
  if (is_zero(imaginary)) {
    // L(jω) is real at every ω. Positive, it never reaches -1 whatever the
    // gain: the margin is unlimited. Negative, every ω would be a crossover.
    if (evaluate_series(real, 1.0) > 0.0) m.gain = Margin{INFINITY, std::nullopt};
    return m;
  }
  for (const double w : positive_real_roots(imaginary)) {
    if (!(evaluate_series(real, w) < 0.0)) continue;
    const double omega = std::sqrt(w);
    // A controller zero on the imaginary axis (kp = 0: kd·s² + ki at
    // ω² = ki/kd) makes L pass through 0, not across the negative real
    // axis; the rounding of N there only decides on which side.
    if (vanishes(loop.numerator, omega)) continue;
    const double gm = -20.0 * std::log10(std::abs(L(omega)));
    m.crossovers.push_back(omega);
    if (!m.gain || std::abs(gm) < std::abs(m.gain->value)) m.gain = Margin{gm, omega};
  }
  if (!m.gain) m.gain = Margin{INFINITY, std::nullopt};
  return m;
}

// A span of ω from a decade below the lowest corner or crossover to a decade
// above the highest: two decades at least, one corner alone included.
void choose_frequency_span(LoopTransfer& loop, const std::vector<double>& crossovers) {
  std::vector<double> corners = crossovers;
  for (const auto* poly : {&loop.numerator, &loop.denominator}) {
    for (const auto& root : polynomial_roots(*poly)) {
      const double r = std::abs(root);
      if (r > 0.0 && std::isfinite(r)) corners.push_back(r);
    }
  }
  // The delay's phase reaches a radian at ω = 1/τ.
  if (loop.delay > 0) corners.push_back(1.0 / loop.delay);
  double low = 0.1;
  double high = 10.0;
  if (!corners.empty()) {
    low = *std::min_element(corners.begin(), corners.end()) / 10.0;
    high = *std::max_element(corners.begin(), corners.end()) * 10.0;
  }
  loop.omega_low = low;
  loop.omega_high = high;
}

// A coefficient of the characteristic polynomial and the size of the terms
// it was summed from (b + k·kd has the size |b| + |k·kd|).
struct Coefficient {
  double value;
  double size;
};

// Scales every coefficient by the same power of two, so that the largest
// term is about 1: products of coefficients then neither overflow nor
// underflow, and the scaling itself rounds nothing.
void normalise(std::vector<Coefficient>& p) {
  double largest = 0.0;
  for (const Coefficient& c : p) largest = std::max(largest, c.size);
  if (!(largest > 0.0) || !std::isfinite(largest)) return;
  const int exponent = std::ilogb(largest);
  for (Coefficient& c : p) {
    c.value = std::scalbn(c.value, -exponent);
    c.size = std::scalbn(c.size, -exponent);
  }
}

// Routh–Hurwitz for a polynomial with no root at zero, leading coefficient
// positive, degree at most 3 (coefficients highest power first).
Stability hurwitz_without_zero_roots(const std::vector<double>& c) {
  const std::size_t degree = c.size() - 1;
  if (degree == 0) return Stability::Stable;
  if (degree == 1) return c[1] > 0 ? Stability::Stable : Stability::Unstable;
  if (degree == 2) {
    if (c[1] > 0 && c[2] > 0) return Stability::Stable;
    // c2·s² + c0 with both positive: a simple pair on the imaginary axis.
    return c[1] == 0 && c[2] > 0 ? Stability::Marginal : Stability::Unstable;
  }
  if (!(c[1] > 0 && c[2] > 0 && c[3] > 0)) return Stability::Unstable;
  // c1·c2 = c0·c3 factors into (c0·s + c1)(s² + c2/c0): a stable real root
  // beside a simple pair ±j·√(c2/c0).
  const double left = c[1] * c[2];
  const double right = c[0] * c[3];
  if (std::abs(left - right) <= boundary_tolerance * (left + right)) return Stability::Marginal;
  return left > right ? Stability::Stable : Stability::Unstable;
}

// The exact verdict on the roots of a polynomial of degree at most 3, from
// its coefficients: no root is computed, so a loop exactly on the boundary
// is found there however large or small its coefficients, and a repeated
// root on the imaginary axis (the double integrator's s²) is unstable.
std::optional<Stability> hurwitz_verdict(std::vector<Coefficient> p) {
  normalise(p);
  std::vector<double> c;
  for (const Coefficient& term : p) {
    if (!std::isfinite(term.value) || !std::isfinite(term.size)) return std::nullopt;
    // A sum that cancels to within the rounding of its terms is zero.
    const bool cancelled = std::abs(term.value) <= boundary_tolerance * term.size;
    if (c.empty() && (cancelled || term.value == 0.0)) continue;  // no such power
    c.push_back(cancelled ? 0.0 : term.value);
  }
  if (c.size() < 2) return std::nullopt;
  if (c[0] < 0) {
    for (double& v : c) v = -v;
  }
  int zero_roots = 0;
  while (c.size() > 1 && c.back() == 0.0) {
    c.pop_back();
    ++zero_roots;
  }
  if (zero_roots > 1) return Stability::Unstable;  // s², s³: y grows like t, t²
  const Stability rest = hurwitz_without_zero_roots(c);
  if (zero_roots == 1 && rest == Stability::Stable) return Stability::Marginal;
  return rest;
}

DominantPole dominant_pole(const std::vector<std::complex<double>>& poles, double dt) {
  // Of a conjugate pair, the member with the positive imaginary part.
  const auto it = std::max_element(poles.begin(), poles.end(), [](const auto& p, const auto& q) {
    const double ap = std::abs(p), aq = std::abs(q);
    if (ap != aq) return ap < aq;
    return p.imag() < q.imag();
  });
  DominantPole d{*it, std::nullopt, std::nullopt};
  if (d.lambda != 0.0 && dt > 0) {
    const std::complex<double> s = std::log(d.lambda) / dt;
    const double omega_n = std::abs(s);
    d.omega_n = omega_n;
    if (omega_n > 0) d.zeta = -s.real() / omega_n;
  }
  return d;
}

// The plant divided by a power of two near its largest coefficient: the
// same equation, whose products can neither overflow nor underflow however
// large or small a factor all four coefficients share.
PlantParams scaled(const PlantParams& params) {
  double largest = 0.0;
  for (const double v : params) largest = std::max(largest, std::abs(v));
  if (!(largest > 0.0) || !std::isfinite(largest)) return params;
  const int exponent = std::ilogb(largest);
  PlantParams result = params;
  for (double& v : result) v = std::scalbn(v, -exponent);
  return result;
}

// The characteristic polynomial with a filtered derivative: C(s) = kp +
// ki/s + kd·s/(1 + tf·s) over the plant P = a·s² + b·s + c gives
// P·s·(tf·s + 1) + k·((kp·tf + kd)·s² + (kp + ki·tf)·s + ki).
std::vector<Coefficient> filtered_characteristic_polynomial(const PlantParams& params, const PIDController& pid) {
  const auto [a, b, c, k] = params;
  const double tf = pid.tf;
  const double d2 = k * (pid.kp * tf + pid.kd);
  const double d1 = k * (pid.kp + pid.ki * tf);
  std::vector<Coefficient> p{{a * tf, std::abs(a * tf)},
                             {a + b * tf, std::abs(a) + std::abs(b * tf)},
                             {b + c * tf + d2, std::abs(b) + std::abs(c * tf) + std::abs(d2)},
                             {c + d1, std::abs(c) + std::abs(d1)},
                             {k * pid.ki, std::abs(k * pid.ki)}};
  // Without integral action both sides carry the factor s: no pole of anything.
  if (pid.ki == 0) p.pop_back();
  return p;
}

// The continuous model's characteristic polynomial, highest power first.
std::vector<Coefficient> characteristic_polynomial(const PlantParams& params, const PIDController* pid,
                                                   bool closed) {
  const auto [a, b, c, k] = params;
  if (!closed) return {{a, std::abs(a)}, {b, std::abs(b)}, {c, std::abs(c)}};
  if (pid->tf > 0) return filtered_characteristic_polynomial(params, *pid);
  std::vector<Coefficient> p{{a, std::abs(a)},
                             {b + k * pid->kd, std::abs(b) + std::abs(k * pid->kd)},
                             {c + k * pid->kp, std::abs(c) + std::abs(k * pid->kp)},
                             {k * pid->ki, std::abs(k * pid->ki)}};
  // Without integral action the loop has no integrator: the factor s that
  // the polynomial would carry is not a pole of anything.
  if (pid->ki == 0) p.pop_back();
  return p;
}

// The closed loop with dead time τ, L = N/D·e^(-sτ), by Nyquist's count on
// D(s) + N(s)·e^(-sτ). Without integral action neither carries the factor
// s (D) or the term ki (N): a root at zero common to both is no pole.
std::optional<Stability> delayed_loop_verdict(const PlantParams& params, const PIDController& pid, double delay) {
  const auto [a, b, c, k] = params;
  if (pid.tf > 0) {
    const double tf = pid.tf;
    const std::vector<double> n{k * (pid.kp * tf + pid.kd), k * (pid.kp + pid.ki * tf), k * pid.ki};
    if (pid.ki != 0) return nyquist_verdict({a * tf, a + b * tf, b + c * tf, c, 0.0}, n, delay);
    return nyquist_verdict({a * tf, a + b * tf, b + c * tf, c}, {n[0], n[1]}, delay);
  }
  if (pid.ki != 0) return nyquist_verdict({a, b, c, 0.0}, {k * pid.kd, k * pid.kp, k * pid.ki}, delay);
  return nyquist_verdict({a, b, c}, {k * pid.kd, k * pid.kp}, delay);
}

bool all_finite(const Matrix& m) { return m.allFinite(); }

// Spectral radius of the tick map at step h, or nothing when it overflows.
std::optional<double> tick_radius(const PlantParams& params, double h, const PIDController* pid, bool closed,
                                  std::vector<std::complex<double>>* poles = nullptr, std::size_t delay = 0) {
  const StepMap step = rk4_step_map(plant_model(params), h);
  const Matrix map = loop_tick_map(step, pid, closed, h, delay);
  if (!std::isfinite(h) || !all_finite(map) || !all_finite(step.gamma)) return std::nullopt;
  const auto values = eigenvalues(map);
  if (values.empty()) return std::nullopt;
  double rho = 0.0;
  for (const auto& p : values) rho = std::max(rho, std::abs(p));
  if (poles) *poles = values;
  return rho;
}

struct StepSearch {
  std::optional<double> largest_stable;
  // Still diverging at the smallest step tried, where every mode the
  // continuous model has moves |λ| by less than the boundary tolerance.
  bool unstable_at_smallest = false;
};

// Halves the step until the tick map is stable, then narrows the boundary
// between the last stable and the first unstable step. A loop whose model
// is stable diverges at a step only through modes h·|s| beyond RK4's
// region; 64 halvings bring any such mode of a finite model inside it, and
// bring the stable ones within the boundary tolerance of |λ| = 1.
StepSearch largest_stable_step(const PlantParams& params, double dt, const PIDController* pid, bool closed) {
  auto verdict = [&](double h) {
    const auto rho = tick_radius(params, h, pid, closed);
    return rho ? classify_spectral_radius(*rho) : Stability::Unstable;
  };
  StepSearch search;
  double unstable_step = dt;
  Stability last = Stability::Unstable;
  for (int i = 0; i < 64; ++i) {
    const double h = unstable_step / 2;
    last = verdict(h);
    if (last == Stability::Stable) {
      double low = h;
      for (int j = 0; j < 40; ++j) {
        const double middle = 0.5 * (low + unstable_step);
        (verdict(middle) == Stability::Stable ? low : unstable_step) = middle;
      }
      search.largest_stable = low;
      return search;
    }
    unstable_step = h;
  }
  search.unstable_at_smallest = last == Stability::Unstable;
  return search;
}

}  // namespace

Stability classify_spectral_radius(double rho) {
  if (std::abs(rho - 1.0) <= boundary_tolerance) return Stability::Marginal;
  return rho < 1.0 - boundary_tolerance ? Stability::Stable : Stability::Unstable;
}

std::vector<std::complex<double>> polynomial_roots(std::vector<double> coefficients) {
  const auto first = std::find_if(coefficients.begin(), coefficients.end(), [](double v) { return v != 0.0; });
  coefficients.erase(coefficients.begin(), first);
  std::vector<std::complex<double>> roots;
  // Trailing zeros are exact roots at zero; the companion matrix would only
  // come close to them.
  while (coefficients.size() > 1 && coefficients.back() == 0.0) {
    coefficients.pop_back();
    roots.emplace_back(0.0, 0.0);
  }
  if (coefficients.size() < 2) return roots;
  const auto degree = static_cast<Eigen::Index>(coefficients.size() - 1);
  // The roots are found for z = s / σ, σ the geometric mean of their sizes:
  // coefficients such as 1, p, p², p³ then become 1, 1, 1, 1, and the
  // companion matrix holds numbers of one size instead of spanning 3·log p
  // decades, which costs the eigenvalues all their digits. Worked in
  // logarithms so that no power of σ overflows on the way.
  const double log_sigma =
      (std::log(std::abs(coefficients.back())) - std::log(std::abs(coefficients.front()))) / static_cast<double>(degree);
  Matrix companion = Matrix::Zero(degree, degree);
  for (Eigen::Index j = 0; j < degree; ++j) {
    const double c = coefficients[static_cast<std::size_t>(j + 1)];
    if (c == 0.0) continue;
    const double size =
        std::exp(std::log(std::abs(c)) - std::log(std::abs(coefficients[0])) - static_cast<double>(j + 1) * log_sigma);
    companion(0, j) = (c > 0) == (coefficients[0] > 0) ? -size : size;
  }
  for (Eigen::Index i = 1; i < degree; ++i) companion(i, i - 1) = 1.0;
  if (!all_finite(companion) || !std::isfinite(log_sigma)) return roots;
  const double sigma = std::exp(log_sigma);
  for (const auto& z : eigenvalues(companion)) roots.push_back(z * sigma);
  return roots;
}

std::complex<double> evaluate_at(const std::vector<double>& coefficients, std::complex<double> s) {
  std::complex<double> value = 0.0;
  for (const double c : coefficients) value = value * s + c;
  return value;
}

namespace {

// The first part of the analysis, on which the rest builds: whether the
// loop has a linear analysis, and ρ with its verdict. `closed` becomes
// false for limits that pin the output, as the rest of the analysis then
// treats the loop.
TickMapVerdict judge_tick_map(const PlantParams& params, double dt, const PIDController* pid, bool& closed,
                              std::size_t delay_ticks, std::vector<std::complex<double>>* poles) {
  TickMapVerdict verdict;
  const auto [a, b, c, k] = params;
  if (closed && !pid) {
    verdict.scope = AnalysisScope::NonlinearController;
    return verdict;
  }
  if (a == 0 && b == 0) {
    verdict.scope = AnalysisScope::UndefinedPlant;
    return verdict;
  }
  // With no room between its limits the controller's output never moves:
  // the plant then runs as if the loop were open.
  if (pid && !(pid->u_min < pid->u_max)) closed = false;
  if (delay_ticks > max_analysed_delay_ticks) {
    verdict.scope = AnalysisScope::DelayTooLong;
    return verdict;
  }
  const auto rho = tick_radius(params, dt, pid, closed, poles, delay_ticks);
  if (!rho) {
    verdict.scope = AnalysisScope::NonFinite;
    return verdict;
  }
  verdict.rho = *rho;
  verdict.simulation = classify_spectral_radius(verdict.rho);
  return verdict;
}

}  // namespace

TickMapVerdict tick_map_verdict(const PlantParams& params, double dt, const Controller& controller, bool closed,
                                std::size_t delay_ticks) {
  return judge_tick_map(params, dt, std::get_if<PIDController>(&controller), closed, delay_ticks, nullptr);
}

LoopAnalysis analyze_loop(const PlantParams& params, double dt, const Controller& controller, bool closed,
                          std::size_t delay_ticks) {
  LoopAnalysis result;
  result.delay_ticks = delay_ticks;
  result.delay = static_cast<double>(delay_ticks) * dt;
  const auto* pid = std::get_if<PIDController>(&controller);
  const TickMapVerdict verdict = judge_tick_map(params, dt, pid, closed, delay_ticks, &result.discrete_poles);
  result.scope = verdict.scope;
  if (result.scope != AnalysisScope::Linear) return result;
  result.rho = verdict.rho;
  result.simulation = verdict.simulation;
  result.dominant = dominant_pole(result.discrete_poles, dt);

  const bool delayed = closed && delay_ticks > 0;
  if (delayed) {
    result.continuous = delayed_loop_verdict(scaled(params), *pid, result.delay);
  } else {
    const std::vector<Coefficient> characteristic = characteristic_polynomial(scaled(params), pid, closed);
    std::vector<double> values;
    for (const Coefficient& term : characteristic) values.push_back(term.value);
    result.continuous_poles = polynomial_roots(values);
    result.continuous = hurwitz_verdict(characteristic);
    for (const auto& s : result.continuous_poles) result.exact_poles.push_back(std::exp(s * dt));
  }
  // A smaller step would mean more ticks of delay: no search over the step
  // for a loop with dead time.
  if (result.simulation == Stability::Unstable && result.continuous == Stability::Stable && dt > 0 &&
      delay_ticks == 0) {
    const StepSearch search = largest_stable_step(params, dt, pid, closed);
    result.stable_step_limit = search.largest_stable;
    // Every other term of the tick map vanishes with the step; the
    // difference quotient of the derivative does not.
    result.derivative_breaks_loop = closed && pid->kd != 0 && search.unstable_at_smallest;
  }

  if (closed) {
    // A factor common to the four plant coefficients cancels in L; taken out
    // first, it cannot overflow or underflow |N|² and |D|² below.
    const auto [sa, sb, sc, sk] = scaled(params);
    LoopTransfer loop{{sk * pid->kd, sk * pid->kp, sk * pid->ki}, {sa, sb, sc, 0.0}, 0.0, 0.0, result.delay};
    if (pid->tf > 0) {
      // C(s) = ((kp·tf + kd)·s² + (kp + ki·tf)·s + ki) / (s·(tf·s + 1)).
      const double tf = pid->tf;
      loop.numerator = {sk * (pid->kp * tf + pid->kd), sk * (pid->kp + pid->ki * tf), sk * pid->ki};
      loop.denominator = {sa * tf, sa + sb * tf, sb + sc * tf, sc, 0.0};
    }
    const Margins margins = stability_margins(loop);
    result.gain_margin = margins.gain;
    result.phase_margin = margins.phase;
    choose_frequency_span(loop, margins.crossovers);
    result.transfer = loop;
    result.sensitivity_peak = continuous_sensitivity_peak(loop);
    if (result.continuous == Stability::Stable) {
      result.delay_margin = delay_margin(margins.phase_crossings, high_frequency_gain(loop));
    }
  }
  return result;
}

std::vector<std::vector<double>> tick_map(const PlantParams& params, double dt, const Controller& controller,
                                          bool closed, std::size_t delay_ticks) {
  const auto* pid = std::get_if<PIDController>(&controller);
  if ((closed && !pid) || (params[0] == 0 && params[1] == 0)) return {};
  if (pid && !(pid->u_min < pid->u_max)) closed = false;
  const StepMap step = rk4_step_map(plant_model(params), dt);
  const Matrix map = loop_tick_map(step, pid, closed, dt, delay_ticks);
  std::vector<std::vector<double>> rows(static_cast<std::size_t>(map.rows()));
  for (Eigen::Index i = 0; i < map.rows(); ++i) {
    for (Eigen::Index j = 0; j < map.cols(); ++j) rows[static_cast<std::size_t>(i)].push_back(map(i, j));
  }
  return rows;
}

std::vector<std::complex<double>> continuous_equivalents(const std::vector<std::complex<double>>& lambdas, double dt) {
  std::vector<std::complex<double>> s;
  if (!(dt > 0)) return s;
  for (const auto& lambda : lambdas) {
    if (lambda != 0.0) s.push_back(std::log(lambda) / dt);
  }
  return s;
}

std::optional<double> equilibrium_control(const PlantParams& params, const PIDController& pid, double setpoint,
                                          double load) {
  const auto [a, b, c, k] = params;
  if (a == 0 && b == 0) return std::nullopt;
  // At rest y' = y'' = 0, so c·y = k·(u + d); the integral holds y at r when
  // it acts, the proportional term alone leaves u = kp·(r - y). The delay
  // only postpones the rest.
  double u = 0.0;
  if (pid.ki != 0) {
    if (k == 0) return std::nullopt;
    u = c * setpoint / k;
    if (load != 0) u -= load;
  } else {
    const double denominator = c + k * pid.kp;
    if (denominator == 0) return std::nullopt;
    // The proportional part sees the weighted setpoint (1·r is r itself).
    const double weighted = pid.beta * setpoint;
    u = load == 0 ? pid.kp * c * weighted / denominator : pid.kp * (c * weighted - k * load) / denominator;
  }
  if (!std::isfinite(u)) return std::nullopt;
  return u;
}

std::vector<BodePoint> bode_points(const LoopTransfer& transfer, int count) {
  std::vector<BodePoint> points;
  const double log_low = std::log10(transfer.omega_low);
  const double log_high = std::log10(transfer.omega_high);
  double previous_phase = 0.0;
  for (int i = 0; i < count; ++i) {
    const double omega = std::pow(10.0, log_low + (log_high - log_low) * i / std::max(1, count - 1));
    const std::complex<double> s(0.0, omega);
    const std::complex<double> L = evaluate_at(transfer.numerator, s) / evaluate_at(transfer.denominator, s);
    const double magnitude = std::abs(L);
    if (!(magnitude > 0.0) || !std::isfinite(magnitude)) continue;
    double phase = phase_deg(L);
    // Keep the phase continuous: arg jumps by 360° where L crosses the
    // negative real axis, the curve does not.
    if (!points.empty()) {
      while (phase - previous_phase > 180.0) phase -= 360.0;
      while (phase - previous_phase < -180.0) phase += 360.0;
    }
    previous_phase = phase;
    if (transfer.delay > 0) phase -= omega * transfer.delay * degrees_per_radian;
    points.push_back({omega, 20.0 * std::log10(magnitude), phase});
  }
  return points;
}

TickInputs tick_inputs(const PlantParams& params, double dt, const Controller& controller, bool closed,
                       std::size_t delay_ticks) {
  const auto* pid = std::get_if<PIDController>(&controller);
  if ((closed && !pid) || (params[0] == 0 && params[1] == 0)) return {};
  // A pinned output is a constant of its own, not the setpoint's.
  if (pid && !(pid->u_min < pid->u_max)) return {};
  const StepMap step = rk4_step_map(plant_model(params), dt);
  const Eigen::Index n = step.phi.rows();
  const ControllerStates states = pid ? ControllerStates(*pid, dt) : ControllerStates(PIDController(0, 0, 0, 0, 0), dt);
  const Eigen::Index size = n + (closed ? states.count() : 0) + static_cast<Eigen::Index>(delay_ticks);
  Vector setpoint = Vector::Zero(size);
  Vector load = Vector::Zero(size);
  // The load joins whatever drives the plant this tick, after the delay.
  load.head(n) = step.gamma;
  // The setpoint reaches u as the error does, with the opposite sign of y.
  const double to_output = closed ? states.gain_on_setpoint : 1.0;
  if (delay_ticks == 0) {
    setpoint.head(n) = step.gamma * to_output;
  } else {
    setpoint(size - static_cast<Eigen::Index>(delay_ticks)) = to_output;
  }
  if (closed) {
    Eigen::Index next = n;
    if (states.has_integral) setpoint(next++) = dt;
    if (states.has_derivative) setpoint(next++) = states.gamma;
    if (states.has_filter) setpoint(next) = states.kd_per_dt * states.gamma;
  }
  return {std::vector<double>(setpoint.begin(), setpoint.end()), std::vector<double>(load.begin(), load.end())};
}

std::vector<std::complex<double>> tick_map_poles(const PlantParams& params, double dt, const Controller& controller,
                                                 bool closed, std::size_t delay_ticks) {
  const auto* pid = std::get_if<PIDController>(&controller);
  if ((closed && !pid) || (params[0] == 0 && params[1] == 0)) return {};
  if (pid && !(pid->u_min < pid->u_max)) closed = false;
  std::vector<std::complex<double>> poles;
  if (!tick_radius(params, dt, pid, closed, &poles, delay_ticks)) return {};
  return poles;
}

std::complex<double> plant_tick_response(const PlantParams& params, double dt, std::complex<double> z) {
  const StepMap step = rk4_step_map(plant_model(params), dt);
  const Eigen::Index n = step.phi.rows();
  const Eigen::MatrixXcd shifted = z * Eigen::MatrixXcd::Identity(n, n) - step.phi.cast<std::complex<double>>();
  const Eigen::VectorXcd response = shifted.fullPivLu().solve(step.gamma.cast<std::complex<double>>());
  return response(0);
}

PlantTick plant_tick(const PlantParams& params, double dt) {
  const StepMap step = rk4_step_map(plant_model(params), dt);
  PlantTick tick{static_cast<std::size_t>(step.phi.rows()), {}, {}};
  for (Eigen::Index i = 0; i < step.phi.rows(); ++i) {
    for (Eigen::Index j = 0; j < step.phi.cols(); ++j) tick.phi[i][j] = step.phi(i, j);
    tick.gamma[i] = step.gamma(i);
  }
  return tick;
}

}  // namespace regsim
