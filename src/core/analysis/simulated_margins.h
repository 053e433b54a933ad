#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

#include "sim/controllers.h"
#include "analysis/loop_analysis.h"
#include "sim/systems.h"

// The margins of the loop as the simulator runs it: one RK4 tick of the
// plant, the PID as it is computed per tick, and N ticks of dead time, on
// the unit circle z = e^(jω·dt) for ω up to π/dt. The continuous model's
// margins can differ from these by tens of degrees, or be infinite where
// these are not.
namespace regsim {

// L(z) = C(z)·z^(−N)·H(z) at z = e^(jω·dt): H the plant's one-tick transfer
// from u to the y the controller reads next, C(z) = kp + ki·dt/(1 − z⁻¹) +
// kd·(1 − z⁻¹)/(dt + tf·(1 − z⁻¹)) the PID as the tick computes it (the
// integral before the output, the derivative a difference of two errors,
// filtered when tf > 0). The setpoint weights do not enter the loop.
std::complex<double> tick_loop_at(const PlantParams& params, double dt, const PIDController& pid,
                                  std::size_t delay_ticks, double omega);

// Where L(e^(jω·dt)) crosses the negative real axis, at -1/factor: scaling
// Kp, Ki and Kd together by `factor` puts a pole of the tick map on the unit
// circle there.
struct GainCrossing {
  double frequency;  // rad/s, 0 to π/dt
  double factor;
};

struct SimulatedMargins {
  std::vector<GainCrossing> crossings;  // every one, by frequency
  // For a loop the simulation runs stably: the nearest crossings above and
  // below a factor of 1, the most the gains can grow and the least they can
  // shrink to before ρ reaches 1. Absent where no crossing limits them.
  std::optional<GainCrossing> grow;
  std::optional<GainCrossing> shrink;
  std::vector<Margin> phase_crossings;  // the phase margin at every |L| = 1
  std::optional<Margin> phase;          // the one closest to 0°; infinite without a crossover
  std::optional<SensitivityPeak> sensitivity_peak;
  std::optional<Margin> delay_margin;  // least PM/ωc in s, for a stable loop
};

// `stable`: whether the simulation's tick map is stable (ρ < 1): the
// headlines are the limits of a stable loop.
SimulatedMargins simulated_margins(const PlantParams& params, double dt, const PIDController& pid,
                                   std::size_t delay_ticks, bool stable);

// |L(e^(jω·dt))| in dB and its phase, unwrapped along ω, at `count`
// frequencies spaced evenly in log ω from `low` up to `high` (at most π/dt,
// where the simulated response ends).
std::vector<BodePoint> tick_bode_points(const PlantParams& params, double dt, const PIDController& pid,
                                        std::size_t delay_ticks, double low, double high, int count);

// The margins of the loop `analysis` describes, where it is a closed PID
// loop with a linear analysis (it has a transfer); nothing otherwise.
std::optional<SimulatedMargins> simulated_margins_of(const LoopAnalysis& analysis, const PlantParams& params,
                                                     double dt, const Controller& controller);

}  // namespace regsim
