#include "pacing/batch_budget.h"

#include <algorithm>

namespace regsim {

std::size_t BatchBudget::limit() const {
  if (!(ns_per_sample_ > 0)) return first_limit;
  const double fit = static_cast<double>(budget_ns_) / ns_per_sample_;
  if (!(fit >= 1)) return 1;
  if (fit >= static_cast<double>(most)) return most;
  return static_cast<std::size_t>(fit);
}

void BatchBudget::observe(std::size_t samples, std::int64_t cost_ns) {
  if (samples == 0 || cost_ns <= 0) return;
  const double per = static_cast<double>(cost_ns) / static_cast<double>(samples);
  // A quarter of the newest tick: one slow tick (a repaint, another program)
  // halves nothing at once, a lasting change shows within a few ticks.
  ns_per_sample_ = ns_per_sample_ > 0 ? 0.75 * ns_per_sample_ + 0.25 * per : per;
}

}  // namespace regsim
