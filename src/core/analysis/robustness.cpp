#include "analysis/robustness.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/delayed_loop.h"

namespace regsim {
namespace {

constexpr double pi = std::numbers::pi;

// Between two grid points the delay's phase ω·τ turns by at most this many
// radians, so that a peak cannot fall between them unseen.
constexpr double phase_step = 0.02;
constexpr int most_points = 400'000;

double sensitivity(const FrequencyResponse& loop, double omega) { return 1.0 / std::abs(1.0 + loop(omega)); }

}  // namespace

std::optional<SensitivityPeak> sensitivity_peak(const FrequencyResponse& loop, double low, double high, int points) {
  const double log_low = std::log(low);
  const double step = (std::log(high) - log_low) / std::max(1, points - 1);
  auto omega_at = [&](int i) { return std::exp(log_low + step * i); };
  int best = -1;
  double best_value = 0.0;
  for (int i = 0; i < points; ++i) {
    const double value = sensitivity(loop, omega_at(i));
    if (!std::isfinite(value)) return std::nullopt;
    if (value > best_value) {
      best_value = value;
      best = i;
    }
  }
  if (best < 0) return std::nullopt;
  // Golden section on log ω between the neighbours of the best point.
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = log_low + step * std::max(0, best - 1);
  double b = log_low + step * std::min(points - 1, best + 1);
  double x1 = b - ratio * (b - a);
  double x2 = a + ratio * (b - a);
  double f1 = sensitivity(loop, std::exp(x1));
  double f2 = sensitivity(loop, std::exp(x2));
  for (int i = 0; i < 60; ++i) {
    if (f1 > f2) {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - ratio * (b - a);
      f1 = sensitivity(loop, std::exp(x1));
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + ratio * (b - a);
      f2 = sensitivity(loop, std::exp(x2));
    }
  }
  const double found = f1 > f2 ? x1 : x2;
  const double found_value = std::max(f1, f2);
  if (!(found_value > best_value)) return SensitivityPeak{best_value, omega_at(best)};
  return SensitivityPeak{found_value, std::exp(found)};
}

std::vector<std::complex<double>> response_points(const FrequencyResponse& loop, double low, double high, int count) {
  std::vector<std::complex<double>> points;
  for (int i = 0; i < count; ++i) {
    const std::complex<double> value = loop(low * std::pow(high / low, i / std::max(1.0, count - 1.0)));
    if (std::isfinite(value.real()) && std::isfinite(value.imag())) points.push_back(value);
  }
  return points;
}

std::optional<SensitivityPeak> continuous_sensitivity_peak(const LoopTransfer& loop) {
  // A decade past either end of the span the plots show, where the
  // response has flattened out towards its limits.
  const double low = loop.omega_low / 10.0;
  const double high = loop.omega_high * 10.0;
  int points = 4000;
  if (loop.delay > 0) {
    const double needed = high * loop.delay * std::log(high / low) / phase_step;
    points = static_cast<int>(std::clamp(needed, 4000.0, static_cast<double>(most_points)));
  }
  auto peak = sensitivity_peak([&](double omega) { return loop_at(loop, omega); }, low, high, points);
  // As ω grows L tends to 0 (or, for a first-order plant with a
  // derivative, keeps |L| at k·kd/b): the sensitivity may climb towards its
  // limit there without reaching a peak.
  const double limit_gain = high_frequency_gain(loop);
  if (peak && limit_gain < 1) {
    const double lead = limit_gain > 0 ? loop.numerator[0] / loop.denominator[1] : 0.0;
    // With a delay the limit turns round a circle; its nearest point to -1
    // is the one on the negative real axis.
    const double limit = loop.delay > 0 ? 1.0 / (1.0 - limit_gain) : 1.0 / std::abs(1.0 + lead);
    if (limit >= peak->value) peak = SensitivityPeak{limit, INFINITY};
  }
  return peak;
}

double high_frequency_gain(const LoopTransfer& loop) {
  // N has degree 2 at most (kd·s² + kp·s + ki) and D = s·(a·s² + b·s + c):
  // with a = 0 both are of degree 2, and the ratio tends to k·kd/b.
  const auto& n = loop.numerator;
  const auto& d = loop.denominator;
  if (d.size() != 4 || n.size() != 3 || d[0] != 0.0 || d[1] == 0.0) return 0.0;
  return std::abs(n[0] / d[1]);
}

Margin delay_margin(const std::vector<Margin>& phase_crossings, double high_gain) {
  if (high_gain >= 1.0) return Margin{0.0, INFINITY};
  std::optional<Margin> least;
  for (const Margin& crossing : phase_crossings) {
    if (!crossing.frequency || !(*crossing.frequency > 0)) continue;
    double lag = std::fmod(crossing.value, 360.0);
    if (lag < 0) lag += 360.0;
    const double extra = lag * pi / 180.0 / *crossing.frequency;
    if (!least || extra < least->value) least = Margin{extra, crossing.frequency};
  }
  return least ? *least : Margin{INFINITY, std::nullopt};
}

}  // namespace regsim
