#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "files/exercise.h"
#include "window/file_dialogs.h"
#include "plot/plot_index.h"
#include "report/lab_report.h"
#include "series/run_series.h"
#include "window/status_notes.h"

class LoadProgress;
class PlotPane;
class QAction;
class QBoxLayout;
class QCustomPlot;
class QPushButton;
class QStatusBar;
class QWidget;
class RunDriver;
class RunFileLoader;

// What the window does with files: "Zapisz CSV", "Wczytaj CSV" (read in
// the background, with its progress and "Anuluj" on the status line), the
// reference read from a file, "Eksportuj wykres" and the exercises. Its
// dialogs open in the folder of the last file saved or read.
class FileActions : public QObject {
  Q_OBJECT

 public:
  FileActions(QWidget* owner, FileDialogs dialogs, RunDriver& driver, PlotPane& plots, StatusNotes& notes,
              QStatusBar* status_bar);

  // "Zapisz CSV", "Wczytaj CSV" and the menu "Ćwiczenie", added to `row`.
  void add_buttons(QBoxLayout* row);
  // `current` gives every setting of the window, for "Zapisz ćwiczenie…".
  void set_exercise_source(std::function<Exercise()> current) { current_exercise_ = std::move(current); }

  void save_csv();
  void load_csv();
  void load_reference();
  void export_plot(QCustomPlot& plot);
  void save_exercise();
  // "Zapisz rozwiązanie…": the exercise with its task unchanged and the
  // group "solution" signed by the author, asked for once.
  void save_solution();
  // "Raport PDF…": the lab report of the settings as they stand and the run
  // shown, with the task's criteria graded as --grade grades them.
  void save_report();
  void load_exercise();
  // Reads the exercise at `path`; a refused file is told in a dialog and
  // changes nothing, a read one is given to `exercise_read`.
  void open_exercise(const QString& path);
  // Reads the run file at `path` as "Wczytaj CSV" does after its dialog.
  void open_run_file(const QString& path);

 signals:
  // Inside the action that read it: what applying it says stands beside
  // the confirmation.
  void exercise_read(const Exercise& exercise);

 private:
  void write_report(const QString& path, const LabReport::Facts& facts);
  void start_load(const QString& path, bool for_reference);
  void finish_load();
  void take_reference(std::optional<regsim::RunSeries>&& read, regsim::PlotIndex&& index, const QString& path);
  QString dialog_folder() const;
  void remember_folder(const QString& path);

  QWidget* owner_;
  FileDialogs dialogs_;
  QString author_;  // of the solutions saved from this window
  RunDriver& driver_;
  PlotPane& plots_;
  StatusNotes& notes_;
  std::function<Exercise()> current_exercise_;
  // Reads run files in the background; its progress shows on the status line.
  RunFileLoader* loader_ = nullptr;
  LoadProgress* load_progress_ = nullptr;
  QPushButton* load_button_ = nullptr;
  // Where the file dialogs open: the folder of the last file saved, loaded,
  // exported or read as a reference.
  QString last_folder_;
};
