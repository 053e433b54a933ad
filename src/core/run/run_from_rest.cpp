#include "run_from_rest.h"

#include <utility>

#include "number_text.h"

namespace regsim {

std::string run_from_rest(Run& run, const RunLength& length) {
  run.start();
  if (length.steps) {
    for (long long i = 0; i < *length.steps; ++i) {
      RecordOutcome outcome = run.record();
      if (!outcome.recorded) return std::move(outcome.failure);
    }
    return {};
  }
  const double step = run.settings().dt;
  if (!(step > 0)) {
    return "krok simulation.dt = " + format_number(step) + " nie posuwa czasu naprzód, więc --duration " +
           "nie zostanie osiągnięte.";
  }
  while (run.previous_time() < *length.duration) {
    RecordOutcome outcome = run.record();
    if (!outcome.recorded) return std::move(outcome.failure);
  }
  return {};
}

}  // namespace regsim
