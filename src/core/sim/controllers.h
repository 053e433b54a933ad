#pragma once

#include <cmath>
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

// The PID's arithmetic is inline: a run makes millions of these calls, and
// the loop that makes them works the better the more of the step it sees.

inline double PIDController::term(double gain, double value) {
  // A switched-off action adds nothing, even where its state has overflowed
  // (0·∞ would make every output nan). For finite values the product is
  // kept as it is, signed zero included: saved runs must not change by a bit.
  if (gain == 0 && !std::isfinite(value)) return 0.0;
  return gain * value;
}

inline double PIDController::clamped(double u) const {
  // Upper limit first, so that with u_min > u_max the lower limit wins.
  if (u > u_max) u = u_max;
  if (u < u_min) u = u_min;
  return u;
}

inline double PIDController::derivative_part(double error_d, double dt) const {
  if (tf > 0) return (tf * last_derivative + term(kd, error_d - prev_error)) / (tf + dt);
  // A zero or negative step carries no rate information.
  return term(kd, dt > 0 ? (error_d - prev_error) / dt : 0.0);
}

inline double PIDController::unclamped(double error_p, double derivative) const {
  return (kp * error_p + term(ki, integral)) + derivative;
}

inline void PIDController::integrate(double error, double error_p, double derivative, double dt) {
  if (anti_windup == AntiWindup::Conditional && holds_integral(error, error_p, derivative, dt)) return;
  // The same sum with or without anti-windup, so that "none" gives the
  // integral it always gave, bit for bit.
  integral = integral + error * dt;
  // Back-calculation, dI/dt = e + (u − v)/(ki·tt), one Euler step with the
  // excess of the previous call: the present one needs this integral first.
  // With ki = 0 there is no integral to bleed, and tt ≤ 0 has no time
  // constant; an excess that is not finite (an output gone to infinity)
  // would only poison the integral.
  if (anti_windup == AntiWindup::Tracking && ki != 0 && tt > 0 && std::isfinite(excess)) {
    // The step moves the output before the clamp by excess · dt / tt: with
    // tt = dt the whole excess goes in one tick, and beyond dt / tt = 2 the
    // Euler step overshoots further each tick, flipping u from limit to
    // limit. A tt below dt is taken as dt.
    const double time_constant = tt < dt ? dt : tt;
    integral = integral + (excess / (ki * time_constant)) * dt;
  }
}

inline double PIDController::calculate(double setpoint, double feedback, double dt) {
  const double error = setpoint - feedback;
  // A measurement that is not a number carries no error to act on; folding
  // it into the integral or the previous error would poison every later
  // output. The memory stays as it was and the last output is held.
  if (!std::isfinite(error)) return clamped(last_output);
  // With a weight of 1 these are the error itself, bit for bit (1·SP = SP).
  const double error_p = beta * setpoint - feedback;
  const double error_d = gamma * setpoint - feedback;
  if (_first) {
    // No derivative kick on the first call: pretend the error was always there.
    prev_error = error_d;
    _first = false;
  }
  const double derivative = derivative_part(error_d, dt);
  double u = 0.0;
  if (manual) {
    u = hold_manual(error_p, derivative);
  } else {
    integrate(error, error_p, derivative, dt);
    const double v = unclamped(error_p, derivative);
    u = clamped(v);
    excess = u - v;
  }
  prev_error = error_d;
  last_derivative = derivative;
  last_proportional = kp * error_p;
  last_output = u;
  return u;
}

using Controller = std::variant<PIDController, TwoPositionController>;

inline double calculate(Controller& controller, double setpoint, double feedback, double dt) {
  return std::visit([&](auto& c) { return c.calculate(setpoint, feedback, dt); }, controller);
}

}  // namespace regsim
