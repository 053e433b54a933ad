#include "window/run_driver.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include "window/form_widgets.h"
#include "window/loop_quality_monitor.h"
#include "text/number_text.h"
#include "text/polish_count.h"
#include "plot/readout.h"
#include "files/setting_names.h"
#include "window/settings_panel.h"
#include "pacing/tick_period.h"

namespace {

QString number(double x) { return QString::fromStdString(regsim::format_number(x)); }

// A run trails its clock visibly from this many wall seconds on, and is back
// on time below the second figure; the gap keeps the note from flickering.
constexpr double lag_shown_s = 0.25;
constexpr double lag_gone_s = 0.05;

}  // namespace

RunDriver::RunDriver(QObject* parent, SettingsPanel& settings, StatusNotes& notes)
    : QObject(parent), settings_(settings), notes_(notes), run_(settings.run_settings()) {
  tick_timer_.setSingleShot(true);
  // Coarse timers may fire 5 % early or late; the run is paced by this one.
  tick_timer_.setTimerType(Qt::PreciseTimer);
  connect(&tick_timer_, &QTimer::timeout, this, &RunDriver::_step);
  // The run's settings follow the panel's at every change.
  connect(&settings_, &SettingsPanel::changed, this, [this] { run_.settings() = settings_.run_settings(); });
  run_.rebuild_loop();
  run_.set_series_observer(&plot_index_);
  connect(&settings_, &SettingsPanel::controller_requested, this, &RunDriver::apply_controller);
  // After the button's own action, which may have brought the step in line.
  connect(&settings_, &SettingsPanel::controller_requested, this, &RunDriver::report_step_mismatch);
  connect(&settings_, &SettingsPanel::plant_requested, this, &RunDriver::set_model_parameters);
  connect(&settings_, &SettingsPanel::setpoint_type_written, this, &RunDriver::reset_sp_time);
  connect(settings_.dt_edit(), &QLineEdit::textChanged, this, &RunDriver::report_step_mismatch);
  // A new pace counts from now, as a resume does.
  connect(settings_.pace_list(), &QComboBox::currentIndexChanged, this, [this](int index) {
    pacer_.set_mode(static_cast<regsim::PaceMode>(index));
    lag_reported_ = false;
  });
}

void RunDriver::add_buttons(QBoxLayout* row) {
  start_button_ = make_button("Start");
  auto* pause_button = make_button("Pauza");
  auto* reset_button = make_button("Reset");
  start_button_->setToolTip(
      "Rozpoczyna nowy przebieg od t = 0 (wstrzymany wznawia). Bez „Start od spoczynku” obiekt i regulator "
      "ruszają ze stanu, w którym zostawił je poprzedni przebieg; z nim Start najpierw buduje nową pętlę z pól, "
      "jak „Zastosuj regulator”. Skrót: Spacja.");
  pause_button->setToolTip("Wstrzymuje lub wznawia przebieg. Skrót: Spacja.");
  reset_button->setToolTip("Zatrzymuje przebieg i czyści dane. Skrót: Ctrl+R.");
  for (QPushButton* b : {start_button_, pause_button, reset_button}) row->addWidget(b);
  connect(start_button_, &QPushButton::clicked, this, &RunDriver::start);
  connect(pause_button, &QPushButton::clicked, this, &RunDriver::toggle_pause);
  connect(reset_button, &QPushButton::clicked, this, &RunDriver::reset_sim);
}

void RunDriver::watch(LoopQualityMonitor* monitor, std::function<QString()> instability_note) {
  monitor_ = monitor;
  instability_note_ = std::move(instability_note);
}

void RunDriver::apply_controller() {
  const StatusNotes::Action action(notes_, false);
  settings_.read_controller_fields();
  // A new loop: the plant starts from rest and the controller's memory is new.
  run_.rebuild_loop();
  emit loop_changed();
}

void RunDriver::set_model_parameters() {
  const StatusNotes::Action action(notes_, false);
  settings_.take_preset();
  run_.apply_plant();
  emit loop_changed();
  settings_.confirm_plant();
}

void RunDriver::load(regsim::RunSeries&& series, regsim::PlotIndex&& index) {
  run_.set_series_observer(nullptr);
  run_.load(std::move(series));
  plot_index_ = index.size() == run_.series().size() ? std::move(index) : regsim::PlotIndex(run_.series());
  run_.set_series_observer(&plot_index_);
}

void RunDriver::force_flags(bool now_running, bool now_paused) {
  running = now_running;
  paused = now_paused;
}

void RunDriver::start_or_pause() {
  if (running) {
    toggle_pause();
  } else {
    start();
  }
}

void RunDriver::start() {
  if (running && !paused) return;
  // A run that reached its length is over: this Start begins a new one,
  // from rest when "Start od spoczynku" says so.
  if (running && run_end_reached_) paused = false;
  if (paused) {
    paused = false;
    pacer_.release();  // the pause is not owed to the clock
    if (running && std::exchange(loaded_into_paused_run_, false)) notes_.say(continued_load_note());
    return;
  }
  loaded_into_paused_run_ = false;
  // A stopped run's reason no longer applies; what this run will do
  // differently from what the fields suggest does, and is said at once.
  const StatusNotes::Action action(notes_, true);
  // From rest: exactly what "Zastosuj regulator" would build now.
  if (settings_.starts_from_rest()) apply_controller();
  run_end_ = settings_.read_run_length();
  run_end_reached_ = false;
  running = true;
  paused = false;
  run_.start();
  kept_limit_reported_ = false;
  lag_reported_ = false;
  notes_.say(start_notes(settings_.read_dt()));
  if (instability_note_) notes_.say(instability_note_());
  if (monitor_) monitor_->run_restarted();
  // A tick still pending from a run that Reset ended would start a second
  // chain beside this one.
  tick_timer_.stop();
  _step();
}

void RunDriver::toggle_pause() {
  paused = !paused;
  pacer_.release();
}

void RunDriver::reset_sim() {
  running = false;
  paused = false;
  loaded_into_paused_run_ = false;
  tick_timer_.stop();
  run_.clear();
  if (monitor_) monitor_->run_restarted();
  emit sampled();
  // As written, Reset keeps the plant, the controller's memory and the line
  // of past outputs: a student who sees the plot emptied expects a run
  // from rest, and after a dead time of 1 s saw half of it.
  notes_.say(settings_.starts_from_rest()
                 ? QString("Reset: usunięto próbki; następny Start zacznie od spoczynku („Start od spoczynku”).")
                 : QString("Reset: usunięto próbki; obiekt, regulator i opóźnienie zachowują stan. Od spoczynku "
                           "zaczyna „Zastosuj regulator” lub „Start od spoczynku”."));
}

QString RunDriver::continued_load_note() const {
  // Short enough for the status line of the first window size.
  return QString("Przebieg idzie dalej od t = %1 s z pliku, ale ze stanem obiektu i regulatora, nie z pliku: y może "
                 "skoczyć.")
      .arg(QString::fromStdString(regsim::format_fixed2(run_.previous_time())));
}

void RunDriver::tell_after_load() {
  // A run in progress goes on after the file's last sample (a run that
  // reached its length is over: its next Start begins a new one).
  if (running && !paused && !run_.series().empty()) notes_.say(continued_load_note());
  loaded_into_paused_run_ = running && paused && !run_end_reached_;
}

void RunDriver::_step() {
  const StatusNotes::Action action(notes_, false);
  // Parsed when its text changed; read again only to tell a fallback.
  const double step = settings_.sample_fallbacks() ? settings_.read_dt() : run_.settings().dt;
  if (!running) return;
  if (paused) {
    // Nothing is recorded while paused: a 0 ms period would only spin a core.
    constexpr int paused_period_ms = 10;
    tick_timer_.start(std::max(regsim::tick_period_ms(step), paused_period_ms));
    return;
  }
  if (pacer_.follows_clock(step)) {
    paced_tick(step);
    return;
  }
  const bool recorded = record_sample();
  // Also after a failed step: the first tick of a run has replaced the
  // series by the start sample, and the plot must not show the last run.
  emit sampled();
  if (recorded) tick_timer_.start(regsim::tick_period_ms(step));
}

bool RunDriver::record_sample() {
  if (settings_.sample_fallbacks()) settings_.tell_sample_fallbacks();
  const regsim::RecordOutcome outcome = run_.record();
  if (!outcome.recorded) {
    report_failure(outcome.failure);
    return false;
  }
  after_record(outcome);
  return true;
}

void RunDriver::report_failure(const std::string& failure) {
  // The run stops advancing (running stays set until Reset) and says why.
  notes_.say(QString("Symulacja zatrzymana: %1 Zmień parametry obiektu, zastosuj regulator i naciśnij Reset.")
                  .arg(QString::fromStdString(failure)));
}

void RunDriver::after_record(const regsim::RecordOutcome& outcome) {
  if (monitor_) monitor_->after_sample(outcome.sample, outcome.closed);
  check_run_end(run_.previous_time());
  // The window was read after the sample: its note comes after the others.
  if (settings_.sample_fallbacks()) settings_.tell_window_fallback();
  if (outcome.beyond_kept_limit) report_kept_limit();
}

void RunDriver::check_run_end(double t) {
  if (run_end_reached_ || !(t >= run_end_)) return;
  // Paused, not stopped: the series and the figures stay to be read, and
  // Start goes on from here.
  run_end_reached_ = true;
  paused = true;
  pacer_.release();
  notes_.say(QString("Koniec przebiegu: t = %1 s").arg(QString::fromStdString(regsim::format_fixed2(t))));
}

void RunDriver::paced_tick(double step) {
  const std::size_t due = pacer_.begin_tick(step, run_.series().generation());
  // A field's fallback is told at every sample, between its steps: such a
  // run is recorded in place.
  const bool ahead = pacer_.mode() == regsim::PaceMode::Max && !settings_.sample_fallbacks() && due > 0;
  const TickBatch batch = ahead ? record_ahead(due) : record_in_place(due);
  emit sampled();
  pacer_.end_tick(batch.recorded, step);
  if (batch.failed) return;  // the run stops advancing, as at the written pace
  report_lag();
  tick_timer_.start(pacer_.wait_ms(step));
}

RunDriver::TickBatch RunDriver::record_in_place(std::size_t due) {
  TickBatch batch;
  // A run that reached its end pauses within the batch.
  while (batch.recorded < due && !paused) {
    if (!record_sample()) {
      batch.failed = true;
      break;
    }
    ++batch.recorded;
  }
  return batch;
}

RunDriver::TickBatch RunDriver::record_ahead(std::size_t due) {
  // The worker stops where the run pauses; past its end (a Start that goes
  // on) it never does, as no NaN is reached.
  const double stop_at = run_end_reached_ ? std::numeric_limits<double>::quiet_NaN() : run_end_;
  if (!worker_.begin(run_.stepper(), due, stop_at)) return record_in_place(due);
  TickBatch batch;
  while (!paused) {
    const std::size_t ready = worker_.ready();
    if (batch.recorded == ready) {
      if (worker_.finished() && batch.recorded == worker_.ready()) break;
      std::this_thread::yield();
      continue;
    }
    while (batch.recorded < ready && !paused) after_record(run_.keep(worker_.at(batch.recorded++)));
  }
  regsim::SampleStepper& stepper = worker_.finish();
  run_.resume_from(stepper);
  if (worker_.failed() && !paused) {
    report_failure(stepper.failure());
    batch.failed = true;
  }
  return batch;
}

QString RunDriver::start_notes(double step) {
  QStringList notes;
  if (!(step > 0)) {
    notes << QString("dt = %1 s nie posuwa czasu naprzód: przebieg nie będzie szedł w tempie zegara.").arg(number(step));
  } else if (pacer_.mode() == regsim::PaceMode::TickClock && step < 0.001) {
    notes << QString("dt = %1 s jest krótsze niż 1 ms, a zegar odmierza pełne milisekundy: przebieg nie będzie "
                     "szedł w tempie zegara (tempo „Czas rzeczywisty” nadąża).")
                 .arg(number(step));
  }
  step_note_ = step_mismatch_note();
  if (!step_note_.isEmpty()) notes << step_note_;
  return notes.join(' ');
}

QString RunDriver::step_mismatch_note() const {
  const double field = settings_.read_dt();
  const double step = run_.loop().dt;
  if (field == step) return {};
  return QString("Krok całkowania pozostaje %1 s do czasu „Zastosuj regulator”; dt = %2 s zmienia na razie tylko oś "
                 "czasu i tempo.")
      .arg(number(step), number(field));
}

void RunDriver::report_step_mismatch() {
  if (!running) return;
  const QString note = step_mismatch_note();
  if (note.isEmpty()) {
    notes_.clear_if_shown(step_note_);
  } else {
    notes_.say(note);
  }
  step_note_ = note;
}

void RunDriver::report_lag() {
  const QString note = QString("Tempo „%1”: symulacja nie nadąża za zegarem; żadna próbka nie jest pomijana, więc "
                               "czas symulacji zostaje w tyle.")
                           .arg(pace_names().at(static_cast<qsizetype>(pacer_.mode())));
  const double lag = pacer_.lag_seconds();
  if (!lag_reported_ && lag > lag_shown_s) {
    notes_.say(note);
    lag_reported_ = true;
  } else if (lag_reported_ && lag < lag_gone_s) {
    notes_.clear_if_shown(note);
    lag_reported_ = false;
  }
}

void RunDriver::report_kept_limit() {
  if (kept_limit_reported_) return;
  kept_limit_reported_ = true;
  constexpr regsim::PolishNoun kept{"zachowaną próbkę", "zachowane próbki", "zachowanych próbek"};
  notes_.say(QString("Przebieg przekroczył %1: najstarsze są odrzucane, bo okno czasu ich nie usuwa.")
                  .arg(QString::fromStdString(regsim::polish_count(run_.kept_sample_limit(), kept))));
}

