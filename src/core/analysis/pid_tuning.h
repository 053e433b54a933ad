#pragma once

#include <cmath>
#include <optional>

#include "sim/systems.h"

namespace regsim {

struct PidGains {
  double kp;
  double ki;
  double kd;
};

// Gains as a field shows them ("%.4g"), so that what a quick step or a
// refinement checks is what "Zastosuj regulator" applies.
PidGains written_gains(const PidGains& gains);

enum class TuningFailure {
  None,
  BadSettlingTime,     // not a positive finite time
  BadStep,             // dt not a positive finite step
  UndefinedPlant,      // a = 0 and b = 0
  NoInput,             // k = 0: u does not reach the plant
  NonFinite,           // the gains overflow
  NegativeGain,        // the plant's gain has the wrong sign for non-negative gains
  BelowStep,           // shorter than one step: no sample can show it
  TooManySteps,        // checking it needs a longer simulation than is run
  LimitsExcludeRest,   // holding y at 1 needs u outside [u_min, u_max]
  MarginalSimulation,  // the tick map at this dt sits on the stability boundary
  UnstableSimulation,  // stable in the model, diverging at this dt
  Unreachable,         // no placement settles within ±10 % of the request
};

struct TuningResult {
  TuningFailure failure = TuningFailure::None;
  // As written into the fields ("%.4g"), so that what is checked is what is
  // applied. Filled whenever they could be computed, so a refusal can quote them.
  PidGains gains{0.0, 0.0, 0.0};
  double rho = 0.0;  // spectral radius of the tuned loop's tick map
  // The simulated 2 % settling time of `gains`; for Unreachable, of the try
  // that came closest.
  std::optional<double> reached;
  bool reached_at_limit = false;  // that try's output sat at u_min or u_max
  double rest_control = 0.0;      // the u that holds y at 1 (LimitsExcludeRest)
  double steps = 0.0;             // samples one check would simulate (TooManySteps)
};

// The tuning promises the simulated settling time within this factor.
inline constexpr double settling_tolerance = 0.10;
// Longest simulation one check of a placement runs, in steps.
inline constexpr double max_check_steps = 500'000;

// ω·Ts at which the step response of ωⁿ/(s + ω)ⁿ enters the ±2 % band for good.
double repeated_pole_settling_product(int multiplicity);

// Pole placement on the continuous model, refined on the simulation itself
// until the settling time of the quality figures ("Czas regulacji": a unit
// setpoint step from a loop at rest, run as the window runs it, at `dt`
// within the limits) is within ±10 % of `settling_time`. The placements
// tried: a pole pair at speed ω (PID for a ≠ 0, PI for a = 0), first
// repeated, then more lightly damped, then the controller's zeros on the
// plant's poles; for each, ω is searched. Refused, with the reason, when no
// placement meets the request.
TuningResult tune_pid(const PlantParams& params, double settling_time, double dt, double u_min = -INFINITY,
                      double u_max = INFINITY);

}  // namespace regsim
