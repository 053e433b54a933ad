// How long the window holds a frame while "Mapa nastaw" computes the
// 200 × 200 map of 20 s runs at dt 0.01 ("Oscylacyjny 1", IAE over
// Kp × Ki). A 10 ms timer on the window's thread records how late each of
// its ticks comes: the longest lateness is the longest the window kept a
// user waiting, whatever the platform draws.
//
//   map_frame_bench [RESOLUTION]   points per axis (default 200)
//
// Run it on a real X server to count its drawing too, e.g.
// DISPLAY=:73 QT_QPA_PLATFORM=xcb map_frame_bench; the load average is
// printed beside the figures, as the other benchmarks do.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/gui_lookup.h"
#include "window/control_system_gui.h"

namespace {

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The window's settings follow every change of a field's text.
void write(QLineEdit* edit, const char* text) { edit->setText(text); }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int resolution = argc > 1 ? std::atoi(argv[1]) : 200;
  QMainWindow root;
  auto* gui = new ControlSystemGUI(&root);
  root.setCentralWidget(gui);
  root.resize(1100, 700);
  root.show();
  QApplication::processEvents();

  write(field(gui, "a:    "), "0.9");
  button(gui, "Zastosuj parametry")->click();
  write(field(gui, "Baza:"), "1");
  write(field(gui, "dt [s]:"), "0.01");
  spin(gui, "Rozdzielczość:")->setValue(resolution);
  TuningMapTab* tab = map_tab_of(gui);
  tabs_of(gui)->setCurrentWidget(tab);
  QApplication::processEvents();

  std::printf("%d x %d map of 20 s runs at dt 0.01 on the %s platform; load average %s\n", resolution, resolution,
              qPrintable(QApplication::platformName()), load_average().c_str());
  std::vector<double> late_ms;
  QElapsedTimer clock;
  QTimer probe;
  probe.setInterval(10);
  probe.setTimerType(Qt::PreciseTimer);
  qint64 last = 0;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    late_ms.push_back(std::max(0.0, (now - last) / 1e6 - 10.0));
    last = now;
    if (!tab->computing()) app.quit();
  });
  QElapsedTimer wall;
  wall.start();
  button(gui, "Oblicz mapę")->click();
  clock.start();
  probe.start();
  QApplication::exec();
  const double seconds = wall.elapsed() / 1000.0;
  std::sort(late_ms.begin(), late_ms.end());
  const auto at = [&](double q) { return late_ms[static_cast<std::size_t>(q * (late_ms.size() - 1))]; };
  std::printf("map shown after %.3f s wall (status: %s)\n", seconds, qPrintable(root.statusBar()->currentMessage()));
  std::printf("10 ms timer over %zu ticks: lateness median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n",
              late_ms.size(), at(0.5), at(0.99), late_ms.back());
  std::printf("load average after: %s\n", load_average().c_str());
  return tab->map() ? 0 : 1;
}
