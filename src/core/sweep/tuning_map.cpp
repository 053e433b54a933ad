#include "sweep/tuning_map.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "analysis/loop_analysis.h"
#include "analysis/point_run.h"
#include "sweep/tick_radius.h"

namespace regsim {
namespace {

// Points a thread takes at once: few enough that the threads end close
// together, many enough that taking them costs nothing.
constexpr std::size_t kPointsPerTake = 8;

// More samples per run than this would take minutes per point: most likely
// a typing error in the run's length or step.
constexpr double kMostStepsPerRun = 1e7;

std::size_t thread_count(std::size_t threads) {
  return threads ? threads : std::max(1u, std::thread::hardware_concurrency());
}

std::optional<BestPoint> best_of(const TuningMap& map) {
  std::optional<BestPoint> best;
  for (int iy = 0; iy < map.request.y.count; ++iy) {
    for (int ix = 0; ix < map.request.x.count; ++ix) {
      const double value = map.figure[map.index(ix, iy)];
      // The first of equal values, as a sweep's table lists them.
      if (!map.stable(ix, iy) || !std::isfinite(value) || (best && !(value < best->value))) continue;
      best = BestPoint{ix, iy, {map.request.x.value(ix), map.request.y.value(iy)}, value};
    }
  }
  return best;
}

}  // namespace

MapRefusal MapRequest::refusal() const {
  using Kind = MapRefusal::Kind;
  if (x.gain == y.gain) return {Kind::SameGains};
  for (const MapAxis* axis : {&x, &y}) {
    if (const MapRefusal refused = axis->refusal()) return refused;
  }
  if (!(base.dt > 0)) return {Kind::StepNotPositive};
  // Every tick of dead time is one more state of the map whose ρ each
  // point needs: beyond this the map would take minutes.
  if (base.delay_ticks_at(base.dt) > kMostMappedDelayTicks) return {Kind::DelayTooLong};
  if (!(duration > 0) || !(duration / base.dt <= kMostStepsPerRun)) return {Kind::BadDuration};
  return {};
}

RunSettings MapRequest::settings_at(GainPoint gains) const {
  RunSettings settings = base;
  settings.controller = ControllerKind::PID;
  settings.closed_loop = true;
  gain_in(settings, x.gain) = gains.x;
  gain_in(settings, y.gain) = gains.y;
  // The figures cover the whole run from its start: a window shorter than
  // the run would drop the setpoint's step with the first samples.
  settings.window = std::max(settings.window, 2 * duration);
  return settings;
}

bool TuningMap::stable(int ix, int iy) const {
  return classify_spectral_radius(radius[index(ix, iy)]) == Stability::Stable;
}

std::optional<TuningMap> compute_tuning_map(const MapRequest& request, MapProgress& progress, std::size_t threads,
                                            const WorkerThreads& workers) {
  TuningMap map{request, std::vector<double>(request.points()), std::vector<double>(request.points()), {}, {}, {}};
  const RunLength length{std::nullopt, request.duration};
  const std::size_t total = request.points();
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  const auto point = [&](std::size_t i) {
    const int ix = static_cast<int>(i % static_cast<std::size_t>(request.x.count));
    const int iy = static_cast<int>(i / static_cast<std::size_t>(request.x.count));
    const RunSettings settings = request.settings_at(ix, iy);
    map.radius[i] = tick_radius(settings);
    // Only a step figure needs the step followed, and then the loop's rest,
    // whose stability ρ has just told.
    const FigureNeeds needs{is_step_figure(request.figure), map.radius[i]};
    const PointRun run = run_point(settings, length, needs);
    map.figure[i] = !run.failure ? figure_value(request.figure, run.figures) : std::nan("");
    // The request refuses what would stop a run before it starts: what is
    // left is the plant's own reason.
    if (run.failure) {
      const std::lock_guard lock(failure_mutex);
      if (map.failure.empty()) map.failure = run.failure.plant_reason;
    }
  };
  const std::size_t parts = std::min(thread_count(threads), total);
  workers.run(parts, [&](std::size_t) {
    while (!progress.cancelled) {
      const std::size_t first = next.fetch_add(kPointsPerTake);
      if (first >= total) return;
      for (std::size_t i = first; i < std::min(first + kPointsPerTake, total) && !progress.cancelled; ++i) {
        point(i);
        ++progress.done;
      }
    }
  });
  if (progress.cancelled) return std::nullopt;
  const RadiusAt radius_at = [&request](GainPoint gains) { return tick_radius(request.settings_at(gains)); };
  map.border = stability_border(request.x, request.y, map.radius, radius_at, parts, progress.cancelled, workers);
  if (progress.cancelled) return std::nullopt;
  map.best = best_of(map);
  return map;
}

namespace {

// The best point on the border of the grid may only be the best of the
// range: better gains may lie beyond it.
std::string edge_note(const TuningMap& map) {
  const BestPoint& b = *map.best;
  const bool edge = b.ix == 0 || b.iy == 0 || b.ix == map.request.x.count - 1 || b.iy == map.request.y.count - 1;
  return edge ? " (na brzegu zakresu — rozszerz zakres)" : "";
}

}  // namespace

std::string best_point_text(const TuningMap& map) {
  if (!map.best) return {};
  const MapRequest& r = map.request;
  return std::string(gain_name(r.x.gain)) + " = " + figure_text(map.best->gains.x) + ", " + gain_name(r.y.gain) +
         " = " + figure_text(map.best->gains.y) + ": " + std::string(figure_name(r.figure)) + " = " +
         figure_text(map.best->value, figure_unit(r.figure)) + edge_note(map);
}

}  // namespace regsim
