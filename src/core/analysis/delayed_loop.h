#pragma once

#include <complex>
#include <optional>
#include <vector>

#include "analysis/loop_analysis.h"

// The continuous loop with dead time, L(s) = N(s)/D(s)·e^(-sτ), judged on
// its exact frequency response: no rational (Padé) stand-in for the delay,
// whose phase -ωτ grows without bound.
namespace regsim {

// L(jω), the delay included.
std::complex<double> loop_at(const LoopTransfer& loop, double omega);

// Nyquist's count of the closed loop's poles in the right half-plane, by
// the argument principle on the characteristic function D(s) + N(s)·e^(-sτ)
// (coefficients highest power first, no factor common to both). Stable with
// none, marginal with none but some on the imaginary axis, unstable
// otherwise; nothing when the count cannot be made within a bounded number
// of evaluations.
std::optional<Stability> nyquist_verdict(const std::vector<double>& denominator, const std::vector<double>& numerator,
                                         double delay);

// The gain margin of a loop with delay: where L(jω) crosses the negative
// real axis, the crossing closest to |L| = 1. The delay turns the phase
// without end, so the crossings go on for ever; those beyond the frequency
// past which |L| stays below a half only matter when none comes before it.
// Every crossing looked at goes into `crossovers`.
std::optional<Margin> delayed_gain_margin(const LoopTransfer& loop, std::vector<double>& crossovers);

}  // namespace regsim
