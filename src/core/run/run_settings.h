#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/controllers.h"
#include "sim/setpoint.h"
#include "sim/systems.h"

namespace regsim {

// Which controller "Zastosuj regulator" builds.
enum class ControllerKind : std::uint8_t { PID, TwoPosition };

struct PidSettings {
  double kp = 1.0;
  double ki = 0.0;
  double kd = 0.0;
  double u_min = -50.0;
  double u_max = 50.0;
  AntiWindup anti_windup = AntiWindup::None;
  double tt = 1.0;  // s
  // Setpoint weights of the proportional and derivative parts, and the
  // derivative filter's time constant (0: none).
  double beta = 1.0;
  double gamma = 1.0;
  double tf = 0.0;  // s
  // Manual mode: the output holds u_manual. A switch like the loop's own,
  // read by every sample; the others go into a controller when it is built.
  bool manual = false;
  double u_manual = 0.0;

  bool operator==(const PidSettings&) const = default;
};

struct TwoPositionSettings {
  double x_min = 0.1;
  double x_max = 0.1;
  double u_off = 0.0;
  double u_on = 1.0;

  bool operator==(const TwoPositionSettings&) const = default;
};

// A step of load added to the plant's input from `time` on.
struct LoadSettings {
  bool enabled = false;
  double amplitude = 0.0;
  double time = 0.0;  // s

  bool operator==(const LoadSettings&) const = default;
};

// Every setting a run reads, as typed values; the defaults are the window's
// starting texts. A run reads the setpoint, disturbance, loop switch, dt and
// window at every sample; the plant, controller and dt go into a loop only
// when it is built (Run::rebuild_loop) or, for the plant, applied
// (Run::apply_plant).
struct RunSettings {
  PlantParams plant{0.0, 1.0, 1.0, 1.0};  // a, b, c, k
  double delay = 0.0;  // s of dead time; round(delay / dt) ticks
  ControllerKind controller = ControllerKind::PID;
  PidSettings pid;
  TwoPositionSettings two_position;
  bool closed_loop = false;  // "Włącz regulator"
  SetpointKind setpoint = SetpointKind::Constant;
  double sp_base = 0.0;
  double sp_amp = 1.0;
  double sp_freq = 0.1;  // Hz
  bool disturbance = false;
  double disturbance_amp = 0.05;
  // With a seed every Start draws the same disturbances; without one they
  // differ from run to run.
  std::optional<std::uint64_t> seed;
  LoadSettings load;
  double dt = 0.05;       // s
  double window = 20.0;   // s

  // A new controller of the chosen kind, with no memory.
  Controller make_controller() const;
  // The dead time in ticks of `step` seconds: round(delay / step), 0 when
  // that is no whole positive number.
  std::size_t delay_ticks_at(double step) const;

  bool operator==(const RunSettings&) const = default;
};

}  // namespace regsim
