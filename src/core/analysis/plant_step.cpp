#include "analysis/plant_step.h"

#include <algorithm>
#include <cmath>

#include "analysis/loop_analysis.h"
#include "run/run.h"
#include "run/run_from_rest.h"

namespace regsim {
namespace {

// Long enough for the slowest mode to fall to e^(-12) and the fit to see
// the end of the step; a click does not wait for more ticks than this.
constexpr double settled_time_constants = 12.0;
constexpr double most_ticks = 200'000;

// The slowest decay time of the plant, or nothing when a mode does not
// decay (the identification then says the output never settles).
std::optional<double> slowest_time_constant(const PlantParams& plant) {
  const auto [a, b, c, k] = plant;
  double slowest = 0.0;
  for (const auto& root : polynomial_roots({a, b, c})) {
    if (!(root.real() < 0)) return std::nullopt;
    slowest = std::max(slowest, -1.0 / root.real());
  }
  if (!(slowest > 0)) return std::nullopt;
  return slowest;
}

}  // namespace

StepIdentification identify_plant_step(const RunSettings& given) {
  RunSettings s = given;
  s.closed_loop = false;
  s.setpoint = SetpointKind::Constant;
  s.sp_base = 1.0;
  s.disturbance = false;
  s.load.enabled = false;
  const double dt = s.dt > 0 ? s.dt : 0.05;
  const double ticks_of_delay = static_cast<double>(s.delay_ticks_at(dt));
  const auto slowest = slowest_time_constant(s.plant);
  const double wanted = ticks_of_delay * dt + settled_time_constants * slowest.value_or(100.0 * dt);
  const double duration = std::clamp(wanted, 40.0 * dt, most_ticks * dt);
  s.window = duration + 2 * dt;
  Run run(s);
  if (run_from_rest(run, RunLength{std::nullopt, duration})) {
    StepIdentification failed;
    failed.failure = IdentificationFailure::NonFinite;
    return failed;
  }
  return identify_step(run.series());
}

}  // namespace regsim
