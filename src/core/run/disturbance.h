#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace regsim {

// The random disturbance added to the measured output. Seeded, its draws are
// fixed by the seed alone, on every platform and standard library: each is
// one 64-bit output w of std::mt19937_64 turned into ((2 r) - 1) amplitude,
// r = (w >> 11) 2^-53. Unseeded, it draws through the standard library's
// uniform distribution from a generator seeded by the system.
class Disturbance {
 public:
  // A run starts: with a seed the draws start over from it; without one they
  // go on, from a fresh system seed if the last run was seeded.
  void restart(std::optional<std::uint64_t> seed);
  // A value between -amplitude and amplitude. Inline for a seeded run,
  // which draws at every sample.
  double draw(double amplitude) {
    if (source_ != Source::Seed) return draw_unseeded(amplitude);
    // The top 53 bits are exact in a double: r takes every multiple of
    // 2^-53 in [0, 1), whatever the library's distributions would do.
    const std::uint64_t w = rng_();
    const double r = static_cast<double>(w >> 11) * 0x1p-53;
    return ((2.0 * r) - 1.0) * amplitude;
  }

 private:
  double draw_unseeded(double amplitude);

  // Where the generator's state came from. The system seed is asked for at
  // the first unseeded draw only: a sweep of seeded runs never waits for it.
  enum class Source : std::uint8_t { None, System, Seed };

  std::mt19937_64 rng_;
  Source source_ = Source::None;
};

}  // namespace regsim
