#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "series/run_series.h"

// A first-order-plus-dead-time model fitted to an open-loop step of the
// plant: what a process engineer takes from a step test before tuning.
namespace regsim {

// G(s) = K·e^(−L·s)/(T·s + 1).
struct FirstOrderModel {
  double gain;           // K
  double time_constant;  // T, s
  double dead_time;      // L, s
};

enum class IdentificationFailure : std::uint8_t {
  None,
  NoStep,         // u never changes
  ClosedLoop,     // u differs from the setpoint: a controller moved it
  TooFewSamples,  // too few samples after the step to tell K, T and L apart
  NonFinite,      // a sample after the step is not a number
  NoResponse,     // y ends where it started
  NotSettled,     // y still moves at the end of the samples
};

// The samples a step test is read from: u's first change, and the samples
// after it up to its next change or the end.
struct StepTest {
  double step_time = 0.0;  // s: t of the last sample before u changes
  double end_time = 0.0;   // s: t of the last sample fitted
  double u_before = 0.0;
  double u_after = 0.0;
  double y_before = 0.0;  // the rest y starts from
  std::size_t samples = 0;
};

struct StepIdentification {
  IdentificationFailure failure = IdentificationFailure::None;
  StepTest test;
  FirstOrderModel model{0.0, 0.0, 0.0};
  double rms = 0.0;  // of y less the model's step response, over the samples fitted

  // The model's response to the step at time t: y_before until the step
  // and its dead time have passed.
  double model_output(double t) const;
};

// The model's step response over the samples fitted, at `count` even times
// and at the corner where the dead time ends: what a plot draws.
struct StepCurve {
  std::vector<double> t;
  std::vector<double> y;
};
StepCurve model_curve(const StepIdentification& id, std::size_t count);

// Fits the model to the step in `series` by least squares on the whole
// response after it: a search over L, with the best K and T for each, then
// Gauss–Newton on all three together. An open loop holds u equal to the
// setpoint at every sample; a series where they differ anywhere was run
// closed and is refused.
StepIdentification identify_step(const RunSeries& series);

}  // namespace regsim
