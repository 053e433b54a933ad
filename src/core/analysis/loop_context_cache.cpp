/*
 * Remembers the last linear rest, sparing repeated requests the eigenvalue solve. context() packs
 * the loop into a key and recomputes the rest when the key differs. Run settings stay outside the
 * key because loop_context() reads them afresh each time.
 */
#include "analysis/loop_context_cache.h"

#include <bit>
#include <cstdint>
#include <variant>

#include "analysis/loop_rest.h"

namespace regsim {

LoopContextCache::Key LoopContextCache::key_of(const ControlSystem& loop, bool closed) {
  Key key{};
  const auto [a, b, c, k] = loop.params;
  // Fills slots 0 to 6 and zeroes the others, so slots a controller leaves unwritten compare
  // equal.
  key = {a, b, c, k, loop.dt, static_cast<double>(loop.delay_ticks), closed ? 1.0 : 0.0};
  if (const auto* pid = std::get_if<PIDController>(&loop.controller)) {
    key[7] = pid->kp;
    key[8] = pid->ki;
    key[9] = pid->kd;
    key[10] = pid->u_min;
    key[11] = pid->u_max;
    key[13] = pid->beta;
    key[14] = pid->gamma;
    key[15] = pid->tf;
    key[16] = pid->manual ? 1.0 : 0.0;
    key[17] = pid->u_manual;
  } else {
    key[12] = 1.0;  // the two-position controller's rest is never linear
  }
  return key;
}

LoopContext LoopContextCache::context(const Run& run, bool closed) {
  const Key key = key_of(run.loop(), closed);
  // Compared as the bits they are: a nan gain is still the same gain.
  const auto same = [](const Key& x, const Key& y) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (std::bit_cast<std::uint64_t>(x[i]) != std::bit_cast<std::uint64_t>(y[i])) return false;
    }
    return true;
  };
  // Testing key_, not rest_, lets an empty rest be remembered too.
  if (!key_ || !same(*key_, key)) {
    key_ = key;
    rest_ = linear_rest(run.loop(), closed);
  }
  return loop_context(run, closed, rest_);
}

}  // namespace regsim
