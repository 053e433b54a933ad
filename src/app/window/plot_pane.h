#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "files/exercise_key.h"
#include "analysis/loop_context_cache.h"
#include "plot/plot_view.h"
#include "plot/reference_run.h"
#include "window/status_notes.h"

class LoopQualityMonitor;
class PlotCursors;
class PlotNavigation;
class QAction;
class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QStatusBar;
class QualityFiguresFrame;

// The tab "Przebiegi": the plot of the run's series with its visibility
// switches and pointer readout, zoom and pan, the A–B cursors, the
// reference run and the quality figures. It shows the series and index
// it is given; it holds no run.
class PlotPane : public QObject {
  Q_OBJECT

 public:
  PlotPane(QWidget* owner, const regsim::RunSeries& series, regsim::PlotIndex& index, StatusNotes& notes);

  // The tab's widget; `context` gives the loop the figures measure against.
  QWidget* build(std::function<regsim::LoopContext()> context, QStatusBar* status_bar);

  QStringList _active_axes() const;
  void _rebuild_axes();
  void _redraw();
  void _on_mouse_move(QMouseEvent* event);
  static void _update_entry(QLineEdit* entry, const QString& value);
  void follow_live();
  void clear_cursors();
  void keep_reference();
  void drop_reference();
  // A reference read from a file (never empty), drawn from now on.
  void adopt_reference(regsim::RunSeries&& series, regsim::PlotIndex&& index);
  const regsim::RunSeries* reference() const { return reference_.series(); }
  // Whether "Wczytaj odniesienie" may start a read now.
  void allow_reference_load(bool allowed);
  // The response of a model fitted in "Analiza", dashed over y.
  void set_model_curve(const QVector<double>& t, const QVector<double>& y, const QString& name);
  // Where the run keeps the PID's parts that "P", "I", "D" draw.
  void set_pid_parts(const regsim::PidParts* parts);

  // The plot switches of an exercise, shown and read.
  void show_switches(const Exercise& exercise);
  void put_switches(Exercise& exercise) const;

  PlotView& plot() const { return *plot_; }
  LoopQualityMonitor* quality_monitor() const { return quality_monitor_; }
  QualityFiguresFrame* quality_figures() const { return quality_figures_; }

 signals:
  void load_reference_requested();
  void export_requested();
  // Whether any of the PID's parts is to be drawn, so kept by the run.
  void pid_parts_wanted(bool wanted);

 private:
  QWidget* build_switch_frame();
  void add_plot_tool_buttons(QBoxLayout* row);
  void add_cursor_fields(QBoxLayout* row);
  void wire_plot_tools();
  void add_tooltips();
  PlotView::Switches current_switches() const;
  QCheckBox* box_of(const ExerciseKey& key) const;

  QWidget* owner_;
  const regsim::RunSeries& series_;
  regsim::PlotIndex& index_;
  StatusNotes& notes_;
  QCheckBox* show_y;
  QCheckBox* show_u;
  QCheckBox* show_e;
  QCheckBox* show_sp;
  const regsim::PidParts* pid_parts_ = nullptr;
  QString u_panel_readout(std::size_t i, double value) const;
  QCheckBox* show_p;  // the PID's parts, not kept in any file
  QCheckBox* show_i;
  QCheckBox* show_d;
  QLineEdit* time_readout;
  QLineEdit* value_readout;
  QLineEdit* ab_time = nullptr;   // B − A: time
  QLineEdit* ab_value = nullptr;  // B − A: value of the panel last clicked
  QPushButton* follow_button = nullptr;
  QPushButton* reference_button = nullptr;
  QPushButton* export_button = nullptr;
  QAction* keep_reference_action = nullptr;
  QAction* load_reference_action = nullptr;
  QAction* drop_reference_action = nullptr;
  bool reference_load_allowed_ = true;
  PlotView* plot_ = nullptr;
  PlotNavigation* navigation = nullptr;
  PlotCursors* cursors = nullptr;
  ReferenceRun reference_;
  QualityFiguresFrame* quality_figures_ = nullptr;
  LoopQualityMonitor* quality_monitor_ = nullptr;
};
