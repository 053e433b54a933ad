// Real-time pacing of a run: the window on the offscreen platform, closed
// loop on the oscillatory preset following a sine, all four plots, beside a
// bare single-shot QTimer chain at the same period.
//
//   tick_bench [SECONDS]          every configuration, SECONDS of wall time each (default 5)
//   tick_bench --soak TICKS       TICKS ticks back to back at dt 0.001, window 20 s; memory over time
//   tick_bench --pace [SECONDS] [RUNS]
//                                 every pace of the list "Tempo:" at dt 0.05, 0.001 and 0.0001 with a
//                                 20 s window: simulated time over wall time, RUNS runs each (default 3),
//                                 min / median / max
//   tick_bench --reference [RUNS] repaint with a reference run of 20001 samples beside a live run of 20001,
//                                 in RUNS fresh processes (default 5); min / median / max over the runs
//   tick_bench --figures [SECONDS] [RUNS]
//                                 cost of the quality figures: each configuration RUNS times (default 3)
//                                 with the figures on and off, alternating, SECONDS of wall time each
//
// The platform is offscreen unless QT_QPA_PLATFORM says otherwise, e.g.
// DISPLAY=:51 QT_QPA_PLATFORM=xcb tick_bench --pace for a real X server.
//   tick_bench --repaint SAMPLES N
//                                 N repaints of a full window one tick apart, then N repaints each after a
//                                 zoom (nothing the lines picked before can be reused)
//   tick_bench --plot [SECONDS]   repaint cost at 600 001 and 6 000 001 kept samples (offscreen) and
//                                 frames per second of a live run with 600 001 samples kept, on the
//                                 platform of the environment (run it under Xvfb with DISPLAY set),
//                                 each in three fresh processes
//
//   tick_bench --max [SECONDS] [RUNS]
//                                 "Maks." at dt 0.0001, window 20 s, all four plots, on the platform of the
//                                 environment (run it under Xvfb with DISPLAY set): microseconds of wall time
//                                 per recorded sample and repaints per second, beside a bare loop of
//                                 Run::record() with the same settings in the same process; RUNS fresh
//                                 processes (default 3), min / median / max
//
// Each configuration runs in its own child process, so its memory figures
// are its own.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "../tests/gui_lookup.h"
#include "window/control_system_gui.h"
#include "fresh_process.h"
#include "window/loop_quality_monitor.h"
#include "plot/plot_navigation.h"
#include "plot/plot_view.h"
#include "proc_status.h"
#include "pacing/tick_period.h"

namespace {

// Times each timer event of the run's tick timer: the cost of one tick
// without repaint (repaints are deferred to the event loop).
class TickTimer : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Timer) return false;
    QElapsedTimer clock;
    clock.start();
    watched->removeEventFilter(this);
    watched->event(event);
    watched->installEventFilter(this);
    const double us = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
    total_us += us;
    worst_us = std::max(worst_us, us);
    ++ticks;
    return true;
  }
  double total_us = 0;
  double worst_us = 0;
  long ticks = 0;
};

// Counts the paint events the plot really receives: a replot that never
// reaches the screen is not a frame the user saw.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  long paints = 0;
};

// CPU time of the calling thread: beside wall time, it tells a busy machine
// from slow work.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

FileDialogs no_dialogs() {
  FileDialogs d;
  d.ask_save_path = [](QWidget*, const QString&) { return QString(); };
  d.ask_open_path = [](QWidget*, const QString&) { return QString(); };
  d.show_error = [](QWidget*, const QString&, const QString&) {};
  return d;
}

void set_up(ControlSystemGUI& gui, double dt, double window) {
  std::cout.setstate(std::ios::failbit);  // the preset's message is not a figure
  list(&gui, "Typ obiektu:")->setCurrentIndex(0);  // "Oscylacyjny 1"
  gui.driver().set_model_parameters();
  std::cout.clear();
  param(&gui, "Kp:").write(2.0);
  param(&gui, "Ki:").write(1.0);
  param(&gui, "Kd:").write(0.1);
  param(&gui, "dt [s]:").write(dt);
  param(&gui, "Okno [s]:").write(window);
  gui.driver().apply_controller();
  check(&gui, "Włącz regulator")->setChecked(true);
  list(&gui, "Typ SP:")->setCurrentText("Sinusoidalna");
  for (QCheckBox* box : {check(&gui, "y"), check(&gui, "u"), check(&gui, "e"), check(&gui, "SP")}) {
    box->setChecked(true);
  }
}

double run_for(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  QElapsedTimer clock;
  clock.start();
  loop.exec();
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// The window as main() builds it, set up for the measured run.
ControlSystemGUI* make_window(QMainWindow& root, double dt, double window) {
  auto* gui = new ControlSystemGUI(&root, no_dialogs());
  root.setCentralWidget(gui);
  root.resize(1100, 700);
  root.show();
  set_up(*gui, dt, window);
  return gui;
}

int run_config(double dt, double window, double seconds) {
  QMainWindow root;
  ControlSystemGUI* gui = make_window(root, dt, window);
  QCoreApplication::processEvents();
  const long rss_empty = status_kib("VmRSS:");

  // Fill the window first, so the timed part runs with every sample kept.
  gui->driver().start();
  tick_timer_of(gui).stop();
  while (series_of(gui).t_data().back() - series_of(gui).t_data().front() < window) gui->driver()._step();
  tick_timer_of(gui).stop();
  plot_of(gui)->replot();
  QCoreApplication::processEvents();
  const std::size_t kept = series_of(gui).size();
  const long rss_full = status_kib("VmRSS:");

  PaintCounter repaints;
  plot_of(gui)->installEventFilter(&repaints);
  TickTimer tick_timer;
  tick_timer_of(gui).installEventFilter(&tick_timer);
  const double t_begin = series_of(gui).t_data().back();
  tick_timer_of(gui).start(regsim::tick_period_ms(dt));
  const double wall = run_for(seconds);
  const double app_rtf = (series_of(gui).t_data().back() - t_begin) / wall;
  plot_of(gui)->removeEventFilter(&repaints);
  gui->driver().reset_sim();
  tick_timer_of(gui).removeEventFilter(&tick_timer);

  // The same window again, for the repaint of a full figure.
  gui->driver().start();
  tick_timer_of(gui).stop();
  while (series_of(gui).t_data().back() - series_of(gui).t_data().front() < window) gui->driver()._step();
  tick_timer_of(gui).stop();
  QElapsedTimer clock;
  double repaint_total_ms = 0;
  const int repaint_runs = 30;
  for (int i = 0; i < repaint_runs; ++i) {
    clock.start();
    plot_of(gui)->replot(QCustomPlot::rpImmediateRefresh);
    repaint_total_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
  }

  // The bare chain: a single-shot timer re-armed at the same period.
  QTimer bare;
  bare.setSingleShot(true);
  bare.setTimerType(Qt::PreciseTimer);
  long bare_ticks = 0;
  QObject::connect(&bare, &QTimer::timeout, [&] {
    ++bare_ticks;
    bare.start(regsim::tick_period_ms(dt));
  });
  bare.start(regsim::tick_period_ms(dt));
  const double bare_wall = run_for(seconds);
  bare.stop();
  const double bare_rtf = static_cast<double>(bare_ticks) * dt / bare_wall;

  std::printf(
      "dt %-5g window %4g s  samples %7zu | real time: app %.4f bare %.4f ratio %.4f | tick %.1f us mean, "
      "%.1f us worst (%ld ticks) | repaint %.2f ms (%ld on screen during run) | %.1f B/sample by RSS | "
      "peak RSS %.1f MiB\n",
      dt, window, kept, app_rtf, bare_rtf, app_rtf / bare_rtf, tick_timer.total_us / static_cast<double>(tick_timer.ticks),
      tick_timer.worst_us, tick_timer.ticks, repaint_total_ms / repaint_runs, repaints.paints,
      static_cast<double>(rss_full - rss_empty) * 1024.0 / static_cast<double>(kept),
      static_cast<double>(status_kib("VmHWM:")) / 1024.0);
  std::fflush(stdout);
  return 0;
}

int soak(long ticks) {
  QMainWindow root;
  ControlSystemGUI* gui = make_window(root, 0.001, 20.0);
  gui->driver().start();
  tick_timer_of(gui).stop();
  QElapsedTimer clock;
  clock.start();
  for (long i = 1; i <= ticks; ++i) {
    gui->driver()._step();
    tick_timer_of(gui).stop();
    if (i % 1000 == 0) QCoreApplication::processEvents();  // lets the repaints happen
    if (i % (ticks / 10) == 0) {
      std::printf("tick %8ld  t %9.3f s  samples %6zu  RSS %.1f MiB  (%.1f s wall)\n", i,
                  series_of(gui).t_data().back(), series_of(gui).size(),
                  static_cast<double>(status_kib("VmRSS:")) / 1024.0, static_cast<double>(clock.elapsed()) / 1000.0);
      std::fflush(stdout);
    }
  }
  std::printf("peak RSS %.1f MiB\n", static_cast<double>(status_kib("VmHWM:")) / 1024.0);
  return 0;
}

// One fresh process: a run of 20001 samples (dt 0.001 s, window 20 s) kept
// as the reference, a second, different run of 20001 beside it, all four
// panels. Times the first repaint, then the median of 50 repaints, then the
// median of 50 with the reference dropped. Prints one line of figures.
int reference_repaint_child() {
  QMainWindow root;
  ControlSystemGUI* gui = make_window(root, 0.001, 20.0);
  QCoreApplication::processEvents();
  const auto fill_window = [gui] {
    gui->driver().start();
    tick_timer_of(gui).stop();
    while (series_of(gui).t_data().back() - series_of(gui).t_data().front() < 20.0) gui->driver()._step();
    tick_timer_of(gui).stop();
  };
  fill_window();
  gui->plots().keep_reference();
  gui->driver().reset_sim();
  param(gui, "Amplituda:").write(1.5);  // the live run differs from its reference
  fill_window();
  // Wall time is what the user waits; the thread's CPU time beside it tells
  // a busy machine from a slow repaint.
  double cpu_ms = 0;
  const auto repaint_ms = [&] {
    QElapsedTimer clock;
    const double cpu_before = thread_cpu_ms();
    clock.start();
    plot_of(gui)->replot(QCustomPlot::rpImmediateRefresh);
    cpu_ms = thread_cpu_ms() - cpu_before;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
  };
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const auto medians_of = [&](int n) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < n; ++i) {
      wall.push_back(repaint_ms());
      cpu.push_back(cpu_ms);
    }
    return std::pair{median(wall), median(cpu)};
  };
  const double first = repaint_ms();
  const auto [with_reference, with_cpu] = medians_of(50);
  const std::size_t reference_samples = reference_of(gui)->size();
  gui->plots().drop_reference();
  const auto [without, without_cpu] = medians_of(50);
  std::printf("%zu %zu %.4f %.4f %.4f %.4f %.4f\n", series_of(gui).size(), reference_samples, first, with_reference,
              without, with_cpu, without_cpu);
  std::fflush(stdout);
  return 0;
}

// Runs the child in `runs` fresh processes and sums up their figures.
int reference_repaint(const char* self, int runs) {
  std::vector<double> firsts, withs, withouts, with_cpus, without_cpus;
  for (int r = 0; r < runs; ++r) {
    const std::string out = run_fresh_process({self, "--reference-child"}, true).out;
    std::size_t live = 0, reference = 0;
    double first = 0, with = 0, without = 0, with_cpu = 0, without_cpu = 0;
    if (std::sscanf(out.c_str(), "%zu %zu %lf %lf %lf %lf %lf", &live, &reference, &first, &with, &without, &with_cpu,
                    &without_cpu) != 7) {
      std::fprintf(stderr, "run %d gave no figures: %s\n", r + 1, out.c_str());
      return 1;
    }
    std::printf("run %d: live %zu samples, reference %zu | first repaint %.2f ms | median of 50: %.2f ms with "
                "reference, %.2f ms without (thread CPU %.2f / %.2f ms)\n",
                r + 1, live, reference, first, with, without, with_cpu, without_cpu);
    std::fflush(stdout);
    firsts.push_back(first);
    withs.push_back(with);
    withouts.push_back(without);
    with_cpus.push_back(with_cpu);
    without_cpus.push_back(without_cpu);
  }
  const auto summary = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-34s min %.2f  median %.2f  max %.2f ms\n", what, v.front(), v[v.size() / 2], v.back());
  };
  std::printf("over %d fresh processes (target: repaint of 20001 samples < 3 ms):\n", runs);
  summary("first repaint, with reference", firsts);
  summary("median repaint, with reference", withs);
  summary("median repaint, without reference", withouts);
  summary("  thread CPU, with reference", with_cpus);
  summary("  thread CPU, without reference", without_cpus);
  return 0;
}

// ---------------------------------------------------------------------------
// Quality figures: the same run with the figures followed at every repaint
// and with them switched off (their refresh disconnected from the plot).
// "cpu/tick" is the GUI thread's CPU time over the timed part divided by the
// ticks recorded: ticks, repaints and the figures' refresh together, which is
// what decides whether the run keeps its pace.

struct FiguresRun {
  double tick_us = 0;      // mean timer event of a tick (no repaint)
  double cpu_us = 0;       // GUI thread CPU per recorded tick, repaints included
  double rtf = 0;          // simulated seconds per wall second
  long repaints = 0;
};

int figures_config(double dt, double window, const char* sp_type, bool figures_on, double seconds) {
  QMainWindow root;
  ControlSystemGUI* gui = make_window(root, dt, window);
  list(gui, "Typ SP:")->setCurrentText(sp_type);
  if (!figures_on) QObject::disconnect(plot_of(gui), &QCustomPlot::beforeReplot, quality_monitor_of(gui), nullptr);
  gui->driver().start();
  tick_timer_of(gui).stop();
  while (series_of(gui).t_data().back() - series_of(gui).t_data().front() < window) gui->driver()._step();
  tick_timer_of(gui).stop();
  plot_of(gui)->replot();
  QCoreApplication::processEvents();

  long repaints = 0;
  QObject::connect(plot_of(gui), &QCustomPlot::afterReplot, [&] { ++repaints; });
  TickTimer ticks;
  tick_timer_of(gui).installEventFilter(&ticks);
  const double t_begin = series_of(gui).t_data().back();
  const double cpu_begin = thread_cpu_ms() / 1e3;
  tick_timer_of(gui).start(regsim::tick_period_ms(dt));
  const double wall = run_for(seconds);
  const double cpu = thread_cpu_ms() / 1e3 - cpu_begin;
  tick_timer_of(gui).stop();
  const double simulated = series_of(gui).t_data().back() - t_begin;
  std::printf("%.3f %.3f %.5f %ld\n", ticks.total_us / static_cast<double>(ticks.ticks),
              cpu * 1e6 / static_cast<double>(ticks.ticks), simulated / wall, repaints);
  return 0;
}

FiguresRun run_figures_child(const std::string& self, const std::string& dt, const std::string& window, const char* sp_type,
                             bool on, const std::string& seconds) {
  const std::string command = self + " --figures-config " + dt + " " + window + " '" + sp_type + "' " +
                              (on ? "1" : "0") + " " + seconds;
  FiguresRun r;
  FILE* child = popen(command.c_str(), "r");
  if (!child || std::fscanf(child, "%lf %lf %lf %ld", &r.tick_us, &r.cpu_us, &r.rtf, &r.repaints) != 4) {
    std::fprintf(stderr, "figures run failed: %s\n", command.c_str());
  }
  if (child) pclose(child);
  return r;
}

std::string min_median_max(std::vector<double> v, const char* format) {
  std::sort(v.begin(), v.end());
  char buf[128];
  const auto one = [&](double x) {
    std::snprintf(buf, sizeof buf, format, x);
    return std::string(buf);
  };
  return one(v.front()) + " / " + one(v[v.size() / 2]) + " / " + one(v.back());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int figures_bench(const std::string& self, const std::string& seconds, int runs) {
  std::printf("tick_bench --figures: %s s of wall time per run, %d runs each with the figures on and off; "
              "min / median / max; target: cpu/tick with the figures <= 1.05 x without\n",
              seconds.c_str(), runs);
  std::fflush(stdout);
  struct Config {
    const char* dt;
    const char* window;
    const char* sp_type;
  };
  const Config configs[] = {{"0.05", "20", "Sinusoidalna"}, {"0.001", "600", "Sinusoidalna"}, {"0.001", "600", "Schodkowa"}};
  for (const Config& c : configs) {
    std::vector<double> tick[2], cpu[2], rtf[2];
    for (int i = 0; i < runs; ++i) {
      for (int on = 1; on >= 0; --on) {
        const FiguresRun r = run_figures_child(self, c.dt, c.window, c.sp_type, on == 1, seconds);
        tick[on].push_back(r.tick_us);
        cpu[on].push_back(r.cpu_us);
        rtf[on].push_back(r.rtf);
      }
    }
    for (int on = 1; on >= 0; --on) {
      std::printf("dt %-5s window %3s s %-12s figures %-3s | tick %s us | cpu/tick %s us | real time %s\n", c.dt,
                  c.window, c.sp_type, on ? "on" : "off", min_median_max(tick[on], "%.2f").c_str(),
                  min_median_max(cpu[on], "%.2f").c_str(), min_median_max(rtf[on], "%.4f").c_str());
    }
    std::printf("  median ratio on/off: tick %.3f, cpu/tick %.3f\n", median(tick[1]) / median(tick[0]),
                median(cpu[1]) / median(cpu[0]));
    std::fflush(stdout);
  }
  return 0;
}

// One pace, in a process of its own: the window filled to its 20 s first,
// then the chosen pace from a fresh anchor for `seconds` of wall time.
int run_pace_config(int mode, double dt, double window, double seconds) {
  QMainWindow root;
  ControlSystemGUI* gui = make_window(root, dt, window);
  QCoreApplication::processEvents();
  const long rss_empty = status_kib("VmRSS:");
  gui->driver().start();
  tick_timer_of(gui).stop();
  while (series_of(gui).t_data().back() - series_of(gui).t_data().front() < window) gui->driver()._step();
  tick_timer_of(gui).stop();
  QCoreApplication::processEvents();
  const std::size_t kept = series_of(gui).size();
  const long rss_full = status_kib("VmRSS:");

  PaintCounter paints;
  plot_of(gui)->installEventFilter(&paints);
  TickTimer ticks;
  tick_timer_of(gui).installEventFilter(&ticks);
  list(gui, "Tempo:")->setCurrentIndex(mode);
  const double t_begin = series_of(gui).t_data().back();
  const std::size_t recorded_before = series_of(gui).size() + series_of(gui).dropped();
  QElapsedTimer wall;
  wall.start();
  gui->driver()._step();  // anchors the pace here and arms the chain
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  const double wall_s = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  const double sim_s = series_of(gui).t_data().back() - t_begin;
  const std::size_t recorded = series_of(gui).size() + series_of(gui).dropped() - recorded_before;
  tick_timer_of(gui).removeEventFilter(&ticks);
  plot_of(gui)->removeEventFilter(&paints);

  std::printf(
      "RESULT %s dt %g window %g: sim/wall %.4f | %zu samples in %ld ticks, %.2f us/tick mean, %.0f us "
      "worst, %.3f us/sample | %ld repaints on screen (%.1f/s) | %zu kept, %.1f B/sample by RSS\n",
      list(gui, "Tempo:")->currentText().toUtf8().constData(), dt, window, sim_s / wall_s, recorded, ticks.ticks,
      ticks.total_us / static_cast<double>(std::max(1L, ticks.ticks)), ticks.worst_us,
      ticks.total_us / static_cast<double>(std::max<std::size_t>(1, recorded)), paints.paints,
      static_cast<double>(paints.paints) / wall_s, kept,
      static_cast<double>(rss_full - rss_empty) * 1024.0 / static_cast<double>(kept));
  std::fflush(stdout);
  return 0;
}

// Every pace at each step, `runs` fresh processes each; the summary line
// gives min / median / max of simulated time over wall time.
int pace_table(const char* self, const std::string& seconds, int runs) {
  std::printf("tick_bench --pace: %s s per run, %d runs, window 20 s, all four plots, platform %s\n", seconds.c_str(),
              runs, qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "offscreen" : qgetenv("QT_QPA_PLATFORM").constData());
  std::fflush(stdout);
  const char* modes[] = {"Zegar dt", "Czas rzeczywisty", "×0.1", "×10", "Maks."};
  for (int mode = 0; mode < 5; ++mode) {
    for (const char* dt : {"0.05", "0.001", "0.0001"}) {
      std::vector<double> ratios;
      for (int run = 0; run < runs; ++run) {
        const std::string command = std::string("'") + self + "' --pace-config " + std::to_string(mode) + " " + dt +
                                    " 20 " + seconds;
        FILE* child = popen(command.c_str(), "r");
        if (!child) return 1;
        char line[1024];
        while (std::fgets(line, sizeof line, child)) {
          std::fputs(line, stdout);
          if (const char* at = std::strstr(line, "sim/wall ")) ratios.push_back(std::atof(at + 9));
        }
        pclose(child);
        std::fflush(stdout);
      }
      std::sort(ratios.begin(), ratios.end());
      if (ratios.empty()) continue;
      std::printf("SUMMARY %-16s dt %-6s sim/wall min %.4f median %.4f max %.4f (%zu runs)\n", modes[mode], dt,
                  ratios.front(), ratios[ratios.size() / 2], ratios.back(), ratios.size());
      std::fflush(stdout);
    }
  }
  return 0;
}

// ---- "Maks.": the window's cost per recorded sample against the bare run ----

// Wall microseconds per sample of `samples` records of a run with `settings`,
// its loop built from rest, trimmed to the same window as the window's.
double bare_record_us(const regsim::RunSettings& settings, std::size_t samples) {
  regsim::Run run(settings);
  run.start();
  QElapsedTimer clock;
  clock.start();
  for (std::size_t i = 0; i < samples; ++i) run.record();
  return static_cast<double>(clock.nsecsElapsed()) / 1e3 / static_cast<double>(samples);
}

int max_config(double seconds) {
  constexpr double dt = 0.0001, window = 20.0;
  QMainWindow root;
  ControlSystemGUI* gui = make_window(root, dt, window);
  QCoreApplication::processEvents();
  gui->driver().start();
  tick_timer_of(gui).stop();
  while (gui->run().series().t_data().back() - gui->run().series().t_data().front() < window) gui->driver()._step();
  tick_timer_of(gui).stop();
  QCoreApplication::processEvents();

  PaintCounter paints;
  plot_of(gui)->installEventFilter(&paints);
  list(gui, "Tempo:")->setCurrentIndex(static_cast<int>(regsim::PaceMode::Max));
  const std::size_t recorded_before = gui->run().series().size() + gui->run().series().dropped();
  const double cpu_begin = thread_cpu_ms();
  QElapsedTimer wall;
  wall.start();
  gui->driver()._step();
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  const double wall_s = static_cast<double>(wall.nsecsElapsed()) / 1e9;
  const double cpu_s = (thread_cpu_ms() - cpu_begin) / 1e3;
  const std::size_t recorded = gui->run().series().size() + gui->run().series().dropped() - recorded_before;
  plot_of(gui)->removeEventFilter(&paints);
  gui->driver().reset_sim();

  const double window_us = wall_s * 1e6 / static_cast<double>(std::max<std::size_t>(1, recorded));
  const double bare_us = bare_record_us(gui->run().settings(), std::max<std::size_t>(recorded, 1'000'000));
  std::printf("RESULT us/sample %.4f | bare Run::record %.4f us/sample, ratio %.2f | %zu samples in %.2f s wall, "
              "%.2f s CPU | %ld repaints on screen (%.1f/s) | platform %s\n",
              window_us, bare_us, window_us / bare_us, recorded, wall_s, cpu_s, paints.paints,
              static_cast<double>(paints.paints) / wall_s, qPrintable(QGuiApplication::platformName()));
  std::fflush(stdout);
  return 0;
}

int max_figures(const char* seconds, int runs) {
  std::printf("tick_bench --max: \"Maks.\" at dt 0.0001, window 20 s, all four plots, %s s per run, %d fresh "
              "processes; target: ratio to Run::record <= 1.3\n",
              seconds, runs);
  std::fflush(stdout);
  std::vector<double> us, ratios, rates;
  for (int run = 0; run < runs; ++run) {
    const FreshRun child = run_fresh_process({"tick_bench", "--max-config", seconds}, true);
    std::fputs(child.out.c_str(), stdout);
    const char* at = std::strstr(child.out.c_str(), "RESULT us/sample ");
    if (!child.ok || !at) continue;
    us.push_back(std::atof(at + 17));
    if (const char* r = std::strstr(at, "ratio ")) ratios.push_back(std::atof(r + 6));
    if (const char* p = std::strstr(at, "on screen (")) rates.push_back(std::atof(p + 11));
  }
  if (us.empty() || ratios.size() != us.size() || rates.size() != us.size()) return 1;
  for (auto* v : {&us, &ratios, &rates}) std::sort(v->begin(), v->end());
  const auto row = [](const char* name, const std::vector<double>& v) {
    std::printf("SUMMARY %-22s min %.4f median %.4f max %.4f\n", name, v.front(), v[v.size() / 2], v.back());
  };
  row("us per sample", us);
  row("ratio to Run::record", ratios);
  row("repaints per second", rates);
  return 0;
}

// ---- The plot's repaints: their cost and how many a live run gets ----

// Runs the window's own ticks (timer stopped) until it keeps `samples`
// samples, in a time window just long enough for them.
ControlSystemGUI* plot_full_window(QMainWindow& root, double dt, std::size_t samples) {
  ControlSystemGUI* gui = make_window(root, dt, (static_cast<double>(samples) - 0.5) * dt);
  gui->driver().start();
  while (series_of(gui).size() < samples) gui->driver()._step();
  tick_timer_of(gui).stop();
  QCoreApplication::processEvents();
  return gui;
}

// Repaints of a full figure, one tick apart as in a run (the tick is not
// timed), each put on the widget at once.
int repaint_config(std::size_t samples, int repaints) {
  QMainWindow root;
  ControlSystemGUI* gui = plot_full_window(root, 0.05, samples);
  PaintCounter counter;
  plot_of(gui)->installEventFilter(&counter);
  // Wall time is what the user waits; the thread's CPU time shows how much
  // of it other processes on a busy machine took.
  std::vector<double> ms;
  std::vector<double> cpu_ms;
  QElapsedTimer clock;
  for (int i = 0; i < repaints; ++i) {
    gui->driver()._step();
    tick_timer_of(gui).stop();
    const long before = counter.paints;
    const double cpu_before = thread_cpu_ms();
    clock.start();
    plot_of(gui)->replot(QCustomPlot::rpImmediateRefresh);
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (counter.paints > before) {
      ms.push_back(elapsed);
      cpu_ms.push_back(thread_cpu_ms() - cpu_before);
    }
  }
  if (ms.empty()) {
    std::printf("repaint  samples %8zu: no repaint reached the widget\n", series_of(gui).size());
    return 1;
  }
  const double first = ms.front();
  std::sort(ms.begin(), ms.end());
  std::sort(cpu_ms.begin(), cpu_ms.end());
  std::printf(
      "repaint  samples %8zu  %3zu repaints painted: wall first %.3f ms, min %.3f, median %.3f, max %.3f ms | "
      "CPU median %.3f ms | plot points %lld | peak RSS %.1f MiB\n",
      series_of(gui).size(), ms.size(), first, ms.front(), ms[ms.size() / 2], ms.back(), cpu_ms[cpu_ms.size() / 2],
      static_cast<long long>(plot_of(gui)->reserved_points()), static_cast<double>(status_kib("VmHWM:")) / 1024.0);
  // A zoom in or out at every repaint: the lines can reuse nothing they
  // picked before, the worst a repaint gets.
  std::vector<double> zoom_ms;
  const double center = series_of(gui).t_data()[series_of(gui).size() / 2];
  for (int i = 0; i < repaints; ++i) {
    navigation_of(gui)->zoom_time(i % 2 ? 1.0 / 0.9 : 0.9, center);
    const long before = counter.paints;
    clock.start();
    plot_of(gui)->replot(QCustomPlot::rpImmediateRefresh);
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (counter.paints > before) zoom_ms.push_back(elapsed);
  }
  if (!zoom_ms.empty()) {
    std::sort(zoom_ms.begin(), zoom_ms.end());
    std::printf(
        "zoomed   samples %8zu  %3zu repaints painted, each after a zoom: wall min %.3f, median %.3f, max %.3f ms\n",
        series_of(gui).size(), zoom_ms.size(), zoom_ms.front(), zoom_ms[zoom_ms.size() / 2], zoom_ms.back());
  }
  std::fflush(stdout);
  return 0;
}

// A run going on with `samples` samples kept: the frames that reached the
// plot per second of wall time.
int live_config(double dt, std::size_t samples, double seconds) {
  QMainWindow root;
  ControlSystemGUI* gui = plot_full_window(root, dt, samples);
  PaintCounter counter;
  plot_of(gui)->installEventFilter(&counter);
  const double t_begin = series_of(gui).t_data().back();
  tick_timer_of(gui).start(regsim::tick_period_ms(dt));
  const double wall = run_for(seconds);
  tick_timer_of(gui).stop();
  std::printf("live     samples %8zu  dt %g on %s: %.1f frames/s (%ld frames in %.2f s), simulated/wall time %.3f\n",
              series_of(gui).size(), dt, qPrintable(QGuiApplication::platformName()),
              static_cast<double>(counter.paints) / wall, counter.paints, wall,
              (series_of(gui).t_data().back() - t_begin) / wall);
  std::fflush(stdout);
  return 0;
}

int plot_figures(const char* exe, const std::string& seconds) {
  std::printf("tick_bench --plot: targets: repaint <= 2 ms at 600001 and 6000001 samples, live >= 25 frames/s "
              "at 600001\n");
  std::fflush(stdout);
  for (const char* samples : {"600001", "6000001"}) {
    for (int run = 0; run < 3; ++run) run_fresh_process({exe, "--repaint", samples, "40"}, false);
  }
  for (int run = 0; run < 3; ++run) run_fresh_process({exe, "--live", "0.001", "600001", seconds.c_str()}, false);
  for (int run = 0; run < 3; ++run) run_fresh_process({exe, "--live", "0.05", "600001", seconds.c_str()}, false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--plot") return plot_figures(argv[0], argc > 2 ? argv[2] : "5");
  if (first == "--max") return max_figures(argc > 2 ? argv[2] : "5", argc > 3 ? std::atoi(argv[3]) : 3);
  // A live run is measured where it is shown (Xvfb); everything else offscreen.
  if ((first == "--live" || first == "--max-config") && qEnvironmentVariableIsSet("DISPLAY")) {
    // the platform of the environment
  } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (first == "--repaint" && argc == 4) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return repaint_config(static_cast<std::size_t>(std::atol(argv[2])), std::atoi(argv[3]));
  }
  if (first == "--live" && argc == 5) {
    QApplication app(argc, argv);
    return live_config(std::atof(argv[2]), static_cast<std::size_t>(std::atol(argv[3])), std::atof(argv[4]));
  }
  if (first == "--max-config" && argc == 3) {
    QApplication app(argc, argv);
    return max_config(std::atof(argv[2]));
  }
  if (first == "--config" && argc == 5) {
    QApplication app(argc, argv);
    return run_config(std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]));
  }
  if (first == "--reference-child") {
    QApplication app(argc, argv);
    return reference_repaint_child();
  }
  if (first == "--reference") return reference_repaint("/proc/self/exe", argc > 2 ? std::atoi(argv[2]) : 5);
  if (first == "--figures-config" && argc == 7) {
    QApplication app(argc, argv);
    return figures_config(std::atof(argv[2]), std::atof(argv[3]), argv[4], argv[5][0] == '1', std::atof(argv[6]));
  }
  if (first == "--figures") {
    return figures_bench(std::filesystem::read_symlink("/proc/self/exe").string(), argc > 2 ? argv[2] : "5", argc > 3 ? std::atoi(argv[3]) : 3);
  }
  if (first == "--pace-config" && argc == 6) {
    QApplication app(argc, argv);
    return run_pace_config(std::atoi(argv[2]), std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]));
  }
  if (first == "--pace") {
    return pace_table(argv[0], argc > 2 ? argv[2] : "10", argc > 3 ? std::atoi(argv[3]) : 3);
  }
  if (first == "--soak") {
    QApplication app(argc, argv);
    return soak(argc > 2 ? std::atol(argv[2]) : 1'000'000);
  }
  const std::string seconds = argc > 1 ? argv[1] : "5";
  std::printf("tick_bench: %s s of wall time per configuration; targets: ratio >= 0.98 at dt 0.05, >= 0.95 at dt "
              "0.001 / 20 s; repaint of 20001 samples < 3 ms; <= 112 B per kept sample\n",
              seconds.c_str());
  std::fflush(stdout);
  const char* configs[][2] = {{"0.05", "20"}, {"0.05", "600"}, {"0.001", "20"}, {"0.001", "600"}};
  for (const auto& c : configs) {
    run_fresh_process({argv[0], "--config", c[0], c[1], seconds.c_str()}, false);
  }
  return 0;
}
