#pragma once

// A hand-written loop of the same arithmetic as the program's, for the
// benchmarks to set their figures beside.

// The plain reference: PID + RK4 on a second-order plant, all inline.
struct PlainPidLoop {
  double kp = 2.0, ki = 1.0, kd = 0.1, u_min = -50.0, u_max = 50.0;
  double a = 0.9, b = 1.0, c = 1.0, k = 1.0, dt = 0.05;
  double integral = 0.0, prev_error = 0.0;
  bool first = true;
  double x0 = 0.0, x1 = 0.0;

  void f(double s0, double s1, double u, double& d0, double& d1) const {
    if (a != 0) {
      d0 = s1;
      d1 = ((k * u - b * s1) - c * s0) / a;
    } else {
      d0 = (k * u - c * s0) / b;
      d1 = 0.0;
    }
  }

  double step(double sp, bool open) { return step_measuring(sp, open, x0); }
  // The same step with a disturbance added to the measured output, as the
  // program's loop adds it.
  double step_disturbed(double sp, double disturbance) { return step_measuring(sp, false, x0 + disturbance); }

  double step_measuring(double sp, bool open, double measured) {
    double u = sp;
    if (!open) {
      const double error = sp - measured;
      if (first) {
        prev_error = error;
        first = false;
      }
      integral += error * dt;
      const double derivative = dt > 0 ? (error - prev_error) / dt : 0.0;
      u = (kp * error + ki * integral) + kd * derivative;
      if (u > u_max) u = u_max;
      if (u < u_min) u = u_min;
      prev_error = error;
    }
    const double hh = 0.5 * dt;
    double a0, a1, b0, b1, c0, c1, d0, d1;
    f(x0, x1, u, a0, a1);
    f(x0 + hh * a0, x1 + hh * a1, u, b0, b1);
    f(x0 + hh * b0, x1 + hh * b1, u, c0, c1);
    f(x0 + dt * c0, x1 + dt * c1, u, d0, d1);
    const double s = dt / 6.0;
    x0 = x0 + s * (((a0 + 2 * b0) + 2 * c0) + d0);
    x1 = x1 + s * (((a1 + 2 * b1) + 2 * c1) + d1);
    return x0;
  }
};
