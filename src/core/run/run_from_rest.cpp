#include "run/run_from_rest.h"

#include <cmath>
#include <utility>

namespace regsim {

namespace {

// A run of `ticks` ticks is not started beyond the limit.
RunStop too_many_ticks(double ticks) {
  if (!(ticks > RunLength::kMostTicks)) return {};
  return {RunStop::Kind::TooManyTicks, {}, ticks};
}

RunStop plant_failed(std::string& failure) { return {RunStop::Kind::PlantFailed, std::move(failure), 0.0}; }

}  // namespace

RunStop length_refusal(const RunLength& length, double step) {
  if (length.steps) return too_many_ticks(static_cast<double>(*length.steps));
  if (length.duration && step > 0) return too_many_ticks(std::ceil(*length.duration / step));
  return {};
}

RunStop run_from_rest(Run& run, const RunLength& length, LoopFigures* figures, const LoopContext& context) {
  const double step = run.settings().dt;
  if (RunStop refusal = length_refusal(length, step)) return refusal;
  run.start();
  // The start sample is the one before the first step: seen before any
  // window can drop it.
  if (figures) figures->follow(run.series(), context);
  // One sample, and the figures told of it before the window can drop it.
  std::string failure;
  const auto record = [&] {
    if (!run.advance(failure)) [[unlikely]] return false;
    if (figures && figures->behind(run.series())) figures->follow(run.series(), context);
    return true;
  };
  if (length.steps) {
    for (long long i = 0; i < *length.steps; ++i) {
      if (!record()) return plant_failed(failure);
    }
    return {};
  }
  if (!(step > 0)) return {RunStop::Kind::StepDoesNotAdvance, {}, step};
  while (run.previous_time() < *length.duration) {
    if (!record()) return plant_failed(failure);
  }
  return {};
}

}  // namespace regsim
