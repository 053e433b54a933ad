// Pace side of the window: the list "Tempo:", clock-following ticks and what
// the status line says about the pace and the step of a run.
#include <QBoxLayout>
#include <QGridLayout>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>

#include "control_system_gui.h"
#include "number_text.h"
#include "polish_count.h"

namespace {

QString number(double x) { return QString::fromStdString(regsim::format_number(x)); }

// A run trails its clock visibly from this many wall seconds on, and is back
// on time below the second figure; the gap keeps the note from flickering.
constexpr double lag_shown_s = 0.25;
constexpr double lag_gone_s = 0.05;

}  // namespace

void ControlSystemGUI::add_pace_choice(QGridLayout* grid, int row) {
  // With dt and the window among the settings of the simulation.
  auto* label = new QLabel("Tempo:");
  label->setBuddy(pacer.list);
  grid->addWidget(label, row, 0, Qt::AlignLeft);
  grid->addWidget(pacer.list, row, 1, 1, 3, Qt::AlignLeft);
  // A new pace counts from now, as a resume does.
  connect(pacer.list, &QComboBox::currentIndexChanged, this, [this] {
    lag_reported_ = false;
    // "Maks." shows its run at screen rate, whatever a repaint takes from it.
    plot->set_repaint_every_frame(pacer.mode() == regsim::PaceMode::Max);
  });
  connect(dt.edit, &QLineEdit::textChanged, this, &ControlSystemGUI::report_step_mismatch);
  // After the button's own action, which may have brought the step in line.
  connect(apply_controller_button, &QPushButton::clicked, this, &ControlSystemGUI::report_step_mismatch);
}

void ControlSystemGUI::paced_tick(double step) {
  const std::size_t due = pacer.begin_tick(step, run_.series().generation());
  std::size_t recorded = 0;
  bool failed = false;
  // A run that reached its end pauses within the batch.
  while (recorded < due && !paused) {
    if (!record_sample()) {
      failed = true;
      break;
    }
    ++recorded;
  }
  _redraw();
  pacer.end_tick(recorded, step);
  if (failed) return;  // the run stops advancing, as at the written pace
  report_lag();
  tick_timer.start(pacer.wait_ms(step));
}

QString ControlSystemGUI::start_notes(double step) {
  QStringList notes;
  if (!(step > 0)) {
    notes << QString("dt = %1 s nie posuwa czasu naprzód: przebieg nie będzie szedł w tempie zegara.").arg(number(step));
  } else if (pacer.mode() == regsim::PaceMode::TickClock && step < 0.001) {
    notes << QString("dt = %1 s jest krótsze niż 1 ms, a zegar odmierza pełne milisekundy: przebieg nie będzie "
                     "szedł w tempie zegara (tempo „Czas rzeczywisty” nadąża).")
                 .arg(number(step));
  }
  step_note_ = step_mismatch_note();
  if (!step_note_.isEmpty()) notes << step_note_;
  return notes.join(' ');
}

QString ControlSystemGUI::step_mismatch_note() const {
  const double field = dt.read();
  const double step = run_.loop().dt;
  if (field == step) return {};
  return QString("Krok całkowania pozostaje %1 s do czasu „Zastosuj regulator”; dt = %2 s zmienia na razie tylko oś "
                 "czasu i tempo.")
      .arg(number(step), number(field));
}

void ControlSystemGUI::report_step_mismatch() {
  if (!running) return;
  const QString note = step_mismatch_note();
  if (note.isEmpty()) {
    clear_status_if(step_note_);
  } else {
    show_status(note);
  }
  step_note_ = note;
}

void ControlSystemGUI::report_lag() {
  const QString note = QString("Tempo „%1”: symulacja nie nadąża za zegarem; żadna próbka nie jest pomijana, więc "
                               "czas symulacji zostaje w tyle.")
                           .arg(pacer.list->currentText());
  const double lag = pacer.lag_seconds();
  if (!lag_reported_ && lag > lag_shown_s) {
    show_status(note);
    lag_reported_ = true;
  } else if (lag_reported_ && lag < lag_gone_s) {
    clear_status_if(note);
    lag_reported_ = false;
  }
}

void ControlSystemGUI::report_kept_limit() {
  if (kept_limit_reported_) return;
  kept_limit_reported_ = true;
  constexpr regsim::PolishNoun kept{"zachowaną próbkę", "zachowane próbki", "zachowanych próbek"};
  show_status(QString("Przebieg przekroczył %1: najstarsze są odrzucane, bo okno czasu ich nie usuwa.")
                  .arg(QString::fromStdString(regsim::polish_count(run_.kept_sample_limit(), kept))));
}

void ControlSystemGUI::clear_status_if(const QString& text) {
  // Other notes may share the line (those of Start); any text that still
  // holds this one goes with it.
  if (root_ && !text.isEmpty() && root_->statusBar()->currentMessage().contains(text)) {
    root_->statusBar()->clearMessage();
  }
}
