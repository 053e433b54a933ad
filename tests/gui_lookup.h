#pragma once

#include <QLabel>
#include <vector>

// How tests and benchmarks reach the window: its widgets as a user finds
// them, by the name a screen reader gives (or by type, for the few with no
// label), and the run state that no widget shows through the public
// accessors of the window's parts.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <stdexcept>

#include "analysis/analysis_tab.h"
#include "window/control_system_gui.h"
#include "window/load_progress.h"
#include "window/loop_quality_monitor.h"
#include "plot/plot_cursors.h"
#include "plot/plot_navigation.h"
#include "plot/plot_view.h"
#include "window/quality_figures_frame.h"
#include "files/run_file_loader.h"
#include "map/tuning_map_plot.h"
#include "map/tuning_map_tab.h"

namespace lookup_detail {

// A missing or doubled name is a broken window, not a null to crash on: the
// test stops with the name in its message.
[[noreturn]] inline void fail(const char* kind, const QString& what, qsizetype found) {
  throw std::runtime_error(
      QString("%1 „%2”: found %3, expected exactly one").arg(QString::fromLatin1(kind), what).arg(found).toStdString());
}

// The status line belongs to the main window, so the search starts there.
template <class W>
W* named(const QWidget* gui, const QString& name, const char* kind) {
  QList<W*> found;
  for (W* w : gui->window()->findChildren<W*>()) {
    if (w->accessibleName() == name) found << w;
  }
  if (found.size() != 1) fail(kind, name, found.size());
  return found.front();
}

template <class T>
T* only(const QWidget* gui, const char* kind) {
  const QList<T*> found = gui->window()->findChildren<T*>();
  if (found.size() != 1) fail(kind, "(by type)", found.size());
  return found.front();
}

}  // namespace lookup_detail

// Widgets by accessible name.
inline QLineEdit* field(const QWidget* gui, const QString& name) {
  return lookup_detail::named<QLineEdit>(gui, name, "QLineEdit");
}
inline QPushButton* button(const QWidget* gui, const QString& name) {
  return lookup_detail::named<QPushButton>(gui, name, "QPushButton");
}
inline QComboBox* list(const QWidget* gui, const QString& name) {
  return lookup_detail::named<QComboBox>(gui, name, "QComboBox");
}
inline QCheckBox* check(const QWidget* gui, const QString& name) {
  return lookup_detail::named<QCheckBox>(gui, name, "QCheckBox");
}
inline QSpinBox* spin(const QWidget* gui, const QString& name) {
  return lookup_detail::named<QSpinBox>(gui, name, "QSpinBox");
}
inline QProgressBar* progress_bar(const QWidget* gui, const QString& name) {
  return lookup_detail::named<QProgressBar>(gui, name, "QProgressBar");
}
// Menu entries carry their text as object name.
inline QAction* action(const QWidget* gui, const QString& text) {
  const QList<QAction*> found = gui->window()->findChildren<QAction*>(text);
  if (found.size() != 1) lookup_detail::fail("QAction", text, found.size());
  return found.front();
}
// The red frame of a field whose text the window could not read.
inline bool marked_unreadable(QLineEdit* edit) { return edit->property("unreadable").toBool(); }
// The unnamed groups that hold the controller's fields.
inline QWidget* pid_group_of(const QWidget* gui) { return field(gui, "Kp:")->parentWidget(); }
inline QWidget* two_position_group_of(const QWidget* gui) { return field(gui, "x_min:")->parentWidget(); }

// Parts with no label, by type.
inline PlotView* plot_of(const QWidget* gui) { return lookup_detail::only<PlotView>(gui, "PlotView"); }
inline QTabWidget* tabs_of(const QWidget* gui) { return lookup_detail::only<QTabWidget>(gui, "QTabWidget"); }
inline AnalysisTab* analysis_of(const QWidget* gui) { return lookup_detail::only<AnalysisTab>(gui, "AnalysisTab"); }
inline TuningMapTab* map_tab_of(const QWidget* gui) { return lookup_detail::only<TuningMapTab>(gui, "TuningMapTab"); }
inline TuningMapPlot* map_plot_of(const QWidget* gui) {
  return lookup_detail::only<TuningMapPlot>(gui, "TuningMapPlot");
}
inline QualityFiguresFrame* figures_frame_of(const QWidget* gui) {
  return lookup_detail::only<QualityFiguresFrame>(gui, "QualityFiguresFrame");
}
inline LoopQualityMonitor* quality_monitor_of(const QWidget* gui) {
  return lookup_detail::only<LoopQualityMonitor>(gui, "LoopQualityMonitor");
}
inline PlotNavigation* navigation_of(const QWidget* gui) {
  return lookup_detail::only<PlotNavigation>(gui, "PlotNavigation");
}
inline PlotCursors* cursors_of(const QWidget* gui) { return lookup_detail::only<PlotCursors>(gui, "PlotCursors"); }
inline RunFileLoader* loader_of(const QWidget* gui) { return lookup_detail::only<RunFileLoader>(gui, "RunFileLoader"); }
inline LoadProgress* load_progress_of(const QWidget* gui) {
  return lookup_detail::only<LoadProgress>(gui, "LoadProgress");
}

// The setting behind a field, for tests of what the window reads from its
// text and of its default.
inline ParamField& param(ControlSystemGUI* gui, const QString& name) {
  QLineEdit* edit = field(gui, name);
  for (ParamField* f : gui->settings().param_fields()) {
    if (f->edit == edit) return *f;
  }
  lookup_detail::fail("ParamField", name, 0);
}

// Run state that no widget shows, read-only.
inline const regsim::RunSeries& series_of(const ControlSystemGUI* gui) { return gui->run().series(); }
inline const regsim::ControlSystem& loop_of(const ControlSystemGUI* gui) { return gui->run().loop(); }
inline bool is_running(ControlSystemGUI* gui) { return gui->driver().is_running(); }
inline bool is_paused(ControlSystemGUI* gui) { return gui->driver().is_paused(); }
inline double sp_origin(const ControlSystemGUI* gui) { return gui->run().sp_time_offset(); }
inline const regsim::RunSeries* reference_of(ControlSystemGUI* gui) { return gui->plots().reference(); }
// The pending tick: tests stop it to tick by hand, benchmarks watch it.
inline QTimer& tick_timer_of(ControlSystemGUI* gui) { return gui->driver().tick_timer(); }

// Setting up a state no user action gives quickly; each names what it forces.
// The window's run is not const itself; the window merely offers no way to
// write it.
inline regsim::RunSeries& series_to_edit(ControlSystemGUI* gui) {
  return const_cast<regsim::RunSeries&>(gui->run().series());
}
inline regsim::ControlSystem& loop_to_edit(ControlSystemGUI* gui) {
  return const_cast<regsim::ControlSystem&>(gui->run().loop());
}
inline void set_run_flags(ControlSystemGUI* gui, bool running, bool paused) {
  gui->driver().force_flags(running, paused);
}
inline void set_kept_sample_limit(ControlSystemGUI* gui, std::size_t limit) {
  gui->driver().set_kept_sample_limit(limit);
}
