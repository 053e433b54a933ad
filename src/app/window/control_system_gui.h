#pragma once

class TaskTab;

#include <QSize>
#include <QWidget>

#include "files/exercise.h"
#include "window/file_actions.h"
#include "window/file_dialogs.h"
#include "window/plot_pane.h"
#include "window/run_driver.h"
#include "window/settings_panel.h"
#include "window/status_notes.h"
#include "analysis/step_identification.h"

class AnalysisTab;
class QCustomPlot;
class QMainWindow;
class QTabWidget;
class TuningMapTab;

// The program's one window, composed of its parts: the settings panel on
// the left, the run driver, the plot pane and the file actions on the right
// with the tabs "Analiza" and "Mapa nastaw" beside the plots. Everything
// runs on the GUI thread.
class ControlSystemGUI : public QWidget {
  Q_OBJECT

 public:
  explicit ControlSystemGUI(QMainWindow* root, FileDialogs dialogs = FileDialogs::standard());

  // The window's first size: 1100 × 700, or as much of it as a small or
  // scaled screen offers (`available`), but not below the smallest size at
  // which everything can still be used.
  static QSize initial_size(const QSize& available);
  static constexpr QSize kSmallestSize{1000, 600};

  SettingsPanel& settings() { return settings_; }
  RunDriver& driver() { return driver_; }
  const RunDriver& driver() const { return driver_; }
  PlotPane& plots() { return plots_; }
  FileActions& files() { return files_; }
  // The run the window shows: its series, loop and settings.
  const regsim::Run& run() const { return driver_.run(); }

  // Writes the fields, selects the lists, sets the switches and the seed,
  // then builds the loop from rest as "Zastosuj regulator" does. The run
  // series stays as it is; the seed is used from the next Start.
  void apply_exercise(const Exercise& exercise);
  // Every setting of the window as it stands, the seed included.
  Exercise exercise() const;
  // Brings the analysis tab up to date with the loop in use.
  void update_analysis();
  void manual_switched(bool manual);

 private:
  void _build_ui();
  QWidget* build_plot_side();
  QWidget* wrap_in_tabs(QWidget* plots);
  void add_map_tab();
  void add_shortcuts();
  // The plot of the tab shown, which "Eksportuj wykres" saves.
  QCustomPlot& shown_plot();
  // The analysis tab's note on active output limits, for the setpoint as the
  // fields give it and a run's "Nasycenie".
  void check_output_limits(std::optional<double> saturation);
  void show_model_curve(const regsim::StepIdentification& fit);
  // What Start says about the loop it is about to run, from the "Analiza" tab.
  QString instability_note() const;
  void put_on_status_line(const QString& text);
  void clear_status_if(const QString& text);

  QMainWindow* root_;
  StatusNotes notes_;
  SettingsPanel settings_;
  RunDriver driver_;
  PlotPane plots_;
  FileActions files_;
  QTabWidget* plot_tabs = nullptr;  // "Przebiegi" (the plot), "Analiza" and "Mapa nastaw"
  AnalysisTab* analysis_tab = nullptr;
  TuningMapTab* map_tab = nullptr;
  // The task of the exercise last opened, and its solution's signature.
  TaskTab* task_tab = nullptr;  // "Zadanie", a tab while a task is open
  void show_task_tab();
  void check_task();
  std::optional<Task> task_;
  std::optional<Solution> solution_;
};
