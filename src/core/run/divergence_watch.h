#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "figures/loop_figures.h"
#include "series/run_series.h"

namespace regsim {

// Watches the samples a run records for what is told once per run: an
// output that has left every sensible range, and the run's first sample
// holding inf or nan, the place to look for the cause. The window of time
// may since have dropped that sample; the watch remembers it.
class DivergenceWatch {
 public:
  // A new run: nothing seen yet.
  void restart() { *this = {}; }

  // `sample` was recorded as the run's sample number `number` (the start
  // sample is the first). Costs a few comparisons once both are seen.
  void saw(const Sample& sample, std::uint64_t number) {
    if (first_non_finite_) return;
    // Zero times a finite value is zero, times an infinite or undefined one
    // undefined: one test for all four, which no sum of large values fools.
    const double probe = 0.0 * sample.y + 0.0 * sample.u + 0.0 * sample.e + 0.0 * sample.sp;
    if (!std::isfinite(probe)) [[unlikely]] {
      saw_non_finite(sample, number);
      return;
    }
    if (!diverged_) diverged_ = output_diverged(sample.y);
  }

  bool diverged() const { return diverged_; }
  std::optional<std::uint64_t> first_non_finite_number() const {
    return first_non_finite_ ? std::optional(first_non_finite_number_) : std::nullopt;
  }

  // What the run says of it: the notice of the first sample not finite,
  // else that of the divergence, else nothing.
  std::string notice() const;

 private:
  void saw_non_finite(const Sample& sample, std::uint64_t number);

  bool diverged_ = false;
  std::optional<Sample> first_non_finite_;
  std::uint64_t first_non_finite_number_ = 0;
};

// "Wyjście obiektu rośnie bez ograniczeń (…)."
std::string divergence_notice();
// "Pierwsza próbka przebiegu z wartością nieskończoną lub nieokreśloną: nr
// N, t = T s (y = inf, e = -inf)." naming the values of `sample` that are
// not finite; empty when all are.
std::string non_finite_notice(const Sample& sample, std::uint64_t number);

}  // namespace regsim
