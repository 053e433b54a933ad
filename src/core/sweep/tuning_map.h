#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sweep/map_axis.h"
#include "sweep/map_figure.h"
#include "run/run_settings.h"
#include "sweep/stability_border.h"
#include "threads/worker_threads.h"

#include "sweep/map_refusal.h"

namespace regsim {

// Every tick of dead time is one more state of the tick map whose ρ each
// point needs: beyond this many a map would take minutes.
inline constexpr std::size_t kMostMappedDelayTicks = 60;

// What a tuning map is computed for: the loop of `base` closed by its PID
// controller, with the gains of the two axes replaced at every point (the
// third kept as it is), each point a run from rest of `duration` seconds.
struct MapRequest {
  RunSettings base;
  MapAxis x;
  MapAxis y{.gain = Gain::Ki};
  MapFigure figure = MapFigure::IAE;
  double duration = 20.0;  // s

  // Why the map cannot be computed (map_refusal_text tells it), or None.
  MapRefusal refusal() const;
  std::size_t points() const { return static_cast<std::size_t>(x.count) * static_cast<std::size_t>(y.count); }
  // The settings of the run at grid point (ix, iy), or at any gains.
  RunSettings settings_at(int ix, int iy) const { return settings_at(GainPoint{x.value(ix), y.value(iy)}); }
  RunSettings settings_at(GainPoint gains) const;
};

// The point with the smallest figure among the stable ones.
struct BestPoint {
  int ix;
  int iy;
  GainPoint gains;
  double value;
};

// A computed map. Grids hold one number per point, row after row, x
// varying fastest (the order of a sweep whose first axis is y).
struct TuningMap {
  MapRequest request;
  std::vector<double> figure;  // NaN where the run does not define it
  std::vector<double> radius;  // ρ; NaN where the loop has no linear analysis
  std::vector<BorderSegment> border;
  std::optional<BestPoint> best;
  // Why some run stopped early (the first such reason), or empty.
  std::string failure;

  std::size_t index(int ix, int iy) const {
    return static_cast<std::size_t>(iy) * static_cast<std::size_t>(request.x.count) + static_cast<std::size_t>(ix);
  }
  // Stable as the analysis tab says it: ρ clearly below 1.
  bool stable(int ix, int iy) const;
};

// Progress and cancellation of a map being computed, shared between the
// threads computing it and whoever shows it.
struct MapProgress {
  std::atomic<std::size_t> done{0};  // points computed
  std::atomic<bool> cancelled{false};
};

// Computes the map on `threads` threads (0: one per core); nothing once
// `progress.cancelled` is set, which every thread checks between points.
std::optional<TuningMap> compute_tuning_map(const MapRequest& request, MapProgress& progress, std::size_t threads = 0,
                                            const WorkerThreads& workers = WorkerThreads());

// "Kp = 2.15, Ki = 0.8: IAE = 1.234": the best point as the tab writes it,
// with a note when it lies on the border of the grid,
// %.4g in the C locale, the figure's unit after a blank where it has one.
std::string best_point_text(const TuningMap& map);

}  // namespace regsim
