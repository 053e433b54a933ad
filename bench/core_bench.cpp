// Cost of one loop step against a hand-written loop of the same arithmetic,
// of recording one sample into the run series, and of the pointer readout
// over a long run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "plain_loop.h"
#include "plot/plot_index.h"
#include "plot/readout.h"
#include "series/run_series.h"
#include "sim/systems.h"

namespace {

using regsim::ControlSystem;
using regsim::PIDController;
using regsim::TwoPositionController;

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

// Half a second of dead time (10 ticks) and a load on the plant's input,
// with tracking anti-windup: what the extra settings cost when they are on.
void BM_Step_PID_DeadTimeLoad(benchmark::State& state) {
  // Limits the delayed loop reaches, so that tracking has work to do.
  PIDController pid(2.0, 1.0, 0.1, -2.0, 2.0);
  pid.anti_windup = regsim::AntiWindup::Tracking;
  ControlSystem loop(pid, {0.9, 1.0, 1.0, 1.0}, 0.05, 10);
  benchmark::DoNotOptimize(loop);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(loop.step(setpoint_for(i++), 0.0, false, 0.25));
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
BENCHMARK(BM_Step_PID_DeadTimeLoad);
// Enough samples to fill the window many times over.
BENCHMARK(BM_Record_Bare)->Iterations(4'000'000);
BENCHMARK(BM_Record_Indexed)->Iterations(4'000'000);

// A run of 6 000 001 samples at dt = 0.01 s, as a long run keeps them.
const regsim::RunSeries& six_million_samples() {
  static const regsim::RunSeries series = [] {
    regsim::RunSeries s;
    for (int i = 0; i <= 6'000'000; ++i) s.push({0.01 * i, 1.0, 0.5, 0.0, 1.0, 0});
    return s;
  }();
  return series;
}

// Pointer times spread over the whole run, between samples.
double pointer_time(std::size_t k) { return static_cast<double>(k * 7919 % 6'000'000) * 0.01 + 0.003; }

// The readout as the window asks for it: halving the recorded times.
void BM_Readout_6M(benchmark::State& state) {
  const regsim::RunSeries& s = six_million_samples();
  const regsim::PlotIndex index(s);
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(regsim::nearest_sample(s, index, pointer_time(k++)));
}

// The same answer from a scan of every time, as the readout used to find it.
void BM_Readout_6M_Scan(benchmark::State& state) {
  const regsim::RunSeries& s = six_million_samples();
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(regsim::nearest_sample(s.t_data(), pointer_time(k++)));
}

BENCHMARK(BM_Readout_6M);
BENCHMARK(BM_Readout_6M_Scan)->Unit(benchmark::kMillisecond);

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
