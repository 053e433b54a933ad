#pragma once

#include <cmath>
#include <deque>
#include <variant>

#include "sim/systems.h"

namespace regsim {

// The loop with dead time as the simulator is to run it, written out by
// hand: the tick that computes the output u[n] drives the plant with
// u[n − N] (0 while n − N ≤ 0) plus the load. The plant is stepped through
// ControlSystem with the loop open, so that the analysis is checked against
// the same RK4 arithmetic, and the controller is called beside it.
class DelayedReferenceLoop {
 public:
  // Open (closed = false), the output is the setpoint and the controller rests.
  DelayedReferenceLoop(Controller controller, PlantParams params, double dt, std::size_t delay, bool closed = true)
      : controller_(std::move(controller)),
        plant_(PIDController(0, 0, 0, 0, 0), params, dt),
        line_(delay, 0.0),
        closed_(closed) {}

  // One tick; returns the output the controller computed (the recorded u).
  double step(double setpoint, double load = 0.0) {
    const double u = closed_ ? calculate(controller_, setpoint, plant_.state[0], plant_.dt) : setpoint;
    line_.push_front(u);
    const double drive = line_.back();
    line_.pop_back();
    plant_.step(drive + load, 0.0, true);
    return u;
  }

  double y() const { return plant_.state[0]; }
  PlantState& state() { return plant_.state; }
  Controller& controller() { return controller_; }
  // Past outputs, the latest first: line()[i] is u of i + 1 ticks ago.
  std::deque<double>& line() { return line_; }

  // The largest state of the loop in magnitude.
  double size() const {
    double largest = std::fmax(std::abs(plant_.state[0]), std::abs(plant_.state[1]));
    if (const auto* pid = std::get_if<PIDController>(&controller_)) {
      largest = std::fmax(largest, std::fmax(std::abs(pid->integral), std::abs(pid->prev_error)));
    }
    for (const double u : line_) largest = std::fmax(largest, std::abs(u));
    return largest;
  }

  // Multiplies every state of the loop (the setpoint at zero), so that a
  // long run neither overflows nor underflows.
  void scale(double factor) {
    plant_.state[0] *= factor;
    plant_.state[1] *= factor;
    if (auto* pid = std::get_if<PIDController>(&controller_)) {
      pid->integral *= factor;
      pid->prev_error *= factor;
    }
    for (double& u : line_) u *= factor;
  }

 private:
  Controller controller_;
  ControlSystem plant_;
  std::deque<double> line_;
  bool closed_;
};

// The growth per tick of a loop left to itself at setpoint zero, from the
// largest |y| in a window of `window` ticks halfway and at the end of
// `ticks`: the rate at which the slowest-decaying mode shrinks or grows.
inline double growth_per_tick(DelayedReferenceLoop& loop, long ticks, long window) {
  loop.state() = {1.0, 0.0};
  double log_scale = 0.0;
  auto window_peak = [&](long from) {
    double peak = 0.0;
    for (long i = from; i < from + window; ++i) {
      loop.step(0.0);
      peak = std::fmax(peak, std::abs(loop.y()));
    }
    return std::log(peak) - log_scale;
  };
  auto run = [&](long count) {
    for (long i = 0; i < count; ++i) {
      loop.step(0.0);
      const double size = loop.size();
      if (size > 1e100 || (size < 1e-100 && size > 0)) {
        loop.scale(1.0 / size);
        log_scale -= std::log(size);
      }
    }
  };
  const long half = ticks / 2;
  run(half - window);
  const double middle = window_peak(half - window);
  run(ticks - half - window);
  const double end = window_peak(ticks - window);
  return std::exp((end - middle) / static_cast<double>(ticks - half));
}

}  // namespace regsim
