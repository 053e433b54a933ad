#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "sweep/map_axis.h"
#include "threads/worker_threads.h"

namespace regsim {

// A point of the plane of two gains.
struct GainPoint {
  double x;
  double y;
  bool operator==(const GainPoint&) const = default;
};

struct BorderSegment {
  GainPoint from;
  GainPoint to;
};

// The spectral radius ρ of the tick map at a point of the plane.
using RadiusAt = std::function<double(GainPoint)>;

// The line ρ = 1 across a grid of `x` × `y` points whose radii are
// `radius` (row after row, x varying fastest): one segment per grid cell
// it crosses, from where it crosses one side of the cell to where it
// crosses another. Where ρ goes through 1 between two neighbouring points,
// the crossing is narrowed down on the line joining them by halving, with
// `radius_at`, to a small fraction of the grid step, so the line lies
// where the loop turns unstable rather than somewhere between two points.
// A point with no ρ (NaN) counts as not stable. Stops early, with what it
// has, once `cancelled` is set.
std::vector<BorderSegment> stability_border(const MapAxis& x, const MapAxis& y, const std::vector<double>& radius,
                                            const RadiusAt& radius_at, std::size_t threads,
                                            const std::atomic<bool>& cancelled,
                                            const WorkerThreads& workers = WorkerThreads());

// The segments joined into lines wherever two share an end (both cells
// beside a grid side name the same crossing), each line a run of points in
// drawing order: a few lines to draw instead of a segment per cell.
std::vector<std::vector<GainPoint>> border_lines(const std::vector<BorderSegment>& segments);

}  // namespace regsim
