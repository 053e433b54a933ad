// Cost of one loop step against a hand-written loop of the same arithmetic,
// and of recording one sample into the run series.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "plot_index.h"
#include "run_series.h"
#include "systems.h"

namespace {

using regsim::ControlSystem;
using regsim::PIDController;
using regsim::TwoPositionController;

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

  double step(double sp, bool open) {
    double u = sp;
    if (!open) {
      const double error = sp - x0;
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

// Plain two-position loop on a first-order plant.
struct PlainOnOffLoop {
  PlainPidLoop plant{.a = 0.0, .b = 2.0, .c = 1.0, .k = 1.0};
  double x_min = 0.1, x_max = 0.3;
  int prev_u = 0;

  double step(double sp) {
    const double error = sp - plant.x0;
    int u = prev_u;
    if (error > -x_min) {
      u = 1;
    } else if (error < -x_max) {
      u = 0;
    }
    prev_u = u;
    return plant.step(static_cast<double>(u), true);
  }
};

// A setpoint that flips now and then keeps the on/off branch honest.
double setpoint_for(std::size_t i) { return (i / 256) % 2 == 0 ? 1.0 : 0.2; }

void BM_Step_PID_Oscillatory(benchmark::State& state) {
  ControlSystem loop(PIDController(2.0, 1.0, 0.1, -50.0, 50.0), {0.9, 1.0, 1.0, 1.0}, 0.05);
  benchmark::DoNotOptimize(loop);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(loop.step(setpoint_for(i++), 0.0, false));
}

void BM_Plain_PID_Oscillatory(benchmark::State& state) {
  PlainPidLoop loop;
  benchmark::DoNotOptimize(loop);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(loop.step(setpoint_for(i++), false));
}

void BM_Step_TwoPosition_Inertial(benchmark::State& state) {
  ControlSystem loop(TwoPositionController(0.1, 0.3), {0.0, 2.0, 1.0, 1.0}, 0.05);
  benchmark::DoNotOptimize(loop);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(loop.step(setpoint_for(i++), 0.0, false));
}

void BM_Plain_TwoPosition_Inertial(benchmark::State& state) {
  PlainOnOffLoop loop;
  benchmark::DoNotOptimize(loop);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(loop.step(setpoint_for(i++)));
}

void BM_Step_OpenLoop(benchmark::State& state) {
  ControlSystem loop(PIDController(2.0, 1.0, 0.1, -50.0, 50.0), {0.9, 1.0, 1.0, 1.0}, 0.05);
  benchmark::DoNotOptimize(loop);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(loop.step(setpoint_for(i++), 0.0, true));
}

void BM_Plain_OpenLoop(benchmark::State& state) {
  PlainPidLoop loop;
  benchmark::DoNotOptimize(loop);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(loop.step(setpoint_for(i++), true));
}

// "Maks." at dt 0.0001 with a 20 s window: each sample pushed, the window
// trimmed, 200 001 samples kept; bare, and with the plot's index following
// the series as the window has it.
void record_into_window(benchmark::State& state, bool indexed) {
  regsim::RunSeries series;
  regsim::PlotIndex index;
  if (indexed) series.set_observer(&index);
  double t = 0.0;
  for (auto _ : state) {
    t += 1e-4;
    series.push({t, 0.5 * t, 1.0 - t, 0.25 * t, 1.0, 0});
    series.trim_to_window(20.0);
  }
  benchmark::DoNotOptimize(series.size());
}

void BM_Record_Bare(benchmark::State& state) { record_into_window(state, false); }
void BM_Record_Indexed(benchmark::State& state) { record_into_window(state, true); }

BENCHMARK(BM_Step_PID_Oscillatory);
BENCHMARK(BM_Plain_PID_Oscillatory);
BENCHMARK(BM_Step_TwoPosition_Inertial);
BENCHMARK(BM_Plain_TwoPosition_Inertial);
BENCHMARK(BM_Step_OpenLoop);
BENCHMARK(BM_Plain_OpenLoop);
// Enough samples to fill the window many times over.
BENCHMARK(BM_Record_Bare)->Iterations(4'000'000);
BENCHMARK(BM_Record_Indexed)->Iterations(4'000'000);

// Each benchmark hands its loop to DoNotOptimize once before timing, so the
// compiler cannot fold the plant constants into either contender.

// Collects per-iteration times so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nstep / plain loop:\n");
    for (const char* name : {"PID_Oscillatory", "TwoPosition_Inertial", "OpenLoop"}) {
      const auto step = times_.find(std::string("BM_Step_") + name);
      const auto plain = times_.find(std::string("BM_Plain_") + name);
      if (step == times_.end() || plain == times_.end()) continue;
      std::printf("  %-22s %7.2f ns vs %7.2f ns  ratio %.3f (target <= 1.25)\n", name, step->second,
                  plain->second, step->second / plain->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
