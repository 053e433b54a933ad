#include "run/disturbance.h"

namespace regsim {

void Disturbance::restart(std::optional<std::uint64_t> seed) {
  if (seed) {
    rng_.seed(*seed);
    source_ = Source::Seed;
  } else if (source_ == Source::Seed) {
    // An unseeded run must not repeat the draws of the seeded one before it.
    source_ = Source::None;
  }
}

double Disturbance::draw(double amplitude) {
  if (source_ != Source::Seed) {
    if (source_ == Source::None) {
      rng_.seed(std::random_device{}());
      source_ = Source::System;
    }
    // Scaling a draw from [-1, 1) keeps the bounds in order for a negative
    // amplitude and cannot overflow for a huge one.
    return std::uniform_real_distribution<double>(-1.0, 1.0)(rng_) * amplitude;
  }
  // The top 53 bits are exact in a double: r takes every multiple of 2^-53
  // in [0, 1), whatever the library's distributions would do.
  const std::uint64_t w = rng_();
  const double r = static_cast<double>(w >> 11) * 0x1p-53;
  return ((2.0 * r) - 1.0) * amplitude;
}

}  // namespace regsim
