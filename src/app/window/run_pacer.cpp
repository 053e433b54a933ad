#include "window/run_pacer.h"

#include <climits>


RunPacer::RunPacer() { wall_.start(); }

bool RunPacer::follows_clock(double dt) const { return mode() != regsim::PaceMode::TickClock && dt > 0; }

std::size_t RunPacer::begin_tick(double dt, std::uint64_t generation) {
  tick_cost_.start();
  const std::int64_t now = wall_.nsecsElapsed();
  if (!clock_.anchored() || generation != generation_) {
    clock_.anchor(now);
    generation_ = generation;
  }
  return clock_.due(now, dt, budget_.limit());
}

void RunPacer::end_tick(std::size_t recorded, double dt) {
  // One addition per sample, as the samples' times add up.
  for (std::size_t i = 0; i < recorded; ++i) clock_.advance(dt);
  budget_.observe(recorded, tick_cost_.nsecsElapsed());
}

int RunPacer::wait_ms(double dt) const {
  const std::int64_t ns = clock_.wait_ns(wall_.nsecsElapsed(), dt);
  // Rounded up: a timer that fires before the deadline finds nothing due.
  if (ns / 1'000'000 >= INT_MAX) return INT_MAX;
  // A wait of 1'200'000 ns becomes 2'199'999 / 1'000'000 = 2 ms. The check above also keeps this
  // addition from overflowing.
  return static_cast<int>((ns + 999'999) / 1'000'000);
}
