// Save and load of a one-million-row run: time per operation and the peak
// memory of a process that does only that operation.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include "proc_status.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "run_file.h"
#include "systems.h"

namespace {

constexpr int kRows = 1'000'000;
const char* const kPath = "/tmp/regsim_run_file_bench.csv";

// A realistic run: PID on the oscillatory plant following a sine, so the
// values carry the full 17 significant digits a real file has.
regsim::RunSeries make_run(int rows) {
  regsim::RunSeries s;
  regsim::ControlSystem loop(regsim::PIDController(2.0, 1.0, 0.1, -50.0, 50.0), {0.9, 1.0, 1.0, 1.0}, 0.05);
  double t = 0.0;
  s.push({0, 0, 0, 0, 0, regsim::Sample::ALL});
  for (int i = 1; i < rows; ++i) {
    t += 0.05;
    const double sp = std::sin(((2 * M_PI) * 0.1) * t);
    const regsim::LoopOutput out = loop.step(sp, 0.0, false);
    s.push({t, out.y, out.u, out.e, sp, 0});
  }
  return s;
}

// As the window saves: pieces of text straight into the file.
void save(const regsim::RunSeries& s) {
  std::ofstream out(kPath, std::ios::binary);
  regsim::write_run_file(s, [&out](std::string_view piece) {
    return static_cast<bool>(out.write(piece.data(), static_cast<std::streamsize>(piece.size())));
  });
}

std::size_t load() {
  std::ifstream in(kPath, std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const regsim::RunFileRead read = regsim::read_run_file(text);
  return read.series ? read.series->size() : 0;
}

const regsim::RunSeries& run() {
  static const regsim::RunSeries s = make_run(kRows);
  return s;
}

void BM_Save_1M(benchmark::State& state) {
  for (auto _ : state) save(run());
  state.counters["rows"] = kRows;
}

void BM_Load_1M(benchmark::State& state) {
  save(run());
  for (auto _ : state) {
    const std::size_t n = load();
    if (n != kRows) state.SkipWithError("wrong number of rows");
  }
  state.counters["rows"] = kRows;
}

BENCHMARK(BM_Save_1M)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load_1M)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The peak memory of one operation, measured in a freshly started copy of
// this program that does nothing else.
int measure_peak(const std::string& what) {
  long before = 0;
  if (what == "save") {
    const regsim::RunSeries s = make_run(kRows);
    reset_peak_rss();
    before = status_kib("VmRSS:");
    save(s);
  } else {
    save(make_run(kRows));  // the file to load; its memory is gone before the load
    reset_peak_rss();
    before = status_kib("VmRSS:");
    load();
  }
  const long peak = status_kib("VmHWM:");
  std::printf("%-6s peak RSS %7.1f MiB, %.1f MiB above the process before it\n", what.c_str(), peak / 1024.0,
              (peak - before) / 1024.0);
  return 0;
}

void run_child(const char* self, const char* what) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", self, "--peak", what, static_cast<char*>(nullptr));
    _exit(127);
  }
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--peak") return measure_peak(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nPeak memory, one million rows (file %s):\n", kPath);
  std::fflush(stdout);
  run_child(argv[0], "save");
  run_child(argv[0], "load");
  std::remove(kPath);
  return 0;
}
