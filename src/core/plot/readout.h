#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "plot/plot_index.h"
#include "series/run_series.h"

namespace regsim {

// Index of the sample whose time is nearest to `time` (the lowest index wins
// a tie; times need not be increasing, loaded files can be in any order).
// Empty series: nullopt.
std::optional<std::size_t> nearest_sample(const std::deque<double>& t_data, double time);

// The same index for the samples of `series`, found by halving while its
// times never decrease (as its plot index `index` tells), as a run records them: a pointer move over six
// million samples then costs a few dozen comparisons instead of a scan of
// them all. Other series are scanned.
std::optional<std::size_t> nearest_sample(const RunSeries& series, const PlotIndex& index, double time);

// Exactly two decimals and a decimal point, whatever the process locale:
// 12.345678 -> "12.35". Non-finite values read "inf", "-inf", "nan".
std::string format_fixed2(double x);

}  // namespace regsim
