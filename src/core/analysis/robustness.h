#pragma once

#include <complex>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/loop_analysis.h"

// How far a stable loop is from losing stability, read off its frequency
// response: the peak of the sensitivity and the dead time it can still take.
namespace regsim {

using FrequencyResponse = std::function<std::complex<double>(double omega)>;

// max |1/(1 + L(jω))| for ω in [low, high]: a grid of `points` on a log
// scale, its largest value then narrowed between its neighbours. Nothing
// when L(jω) = -1 somewhere on the grid (the loop is on the boundary).
std::optional<SensitivityPeak> sensitivity_peak(const FrequencyResponse& loop, double low, double high, int points);

// L at `count` frequencies spaced evenly in log ω over [low, high]: the
// points of a Nyquist plot for positive frequencies.
std::vector<std::complex<double>> response_points(const FrequencyResponse& loop, double low, double high, int count);

// Ms of the continuous loop with its delay, on a grid dense enough that the
// delay's phase turns by little between two points.
std::optional<SensitivityPeak> continuous_sensitivity_peak(const LoopTransfer& loop);

// |L(jω)| as ω grows without bound: |k·kd/b| for a first-order plant with
// a derivative, 0 otherwise.
double high_frequency_gain(const LoopTransfer& loop);

// The delay margin from the phase margin at every gain crossover: each
// crossover ωc can take an extra phase lag of its margin (wrapped into
// [0°, 360°)), which a dead time Δτ gives as ωc·Δτ. The least Δτ, at its
// crossover; infinite without a crossover, zero when |L| stays above 1 at
// high frequencies (the smallest dead time turns that part round -1).
Margin delay_margin(const std::vector<Margin>& phase_crossings, double high_gain);

}  // namespace regsim
