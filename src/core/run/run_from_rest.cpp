#include "run_from_rest.h"

#include <utility>

#include "number_text.h"

namespace regsim {

std::string run_from_rest(Run& run, const RunLength& length, LoopFigures* figures, const LoopContext& context) {
  run.start();
  // The start sample is the one before the first step: seen before any
  // window can drop it.
  if (figures) figures->follow(run.series(), context);
  // One sample, and the figures told of it before the window can drop it.
  const auto record = [&](RecordOutcome& outcome) {
    outcome = run.record();
    if (figures && outcome.recorded && figures->behind(run.series())) figures->follow(run.series(), context);
    return outcome.recorded;
  };
  RecordOutcome outcome;
  if (length.steps) {
    for (long long i = 0; i < *length.steps; ++i) {
      if (!record(outcome)) return std::move(outcome.failure);
    }
    return {};
  }
  const double step = run.settings().dt;
  if (!(step > 0)) {
    return "krok simulation.dt = " + format_number(step) + " nie posuwa czasu naprzód, więc --duration " +
           "nie zostanie osiągnięte.";
  }
  while (run.previous_time() < *length.duration) {
    if (!record(outcome)) return std::move(outcome.failure);
  }
  return {};
}

}  // namespace regsim
