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

double Disturbance::draw_unseeded(double amplitude) {
  if (source_ == Source::None) {
    rng_.seed(std::random_device{}());
    source_ = Source::System;
  }
  // Scaling a draw from [-1, 1) keeps the bounds in order for a negative
  // amplitude and cannot overflow for a huge one.
  return std::uniform_real_distribution<double>(-1.0, 1.0)(rng_) * amplitude;
}

}  // namespace regsim
