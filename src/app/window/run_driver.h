#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <limits>
#include <string>

#include "plot/plot_index.h"
#include "run/run.h"
#include "window/run_pacer.h"
#include "window/sample_worker.h"
#include "window/status_notes.h"

class LoopQualityMonitor;
class QBoxLayout;
class QPushButton;
class SettingsPanel;

// The run the window shows and what drives it: its loop built from the
// settings panel, the tick timer and its pacer, "Start", "Pauza", "Reset",
// the run's end and what the status line says about a run.
class RunDriver : public QObject {
  Q_OBJECT

 public:
  RunDriver(QObject* parent, SettingsPanel& settings, StatusNotes& notes);

  // "Start", "Pauza", "Reset", each with its tooltip, added to `row`.
  void add_buttons(QBoxLayout* row);
  QPushButton* start_button() const { return start_button_; }
  // The quality figures told of every sample; `instability_note` is what
  // Start says about the loop it is about to run.
  void watch(LoopQualityMonitor* monitor, std::function<QString()> instability_note);

  // Actions, named as the user interface describes them.
  void apply_controller();
  void set_model_parameters();
  void reset_sp_time() { run_.reset_sp_time(); }
  void start();
  void toggle_pause();
  void reset_sim();
  void start_or_pause();
  void _step();

  // The run: its series, loop and settings, and what the plot keeps beside
  // its series.
  const regsim::Run& run() const { return run_; }
  regsim::PlotIndex& plot_index() { return plot_index_; }
  // A read run file's samples, with the index built as they were read.
  void load(regsim::RunSeries&& series, regsim::PlotIndex&& index);
  // After the load is told: a run going on says whose state goes on, and
  // a paused one says it at the Start that resumes it.
  void tell_after_load();
  bool is_running() const { return running; }
  bool is_paused() const { return paused; }
  // The one pending tick of a run, single-shot.
  QTimer& tick_timer() { return tick_timer_; }
  // Beyond this many kept samples the oldest are dropped, whatever the
  // window: a step that does not advance time would otherwise fill memory.
  void set_kept_sample_limit(std::size_t most) { run_.set_kept_sample_limit(most); }
  // The PID's parts kept beside the samples while a plot draws them.
  void keep_pid_parts(bool keep) { run_.set_keeps_pid_parts(keep); }
  // A state no action gives at once, for tests that start in it.
  void force_flags(bool running, bool paused);

 signals:
  // The run's series changed: after every tick and a Reset.
  void sampled();
  // The loop in use was built anew or its plant changed.
  void loop_changed();

 private:
  // What one paced tick recorded, and whether the loop's step failed.
  struct TickBatch {
    std::size_t recorded = 0;
    bool failed = false;
  };
  bool record_sample();
  void report_failure(const std::string& failure);
  void after_record(const regsim::RecordOutcome& outcome);
  void paced_tick(double step);
  TickBatch record_in_place(std::size_t due);
  // "Maks.": the samples are computed on the worker's thread while this one
  // keeps them, in the same order and with the same bits.
  TickBatch record_ahead(std::size_t due);
  void check_run_end(double t);
  QString start_notes(double step);
  QString step_mismatch_note() const;
  void report_step_mismatch();
  void report_lag();
  void report_kept_limit();

  SettingsPanel& settings_;
  StatusNotes& notes_;
  regsim::Run run_;
  regsim::PlotIndex plot_index_;
  QTimer tick_timer_;
  RunPacer pacer_;
  SampleWorker worker_;
  LoopQualityMonitor* monitor_ = nullptr;
  std::function<QString()> instability_note_;
  QPushButton* start_button_ = nullptr;
  bool running = false;
  bool paused = false;
  bool lag_reported_ = false;
  bool kept_limit_reported_ = false;
  QString step_note_;  // the step-mismatch note last shown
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
