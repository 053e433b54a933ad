#include "pid_tuning.h"

#include <cmath>

#include "loop_analysis.h"

namespace regsim {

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

TuningResult tune_pid(const PlantParams& params, double settling_time, double dt) {
  const auto [a, b, c, k] = params;
  TuningResult result;
  if (!(settling_time > 0) || !std::isfinite(settling_time)) {
    result.failure = TuningFailure::BadSettlingTime;
    return result;
  }
  if (a == 0 && b == 0) {
    result.failure = TuningFailure::UndefinedPlant;
    return result;
  }
  if (k == 0) {
    result.failure = TuningFailure::NoInput;
    return result;
  }
  if (a != 0) {
    // a·s³ + (b + k·kd)·s² + (c + k·kp)·s + k·ki = a·(s + ω)³
    const double w = repeated_pole_settling_product(3) / settling_time;
    result.omega = w;
    result.gains = {(3 * a * w * w - c) / k, a * w * w * w / k, (3 * a * w - b) / k};
  } else {
    // b·s² + (c + k·kp)·s + k·ki = b·(s + ω)², no derivative action
    const double w = repeated_pole_settling_product(2) / settling_time;
    result.omega = w;
    result.gains = {(2 * b * w - c) / k, b * w * w / k, 0.0};
  }
  const PidGains& g = result.gains;
  if (!std::isfinite(g.kp) || !std::isfinite(g.ki) || !std::isfinite(g.kd)) {
    result.failure = TuningFailure::NonFinite;
    return result;
  }
  if (g.kp < 0 || g.ki < 0 || g.kd < 0) {
    result.failure = TuningFailure::NegativeGain;
    return result;
  }
  const PIDController tuned(g.kp, g.ki, g.kd, -INFINITY, INFINITY);
  const LoopAnalysis loop = analyze_loop(params, dt, tuned, true);
  result.rho = loop.rho;
  if (loop.scope != AnalysisScope::Linear || loop.simulation != Stability::Stable) {
    result.failure = TuningFailure::UnstableSimulation;
  }
  return result;
}

}  // namespace regsim
