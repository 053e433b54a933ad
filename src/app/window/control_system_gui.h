#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <limits>

#include "exercise.h"
#include "file_dialogs.h"
#include "param_field.h"
#include "plot_index.h"
#include "plot_view.h"
#include "reference_run.h"
#include "run.h"
#include "run_pacer.h"
#include "setpoint.h"
#include "status_notes.h"
#include "step_identification.h"

class AnalysisTab;
class TuningMapTab;
class PlotCursors;
class PlotNavigation;
class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QMainWindow;
class QMouseEvent;
class QPushButton;
class LoadProgress;
class RunFileLoader;
class LoopQualityMonitor;
class QualityFiguresFrame;
class QTabWidget;

// The program's one window: every setting as a field, the run flags and the
// plots of the run it shows. The run itself (series, loop, setpoint origin,
// disturbance) is a regsim::Run, whose settings follow the fields as they
// change. Everything runs on the GUI thread.
class ControlSystemGUI : public QWidget {
  Q_OBJECT

 public:
  explicit ControlSystemGUI(QMainWindow* root, FileDialogs dialogs = FileDialogs::standard());

  // The window's first size: 1100 × 700, or as much of it as a small or
  // scaled screen offers (`available`), but not below the smallest size at
  // which everything can still be used.
  static QSize initial_size(const QSize& available);
  static constexpr QSize kSmallestSize{1000, 600};

  // Actions, named as the user interface describes them.
  void apply_controller();
  void set_model_parameters();
  void update_controller_fields();
  void reset_sp_time();
  void start();
  void toggle_pause();
  void reset_sim();
  void _step();
  void save_csv();
  void load_csv();
  QStringList _active_axes() const;
  void _rebuild_axes();
  void _redraw();
  void _on_mouse_move(QMouseEvent* event);
  static void _update_entry(QLineEdit* entry, const QString& value);
  // Plot tools: zoom and pan, the A/B cursors, the reference run, export.
  void start_or_pause();
  void follow_live();
  void keep_reference();
  void load_reference();
  void drop_reference();
  void export_plot();
  // Brings the analysis tab up to date with the loop in use.
  void update_analysis();
  // Exercises: "Zapisz ćwiczenie…", "Wczytaj ćwiczenie…".
  void save_exercise();
  void load_exercise();
  // Reads the exercise at `path` and applies it; a refused file is told in
  // a dialog and changes nothing.
  void open_exercise(const QString& path);
  // Reads the run file at `path` as "Wczytaj CSV" does after its dialog.
  void open_run_file(const QString& path);
  // Writes the fields, selects the lists, sets the switches and the seed,
  // then builds the loop from rest as "Zastosuj regulator" does. The run
  // series stays as it is; the seed is used from the next Start.
  void apply_exercise(const Exercise& exercise);
  // Every setting of the window as it stands, the seed included.
  Exercise exercise() const;

  // The run the window shows: its series, loop and settings.
  const regsim::Run& run() const { return run_; }
  // Beyond this many kept samples the oldest are dropped, whatever the
  // window: a step that does not advance time would otherwise fill memory.
  void set_kept_sample_limit(std::size_t most) { run_.set_kept_sample_limit(most); }

  // The dynamic property naming the setting of a switch ("plots.y").
  static constexpr const char* kSettingProperty = "setting";

  // The widget tests' one way to state no widget shows (tests/gui_lookup.h);
  // they find every widget by its accessible name, as a user would.
  friend struct GuiTestAccess;

 private:
  // Settings: each field feeds the run's settings as its text changes.
  ParamField a, b, c, k;
  ParamField kp, Ti, Td, u_min, u_max;
  ParamField x_min, x_max;
  ParamField sp_base, sp_amp, sp_freq, dt, window_length, noise_amp;
  // "Czas symulacji [s]:": a run pauses itself at the first sample at or
  // after this time; empty for an endless run.
  ParamField run_length;
  // "Opóźnienie [s]:" (dead time, plant frame), "Tt [s]:" (tracking, PID),
  // "u_wył:" and "u_zał:" (on/off levels), the load step and its time.
  ParamField delay, tt, u_off, u_on, load_amp, load_time;

  QComboBox* ctrl_type;
  QComboBox* sp_type;
  QComboBox* model_type;
  QComboBox* anti_windup_list;   // "Anti-windup:"
  QCheckBox* controller_switch;  // "Włącz regulator": set closes the loop
  QCheckBox* enable_noise;
  QCheckBox* enable_load;      // "Zakłócenie obciążenia"
  QCheckBox* start_from_rest;  // "Start od spoczynku": Start builds a new loop first
  QCheckBox* show_y;
  QCheckBox* show_u;
  QCheckBox* show_e;
  QCheckBox* show_sp;
  QLineEdit* time_readout;
  QLineEdit* value_readout;
  QGroupBox* pid_group = nullptr;
  QGroupBox* two_position_group = nullptr;
  QLabel* equation_picture = nullptr;
  QPushButton* start_button = nullptr;
  QPushButton* pause_button = nullptr;
  QPushButton* reset_button = nullptr;
  QPushButton* save_button = nullptr;
  QPushButton* load_button = nullptr;
  QPushButton* exercise_button = nullptr;  // "Ćwiczenie": a menu of the two below
  QAction* save_exercise_action = nullptr;
  QAction* load_exercise_action = nullptr;
  QPushButton* close_button = nullptr;
  QPushButton* apply_controller_button = nullptr;
  QPushButton* apply_params_button = nullptr;
  PlotView* plot = nullptr;
  QPushButton* follow_button = nullptr;
  QPushButton* reference_button = nullptr;
  QPushButton* export_button = nullptr;
  QAction* keep_reference_action = nullptr;
  QAction* load_reference_action = nullptr;
  QAction* drop_reference_action = nullptr;
  QLineEdit* ab_time = nullptr;   // B − A: time
  QLineEdit* ab_value = nullptr;  // B − A: value of the panel last clicked
  PlotNavigation* navigation = nullptr;
  PlotCursors* cursors = nullptr;
  ReferenceRun reference;
  QualityFiguresFrame* quality_figures = nullptr;
  LoopQualityMonitor* quality_monitor = nullptr;
  QTabWidget* plot_tabs = nullptr;  // "Przebiegi" (the plot), "Analiza" and "Mapa nastaw"
  AnalysisTab* analysis_tab = nullptr;
  TuningMapTab* map_tab = nullptr;

  bool running = false;
  bool paused = false;
  // What the plot keeps beside the run's series, told of every change to it.
  regsim::PlotIndex plot_index;
  QTimer tick_timer;  // the one pending tick of a run, single-shot
  FileDialogs dialogs;
  // Reads run files in the background; its progress shows on the status line.
  RunFileLoader* loader = nullptr;
  LoadProgress* load_progress = nullptr;
  RunPacer pacer{this};  // the list "Tempo:" and the clock it paces by

  void build_file_loading();
  // Reads `path` in the background, for the run or as the reference.
  void start_load(const QString& path, bool for_reference);
  void finish_load();
  void take_reference(std::optional<regsim::RunSeries>&& read, regsim::PlotIndex&& index, const QString& path);
  QString dialog_folder() const;
  void _build_ui();
  QWidget* build_settings_scroller();
  QWidget* build_controller_frame();
  QWidget* build_pid_group();
  QWidget* build_two_position_group();
  QWidget* build_plant_frame();
  QWidget* build_simulation_frame();
  QWidget* build_plot_side();
  QWidget* build_switch_frame();
  QWidget* build_equation_picture();
  void add_plot_tool_buttons(QBoxLayout* row);
  void add_cursor_fields(QBoxLayout* row);
  void wire_plot_tools();
  void add_shortcuts();
  void add_tooltips();
  // Mutes the labels of the setpoint fields the chosen type does not read
  // (amplitude and frequency of "Stała"), their tooltips saying so; the
  // fields stay editable.
  void mark_setpoint_fields();
  QWidget* wrap_in_tabs(QWidget* plots);
  void add_map_tab();
  // The plot of the tab shown, which "Eksportuj wykres" saves.
  QCustomPlot& shown_plot();
  // The analysis tab's note on active output limits, for the setpoint as the
  // fields give it and a run's "Nasycenie".
  void check_output_limits(std::optional<double> saturation);
  // The response of a model fitted in "Analiza", dashed over y.
  void show_model_curve(const regsim::StepIdentification& fit);
  // Keeps the run's settings equal to what the fields, lists and switches
  // give, from now on at every change.
  void follow_settings();
  void take_field(ParamField& field, double& setting);
  // The run's settings from now on are those the widgets give.
  void publish_settings();
  QCheckBox* box_of(const ExerciseKey& key) const;
  ParamField* field_of(const ExerciseKey& key);
  // A field a sample reads that cannot be read is still told at the sample
  // that reads it, as when every sample read its text.
  void update_sample_fallbacks();
  void tell_fallbacks_before_sample();
  bool record_sample();
  PlotView::Switches current_switches() const;
  void add_exercise_button(QBoxLayout* row);
  void show_status(const QString& text);
  // "1 próbkę", "22 próbki", "5 próbek": a count of samples in a message.
  static QString samples_text(std::size_t count);
  void put_on_status_line(const QString& text);
  QList<ParamField*> param_fields();
  // What Start says about the loop it is about to run, from the "Analiza" tab.
  QString instability_note() const;
  void check_run_end(double t);
  // Pacing and what the status line says about it (control_system_gui_pace.cpp).
  void add_pace_choice(QGridLayout* grid, int row);
  void add_disturbances(QGridLayout* grid, int row);
  void paced_tick(double step);
  QString start_notes(double step);
  QString step_mismatch_note() const;
  void report_step_mismatch();
  void report_lag();
  void report_kept_limit();
  void clear_status_if(const QString& text);
  // A plant-parameter message: one line on standard output, and the text on
  // the status line.
  void write_message(const QString& title, const QString& text);

  QMainWindow* root_;
  regsim::Run run_;
  // Every setting as the fields, lists and switches give it; its run
  // settings are the run's.
  Exercise settings_;
  // Some field that every tick or sample reads cannot be read (see
  // update_sample_fallbacks).
  bool sample_fallbacks_ = false;
  // Where the file dialogs open: the folder of the last file saved, loaded,
  // exported or read as a reference.
  QString last_folder_;
  bool lag_reported_ = false;
  bool kept_limit_reported_ = false;
  QString step_note_;  // the step-mismatch note last shown
  StatusNotes notes_;
  // Time at which the present run pauses itself, read at its Start.
  double run_end_ = std::numeric_limits<double>::infinity();
  bool run_end_reached_ = false;
  // A file was loaded into the paused run: the Start that resumes it says
  // whose state goes on.
  bool loaded_into_paused_run_ = false;
  // What the run goes on from after a load: the file's last time, the
  // loop's own state.
  QString continued_load_note() const;
};
