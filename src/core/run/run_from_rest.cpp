#include "run_from_rest.h"

#include <cmath>
#include <utility>

#include "number_text.h"

namespace regsim {

namespace {

std::string count_text(double ticks) {
  return ticks < 1e18 ? std::to_string(static_cast<long long>(ticks)) : format_number(ticks);
}

// Why a run of `ticks` ticks is not started, or nothing.
std::string too_many_ticks(double ticks) {
  if (!(ticks > RunLength::kMostTicks)) return {};
  return "przebieg miałby " + count_text(ticks) + " kroków, a najwięcej można " + count_text(RunLength::kMostTicks) +
         ": zwiększ krok simulation.dt albo skróć przebieg.";
}

}  // namespace

std::string length_refusal(const RunLength& length, double step) {
  if (length.steps) return too_many_ticks(static_cast<double>(*length.steps));
  if (length.duration && step > 0) return too_many_ticks(std::ceil(*length.duration / step));
  return {};
}

std::string run_from_rest(Run& run, const RunLength& length) {
  const double step = run.settings().dt;
  if (std::string refusal = length_refusal(length, step); !refusal.empty()) return refusal;
  run.start();
  if (length.steps) {
    for (long long i = 0; i < *length.steps; ++i) {
      RecordOutcome outcome = run.record();
      if (!outcome.recorded) return std::move(outcome.failure);
    }
    return {};
  }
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
