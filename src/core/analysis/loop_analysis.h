#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

#include "sim/systems.h"

namespace regsim {

enum class Stability { Stable, Marginal, Unstable };

// Why a loop has no linear analysis, if it has none.
enum class AnalysisScope {
  Linear,               // the figures below are valid
  NonlinearController,  // the closed two-position loop
  UndefinedPlant,       // a = 0 and b = 0: the plant has no derivative
  NonFinite,            // the parameters overflow the arithmetic (e.g. c / a)
  DelayTooLong,         // more delay states than an eigen-solve can take at a click
};

// Beyond this many ticks of dead time the tick map (one state per tick of
// delay) is too large to be solved while the user waits.
inline constexpr std::size_t max_analysed_delay_ticks = 400;

// A stability margin of L(jω): its value (dB or degrees) at its crossover
// frequency, or infinite (no frequency) when L never reaches the crossing.
struct Margin {
  double value;
  std::optional<double> frequency;  // rad/s
};

// The peak of the sensitivity |1/(1 + L(jω))| over ω and where it is: the
// inverse of the shortest distance from L to the point -1.
struct SensitivityPeak {
  double value;
  double frequency;  // rad/s; infinite where |S| only approaches its largest value as ω grows
};

// The largest-magnitude pole of the tick map and its continuous equivalent
// s = ln(λ) / dt; ζ and ωn are absent when λ = 0 or dt ≤ 0.
struct DominantPole {
  std::complex<double> lambda;
  std::optional<double> zeta;
  std::optional<double> omega_n;  // rad/s
};

// L(s) = numerator(s) / denominator(s), coefficients from the highest power.
struct LoopTransfer {
  std::vector<double> numerator;
  std::vector<double> denominator;
  double omega_low;   // a span of ω (rad/s) that shows the loop's corners
  double omega_high;  // and crossovers, for plotting
  double delay = 0.0;  // s: L also carries e^(-sτ), exactly, with τ this long
};

struct LoopAnalysis {
  AnalysisScope scope = AnalysisScope::Linear;
  // Eigenvalues of the tick map: one tick of the loop as it is simulated.
  std::vector<std::complex<double>> discrete_poles;
  double rho = 0.0;  // spectral radius of the tick map
  Stability simulation = Stability::Stable;
  // Roots of the continuous model's characteristic polynomial.
  std::vector<std::complex<double>> continuous_poles;
  std::optional<Stability> continuous;  // absent when the polynomial has no root to judge
  // The model's poles carried exactly into one tick, exp(s·dt): where a
  // perfect integrator would put the discrete poles.
  std::vector<std::complex<double>> exact_poles;
  std::optional<DominantPole> dominant;
  // Only for a closed PID loop. An absent margin has no meaningful value
  // (e.g. |L| above 1 at every frequency).
  std::optional<LoopTransfer> transfer;
  std::optional<Margin> gain_margin;   // dB
  std::optional<Margin> phase_margin;  // degrees
  // Ms of the same response, the delay included.
  std::optional<SensitivityPeak> sensitivity_peak;
  // PM/ωc in s: the dead time the loop can take on top of its own before it
  // loses stability, the least over its gain crossovers; infinite (no
  // frequency) without one. Only for a loop the model says is stable.
  std::optional<Margin> delay_margin;
  // When the simulation diverges although the model it integrates would not
  // and a smaller step cures it: about the largest step that does (s).
  std::optional<double> stable_step_limit;
  bool dt_too_large() const { return stable_step_limit.has_value(); }
  // The same divergence, but no smaller step cures it. Not asked of a loop
  // with dead time: a smaller step there means more delay ticks, another map.
  bool diverges_at_every_step() const {
    return scope == AnalysisScope::Linear && simulation == Stability::Unstable && continuous == Stability::Stable &&
           !stable_step_limit && delay_ticks == 0;
  }
  // ... because of the discrete derivative (kd ≠ 0): the difference of the
  // errors of two ticks divided by dt keeps the loop unstable however small
  // the step, where the model's own poles would not.
  bool derivative_breaks_loop = false;
  // The dead time the loop was analysed with: N ticks, τ = N·dt seconds.
  // For a closed loop with N > 0 the continuous verdict is Nyquist's on the
  // exact frequency response, and the continuous poles are not listed (the
  // delay gives the model infinitely many).
  std::size_t delay_ticks = 0;
  double delay = 0.0;
};

// What the tick map alone says of a loop, the first part of analyze_loop:
// whether the loop has a linear analysis and, where it has, ρ and the
// simulation's verdict, the same numbers bit for bit.
struct TickMapVerdict {
  AnalysisScope scope = AnalysisScope::Linear;
  double rho = 0.0;
  Stability simulation = Stability::Stable;
};

// The loop as the next tick computes it: plant, step, controller, whether
// the controller closes the loop (false: u = setpoint), and the dead time
// in ticks (the plant is driven by the output of `delay_ticks` ticks
// earlier). The PID output is assumed inside its limits; limits that leave
// no room at all (u_min ≥ u_max) pin the output, so the plant runs as in
// open loop. A load added to the plant's input is constant: it moves the
// rest the loop settles at (equilibrium_control, tick_inputs), not ρ.
LoopAnalysis analyze_loop(const PlantParams& params, double dt, const Controller& controller, bool closed,
                          std::size_t delay_ticks = 0);

// The verdict alone, for the same arguments as analyze_loop: one eigen-solve
// without the continuous model, the margins or the search for a stable
// step, which a sweep's table does not show.
TickMapVerdict tick_map_verdict(const PlantParams& params, double dt, const Controller& controller, bool closed,
                                std::size_t delay_ticks = 0);

// The tick map itself, row by row, on the state [x, I, e_prev, u_1 … u_N]
// with the setpoint and load at zero (x = [y] or [y, y']; I only when
// ki ≠ 0; e_prev only when kd ≠ 0 and dt > 0; u_i the output of i ticks
// ago, only in closed loop: open, the delay line is fed by the setpoint
// alone and holds nothing that feeds back). Empty for a loop without a
// linear analysis.
std::vector<std::vector<double>> tick_map(const PlantParams& params, double dt, const Controller& controller,
                                          bool closed, std::size_t delay_ticks = 0);

// The columns by which the setpoint and the load enter the tick map's
// state: next = map·state + setpoint·column + load·column.
struct TickInputs {
  std::vector<double> setpoint;
  std::vector<double> load;
};
TickInputs tick_inputs(const PlantParams& params, double dt, const Controller& controller, bool closed,
                       std::size_t delay_ticks = 0);

// The eigenvalues of the tick map alone, without verdicts or margins: what
// a search over gains asks again and again. Empty where tick_map is, or
// where the map overflows.
std::vector<std::complex<double>> tick_map_poles(const PlantParams& params, double dt, const Controller& controller,
                                                 bool closed, std::size_t delay_ticks = 0);

// One tick of the plant alone as a transfer from u to the y the controller
// reads next, at the point z of the complex plane: e0ᵀ(zI − Φ)⁻¹Γ.
std::complex<double> plant_tick_response(const PlantParams& params, double dt, std::complex<double> z);

// One RK4 tick of the plant alone, x+ = Φ·x + Γ·u, on x = [y, y'] (order
// 2) or [y] (order 1, a = 0: only phi[0][0] and gamma[0]).
struct PlantTick {
  std::size_t order;
  std::array<std::array<double, 2>, 2> phi;
  std::array<double, 2> gamma;
};
PlantTick plant_tick(const PlantParams& params, double dt);

// Classifies a spectral radius: stable below 1 - 1e-9, marginal within 1e-9 of 1.
Stability classify_spectral_radius(double rho);

// Roots of a real polynomial (coefficients from the highest power; leading
// zeros are dropped), as eigenvalues of its companion matrix balanced by the
// roots' mean size.
std::vector<std::complex<double>> polynomial_roots(std::vector<double> coefficients);

// s = ln(λ) / dt for every pole λ of the tick map: where the simulation
// puts the loop's poles on the plane of the continuous ones (principal
// logarithm, so a negative real λ lands at Im s = π/dt). λ = 0 has no such
// point and is left out; nothing for dt ≤ 0.
std::vector<std::complex<double>> continuous_equivalents(const std::vector<std::complex<double>>& lambdas, double dt);

// The output a closed PID loop holds once it rests at a constant setpoint:
// c·r/k with integral action (y = r), kp·c·r/(c + k·kp) without it. Nothing
// when no such rest exists (k = 0, c + k·kp = 0, a = b = 0) or it overflows.
// A constant load d on the plant's input shifts that rest: the integral then
// holds u = c·r/k − d.
std::optional<double> equilibrium_control(const PlantParams& params, const PIDController& pid, double setpoint,
                                          double load = 0.0);

struct BodePoint {
  double omega;         // rad/s
  double magnitude_db;  // 20·log10 |L(jω)|
  double phase_deg;     // unwrapped along ω
};

// |L(jω)| and its phase at `count` frequencies spaced evenly in log ω over
// the transfer's span; the delay's -ωτ is added to the unwrapped phase of
// the rational part, so it never depends on how close the points lie.
std::vector<BodePoint> bode_points(const LoopTransfer& transfer, int count);

std::complex<double> evaluate_at(const std::vector<double>& coefficients, std::complex<double> s);

}  // namespace regsim
