#include "pacing/pace_clock.h"

#include <cmath>

namespace regsim {

double pace_factor(PaceMode mode) {
  switch (mode) {
    case PaceMode::RealTime:
      return 1.0;
    case PaceMode::Tenth:
      return 0.1;
    case PaceMode::Tenfold:
      return 10.0;
    case PaceMode::TickClock:
    case PaceMode::Max:
      break;
  }
  return 0.0;
}

void PaceClock::anchor(std::int64_t now_ns) {
  anchored_ = true;
  anchor_ns_ = now_ns;
  advanced_ = 0.0;
}

double PaceClock::target(std::int64_t now_ns) const {
  return pace_factor(mode_) * (static_cast<double>(now_ns - anchor_ns_) / 1e9);
}

std::size_t PaceClock::due(std::int64_t now_ns, double dt, std::size_t limit) const {
  if (mode_ == PaceMode::Max) return limit;
  if (!(dt > 0) || pace_factor(mode_) == 0.0) return 0;
  // Counted one step at a time, as the samples will add them up: a quotient
  // would round differently from the running sum at the boundary.
  std::size_t n = 0;
  const double goal = target(now_ns);
  double sum = advanced_;
  while (n < limit && sum + dt <= goal) {
    sum += dt;
    ++n;
  }
  return n;
}

std::int64_t PaceClock::wait_ns(std::int64_t now_ns, double dt) const {
  const double factor = pace_factor(mode_);
  if (mode_ == PaceMode::Max || factor == 0.0 || !(dt > 0)) return 0;
  const double next_wall_s = (advanced_ + dt) / factor;
  const double wait = std::ceil(next_wall_s * 1e9) - static_cast<double>(now_ns - anchor_ns_);
  if (!(wait > 0)) return 0;
  // A step too long for the wall clock to reach within ~292 years waits as
  // long as the type can say.
  if (wait >= 9.2e18) return INT64_MAX;
  return static_cast<std::int64_t>(wait);
}

double PaceClock::lag_seconds(std::int64_t now_ns) const {
  const double factor = pace_factor(mode_);
  if (factor == 0.0 || !anchored_) return 0.0;
  const double owed = target(now_ns) - advanced_;
  return owed > 0 ? owed / factor : 0.0;
}

}  // namespace regsim
