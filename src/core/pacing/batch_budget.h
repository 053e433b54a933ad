#pragma once

#include <cstddef>
#include <cstdint>

namespace regsim {

// How many samples one tick may record so that the tick stays within a time
// budget and the window keeps answering between ticks. It learns the cost of
// a sample from the ticks measured so far (times in nanoseconds, given by the
// caller; nothing here reads a clock).
class BatchBudget {
 public:
  explicit BatchBudget(std::int64_t budget_ns) : budget_ns_(budget_ns) {}

  // Samples the next tick may record: at least 1.
  std::size_t limit() const;
  // A tick recorded `samples` samples in `cost_ns` nanoseconds (drawing them
  // included).
  void observe(std::size_t samples, std::int64_t cost_ns);

 private:
  // Before any measurement: small enough for a slow machine, large enough
  // that a fine step catches up within a few ticks.
  static constexpr std::size_t first_limit = 64;
  // However cheap samples seem, one tick never records more than this: a
  // tick measured while the machine was idle must not promise too much.
  static constexpr std::size_t most = 100'000;

  std::int64_t budget_ns_;
  double ns_per_sample_ = 0.0;
};

}  // namespace regsim
