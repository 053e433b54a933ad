/*
 * Picks a Polish message by the kind of stop; a run that did not stop gives an empty text.
 */
#include "cli/run_stop_text.h"

#include "text/number_text.h"
#include "run/run_from_rest.h"

namespace {

// Below 1e18 the count fits a long long and is written in plain digits. Larger values and NaN go
// to format_number, as casting them could overflow.
std::string count_text(double ticks) {
  return ticks < 1e18 ? std::to_string(static_cast<long long>(ticks)) : regsim::format_number(ticks);
}

}  // namespace

std::string run_stop_text(const regsim::RunStop& stop) {
  using Kind = regsim::RunStop::Kind;
  switch (stop.kind) {
    case Kind::None:
      return {};
    case Kind::PlantFailed:
      return stop.plant_reason;
    case Kind::StepDoesNotAdvance:
      return "krok simulation.dt = " + regsim::format_number(stop.value) + " nie posuwa czasu naprzód, więc " +
             "--duration nie zostanie osiągnięte.";
    case Kind::TooManyTicks:
      break;
  }
  return "przebieg miałby " + count_text(stop.value) + " kroków, a najwięcej można " +
         count_text(regsim::RunLength::kMostTicks) + ": zwiększ krok simulation.dt albo skróć przebieg.";
}
