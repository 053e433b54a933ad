#pragma once

#include <cstdint>
#include <variant>

namespace regsim {

// How the PID integral behaves while the output sits at a limit. None is the
// plain integral; Conditional stops it from growing while the error would
// drive the output further into the limit; Tracking bleeds it back with the
// time constant tt (back-calculation).
enum class AntiWindup : std::uint8_t { None, Conditional, Tracking };

// PID with an output clamp. The gains are plain gains (ki, kd), not times.
// The proportional part acts on beta·SP − y and the derivative on
// gamma·SP − y (setpoint weights; gamma = 0 is the derivative on the
// measurement, with no kick at a setpoint step), the integral on SP − y. The
// derivative is filtered, D(s) = kd·s / (1 + tf·s) by backward Euler, when
// tf > 0. In manual mode the output is u_manual within the limits whatever
// the error, and the integral is set so that the automatic output would be
// the same: switching back continues without a jump. With beta = gamma = 1,
// tf = 0 and manual off every output is the textbook one, bit for bit.
// The controller never reads a clock: the step comes with every call. A
// call whose error is not finite (a measurement of inf or nan) changes no
// memory and repeats the last output, so the next finite measurement is
// controlled as if the bad one had never come.
class PIDController {
 public:
  PIDController(double kp, double ki, double kd, double u_min, double u_max)
      : kp(kp), ki(ki), kd(kd), u_min(u_min), u_max(u_max) {}

  double calculate(double setpoint, double feedback, double dt);

  double kp;
  double ki;
  double kd;
  double u_min;
  double u_max;
  double integral = 0.0;
  double prev_error = 0.0;
  bool _first = true;
  double last_output = 0.0;  // held over a measurement that is not finite
  AntiWindup anti_windup = AntiWindup::None;
  double tt = 1.0;  // s, the tracking time constant; below the step, the step
  double beta = 1.0;
  double gamma = 1.0;
  double tf = 0.0;  // s, the derivative filter's time constant
  bool manual = false;
  double u_manual = 0.0;
  // The derivative part of the last call: the filter's memory. prev_error
  // holds the last gamma·SP − y.
  double last_derivative = 0.0;
  // The proportional part of the last call, kp·(beta·SP − y), and the
  // integral part as it stands: with the derivative, what u is made of.
  double last_proportional = 0.0;
  double last_integral_part() const { return term(ki, integral); }
  // u − v of the last call: the clamped output less the output before the
  // clamp, what tracking feeds back into the integral at the next call.
  double excess = 0.0;

 private:
  static double term(double gain, double value);
  double clamped(double u) const;
  double derivative_part(double error_d, double dt) const;
  double unclamped(double error_p, double derivative) const;
  void integrate(double error, double error_p, double derivative, double dt);
  bool holds_integral(double error, double error_p, double derivative, double dt) const;
  double hold_manual(double error_p, double derivative);
};

// On/off controller with a hysteresis zone between x_min and x_max of
// deviation (feedback - setpoint); inside the zone it holds its last output.
class TwoPositionController {
 public:
  TwoPositionController(double x_min, double x_max) : x_min(x_min), x_max(x_max) {}

  double calculate(double setpoint, double feedback, double dt);

  double x_min;
  double x_max;
  // The two outputs; 0 and 1 unless the user sets other levels. prev_u and
  // last_u say which of them (0: u_off, 1: u_on).
  double u_off = 0.0;
  double u_on = 1.0;
  int prev_u = 0;
  int last_u = 0;
};

using Controller = std::variant<PIDController, TwoPositionController>;

inline double calculate(Controller& controller, double setpoint, double feedback, double dt) {
  return std::visit([&](auto& c) { return c.calculate(setpoint, feedback, dt); }, controller);
}

}  // namespace regsim
