#include "analysis/delayed_loop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace regsim {
namespace {

using Poly = std::vector<double>;  // highest power first

constexpr double pi = std::numbers::pi;

// Beyond this many evaluations of the frequency response a verdict is not
// worth the wait: the tab says "—" instead.
constexpr long max_evaluations = 5'000'000;

Poly without_leading_zeros(const Poly& p) {
  const auto first = std::find_if(p.begin(), p.end(), [](double v) { return v != 0.0; });
  return Poly(first, p.end());
}

double largest_root(const Poly& p) {
  double r = 0.0;
  for (const auto& root : polynomial_roots(p)) r = std::max(r, std::abs(root));
  return r;
}

std::size_t degree(const Poly& p) { return p.empty() ? 0 : p.size() - 1; }

// A frequency past which |N(jω)/D(jω)| stays below `limit` for good. Every
// factor |jω − z| of N is at most ω + r and every |jω − p| of D at least
// ω − r, r the largest root of either, so the bound below only falls as ω
// grows while N has fewer roots than D, and tends to |lead ratio| when it has
// as many. Worked in logarithms: the powers overflow long before the bound.
std::optional<double> quiet_frequency(const Poly& num, const Poly& den, double limit) {
  if (num.empty()) return 1.0;
  const auto m = static_cast<double>(degree(num));
  const auto n = static_cast<double>(degree(den));
  if (m > n) return std::nullopt;
  const double r = std::max(largest_root(num), largest_root(den));
  const double log_lead = std::log(std::abs(num.front() / den.front()));
  double w = r > 0 ? 2.0 * r : 1.0;
  for (int i = 0; i < 2100 && std::isfinite(w); ++i) {
    const double log_bound = log_lead + m * std::log(w + r) - n * std::log(w - r);
    if (log_bound < std::log(limit)) return w;
    w *= 2.0;
  }
  return std::nullopt;
}

// The sum of the sizes of the terms of D(jω) and N(jω): what "Q vanishes"
// is measured against.
double term_size(const Poly& den, const Poly& num, double w) {
  double size = 0.0;
  for (const Poly* p : {&den, &num}) {
    double power = 1.0;
    for (auto it = p->rbegin(); it != p->rend(); ++it) {
      size += std::abs(*it) * power;
      power *= w;
    }
  }
  return size;
}

double principal(double angle) { return std::remainder(angle, 2.0 * pi); }

// The change of arg Q(jω) as ω runs from `from` to `to`, followed in steps
// small enough that no step turns it by more than π/8; `touches` is set
// where Q vanishes on the axis, which the contour passes on its right (a
// half turn forward). Nothing when the steps would be too many.
struct ArgumentRun {
  double change = 0.0;
  bool touches = false;
};

template <class Function>
std::optional<ArgumentRun> follow_argument(Function Q, const Poly& den, const Poly& num, double delay, double from,
                                           double to) {
  ArgumentRun run;
  double w = from;
  double previous = std::arg(Q(w));
  long evaluations = 0;
  const double smallest_step = 1e-13 * to;
  while (w < to) {
    double h = std::min({0.1 / delay, 0.02 * w + 1e-6 * to, to - w});
    for (;;) {
      if (++evaluations > max_evaluations) return std::nullopt;
      const double next = w + h;
      const std::complex<double> value = Q(next);
      double turn = principal(std::arg(value) - previous);
      const bool vanishes = std::abs(value) <= 1e-9 * term_size(den, num, next);
      if (std::abs(turn) > pi / 8 && h > smallest_step && !vanishes) {
        h /= 2;
        continue;
      }
      if (vanishes || std::abs(turn) > pi / 2) {
        run.touches = true;
        turn = pi;
      }
      run.change += turn;
      previous = std::arg(value);
      w = next;
      break;
    }
  }
  return run;
}

}  // namespace

std::complex<double> loop_at(const LoopTransfer& loop, double omega) {
  const std::complex<double> s(0.0, omega);
  const std::complex<double> rational = evaluate_at(loop.numerator, s) / evaluate_at(loop.denominator, s);
  if (loop.delay > 0) return rational * std::polar(1.0, -omega * loop.delay);
  return rational;
}

// The argument principle on Q(s) = D(s) + N(s)·e^(-sτ), which has no poles:
// round the right half-disk of radius R → ∞, its zeros there number
//   Z = (n·π − 2·Δ arg Q(jω) over 0 ≤ ω < ∞) / 2π,
// n the degree of D. The axis is followed exactly up to a frequency Ω past
// which |L| < 1; beyond it Q = D·(1 + L), where 1 + L stays in the right
// half of the plane and D's turn comes from its roots, so
//   Δ over [Ω, ∞) = Σ (π/2 − arg(jΩ − p)) − arg(1 + L(jΩ)).
// When N has as many roots as D (a first-order plant under PD action) the
// loop is of neutral type: with |lead ratio| ≥ 1 its roots crowd towards the
// axis or beyond, and it is not stable.
std::optional<Stability> nyquist_verdict(const std::vector<double>& denominator, const std::vector<double>& numerator,
                                         double delay) {
  const Poly den = without_leading_zeros(denominator);
  const Poly num = without_leading_zeros(numerator);
  if (den.size() < 2 || !(delay > 0) || num.size() > den.size()) return std::nullopt;
  double limit = 0.5;
  if (num.size() == den.size()) {
    const double ratio = std::abs(num.front() / den.front());
    if (ratio >= 1.0) return Stability::Unstable;
    limit = 0.5 * (1.0 + ratio);
  }
  const auto end = quiet_frequency(num, den, limit);
  if (!end) return std::nullopt;
  auto Q = [&](double w) {
    const std::complex<double> s(0.0, w);
    return evaluate_at(den, s) + evaluate_at(num, s) * std::polar(1.0, -w * delay);
  };
  // A root at s = 0 is passed on its right by a small half circle: a half
  // turn forward, once (it has no mirror image).
  const bool at_origin = std::abs(Q(0.0)) <= 1e-9 * term_size(den, num, 0.0);
  const double start = at_origin ? 1e-9 * *end : 0.0;
  const auto axis = follow_argument(Q, den, num, delay, start, *end);
  if (!axis) return std::nullopt;

  const std::complex<double> s_end(0.0, *end);
  double tail = 0.0;
  for (const auto& p : polynomial_roots(den)) tail += pi / 2 - std::arg(s_end - p);
  const std::complex<double> L_end = evaluate_at(num, s_end) * std::polar(1.0, -*end * delay) / evaluate_at(den, s_end);
  tail -= std::arg(1.0 + L_end);

  const double n = static_cast<double>(degree(den));
  const double zeros = (n * pi - (at_origin ? pi : 0.0) - 2.0 * (axis->change + tail)) / (2.0 * pi);
  const double rounded = std::round(zeros);
  if (std::abs(zeros - rounded) > 0.25 || rounded < 0) return std::nullopt;
  if (rounded > 0) return Stability::Unstable;
  return axis->touches || at_origin ? Stability::Marginal : Stability::Stable;
}

std::optional<Margin> delayed_gain_margin(const LoopTransfer& loop, std::vector<double>& crossovers) {
  const Poly den = without_leading_zeros(loop.denominator);
  const Poly num = without_leading_zeros(loop.numerator);
  const double turn = 2.0 * pi / loop.delay;
  double limit = 0.5;
  if (num.size() == den.size() && !num.empty()) limit = 0.5 * (1.0 + std::abs(num.front() / den.front()));
  std::optional<double> end = limit < 1.0 ? quiet_frequency(num, den, limit) : std::nullopt;
  // Without a frequency past which |L| falls away, a hundred turns of the
  // delay show what the crossings come to.
  if (!end) end = std::max(1.0, 2.0 * std::max(largest_root(num), largest_root(den))) + 100.0 * turn;

  std::optional<Margin> best;
  std::optional<double> first;
  double w = 1e-6 * std::min(*end, 1.0 / loop.delay);
  std::complex<double> previous = loop_at(loop, w);
  long evaluations = 0;
  while (w < *end + 1.5 * turn && evaluations++ < max_evaluations) {
    const double next = w + std::min(0.05 / loop.delay, 0.01 * w);
    const std::complex<double> value = loop_at(loop, next);
    if (std::isfinite(std::abs(value)) && std::isfinite(std::abs(previous)) &&
        (previous.imag() < 0) != (value.imag() < 0)) {
      double low = w;
      double high = next;
      for (int i = 0; i < 80; ++i) {
        const double middle = 0.5 * (low + high);
        ((loop_at(loop, middle).imag() < 0) == (previous.imag() < 0) ? low : high) = middle;
      }
      const double omega = 0.5 * (low + high);
      const std::complex<double> at = loop_at(loop, omega);
      // A pole on the axis flips the sign of Im L through infinity, not
      // across the negative real axis.
      const bool through_pole = std::abs(at) > 1e6 * std::max(std::abs(previous), std::abs(value));
      if (at.real() < 0 && !through_pole) {
        const double gm = -20.0 * std::log10(std::abs(at));
        if (!first) first = omega;
        if (!best || std::abs(gm) < std::abs(best->value)) best = Margin{gm, omega};
        // Past the quiet frequency every crossing is smaller than the first
        // one there: that one is the last that can matter.
        if (next > *end) break;
      }
    }
    previous = value;
    w = next;
  }
  if (first) crossovers.push_back(*first);
  if (best) crossovers.push_back(*best->frequency);
  if (!best) return Margin{INFINITY, std::nullopt};
  return best;
}

}  // namespace regsim
