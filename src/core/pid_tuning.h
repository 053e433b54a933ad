#pragma once

#include "systems.h"

namespace regsim {

struct PidGains {
  double kp;
  double ki;
  double kd;
};

enum class TuningFailure {
  None,
  BadSettlingTime,     // not a positive finite time
  UndefinedPlant,      // a = 0 and b = 0
  NoInput,             // k = 0: u does not reach the plant
  NonFinite,           // the gains overflow
  NegativeGain,        // the pole pattern needs a negative gain
  UnstableSimulation,  // stable in the model, diverging at this dt
};

struct TuningResult {
  TuningFailure failure = TuningFailure::None;
  // Filled whenever they could be computed, so a refusal can quote them.
  PidGains gains{0.0, 0.0, 0.0};
  double omega = 0.0;  // the placed poles sit at -omega (rad/s)
  double rho = 0.0;    // spectral radius of the tuned loop's tick map
};

// ω·Ts at which the step response of ωⁿ/(s + ω)ⁿ enters the ±2 % band for good.
double repeated_pole_settling_product(int multiplicity);

// Pole placement on the continuous model: PID with a triple pole at -ω for
// a ≠ 0, PI with a double pole at -ω for a = 0, where ω makes the pattern
// settle within 2 % in `settling_time` seconds. The result is refused unless
// every gain is non-negative and the tick map at `dt` is stable.
TuningResult tune_pid(const PlantParams& params, double settling_time, double dt);

}  // namespace regsim
