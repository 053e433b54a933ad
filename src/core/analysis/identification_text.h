#pragma once

#include <string>

#include "analysis/step_identification.h"

// What a step identification says, in Polish, in the window and on the
// command line alike.
namespace regsim {

// Why no model was fitted, as a sentence.
std::string identification_failure_text(IdentificationFailure failure);

// "K = 0.9, T = 1.5 s, L = 0.3 s", four significant digits.
std::string first_order_model_text(const FirstOrderModel& model);

// The model, its RMS error and the step it was fitted to.
std::string step_identification_text(const StepIdentification& fit);

// The RMS error of the fit, as the figures write numbers.
std::string fit_error_text(double rms);

}  // namespace regsim
