#pragma once

#include <optional>

#include "figures/loop_figures.h"
#include "run/run.h"
#include "sim/systems.h"

namespace regsim {

// Where the loop as the next tick computes it comes to rest for a constant
// setpoint and load, when it is linear (a closed PID loop whose limits leave
// room, or the open loop) and its tick map is stable; nothing otherwise. At
// rest y' = 0 and the error is constant, so the derivative and the dead time
// drop out and c·y = k·(u + d): with integral action y = r, with the
// proportional term alone u = kp·(r - y), and in open loop u = r. These are
// the fixed points of the tick map, which a stable map has exactly one of.
// `rho`, when the caller has worked out the tick map's spectral radius
// already (nan for a map without one), spares solving it again.
std::optional<LinearRest> linear_rest(const ControlSystem& loop, bool closed, std::optional<double> rho = {});

// The figures' view of `run` with its loop closed or not: controller, limits,
// rest, setpoint kind and load. Solves the tick map's eigenvalues; see
// LoopContextCache for a caller that asks at every repaint.
LoopContext loop_context(const Run& run, bool closed);
// The same with a rest already worked out for the run's loop.
LoopContext loop_context(const Run& run, bool closed, const std::optional<LinearRest>& rest);
inline LoopContext loop_context(const Run& run) { return loop_context(run, run.settings().closed_loop); }

}  // namespace regsim
