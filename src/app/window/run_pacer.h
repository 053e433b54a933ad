#pragma once

#include <QElapsedTimer>
#include <cstddef>
#include <cstdint>

#include "pacing/batch_budget.h"
#include "pacing/pace_clock.h"


// The window's side of pacing a run at the pace of "Tempo:": the monotonic clock
// and the arithmetic of the core that turns its readings into samples due and
// the wait until the next tick.
class RunPacer {
 public:
  RunPacer();

  regsim::PaceMode mode() const { return clock_.mode(); }
  // Whether ticks follow the clock: a clock-following mode and a step that
  // moves time forward (any other step is paced by the tick, as "Zegar dt").
  bool follows_clock(double dt) const;
  // Pause, resume or a new mode: the next tick starts owing nothing.
  void release() { clock_.release(); }
  void set_mode(regsim::PaceMode mode) { clock_ = regsim::PaceClock(mode); }

  // Samples due now. The first tick after Start, a resume or a new series
  // (a generation of the run series the pacer has not seen) anchors the
  // clock here.
  std::size_t begin_tick(double dt, std::uint64_t generation);
  // The tick recorded `recorded` samples of step dt.
  void end_tick(std::size_t recorded, double dt);
  // Milliseconds until the next sample is due, for the tick timer.
  int wait_ms(double dt) const;
  // Wall seconds by which the run trails its clock.
  double lag_seconds() const { return clock_.lag_seconds(wall_.nsecsElapsed()); }

 private:
  // Work per tick: a quarter of a screen frame, so repaints and input get
  // their turn between ticks however fine the step.
  static constexpr std::int64_t tick_budget_ns = 4'000'000;

  QElapsedTimer wall_;
  QElapsedTimer tick_cost_;
  regsim::PaceClock clock_;
  regsim::BatchBudget budget_{tick_budget_ns};
  std::uint64_t generation_ = 0;
};
