#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "figures/loop_figures.h"
#include "run/run.h"

namespace regsim {

// loop_context for a window that asks at every repaint: the rest is worked
// out again only when the loop it depends on has changed (another plant,
// controller, step, dead time, or the loop closed or opened).
class LoopContextCache {
 public:
  LoopContext context(const Run& run, bool closed);

 private:
  // Everything linear_rest reads, compared bit for bit.
  using Key = std::array<double, 18>;
  static Key key_of(const ControlSystem& loop, bool closed);

  std::optional<Key> key_;
  std::optional<LinearRest> rest_;
};

}  // namespace regsim
