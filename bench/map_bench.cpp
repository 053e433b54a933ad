// The tuning map of the window's "Mapa nastaw", computed in the core:
//   map_bench [WARM]   WARM maps after the first (default 3)
// A 200 × 200 map of 20 s runs at dt 0.01 ("Oscylacyjny 1", IAE over
// Kp × Ki): 40,000 runs of 2,000 steps, with every core and with one
// thread. For each, the first map of a fresh process and the mean of the
// warm ones that follow in this process, with the load average beside
// them: other work on the machine slows every figure. Beside them, in the
// same run, a bare hand-written loop of the same steps on one thread.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fresh_process.h"
#include "plain_loop.h"
#include "sim/model_presets.h"
#include "sweep/tuning_map.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

regsim::MapRequest bench_request() {
  regsim::MapRequest r;
  r.base.plant = *regsim::find_preset("Oscylacyjny 1");
  r.base.dt = 0.01;
  r.base.sp_base = 1.0;
  r.x = regsim::MapAxis{regsim::Gain::Kp, 0.0, 10.0, 200};
  r.y = regsim::MapAxis{regsim::Gain::Ki, 0.0, 10.0, 200};
  r.duration = 20.0;
  return r;
}

struct Cost {
  double wall;
  double cpu;
};

// One whole map; exits the program if it does not come out.
Cost map_cost(std::size_t threads) {
  regsim::MapProgress progress;
  const double cpu = process_cpu_seconds();
  const auto start = Clock::now();
  const auto map = regsim::compute_tuning_map(bench_request(), progress, threads);
  const Cost cost{std::chrono::duration<double>(Clock::now() - start).count(), process_cpu_seconds() - cpu};
  if (!map || !map->best || map->border.empty()) {
    std::fprintf(stderr, "the map came out without a best point or a border\n");
    std::exit(1);
  }
  return cost;
}

// The child's side: one map, "WALL CPU" in seconds.
int first_map(const char* threads) {
  const Cost cost = map_cost(std::strtoul(threads, nullptr, 10));
  std::printf("%.6f %.6f\n", cost.wall, cost.cpu);
  return 0;
}

// The map's 40,000 runs of PID + RK4 steps by hand on one thread, each
// sample kept in columns allocated and written once before the clock
// starts: what a map cannot go below. Seconds.
double bare_map_seconds() {
  const regsim::MapRequest r = bench_request();
  const auto steps = static_cast<std::size_t>(std::llround(r.duration / r.base.dt));
  std::vector<double> t(steps + 1), y(t.size()), u(t.size()), e(t.size());
  const auto [a, b, c, k] = r.base.plant;
  const double setpoint = r.base.sp_base;
  double sink = 0.0;
  const auto start = Clock::now();
  for (int iy = 0; iy < r.y.count; ++iy) {
    for (int ix = 0; ix < r.x.count; ++ix) {
      PlainPidLoop loop{.kp = r.x.value(ix), .ki = r.y.value(iy), .kd = 0.0, .a = a, .b = b, .c = c, .k = k,
                        .dt = r.base.dt};
      double time = 0.0;
      for (std::size_t i = 1; i <= steps; ++i) {
        time += loop.dt;
        y[i] = loop.step(setpoint, false);
        t[i] = time;
        e[i] = setpoint - y[i];
        u[i] = loop.integral;
      }
      sink += y.back() + e.back() + u.back() + t.back();
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (sink == 42.0) std::puts("");  // keeps the loop from being optimized away
  return seconds;
}

double measure(std::size_t threads, const char* name, int warm) {
  const std::string count = std::to_string(threads);
  std::printf("%s (load average %s):\n", name, load_average().c_str());
  const FreshRun first = run_fresh_process({"map_bench", "--first", count.c_str()}, true);
  double wall = 0, cpu = 0;
  if (!first.ok || std::sscanf(first.out.c_str(), "%lf %lf", &wall, &cpu) != 2) {
    std::printf("  first map failed\n");
    return -1;
  }
  std::printf("  first map, fresh process   %7.3f s wall  %7.3f s CPU\n", wall, cpu);
  double sum_wall = 0, sum_cpu = 0;
  for (int i = 0; i < warm; ++i) {
    const Cost c = map_cost(threads);
    sum_wall += c.wall;
    sum_cpu += c.cpu;
  }
  const double mean = warm ? sum_wall / warm : wall;
  if (warm) std::printf("  warm mean of %d              %7.3f s wall  %7.3f s CPU\n", warm, mean, sum_cpu / warm);
  std::printf("  load average after: %s\n", load_average().c_str());
  return mean;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--first") == 0) return first_map(argv[2]);
  const int warm = argc > 1 ? std::atoi(argv[1]) : 3;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("200 x 200 map, 20 s runs at dt 0.01: 40,000 runs of 2,000 steps; %u cores\n", cores);
  const double all = measure(cores, "all threads", warm);
  const double one = measure(1, "one thread", warm);
  if (all > 0 && one > 0) std::printf("one thread / all threads (warm means): %.2f\n", one / all);
  std::vector<double> bare;
  for (int i = 0; i < std::max(1, warm); ++i) bare.push_back(bare_map_seconds());
  std::sort(bare.begin(), bare.end());
  const double median = bare[bare.size() / 2];
  std::printf("bare loop, same steps, one thread: min %.3f median %.3f max %.3f s (load average %s)\n", bare.front(),
              median, bare.back(), load_average().c_str());
  if (one > 0) std::printf("one thread / bare loop (warm mean / median): %.2f (target <= 1.5)\n", one / median);
  return 0;
}
