#include "analysis/simulated_margins.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/robustness.h"

namespace regsim {
namespace {

constexpr double pi = std::numbers::pi;
using cd = std::complex<double>;

// The response from this far below π/dt up to it: six decades hold the
// corners of any loop the tab can show at a step it can run.
constexpr double decades = 6.0;
// Between two grid points the delay's z^(−N) turns by at most this many
// radians, so that no crossing slips between them.
constexpr double phase_step = 0.02;
constexpr int fewest_points = 20'000;
constexpr int most_points = 400'000;

// L(e^(jω·dt)) from the plant's tick written out: for order 2,
// e0ᵀ·adj(zI − Φ)·Γ / det(zI − Φ).
class TickLoop {
 public:
  TickLoop(const PlantParams& params, double dt, const PIDController& pid, std::size_t delay)
      : tick_(plant_tick(params, dt)), dt_(dt), pid_(pid), delay_(static_cast<double>(delay)) {}

  cd at(double omega) const {
    const cd z = std::polar(1.0, omega * dt_);
    const cd back = 1.0 / z;
    // The filtered derivative D = (tf·D⁻ + kd·(e − e⁻))/(tf + dt): kd/dt
    // times the difference without a filter.
    cd controller = pid_.kp + pid_.kd * (1.0 - back) / (pid_.tf + dt_ - pid_.tf * back);
    if (pid_.ki != 0) controller += pid_.ki * dt_ / (1.0 - back);
    return controller * plant(z) * std::polar(1.0, -delay_ * omega * dt_);
  }

 private:
  cd plant(cd z) const {
    const auto& p = tick_.phi;
    const auto& g = tick_.gamma;
    if (tick_.order == 1) return g[0] / (z - p[0][0]);
    const cd det = (z - p[0][0]) * (z - p[1][1]) - p[0][1] * p[1][0];
    return ((z - p[1][1]) * g[0] + p[0][1] * g[1]) / det;
  }

  PlantTick tick_;
  double dt_;
  PIDController pid_;
  double delay_;
};

// Narrows the root of `f` between a and b, where its sign changes.
template <class F>
double bisect(const F& f, double a, double b) {
  const bool negative_at_a = f(a) < 0;
  for (int i = 0; i < 100; ++i) {
    const double middle = 0.5 * (a + b);
    ((f(middle) < 0) == negative_at_a ? a : b) = middle;
  }
  return 0.5 * (a + b);
}

void add_crossing(SimulatedMargins& m, double omega, cd value) {
  // L passing through 0 (a controller zero on the circle) crosses nothing.
  if (!(value.real() < 0) || !(std::abs(value) > 1e-12)) return;
  m.crossings.push_back({omega, -1.0 / value.real()});
}

void find_crossings(const TickLoop& loop, const std::vector<double>& grid, SimulatedMargins& m) {
  auto imaginary = [&](double omega) { return loop.at(omega).imag(); };
  auto above_one = [&](double omega) { return std::abs(loop.at(omega)) - 1.0; };
  for (std::size_t i = 1; i < grid.size(); ++i) {
    const double a = grid[i - 1];
    const double b = grid[i];
    if ((imaginary(a) < 0) != (imaginary(b) < 0)) {
      const double omega = bisect(imaginary, a, b);
      add_crossing(m, omega, loop.at(omega));
    }
    if ((above_one(a) < 0) != (above_one(b) < 0)) {
      const double omega = bisect(above_one, a, b);
      double pm = 180.0 + std::arg(loop.at(omega)) * 180.0 / pi;
      if (pm > 180.0) pm -= 360.0;
      m.phase_crossings.push_back({pm, omega});
    }
  }
}

void choose_headlines(SimulatedMargins& m, bool stable, double nyquist) {
  std::sort(m.crossings.begin(), m.crossings.end(),
            [](const GainCrossing& x, const GainCrossing& y) { return x.frequency < y.frequency; });
  // At π/dt the imaginary part is zero up to rounding: its sign there may
  // flip once more in the grid's last step, the same crossing twice.
  const auto same = [&](const GainCrossing& x, const GainCrossing& y) {
    return std::abs(x.frequency - y.frequency) <= 1e-9 * nyquist;
  };
  m.crossings.erase(std::unique(m.crossings.begin(), m.crossings.end(), same), m.crossings.end());
  for (const Margin& crossing : m.phase_crossings) {
    if (!m.phase || std::abs(crossing.value) < std::abs(m.phase->value)) m.phase = crossing;
  }
  if (!m.phase) m.phase = Margin{INFINITY, std::nullopt};
  if (!stable) return;
  for (const GainCrossing& c : m.crossings) {
    if (c.factor > 1 && (!m.grow || c.factor < m.grow->factor)) m.grow = c;
    if (c.factor < 1 && c.factor > 0 && (!m.shrink || c.factor > m.shrink->factor)) m.shrink = c;
  }
  m.delay_margin = delay_margin(m.phase_crossings, 0.0);
}

}  // namespace

std::complex<double> tick_loop_at(const PlantParams& params, double dt, const PIDController& pid,
                                  std::size_t delay_ticks, double omega) {
  return TickLoop(params, dt, pid, delay_ticks).at(omega);
}

SimulatedMargins simulated_margins(const PlantParams& params, double dt, const PIDController& pid,
                                   std::size_t delay_ticks, bool stable) {
  SimulatedMargins m;
  if (!(dt > 0) || !std::isfinite(dt)) return m;
  const TickLoop loop(params, dt, pid, delay_ticks);
  const double nyquist = pi / dt;
  const double needed = static_cast<double>(delay_ticks + 1) * pi * decades * std::log(10.0) / phase_step;
  const int points = static_cast<int>(std::clamp(needed, static_cast<double>(fewest_points), static_cast<double>(most_points)));
  std::vector<double> grid(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) grid[static_cast<std::size_t>(i)] = nyquist * std::pow(10.0, -decades * (1.0 - i / (points - 1.0)));
  // Without integral action L(1) is finite and real: a crossing at ω = 0
  // when it is negative (the loop needs a gain at least this large to hold
  // an unstable plant).
  if (pid.ki == 0) add_crossing(m, 0.0, loop.at(0.0));
  find_crossings(loop, grid, m);
  // At π/dt the response is real again.
  add_crossing(m, nyquist, {loop.at(nyquist).real(), 0.0});
  choose_headlines(m, stable, nyquist);
  if (stable) {
    m.sensitivity_peak = sensitivity_peak([&](double omega) { return loop.at(omega); }, grid.front(), nyquist, points);
  }
  return m;
}

std::vector<BodePoint> tick_bode_points(const PlantParams& params, double dt, const PIDController& pid,
                                        std::size_t delay_ticks, double low, double high, int count) {
  std::vector<BodePoint> points;
  if (!(dt > 0)) return points;
  const TickLoop loop(params, dt, pid, delay_ticks);
  high = std::min(high, pi / dt);
  if (!(low < high)) return points;
  double previous = 0.0;
  for (int i = 0; i < count; ++i) {
    const double omega = low * std::pow(high / low, i / std::max(1.0, count - 1.0));
    const cd value = loop.at(omega);
    const double magnitude = std::abs(value);
    if (!(magnitude > 0) || !std::isfinite(magnitude)) continue;
    double phase = std::arg(value) * 180.0 / pi;
    // The delay turns the phase by whole turns between points far apart:
    // followed from the previous point, not from arg's principal value.
    if (!points.empty()) phase = previous + std::remainder(phase - previous, 360.0);
    previous = phase;
    points.push_back({omega, 20.0 * std::log10(magnitude), phase});
  }
  return points;
}

std::optional<SimulatedMargins> simulated_margins_of(const LoopAnalysis& analysis, const PlantParams& params,
                                                     double dt, const Controller& controller) {
  const auto* pid = std::get_if<PIDController>(&controller);
  if (!pid || !analysis.transfer || analysis.scope != AnalysisScope::Linear) return std::nullopt;
  return simulated_margins(params, dt, *pid, analysis.delay_ticks, analysis.simulation == Stability::Stable);
}

}  // namespace regsim
