#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
  void saw(const Sample& sample, std::uint64_t number);

  bool diverged() const { return diverged_; }
  std::optional<std::uint64_t> first_non_finite_number() const {
    return first_non_finite_ ? std::optional(first_non_finite_number_) : std::nullopt;
  }

  // What the run says of it: the notice of the first sample not finite,
  // else that of the divergence, else nothing.
  std::string notice() const;

 private:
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
