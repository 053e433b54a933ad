// Saving and loading a one-million-row run the way the window does it.
//
//   run_file_bench [RUNS] [--benchmark_...]   RUNS fresh processes for each
//                           figure (default 5), then the warm means of
//                           Google Benchmark
//
// Fresh-process figures, each from a child that does one thing once:
//   window load  "Wczytaj CSV" through ControlSystemGUI::load_csv with a
//                dialog that answers at once, while a run ticks every 10 ms
//                with a window long enough to keep every sample: time from
//                the dialog's answer to the end of the first repaint of the
//                plot that shows the loaded series, the longest gap between
//                two ticks in that time, and the peak RSS above the process
//                before the load. The platform is the caller's: offscreen by
//                default, or a display (QT_QPA_PLATFORM=xcb DISPLAY=:N).
//   save         save_run_file, the window's save (QSaveFile, written,
//                synced and renamed), and its peak RSS.
//   read         read_run_file from the file, as the window's loader reads
//                it, without the window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "window/control_system_gui.h"
#include "fresh_process.h"
#include "proc_status.h"
#include "io/run_file.h"
#include "files/run_file_loader.h"
#include "files/run_file_saving.h"
#include "sim/systems.h"
#include "../tests/gui_lookup.h"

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

void save_or_die(const regsim::RunSeries& s) {
  const QString failure = save_run_file(kPath, s);
  if (!failure.isEmpty()) {
    std::fprintf(stderr, "save failed: %s\n", failure.toUtf8().constData());
    std::exit(1);
  }
}

// As the window's loader reads: the file streamed into the reader.
std::size_t read_file() {
  QFile file(kPath);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const regsim::RunFileRead read = regsim::read_run_file(
      [&file](char* buffer, std::size_t size) -> std::ptrdiff_t { return file.read(buffer, static_cast<qint64>(size)); });
  return read.series ? read.series->size() : 0;
}

double ms_since(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// ---- Fresh-process children: each prints one line of figures.

int child_save() {
  const regsim::RunSeries s = make_run(kRows);
  reset_peak_rss();
  const long before = status_kib("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  save_or_die(s);
  const double ms = ms_since(clock);
  std::printf("%.1f %.1f\n", ms, (status_kib("VmHWM:") - before) / 1024.0);
  return 0;
}

int child_read() {
  QElapsedTimer clock;
  clock.start();
  const std::size_t rows = read_file();
  std::printf("%.1f\n", ms_since(clock));
  return rows == kRows ? 0 : 1;
}

// Ends the measurement once the plot has painted the loaded series: the
// first paint after a replot that began with the loaded series in place (a
// replot draws its buffers first, then repaints at once or asks for a paint
// later). A zero-time timer set during that paint fires after it, once the
// window's contents have gone to the screen.
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && armed && !done_soon) {
      done_soon = true;
      QTimer::singleShot(0, this, [this] { done = true; });
    }
    return false;
  }
  bool loaded = false;  // the loaded series is in place
  bool armed = false;   // and a replot has begun since
  bool done_soon = false;
  bool done = false;
};

int child_window_load(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QMainWindow root;
  QElapsedTimer clock;
  FileDialogs dialogs;
  dialogs.ask_save_path = [](QWidget*, const QString&) { return QString(); };
  dialogs.ask_open_path = [&clock](QWidget*, const QString&) {
    clock.start();  // the user's Enter in the dialog
    return QString(kPath);
  };
  dialogs.show_error = [](QWidget*, const QString&, const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::exit(1);
  };
  auto* gui = new ControlSystemGUI(&root, dialogs);
  root.setCentralWidget(gui);
  root.resize(1100, 700);
  root.show();
  param(gui, "dt [s]:").write(0.01);
  param(gui, "Okno [s]:").write(1e9);
  gui->driver().start();
  // Let the window settle and the run tick for a while first.
  QEventLoop settle;
  QTimer::singleShot(500, &settle, &QEventLoop::quit);
  settle.exec();

  std::vector<double> ticks;
  QObject::connect(&tick_timer_of(gui), &QTimer::timeout, [&] { ticks.push_back(ms_since(clock)); });
  PaintWatch watch;
  plot_of(gui)->installEventFilter(&watch);
  QObject::connect(loader_of(gui), &RunFileLoader::finished, [&] { watch.loaded = series_of(gui).size() >= kRows; });
  QObject::connect(plot_of(gui), &QCustomPlot::beforeReplot, [&] { watch.armed = watch.loaded; });

  reset_peak_rss();
  const long before = status_kib("VmRSS:");
  gui->files().load_csv();
  while (!watch.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double ms = ms_since(clock);
  const long peak = status_kib("VmHWM:");
  double gap = 0.0, last = 0.0;
  for (const double t : ticks) {
    if (t > ms) break;
    gap = std::max(gap, t - last);
    last = t;
  }
  gap = std::max(gap, ms - last);  // no tick at all counts as one long gap
  std::printf("%.1f %.1f %.1f\n", ms, gap, (peak - before) / 1024.0);
  return 0;
}

// ---- The parent: runs the children and sums up.

std::vector<std::vector<double>> run_children(const char* self, const char* what, int runs) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < runs; ++i) {
    const FreshRun run = run_fresh_process({self, what}, true);
    std::vector<double> values;
    const char* p = run.out.c_str();
    for (char* end = nullptr;; p = end) {
      const double v = std::strtod(p, &end);
      if (end == p) break;
      values.push_back(v);
    }
    if (!run.ok || values.empty()) {
      std::fprintf(stderr, "%s: run %d failed\n", what, i + 1);
      continue;
    }
    rows.push_back(values);
  }
  return rows;
}

void print_row(const char* name, const char* unit, const std::vector<std::vector<double>>& rows, std::size_t column,
               const char* target) {
  std::vector<double> v;
  for (const auto& r : rows) {
    if (column < r.size()) v.push_back(r[column]);
  }
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  std::printf("%-42s %8.1f %8.1f %8.1f  %-4s %zu  %s\n", name, v.front(), median, v.back(), unit, v.size(), target);
}

void BM_Save_1M(benchmark::State& state) {
  const regsim::RunSeries s = make_run(kRows);
  for (auto _ : state) save_or_die(s);
  state.counters["rows"] = kRows;
}

void BM_Read_1M(benchmark::State& state) {
  for (auto _ : state) {
    if (read_file() != kRows) state.SkipWithError("wrong number of rows");
  }
  state.counters["rows"] = kRows;
}

BENCHMARK(BM_Save_1M)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Read_1M)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--child-save") return child_save();
  if (argc >= 2 && std::string(argv[1]) == "--child-read") return child_read();
  if (argc >= 2 && std::string(argv[1]) == "--child-window-load") return child_window_load(argc, argv);
  const bool counted = argc >= 2 && argv[1][0] != '-';
  const int runs = counted ? std::max(1, std::atoi(argv[1])) : 5;

  save_or_die(make_run(kRows));
  std::printf("One million rows, file %s (%.1f MB); %d fresh processes each\n", kPath,
              static_cast<double>(QFile(kPath).size()) / 1e6, runs);
  std::printf("%-42s %8s %8s %8s  %-4s %s  %s\n", "", "min", "median", "max", "", "n", "target");
  const auto window = run_children(argv[0], "--child-window-load", runs);
  print_row("window load, Enter to plot painted", "ms", window, 0, "<= 500");
  print_row("window load, longest gap between ticks", "ms", window, 1, "<= 60 (10 ms period + 50)");
  print_row("window load, peak RSS above before", "MiB", window, 2, "<= 80");
  const auto save = run_children(argv[0], "--child-save", runs);
  print_row("save (QSaveFile, synced), first in process", "ms", save, 0, "<= 350");
  print_row("save, peak RSS above before", "MiB", save, 1, "");
  const auto read = run_children(argv[0], "--child-read", runs);
  print_row("read without window, first in process", "ms", read, 0, "");
  std::printf("\nWarm means:\n");
  std::fflush(stdout);

  // Google Benchmark's own options follow the count.
  if (counted) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(kPath);
  return 0;
}
