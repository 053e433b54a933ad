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

std::string run_from_rest(Run& run, const RunLength& length, LoopFigures* figures, const LoopContext& context) {
  const double step = run.settings().dt;
  if (std::string refusal = length_refusal(length, step); !refusal.empty()) return refusal;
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
