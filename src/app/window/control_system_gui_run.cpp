// Run side of the window: setpoint, Start / Pauza / Reset and the tick.
#include <QCheckBox>
#include <QComboBox>
#include <algorithm>
#include <utility>

#include "analysis_tab.h"
#include "control_system_gui.h"
#include "loop_analysis_text.h"
#include "loop_quality_monitor.h"
#include "readout.h"
#include "tick_period.h"

void ControlSystemGUI::reset_sp_time() { run_.reset_sp_time(); }

void ControlSystemGUI::start() {
  if (running && !paused) return;
  // A run that reached its length is over: this Start begins a new one,
  // from rest when "Start od spoczynku" says so.
  if (running && run_end_reached_) paused = false;
  if (paused) {
    paused = false;
    pacer.release();  // the pause is not owed to the clock
    if (running && std::exchange(loaded_into_paused_run_, false)) show_status(continued_load_note());
    return;
  }
  loaded_into_paused_run_ = false;
  // A stopped run's reason no longer applies; what this run will do
  // differently from what the fields suggest does, and is said at once.
  const StatusNotes::Action action(notes_, true);
  // From rest: exactly what "Zastosuj regulator" would build now.
  if (start_from_rest->isChecked()) apply_controller();
  run_end_ = run_length.read();
  run_end_reached_ = false;
  running = true;
  paused = false;
  run_.start();
  kept_limit_reported_ = false;
  lag_reported_ = false;
  notes_.say(start_notes(dt.read()));
  notes_.say(instability_note());
  quality_monitor->run_restarted();
  // A tick still pending from a run that Reset ended would start a second
  // chain beside this one.
  tick_timer.stop();
  _step();
}

void ControlSystemGUI::toggle_pause() {
  paused = !paused;
  pacer.release();
}

void ControlSystemGUI::reset_sim() {
  running = false;
  paused = false;
  loaded_into_paused_run_ = false;
  tick_timer.stop();
  run_.clear();
  quality_monitor->run_restarted();
  _redraw();
  // As written, Reset keeps the plant, the controller's memory and the line
  // of past outputs: a student who sees the plot emptied expects a run
  // from rest, and after a dead time of 1 s saw half of it.
  show_status(start_from_rest->isChecked()
                  ? QString("Reset: usunięto próbki; następny Start zacznie od spoczynku („Start od spoczynku”).")
                  : QString("Reset: usunięto próbki; obiekt, regulator i opóźnienie zachowują stan. Od spoczynku "
                            "zaczyna „Zastosuj regulator” lub „Start od spoczynku”."));
}

QString ControlSystemGUI::continued_load_note() const {
  // Short enough for the status line of the first window size.
  return QString("Przebieg idzie dalej od t = %1 s z pliku, ale ze stanem obiektu i regulatora, nie z pliku: y może "
                 "skoczyć.")
      .arg(QString::fromStdString(regsim::format_fixed2(run_.previous_time())));
}

void ControlSystemGUI::_step() {
  const StatusNotes::Action action(notes_, false);
  // Parsed when its text changed; read again only to tell a fallback.
  const double step = sample_fallbacks_ ? dt.read() : run_.settings().dt;
  if (!running) return;
  if (paused) {
    // Nothing is recorded while paused: a 0 ms period would only spin a core.
    constexpr int paused_period_ms = 10;
    tick_timer.start(std::max(regsim::tick_period_ms(step), paused_period_ms));
    return;
  }
  if (pacer.follows_clock(step)) {
    paced_tick(step);
    return;
  }
  const bool recorded = record_sample();
  // Also after a failed step: the first tick of a run has replaced the
  // series by the start sample, and the plot must not show the last run.
  _redraw();
  if (recorded) tick_timer.start(regsim::tick_period_ms(step));
}

bool ControlSystemGUI::record_sample() {
  if (sample_fallbacks_) tell_fallbacks_before_sample();
  const regsim::RecordOutcome outcome = run_.record();
  if (!outcome.recorded) {
    // The run stops advancing (running stays set until Reset) and says why.
    show_status(QString("Symulacja zatrzymana: %1 Zmień parametry obiektu, zastosuj regulator i naciśnij Reset.")
                    .arg(QString::fromStdString(outcome.failure)));
    return false;
  }
  quality_monitor->after_tick(outcome.y, outcome.closed);
  check_run_end(run_.previous_time());
  // The window was read after the sample: its note comes after the others.
  if (sample_fallbacks_) window_length.read();
  if (outcome.beyond_kept_limit) report_kept_limit();
  return true;
}

void ControlSystemGUI::tell_fallbacks_before_sample() {
  // In the order a sample used them: the setpoint, the disturbance, the load.
  for (const ParamField* field : {&sp_base, &sp_amp, &sp_freq}) field->read();
  if (enable_noise->isChecked()) noise_amp.read();
  if (enable_load->isChecked()) {
    for (const ParamField* field : {&load_time, &load_amp}) field->read();
  }
}

void ControlSystemGUI::check_run_end(double t) {
  if (run_end_reached_ || !(t >= run_end_)) return;
  // Paused, not stopped: the series and the figures stay to be read, and
  // Start goes on from here.
  run_end_reached_ = true;
  paused = true;
  pacer.release();
  show_status(QString("Koniec przebiegu: t = %1 s").arg(QString::fromStdString(regsim::format_fixed2(t))));
}

QString ControlSystemGUI::instability_note() const {
  if (!analysis_tab) return {};
  const regsim::LoopAnalysis& analysis = analysis_tab->analysis();
  if (analysis.scope != regsim::AnalysisScope::Linear) return {};
  const QString rho = QString::fromStdString(regsim::describe(analysis).rho);
  if (analysis.simulation == regsim::Stability::Unstable) {
    return QString("Analiza: pętla jest niestabilna (ρ = %1): wyjście będzie rosło bez ograniczeń.").arg(rho);
  }
  if (analysis.continuous == regsim::Stability::Unstable) {
    return QString("Analiza: model ciągły pętli jest niestabilny, choć symulacja z tym dt go tłumi (ρ = %1).")
        .arg(rho);
  }
  return {};
}
