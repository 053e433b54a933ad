#pragma once

#include <cstdint>
#include <string>

namespace regsim {

// Why a run from rest stopped early or did not start. The core says which;
// whoever shows it words it for its own user (the command line names its
// options, the window its fields).
struct RunStop {
  enum class Kind : std::uint8_t {
    None,
    PlantFailed,         // the loop could not step: plant_reason says why
    StepDoesNotAdvance,  // a duration with a step of `value` s that is not positive
    TooManyTicks,        // `value` ticks, beyond RunLength::kMostTicks
  };
  Kind kind = Kind::None;
  std::string plant_reason;
  double value = 0.0;

  explicit operator bool() const { return kind != Kind::None; }
  bool operator==(const RunStop&) const = default;
};

}  // namespace regsim
