/*
 * Builds the tab's read-only figures, tuning row and plots, and fills them from one analysis of
 * the loop. show_loop() stores the analysis first, and the texts, the step note, the pole map and
 * the Bode plot are then all taken from that stored result. Tuning runs apart from it: tune()
 * reads the window's fields, not the loop on show, and writes gains back only on success. The
 * figures therefore stay as they are until show_loop() is called again.
 */
#include "analysis_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "bode_plot.h"
#include "loop_analysis_text.h"
#include "pid_tuning.h"
#include "pole_map.h"

namespace {

constexpr double settling_time_def = 5.0;

QString text_of(const std::string& s) { return QString::fromStdString(s); }
QString fixed(double value, int decimals) { return text_of(regsim::fixed_text(value, decimals)); }

// The dash stands in the field until the first show_loop() call. The accessible name is set here
// because the visible label is a separate widget, added later by add_figure().
QLineEdit* make_figure(QWidget* parent, const QString& label) {
  auto* field = new QLineEdit(parent);
  field->setReadOnly(true);
  field->setAccessibleName(label);
  field->setText("—");
  return field;
}

// Each figure takes two grid columns, the label in `column` and the field in the next one, so a
// second figure in the same row would have to start at column + 2.
void add_figure(QGridLayout* grid, int row, int column, const QString& label, QLineEdit* field) {
  auto* name = new QLabel(label);
  name->setBuddy(field);
  grid->addWidget(name, row, column);
  grid->addWidget(field, row, column + 1);
}

void show_text(QLineEdit* field, const std::string& text) {
  // Setting the text leaves the cursor at its end, which scrolls a long text out of view, so the
  // cursor has to be moved after this call.
  field->setText(text_of(text));
  field->setCursorPosition(0);  // the start of a long figure, not its end
  field->setToolTip(text_of(text));  // the whole of it, where the field is narrow
}

// Turns a failed tuning result into the status line's message. Some cases also print values from
// the result, so r.gains and r.rho must be filled in even when the tuning is refused. The switch
// has no default, so a compiler can warn about a failure kind that is not handled; None gives an
// empty string.
QString refusal(const regsim::TuningResult& r, double settling_time, double dt) {
  using regsim::TuningFailure;
  const QString prefix = "Dobór nastaw: ";
  const QString unchanged = " Nastaw nie zmieniono.";
  switch (r.failure) {
    case TuningFailure::BadSettlingTime:
      return prefix + "czas regulacji musi być dodatnią liczbą." + unchanged;
    case TuningFailure::UndefinedPlant:
      return prefix + "obiekt z a = 0 i b = 0 nie ma pochodnej." + unchanged;
    case TuningFailure::NoInput:
      return prefix + "przy k = 0 sterowanie nie działa na obiekt." + unchanged;
    case TuningFailure::NonFinite:
      return prefix + "nastawy wychodzą poza zakres liczb." + unchanged;
    case TuningFailure::NegativeGain:
      return prefix + QString("czas regulacji %1 s wymagałby ujemnej nastawy (Kp = %2, Ki = %3, Kd = %4).")
                          .arg(fixed(settling_time, 2), fixed(r.gains.kp, 4), fixed(r.gains.ki, 4),
                               fixed(r.gains.kd, 4)) +
             unchanged;
    case TuningFailure::UnstableSimulation:
      return prefix +
             QString("przy dt = %1 s symulacja z nastawami dla czasu regulacji %2 s byłaby niestabilna (ρ = %3); "
                     "wydłuż czas regulacji lub zmniejsz dt.")
                 .arg(text_of(regsim::format_number(dt)), fixed(settling_time, 2), fixed(r.rho, 4)) +
             unchanged;
    case TuningFailure::None:
      break;
  }
  return {};
}

}  // namespace

// The figures and plots are created in the initialiser list, since the build functions called from
// the body place them into layouts and need them to exist. Adding them to a layout hands them to
// that layout's widget, so Qt's parent chain deletes them with the tab.
AnalysisTab::AnalysisTab(Fields fields, QWidget* parent)
    : QWidget(parent),
      simulation_verdict(make_figure(this, "Stabilność (symulacja):")),
      rho(make_figure(this, "ρ:")),
      continuous_verdict(make_figure(this, "Stabilność (model ciągły):")),
      gain_margin(make_figure(this, "Zapas wzmocnienia:")),
      phase_margin(make_figure(this, "Zapas fazy:")),
      dominant_pole(make_figure(this, "Biegun dominujący:")),
      step_note(new QLabel(this)),
      pole_map(new PoleMap(this)),
      bode(new BodePlot(this)),
      settling_time(this, settling_time_def, "Czas regulacji [s]:"),
      tune_button(new QPushButton("Dobierz nastawy", this)),
      fields_(fields) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->addWidget(build_figures());
  column->addWidget(build_tuning());

  step_note->setWordWrap(true);
  step_note->setStyleSheet("color: #b00000;");
  // A hidden widget takes no room in the layout, so the plots get the whole height until there is
  // something to warn about.
  step_note->hide();
  column->addWidget(step_note);

  auto* plots = new QHBoxLayout;
  plots->addWidget(pole_map, 2);
  plots->addWidget(bode, 3);
  // Only the plots have a stretch factor, so extra height goes to them and not to the figures or
  // the tuning row.
  column->addLayout(plots, 1);
}

QWidget* AnalysisTab::build_figures() {
  // The holder has no parent yet; it gets one when the constructor adds it to the tab's layout.
  auto* holder = new QWidget;
  auto* grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(2);
  // One figure a row, each field as wide as the tab: a margin or a pole
  // with ζ and ωn is read whole, not cut mid-number.
  add_figure(grid, 0, 0, "Stabilność (symulacja):", simulation_verdict);
  add_figure(grid, 1, 0, "ρ:", rho);
  add_figure(grid, 2, 0, "Stabilność (model ciągły):", continuous_verdict);
  add_figure(grid, 3, 0, "Zapas wzmocnienia:", gain_margin);
  add_figure(grid, 4, 0, "Zapas fazy:", phase_margin);
  add_figure(grid, 5, 0, "Biegun dominujący:", dominant_pole);
  grid->setColumnStretch(1, 1);
  return holder;
}

QWidget* AnalysisTab::build_tuning() {
  auto* frame = new QGroupBox("Dobór nastaw PID");
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(6, 2, 6, 2);
  auto* label = new QLabel(settling_time.label);
  label->setBuddy(settling_time.edit);
  // Room for six digits plus 12 pixels for the frame and padding: with digits 8 pixels wide the
  // field is 60 pixels.
  settling_time.edit->setFixedWidth(settling_time.edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6 + 12);
  row->addWidget(label);
  row->addWidget(settling_time.edit);
  tune_button->setAccessibleName(tune_button->text());
  tune_button->setToolTip("Lokowanie biegunów modelu ciągłego: potrójny biegun −ω (PID), a dla a = 0 podwójny "
                          "(PI), tak by odpowiedź skokowa weszła w pas ±2 % po zadanym czasie. Nastawy trafiają do "
                          "pól Kp, Ki, Kd; zatwierdza je „Zastosuj regulator”.");
  row->addWidget(tune_button);
  row->addStretch(1);
  connect(tune_button, &QPushButton::clicked, this, &AnalysisTab::tune);
  return frame;
}

void AnalysisTab::show_loop(const regsim::ControlSystem& loop, bool closed) {
  ++analysis_count_;
  // Must come before the calls below, as show_step_note() and both plots read analysis_. With the
  // controller switched off the loop is analysed as open, even though the controller is still
  // passed in.
  analysis_ = regsim::analyze_loop(loop.params, loop.dt, loop.controller, closed);
  const regsim::AnalysisTexts texts = regsim::describe(analysis_);
  show_text(simulation_verdict, texts.simulation);
  show_text(rho, texts.rho);
  show_text(continuous_verdict, texts.continuous);
  show_text(gain_margin, texts.gain_margin);
  show_text(phase_margin, texts.phase_margin);
  show_text(dominant_pole, texts.dominant_pole);
  show_step_note(loop.dt);
  pole_map->show_poles(analysis_.discrete_poles, analysis_.exact_poles);
  bode->show_loop(analysis_);
}

void AnalysisTab::show_step_note(double dt) {
  QString note;
  // At most one of the two notes is shown. The step limit is dereferenced without a check, so
  // dt_too_large() may be true only when stable_step_limit holds a value. The limit is given to
  // three significant digits, so 0.04567 reads 0.0457.
  if (analysis_.dt_too_large()) {
    note = QString("Krok dt = %1 s jest za duży dla całkowania metodą RK4: model ciągły jest stabilny, ale "
                   "symulacja z tym krokiem rośnie bez ograniczeń. Stabilna jest dopiero przy dt poniżej "
                   "około %2 s.")
               .arg(text_of(regsim::format_number(dt)), QString::number(*analysis_.stable_step_limit, 'g', 3));
  } else if (analysis_.diverges_at_every_step()) {
    note = "Model ciągły jest stabilny, ale symulacja rośnie bez ograniczeń przy każdym dt, także dowolnie małym: "
           "niestabilność wnosi regulator dyskretny (pochodna liczona z różnicy błędów kolejnych kroków), nie "
           "całkowanie. Zmniejsz Kd.";
  }
  step_note->setText(note);
  step_note->setAccessibleName(note);
  // With neither condition met the note is empty and the label is hidden, which also clears a
  // warning left from the previous loop.
  step_note->setVisible(!note.isEmpty());
}

void AnalysisTab::tune() {
  const double ts = settling_time.read();
  const double step = fields_.dt->read();
  const regsim::PlantParams plant{fields_.a->read(), fields_.b->read(), fields_.c->read(), fields_.k->read()};
  // The step takes part in the tuning because the gains are also judged by the simulation they
  // would give, not by the continuous model alone.
  const regsim::TuningResult r = regsim::tune_pid(plant, ts, step);
  // The refusal returns before the first write, so the three gain fields change together or not at
  // all.
  if (r.failure != regsim::TuningFailure::None) {
    emit status_message(refusal(r, ts, step));
    return;
  }
  fields_.kp->write(r.gains.kp);
  fields_.ki->write(r.gains.ki);
  fields_.kd->write(r.gains.kd);
  // The minus sign belongs to the text and r.omega is the distance from the origin: a value of 1.2
  // means poles at −1.2 rad/s.
  emit status_message(QString("Dobrano nastawy dla czasu regulacji %1 s (bieguny w −%2 rad/s); zatwierdź je "
                              "przyciskiem „Zastosuj regulator”.")
                          .arg(fixed(ts, 2), fixed(r.omega, 4)));
}
