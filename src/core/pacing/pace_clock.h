#pragma once

#include <cstddef>
#include <cstdint>

namespace regsim {

// How a run is paced. TickClock is the written pace: one sample per timer
// tick, re-armed after int(dt*1000) ms, wherever that leaves simulated time.
// The others keep simulated time equal to the wall clock times a factor;
// Max records as fast as the window allows.
enum class PaceMode { TickClock, RealTime, Tenth, Tenfold, Max };

// Simulated seconds per wall second: 1, 0.1 and 10 for the clock-following
// modes, 0 for TickClock and Max, which follow no clock.
double pace_factor(PaceMode mode);

// Deadline arithmetic of a clock-following run, on wall times in nanoseconds
// that the caller reads from a monotonic clock (no clock is read here, so the
// arithmetic is tested with made-up times).
//
// Simulated time owed is counted from the anchor (Start, resume): the sum of
// the steps recorded since then is compared with factor * wall time since
// then. Counting steps rather than reading the series' times keeps the pace
// when the window drops samples or a file replaces them.
class PaceClock {
 public:
  explicit PaceClock(PaceMode mode = PaceMode::TickClock) : mode_(mode) {}

  PaceMode mode() const { return mode_; }
  // From now on simulated time starts owing nothing at `now_ns`.
  void anchor(std::int64_t now_ns);
  bool anchored() const { return anchored_; }
  // Forgets the anchor: a pause must not be paid back as a burst of samples.
  void release() { anchored_ = false; }

  // Samples of step dt due at `now_ns`, at most `limit`. A step that does not
  // move time forward (zero, negative, nan) is never due: the caller paces
  // such a run by the tick instead.
  std::size_t due(std::int64_t now_ns, double dt, std::size_t limit) const;
  // One sample of step dt was recorded.
  void advance(double dt) { advanced_ += dt; }
  // Wall nanoseconds from `now_ns` until the next sample of step dt is due;
  // 0 when it is due already, and always 0 in Max mode.
  std::int64_t wait_ns(std::int64_t now_ns, double dt) const;
  // Wall seconds by which the recorded samples trail the clock (0 when on
  // time or ahead).
  double lag_seconds(std::int64_t now_ns) const;
  // Simulated seconds recorded since the anchor.
  double advanced() const { return advanced_; }

 private:
  double target(std::int64_t now_ns) const;

  PaceMode mode_;
  bool anchored_ = false;
  std::int64_t anchor_ns_ = 0;
  double advanced_ = 0.0;
};

}  // namespace regsim
