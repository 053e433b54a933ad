#pragma once

#include <cstdint>

#include "sweep/map_axis.h"

namespace regsim {

// Why a tuning map cannot be computed; its text is map_refusal_text's.
struct MapRefusal {
  enum class Kind : std::uint8_t {
    None,
    SameGains,       // both axes show one gain
    AxisNotFinite,   // a range end that is not a finite number
    AxisReversed,    // from not below to
    LogAxisAtZero,   // a log scale reaching zero or below
    Resolution,      // points per axis outside MapAxis::kFewest … kMost
    StepNotPositive,
    DelayTooLong,    // more ticks of dead time than the map can solve
    BadDuration,     // not positive, or too many steps per run
  };
  Kind kind = Kind::None;
  Gain gain = Gain::Kp;  // the axis it concerns, for the axis kinds

  explicit operator bool() const { return kind != Kind::None; }
  bool operator==(const MapRefusal&) const = default;
};

}  // namespace regsim
