// Batch runs and sweeps of the real program, each in a fresh process:
//   batch_bench [RUNS]   RUNS processes per figure (default 3)
// - `regsim --batch` of 1,000,000 ticks in a 1e9 s window with --output:
//   wall time of the whole process, and of it the ticks and the write
//   (timed by this program in fresh processes of its own);
// - a sweep of 10,000 runs of 2,000 steps (dt 0.01, figures included) with
//   --threads 1 and --threads 2, and the speed-up;
// each beside a bare hand-written loop of the same arithmetic, measured in
// the same run. The load average is printed before and after: other work
// on the machine slows every figure.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_run.h"
#include "files/exercise_file.h"
#include "fresh_process.h"
#include "cli/heap_reserve.h"
#include "plain_loop.h"
#include "files/run_file_saving.h"
#include "sim/setpoint.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kExercise = REGSIM_SOURCE_DIR "/examples/inercyjny_pid.json";
constexpr long long kBatchTicks = 1'000'000;
constexpr long long kSweepRuns = 10'000;
constexpr long long kSweepSteps = 2'000;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Cost {
  double wall = -1.0;  // seconds from start to end; negative when it failed
  double cpu = -1.0;   // user and system seconds of all its threads
};

// The program args[0] with the rest of `args`, in a fresh process. CPU
// time is given beside the wall time: on a machine that others share, the
// wall time holds their work too.
Cost cost_of(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

struct Spread {
  double min, median, max;
};

Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

void print(const char* what, const Spread& s, const char* note = "") {
  std::printf("  %-34s min %7.3f  median %7.3f  max %7.3f s  %s\n", what, s.min, s.median, s.max, note);
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The child's side of the batch figures: the ticks and the write, timed
// apart. Prints "TICKS TICKS_CPU WRITE" in seconds.
int time_batch_phases(const char* output) {
  ExerciseRead read = read_exercise_file(kExercise);
  if (!read.exercise) return 1;
  read.exercise->run.window = 1e9;
  const regsim::RunSettings settings = read.exercise->run;
  const regsim::RunLength length{kBatchTicks, std::nullopt};
  // As `regsim --batch` does it; the heap's memory counts with the ticks.
  auto start = Clock::now();
  const double cpu_start = thread_cpu_seconds();
  reserve_heap(batch_memory(settings, length));
  regsim::Run run(settings);
  if (regsim::run_from_rest(run, length)) return 1;
  const double ticks = seconds_since(start);
  const double ticks_cpu = thread_cpu_seconds() - cpu_start;
  start = Clock::now();
  if (!save_run_file(output, run.series()).isEmpty()) return 1;
  std::printf("%.6f %.6f %.6f\n", ticks, ticks_cpu, seconds_since(start));
  return 0;
}

// The same number of PID + RK4 steps by hand, each sample kept in columns
// allocated and written once before the clock starts: what a run cannot go
// below. With `kInputs`, also what the example's runs must compute at every
// step: the seeded disturbance drawn and added to the measurement, and the
// square setpoint of 0.1 Hz through the program's exact floor division;
// without, a setpoint that flips every 200 steps. Beside each other, the
// figures show how much of a sweep's cost is that arithmetic. A template,
// so that neither loop carries the other's branch.
template <bool kInputs>
double bare_loop_seconds(long long steps, long long runs, double dt) {
  double sink = 0.0;
  std::vector<double> t(static_cast<std::size_t>(steps + 1)), y(t.size()), u(t.size()), e(t.size());
  const auto start = Clock::now();
  for (long long r = 0; r < runs; ++r) {
    // The example's plant and controller.
    PlainPidLoop loop{.kp = 2.0 + 1e-3 * static_cast<double>(r), .ki = 1.0, .kd = 0.1, .a = 0.0, .b = 1.5,
                      .c = 1.5, .k = 0.9, .dt = dt};
    // Seeded for each run, as the sweep's runs are; not made at all without.
    std::optional<std::mt19937_64> noise;
    if constexpr (kInputs) noise.emplace(7);
    double time = 0.0;
    for (long long i = 0; i < steps; ++i) {
      const auto k = static_cast<std::size_t>(i + 1);
      time += loop.dt;
      if constexpr (kInputs) {
        const double sp = regsim::setpoint_at(regsim::SetpointKind::Square, 0.0, 1.0, 0.1, time).value;
        const double d = ((2.0 * (static_cast<double>((*noise)() >> 11) * 0x1p-53)) - 1.0) * 0.05;
        y[k] = loop.step_disturbed(sp, d) + d;
        e[k] = sp - y[k];
      } else {
        const double sp = (i / 200) % 2 == 0 ? 1.0 : 0.0;
        y[k] = loop.step(sp, false);
        e[k] = sp - y[k];
      }
      t[k] = time;
      u[k] = loop.integral;
    }
    sink += y.back() + e.back() + u.back() + t.back();
  }
  const double seconds = seconds_since(start);
  if (sink == 42.0) std::puts("");  // keeps the loop from being optimized away
  return seconds;
}

void batch_figures(int runs, const QString& folder) {
  const std::string output = (folder + "/przebieg.csv").toStdString();
  const std::vector<std::string> command{REGSIM_PROGRAM, "--batch", kExercise, "--steps",
                                         std::to_string(kBatchTicks), "--set", "simulation.window=1e9",
                                         "--output", output};
  std::vector<double> wall, cpu, ticks, ticks_cpu, write, bare;
  for (int i = 0; i < runs; ++i) {
    const Cost cost = cost_of(command);
    wall.push_back(cost.wall);
    cpu.push_back(cost.cpu);
  }
  for (int i = 0; i < runs; ++i) {
    const FreshRun child = run_fresh_process({"batch_bench", "--phases", output.c_str()}, true);
    double a = -1, b = -1, c = -1;
    if (child.ok) std::sscanf(child.out.c_str(), "%lf %lf %lf", &a, &b, &c);
    ticks.push_back(a);
    ticks_cpu.push_back(b);
    write.push_back(c);
  }
  for (int i = 0; i < runs; ++i) bare.push_back(bare_loop_seconds<false>(kBatchTicks, 1, 0.05));
  std::printf("--batch, %lld ticks, window 1e9 s, --output (%d fresh processes each):\n", kBatchTicks, runs);
  print("wall of `regsim --batch`", spread_of(wall), "(target <= 0.6 s)");
  print("CPU of `regsim --batch`", spread_of(cpu));
  print("of it: ticks", spread_of(ticks), "(target <= 0.1 s)");
  print("  their CPU time", spread_of(ticks_cpu));
  print("of it: writing the run file", spread_of(write));
  print("bare loop, same ticks", spread_of(bare));
  std::printf("  ticks / bare loop (medians): %.2f\n", spread_of(ticks).median / spread_of(bare).median);
}

void sweep_figures(int runs, const QString& folder) {
  const std::string table = (folder + "/wyniki.csv").toStdString();
  const auto command = [&](int threads) {
    return std::vector<std::string>{REGSIM_PROGRAM, "--batch", kExercise, "--steps", std::to_string(kSweepSteps),
                                    "--set", "simulation.dt=0.01", "--sweep", "controller.kp=0.5:5:100",
                                    "--sweep", "controller.ki=0:2:100", "--table", table, "--threads",
                                    std::to_string(threads)};
  };
  std::vector<double> one, two, one_cpu, two_cpu, bare, bare_inputs;
  for (int i = 0; i < runs; ++i) {
    const Cost cost = cost_of(command(1));
    one.push_back(cost.wall);
    one_cpu.push_back(cost.cpu);
  }
  for (int i = 0; i < runs; ++i) {
    const Cost cost = cost_of(command(2));
    two.push_back(cost.wall);
    two_cpu.push_back(cost.cpu);
  }
  for (int i = 0; i < runs; ++i) bare.push_back(bare_loop_seconds<false>(kSweepSteps, kSweepRuns, 0.01));
  for (int i = 0; i < runs; ++i) bare_inputs.push_back(bare_loop_seconds<true>(kSweepSteps, kSweepRuns, 0.01));
  std::printf("sweep, %lld runs of %lld steps, figures included (%d fresh processes each):\n", kSweepRuns,
              kSweepSteps, runs);
  print("wall, --threads 1", spread_of(one));
  print("wall, --threads 2", spread_of(two), "(target <= 2 s)");
  print("CPU, --threads 1", spread_of(one_cpu));
  print("CPU, --threads 2 (both threads)", spread_of(two_cpu));
  print("bare loop, same steps, one thread", spread_of(bare));
  std::printf("  speed-up --threads 2 over 1 (medians): %.2f (target >= 1.8)\n",
              spread_of(one).median / spread_of(two).median);
  print("bare loop with noise and square wave", spread_of(bare_inputs));
  std::printf("  --threads 1 / bare loop (medians): %.2f (target <= 1.5)\n", spread_of(one).median / spread_of(bare).median);
  std::printf("  --threads 1 / bare loop with noise and square wave (medians): %.2f\n",
              spread_of(one).median / spread_of(bare_inputs).median);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--phases") == 0) return time_batch_phases(argv[2]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  QTemporaryDir folder;
  std::printf("load average before: %s (%u processors)\n", load_average().c_str(),
              std::thread::hardware_concurrency());
  batch_figures(runs, folder.path());
  sweep_figures(runs, folder.path());
  std::printf("load average after: %s\n", load_average().c_str());
  return 0;
}
