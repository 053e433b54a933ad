/*
 * Shows how stable the applied control loop is and offers new controller gains for it. show_loop()
 * takes the loop in use, analyses it and keeps the result, which the notes under the figures, the
 * plots and write_scaled_gains() then draw on. Tuning runs the other way: tune() branches to pole
 * placement, a critical-gain rule or a model rule, and all of them end in show_rule() or in a
 * refusal. rules_ and rule_steps_ run in parallel, and the variant list indexes both. Gains go no
 * further than the text of the input fields; applying them is a separate step, so until the next
 * show_loop() the figures belong to the old gains.
 */
#include "analysis/analysis_tab.h"

#include <QApplication>
#include <QPalette>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "analysis/bode_plot.h"
#include "analysis/loop_plots.h"
#include "analysis/model_choice.h"
#include "analysis/delayed_loop.h"
#include "analysis/nyquist_plot.h"
#include "analysis/robustness.h"
#include "analysis/root_locus.h"
#include "analysis/root_locus_plot.h"
#include "analysis/identification_text.h"
#include "analysis/loop_analysis_text.h"
#include "figures/loop_figures.h"
#include "analysis/model_rules.h"
#include "text/number_text.h"
#include "analysis/pid_tuning.h"
#include "analysis/pole_map.h"
#include "analysis/tuning_rule_text.h"

namespace {

// In seconds, like the label of the settling_time field it is passed to.
constexpr double settling_time_def = 5.0;


// A quick step runs at most this many ticks: it answers a click.
constexpr double max_quick_step_ticks = 200'000;

// fromStdString() reads the bytes as UTF-8, which keeps letters such as ρ and ζ in the analysis
// texts whole.
QString text_of(const std::string& s) { return QString::fromStdString(s); }

// A read-only line edit rather than a label, so the user can still select and copy the figure. The
// dash stands until a first result replaces it, and show_variant() goes back to it when there is
// nothing to show.
QLineEdit* make_figure(QWidget* parent, const QString& label) {
  auto* field = new QLineEdit(parent);
  field->setReadOnly(true);
  field->setAccessibleName(label);
  field->setText("—");
  return field;
}

// Takes two grid columns at least: the label in the given one, the field from the next one on.
// With column 0 and span 3, as for the dominant pole, the field covers columns 1 to 3.
void add_figure(QGridLayout* grid, int row, int column, const QString& label, QLineEdit* field, int span = 1) {
  auto* name = new QLabel(label);
  name->setBuddy(field);
  grid->addWidget(name, row, column);
  grid->addWidget(field, row, column + 1, 1, span);
}

// A caption and its field, so that add_pair() can be called with two braced pairs. It only points
// at the field and owns nothing.
struct LabelledFigure {
  const char* label;
  QLineEdit* field;
};

// Two figures on one row of the four-column grid, the fields of all such
// rows one above the other.
void add_pair(QGridLayout* grid, int row, LabelledFigure first, LabelledFigure second) {
  // Runs from 0 to 3 over both pairs: labels land in columns 0 and 2, fields in 1 and 3.
  // build_figures() gives its stretch to columns 1 and 3, so a change of this order must be made
  // there too.
  int column = 0;
  for (const LabelledFigure& figure : {first, second}) {
    auto* name = new QLabel(figure.label);
    name->setBuddy(figure.field);
    grid->addWidget(name, row, column++);
    grid->addWidget(figure.field, row, column++);
  }
}


// Gains and figures as the fields and the quality figures write them.
QString shown(double value) { return text_of(regsim::figure_text(value)); }

// Words a failed pole placement for the status line. Each message ends by saying that the gains
// were not changed, which holds because place_poles() returns on a failure before it writes to any
// field. The numbers are those read from the fields for this attempt, so the user sees what was
// refused.
QString refusal(const regsim::TuningResult& r, double settling_time, double dt, double u_min, double u_max) {
  using regsim::TuningFailure;
  const QString prefix = "Dobór nastaw: ";
  const QString unchanged = " Nastaw nie zmieniono.";
  const QString step = text_of(regsim::format_number(dt));
  const QString time = shown(settling_time);
  // There is no default case: a failure added to the enum without a case here would fall through
  // to the empty string at the end and clear the status line instead of explaining itself.
  switch (r.failure) {
    case TuningFailure::BadSettlingTime:
      return prefix + "czas regulacji musi być dodatnią liczbą." + unchanged;
    case TuningFailure::BadStep:
      return prefix + QString("krok dt = %1 s nie posuwa symulacji naprzód; podaj dodatnie dt.").arg(step) + unchanged;
    case TuningFailure::UndefinedPlant:
      return prefix + "obiekt z a = 0 i b = 0 nie ma pochodnej." + unchanged;
    case TuningFailure::NoInput:
      return prefix + "przy k = 0 sterowanie nie działa na obiekt." + unchanged;
    case TuningFailure::NonFinite:
      return prefix + "nastawy wychodzą poza zakres liczb." + unchanged;
    case TuningFailure::NegativeGain:
      return prefix +
             QString("obiekt o wzmocnieniu k przeciwnego znaku niż a (lub b przy a = 0) wymagałby ujemnej nastawy "
                     "(Kp = %1, Ki = %2, Kd = %3).")
                 .arg(shown(r.gains.kp), shown(r.gains.ki), shown(r.gains.kd)) +
             unchanged;
    case TuningFailure::BelowStep:
      return prefix +
             QString("czas regulacji %1 s jest krótszy niż krok dt = %2 s, a przebieg zapisuje się co dt: żadna "
                     "próbka nie może go pokazać.")
                 .arg(time, step) +
             unchanged;
    case TuningFailure::TooManySteps:
      return prefix +
             QString("sprawdzenie czasu regulacji %1 s przy dt = %2 s wymagałoby symulacji %3 kroków (najwyżej %4); "
                     "zwiększ dt lub skróć czas regulacji.")
                 .arg(time, step, shown(r.steps), shown(regsim::max_check_steps)) +
             unchanged;
    case TuningFailure::LimitsExcludeRest:
      // Two different refusals share this failure. Limits such as 5 and 5, or 5 and 1, leave no
      // range at all, and the control needed at rest would tell the user nothing. Limits of -1 and
      // 1 with a rest control of 2.5 are a proper range that misses the value, which the second
      // message names. The negated comparison also sends a NaN limit to the first message.
      if (!(u_min < u_max)) {
        return prefix +
               QString("ograniczenia u_min = %1 i u_max = %2 nie zostawiają regulatorowi żadnego zakresu.")
                   .arg(shown(u_min), shown(u_max)) +
               unchanged;
      }
      return prefix +
             QString("utrzymanie y = 1 wymaga u = %1, poza ograniczeniami [%2, %3].")
                 .arg(shown(r.rest_control), shown(u_min), shown(u_max)) +
             unchanged;
    case TuningFailure::MarginalSimulation:
      return prefix +
             QString("przy dt = %1 s pętla z nastawami dla czasu regulacji %2 s byłaby na granicy stabilności "
                     "(ρ = %3); zmień dt lub czas regulacji.")
                 .arg(step, time, text_of(regsim::rho_text(r.rho, regsim::Stability::Marginal))) +
             unchanged;
    case TuningFailure::UnstableSimulation:
      return prefix +
             QString("przy dt = %1 s symulacja z nastawami dla czasu regulacji %2 s byłaby niestabilna (ρ = %3); "
                     "wydłuż czas regulacji lub zmniejsz dt.")
                 .arg(step, time, text_of(regsim::rho_text(r.rho, regsim::Stability::Unstable))) +
             unchanged;
    case TuningFailure::Unreachable: {
      // An empty reached means that no gains tried settled the response within the time, so there
      // is no nearest time to quote. Otherwise the nearest one is given: for 2 s asked and 2.6 s
      // reached, the message names both, as 2.6 lies outside 1.8 to 2.2.
      if (!r.reached) {
        return prefix + QString("żadne nastawy nie ustaliły odpowiedzi w pasie ±2 % w czasie %1 s.").arg(time) +
               unchanged;
      }
      QString text = QString("czasu regulacji %1 s nie da się osiągnąć w granicach ±10 %; najbliżej był %2 s w "
                             "symulacji")
                         .arg(time, shown(*r.reached));
      // Tells the user that the output limits had a part in the miss, so that widening them may
      // help where other settling times do not.
      if (r.reached_at_limit) {
        text += QString(", a wyjście regulatora dochodziło do ograniczeń [%1, %2]").arg(shown(u_min), shown(u_max));
      }
      return prefix + text + "." + unchanged;
    }
    case TuningFailure::None:
      break;
  }
  // Reached for None, which place_poles() rules out before it calls this.
  return {};
}

}  // namespace

// The figures, lists and buttons are created in the initialiser list with this as parent; the body
// only lays them out and connects them. Layouts move widgets to new holders later, and the Qt
// parent still deletes them.
AnalysisTab::AnalysisTab(Fields fields, const regsim::Run& run, QWidget* parent)
    : QWidget(parent),
      simulation_verdict(make_figure(this, "Stabilność (symulacja):")),
      rho(make_figure(this, "ρ:")),
      continuous_verdict(make_figure(this, "Stabilność (model ciągły):")),
      gain_margin(make_figure(this, "Zapas wzmocnienia:")),
      phase_margin(make_figure(this, "Zapas fazy:")),
      dominant_pole(make_figure(this, "Biegun dominujący:")),
      sensitivity_peak(make_figure(this, "Ms:")),
      delay_margin(make_figure(this, "Zapas opóźnienia:")),
      simulated_margins(make_figure(this, "Zapasy (symulacja):")),
      step_note(new QLabel(this)),
      limits_note(new QLabel(this)),
      s_plane(new QCheckBox("Płaszczyzna s (s = ln λ / dt)", this)),
      show_s(new QCheckBox("|S|", this)),
      show_t(new QCheckBox("|T|", this)),
      plot_choice(new QComboBox(this)),
      settling_time(this, settling_time_def, "Czas regulacji [s]:"),
      method(new QComboBox(this)),
      tune_button(new QPushButton("Dobierz nastawy", this)),
      identify_button(new QPushButton("Identyfikuj ze skoku", this)),
      rule_result(make_figure(this, "Wynik:")),
      rule_gains(make_figure(this, "Nastawy:")),
      rule_step(make_figure(this, "Skok:")),
      variant(new QComboBox(this)),
      write_button(new QPushButton("Wpisz nastawy", this)),
      fields_(fields),
      run_(run),
      model_choice_(new ModelChoice(this)),
      plots_(new LoopPlots(this)) {
  // Shortcuts to widgets that belong to the plots and to the model choice. They must be set before
  // a checkbox can be toggled, since the handlers reach pole_map and bode through this.
  pole_map = plots_->pole_map();
  bode = plots_->bode();
  nyquist = plots_->nyquist();
  locus_plot = plots_->locus();
  model_source = model_choice_->source_list();
  tau_c = model_choice_->tau_c();
  lambda = model_choice_->lambda();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->addWidget(build_figures());
  column->addWidget(build_tuning());

  step_note->setWordWrap(true);
  step_note->setStyleSheet("color: #b00000;");
  // A hidden label takes no room in the column, so the plots get its height until show_step_note()
  // has something to say. limits_note works the same way with check_output_limits().
  step_note->hide();
  column->addWidget(step_note);
  limits_note->setWordWrap(true);
  limits_note->setStyleSheet("color: #8a4b00;");
  limits_note->hide();
  column->addWidget(limits_note);
  s_plane->setAccessibleName(s_plane->text());
  s_plane->setToolTip("Bieguny kroku symulacji jako s = ln(λ)/dt obok biegunów modelu ciągłego. Przy małym dt "
                      "wszystkie λ skupiają się przy 1; na płaszczyźnie s dają się odróżnić i porównać z modelem.");
  connect(s_plane, &QCheckBox::toggled, this,
          [this](bool on) { pole_map->set_plane(on ? PoleMap::Plane::S : PoleMap::Plane::Z); });
  // Connected after build_figures() has filled the list. The first item added to an empty combo
  // box changes its index from -1 to 0, and that change is not meant as a choice by the user.
  connect(plot_choice, &QComboBox::currentIndexChanged, plots_, &LoopPlots::choose);
  connect(plots_, &LoopPlots::factor_chosen, this, &AnalysisTab::write_scaled_gains);
  // The only entry with a stretch factor, so spare height goes to the plots and not to the rows
  // above.
  column->addWidget(plots_, 1);
}

// Returns a holder without a parent; the constructor's column adopts it when it is added. Rows 0
// to 4 hold the verdicts and margins, row 5 the dominant pole.
QWidget* AnalysisTab::build_figures() {
  auto* holder = new QWidget;
  auto* grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(2);
  // One figure a row, each field as wide as the tab: a margin or a pole
  // with ζ and ωn is read whole, not cut mid-number. Only ρ, a short number,
  // shares the row of the verdict it decides, leaving room for the tuning.
  auto* verdict_row = new QHBoxLayout;
  verdict_row->addWidget(simulation_verdict, 3);
  verdict_row->addSpacing(6);
  auto* rho_label = new QLabel("ρ:");
  rho_label->setBuddy(rho);
  verdict_row->addWidget(rho_label);
  verdict_row->addWidget(rho, 1);
  auto* verdict_label = new QLabel("Stabilność (symulacja):");
  verdict_label->setBuddy(simulation_verdict);
  grid->addWidget(verdict_label, 0, 0);
  grid->addLayout(verdict_row, 0, 1, 1, 3);
  // The pole map's plane is chosen beside the model's verdict: its row has
  // the room the plots do not.
  auto* continuous_row = new QHBoxLayout;
  continuous_row->addWidget(continuous_verdict, 1);
  continuous_row->addWidget(s_plane);
  // Both boxes share one handler that reads both states, because show_sensitivities() takes the
  // pair at once. A handler that passed on only its own box would lose the state of the other.
  for (QCheckBox* box : {show_s, show_t}) {
    box->setAccessibleName(box->text());
    continuous_row->addWidget(box);
    connect(box, &QCheckBox::toggled, this,
            [this] { bode->show_sensitivities(show_s->isChecked(), show_t->isChecked()); });
  }
  show_s->setToolTip("Na wykresie Bodego |S(jω)| = |1/(1 + L(jω))| modelu ciągłego, z Ms w jego szczycie.");
  show_t->setToolTip("Na wykresie Bodego |T(jω)| = |L(jω)/(1 + L(jω))| modelu ciągłego.");
  auto* continuous_label = new QLabel("Stabilność (model ciągły):");
  continuous_label->setBuddy(continuous_verdict);
  grid->addWidget(continuous_label, 1, 0);
  grid->addLayout(continuous_row, 1, 1, 1, 3);
  // Ms beside the gain margin and the delay margin beside the phase
  // margin: each pair says how near -1 the loop passes, and the tab has no
  // height for two more rows at 1000 × 600.
  add_pair(grid, 2, {"Zapas wzmocnienia:", gain_margin}, {"Ms:", sensitivity_peak});
  for (QLineEdit* model : {gain_margin, phase_margin, sensitivity_peak, delay_margin}) {
    model->setToolTip("Model ciągły: L(jω) z e^(−jωτ). Pętlę tak, jak ją liczy symulacja, opisuje „Zapasy "
                      "(symulacja):”.");
  }
  add_pair(grid, 3, {"Zapas fazy:", phase_margin}, {"Zapas opóźnienia:", delay_margin});
  auto* simulated_row = new QHBoxLayout;
  simulated_row->addWidget(simulated_margins, 1);
  auto* plot_label = new QLabel("Wykres:");
  plot_label->setBuddy(plot_choice);
  plot_choice->addItems({"Bode", "Nyquist", "Linie pierwiastkowe"});
  plot_choice->setAccessibleName(plot_label->text());
  plot_choice->setToolTip("Obok mapy biegunów: charakterystyka Bodego, Nyquista (L na płaszczyźnie zespolonej, "
                          "model i symulacja) albo linie pierwiastkowe symulacji, gdy jeden czynnik skaluje Kp, Ki, "
                          "Kd; kliknięcie gałęzi wpisuje nastawy pomnożone przez ten czynnik.");
  simulated_row->addSpacing(6);
  simulated_row->addWidget(plot_label);
  simulated_row->addWidget(plot_choice);
  auto* simulated_label = new QLabel("Zapasy (symulacja):");
  simulated_label->setBuddy(simulated_margins);
  grid->addWidget(simulated_label, 4, 0);
  grid->addLayout(simulated_row, 4, 1, 1, 3);
  simulated_margins->setToolTip("Zapasy pętli tak, jak ją liczy symulacja (krok RK4, PID liczony co krok, "
                                "opóźnienie N·dt), z charakterystyki na z = e^(jω·dt) do ω = π/dt.");
  add_figure(grid, 5, 0, "Biegun dominujący:", dominant_pole, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  return holder;
}

// The order matters here. build_rule_choice() fills the method list and build_rule_result()
// creates time_or_variant_, and only then may update_offer() run, as it reads the first and
// switches the second.
QWidget* AnalysisTab::build_tuning() {
  // No frame or title: "Metoda:" opens the rows, and the tab has no height
  // to spare at 1000 × 600.
  auto* frame = new QWidget;
  auto* rows = new QVBoxLayout(frame);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  rows->addLayout(build_rule_choice());
  rows->addLayout(build_rule_result());
  connect(tune_button, &QPushButton::clicked, this, &AnalysisTab::tune);
  connect(write_button, &QPushButton::clicked, this, &AnalysisTab::write_variant);
  // Gains found by the previous method must go as soon as another is picked: write_variant() names
  // the current method in its message and would credit it with gains it never gave. The empty
  // reason makes refuse_rule() blank the results without a word on the status line.
  connect(method, &QComboBox::currentIndexChanged, this, [this] {
    rules_.clear();
    refuse_rule({});
    update_offer();
  });
  update_offer();
  return frame;
}

QLayout* AnalysisTab::build_rule_choice() {
  auto* row = new QHBoxLayout;
  auto* method_label = new QLabel("Metoda:");
  method_label->setBuddy(method);
  // The order of these items is fixed by the code: the current index is compared directly with
  // PolePlacement, ZieglerNichols, Relay, Simc, Amigo and Lambda. Moving or inserting an item
  // means changing those values as well.
  method->addItems({"Lokowanie biegunów", "Ziegler–Nichols (wzmocnienie krytyczne)", "Eksperyment przekaźnikowy",
                    "SIMC", "AMIGO", "Lambda (IMC)"});
  method->setAccessibleName(method_label->text());
  method->setToolTip(
      "Lokowanie biegunów: nastawy dla zadanego czasu regulacji. Ziegler–Nichols: z dokładnego wzmocnienia "
      "krytycznego Ku i okresu Tu pętli P symulacji (z opóźnieniem). Eksperyment przekaźnikowy: Ku i Tu z ostatniego "
      "cyklu regulatora dwupozycyjnego w przebiegu. SIMC (Skogestad), AMIGO (Åström–Hägglund) i Lambda (IMC): z "
      "modelu inercyjnego z opóźnieniem, który wybiera „Model:”.");
  tune_button->setAccessibleName(tune_button->text());
  identify_button->setAccessibleName(identify_button->text());
  identify_button->setToolTip("Dopasowuje model K·e^(−L·s)/(T·s + 1) metodą najmniejszych kwadratów do odpowiedzi "
                              "na skok u w pętli otwartej (pierwsza zmiana u w pokazanym lub wczytanym przebiegu i "
                              "próbki po niej), pokazuje K, T, L i błąd RMS w „Wynik:” i rysuje odpowiedź modelu "
                              "linią przerywaną na wykresie y.");
  connect(identify_button, &QPushButton::clicked, this, &AnalysisTab::identify);
  // On a narrow window the list gives up some of its width (its text cut
  // short), the buttons none of theirs; the items have no icons to make
  // room for.
  method->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  method->setMinimumContentsLength(24);
  method->setIconSize(QSize(0, 0));
  row->addWidget(method_label);
  row->addWidget(method, 1);
  row->addWidget(tune_button);
  row->addSpacing(6);
  row->addWidget(identify_button);
  return row;
}

// The settling time is asked only by pole placement, the variant only by
// the rules: one place for whichever the method needs.
QWidget* AnalysisTab::build_time_or_variant() {
  auto* time = new QWidget;
  auto* time_row = new QHBoxLayout(time);
  time_row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(settling_time.label);
  label->setBuddy(settling_time.edit);
  // Room for six digits plus 12 pixels for the frame and the text margins. With a digit 8 pixels
  // wide that makes 60 pixels, and it follows the font if that grows.
  settling_time.edit->setFixedWidth(settling_time.edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6 + 12);
  time_row->addWidget(label);
  time_row->addWidget(settling_time.edit);
  // Page 0 is the settling time and page 1 the variant; update_offer() selects them by these
  // numbers, so they must be added in this order.
  time_or_variant_ = new QStackedWidget;
  time_or_variant_->addWidget(time);
  time_or_variant_->addWidget(build_variant_choice());
  // A stacked widget asks for the size of its largest page, so with a fixed width the row does not
  // shift when the method changes and the other page comes up.
  time_or_variant_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
  return time_or_variant_;
}

QWidget* AnalysisTab::build_variant_choice() {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* variant_label = new QLabel("Wariant:");
  variant_label->setBuddy(variant);
  variant->setAccessibleName(variant_label->text());
  variant->setToolTip("Który wariant wyniku (P, PI lub PID) pokazać w „Nastawy:” i wpisać do pól Kp, Ki, Kd.");
  variant->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  variant->setMinimumContentsLength(4);
  write_button->setAccessibleName(write_button->text());
  write_button->setToolTip("Wpisuje nastawy wybranego wariantu do pól Kp, Ki, Kd; zatwierdza je „Zastosuj "
                           "regulator”.");
  // Follows a choice made by the user. show_rule() and refuse_rule() block this signal while they
  // refill the list and call show_variant() themselves afterwards.
  connect(variant, &QComboBox::currentIndexChanged, this, &AnalysisTab::show_variant);
  row->addWidget(variant_label);
  row->addWidget(variant);
  row->addWidget(write_button);
  return holder;
}

// The grid has no widget of its own yet; the rows in build_tuning() take it over and give its
// widgets their parent. The result spans columns 1 and 2, while the gains leave column 2 to the
// settling time or the variant.
QLayout* AnalysisTab::build_rule_result() {
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(2);
  rule_result->setToolTip("Z czego wynikają nastawy wybranej metody (Ku i Tu, cykl albo model), albo dlaczego "
                          "metoda ich nie daje.");
  rule_gains->setToolTip("Kp, Ki, Kd wybranego wariantu, jak trafią do pól.");
  rule_step->setToolTip("Wskaźniki szybkiej symulacji skoku wartości zadanej o 1 od spoczynku z nastawami wybranego "
                        "wariantu (obecne dt, opóźnienie, ograniczenia u i anti-windup, bez szumu i obciążenia).");
  auto* result_label = new QLabel("Wynik:");
  result_label->setBuddy(rule_result);
  grid->addWidget(result_label, 0, 0);
  grid->addWidget(rule_result, 0, 1, 1, 2);
  add_figure(grid, 1, 0, "Nastawy:", rule_gains);
  grid->addWidget(build_time_or_variant(), 1, 2);
  auto* step_label = new QLabel("Skok:");
  step_label->setBuddy(rule_step);
  grid->addWidget(step_label, 2, 0);
  auto* step_row = new QHBoxLayout;
  step_row->addWidget(rule_step, 1);
  step_row->addWidget(model_choice_);
  grid->addLayout(step_row, 2, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  return grid;
}

// Replaces the tooltip together with the text, so whatever else a tooltip should say has to be set
// after this call, as show_loop() does for the simulated margins.
void AnalysisTab::show_text(QLineEdit* field, const std::string& text) {
  field->setText(text_of(text));
  field->setCursorPosition(0);  // the start of a long figure, not its end
  field->setToolTip(text_of(text));  // the whole of it, where the field is narrow
}

// Only pole placement depends on whether PID is chosen, but the answer is kept whichever method is
// current, so that update_offer() has it when the user switches back.
void AnalysisTab::offer_tuning(bool pid_chosen) {
  pid_chosen_ = pid_chosen;
  update_offer();
}

// Works out the state of the tuning controls afresh from the method, rules_ and pid_chosen_. It
// keeps no state of its own and may be called after any change to these three, but not before
// time_or_variant_ exists.
void AnalysisTab::update_offer() {
  const bool placing = method->currentIndex() == PolePlacement;
  time_or_variant_->setCurrentIndex(placing ? 0 : 1);
  const int chosen = method->currentIndex();
  // Pole placement and the two critical-gain methods use no model, so the model choice is given an
  // empty optional for them.
  model_choice_->show_for(model_rule(chosen));
  variant->setEnabled(!rules_.empty());
  write_button->setEnabled(!rules_.empty());
  if (!placing) {
    // A rule may run whatever controller is chosen, because its gains stay in this tab until the
    // user writes them. Pole placement writes to the fields at once, hence the condition further
    // down.
    tune_button->setEnabled(true);
    tune_button->setToolTip("Liczy nastawy wybraną metodą i pokazuje je z wynikiem szybkiej symulacji skoku; do pól "
                            "trafiają dopiero po „Wpisz nastawy”.");
    return;
  }
  tune_button->setEnabled(pid_chosen_);
  tune_button->setToolTip(
      pid_chosen_ ? "Lokowanie biegunów modelu ciągłego (PID, a dla a = 0 PI), poprawiane na samej symulacji: przy "
                    "obecnym dt i ograniczeniach u skok wartości zadanej o 1 wchodzi w pas ±2 % po zadanym czasie, "
                    "z dokładnością ±10 %. Nastawy trafiają do pól Kp, Ki, Kd; zatwierdza je „Zastosuj regulator”."
                  : "Dobór nastaw dotyczy regulatora PID: wybierz „PID” na liście „Typ:”, aby go użyć.");
}

void AnalysisTab::mark_figures_of_applied_gains(bool marked) {
  const QString note = "Dotyczy nastaw w użyciu, nie wpisanych; wpisane zatwierdza „Zastosuj regulator”.";
  for (QLineEdit* field : {simulation_verdict, rho, continuous_verdict, gain_margin, phase_margin, dominant_pole,
                           sensitivity_peak, delay_margin, simulated_margins}) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, marked ? palette.color(QPalette::Disabled, QPalette::Text)
                                            : QApplication::palette(field).color(QPalette::Text));
    field->setPalette(palette);
    const QString tip = field->toolTip();
    // Looking for the note first makes repeated calls harmless: it is put in front once and taken
    // off once. The extra 1 when it is removed is the line break that was added between the note
    // and the older tooltip.
    const bool has_note = tip.startsWith(note);
    if (marked && !has_note) field->setToolTip(note + "\n" + tip);
    if (!marked && has_note) field->setToolTip(tip.mid(note.size() + 1));
  }
}

// Expects the loop as applied, not the values typed into the fields. Besides filling in the
// figures it stores analysis_, simulated_, params_ and closed_pid_, so check_output_limits() and
// write_scaled_gains() work on the loop passed here last.
void AnalysisTab::show_loop(const regsim::ControlSystem& loop, bool closed) {
  ++analysis_count_;
  // The figures about to be written do describe the gains in use, so the note left by an earlier
  // tuning comes off. This goes first because show_text() then replaces the tooltips.
  mark_figures_of_applied_gains(false);
  analysis_ = regsim::analyze_loop(loop.params, loop.dt, loop.controller, closed, loop.delay_ticks);
  // Starts from analysis_, so it must follow analyze_loop(); the texts below in turn need both.
  simulated_ = regsim::simulated_margins_of(analysis_, loop.params, loop.dt, loop.controller);
  const regsim::AnalysisTexts texts = regsim::describe(analysis_, simulated_);
  show_text(simulation_verdict, texts.simulation);
  show_text(rho, texts.rho);
  show_text(continuous_verdict, texts.continuous);
  show_text(gain_margin, texts.gain_margin);
  show_text(phase_margin, texts.phase_margin);
  show_text(dominant_pole, texts.dominant_pole);
  show_text(sensitivity_peak, texts.sensitivity_peak);
  show_text(delay_margin, texts.delay_margin);
  show_text(simulated_margins, texts.simulated);
  // The headline, then the crossings it was chosen from: a long dead time
  // gives hundreds, of which the first screenful says enough (the command
  // line's --analysis lists them all).
  QString detail = text_of(texts.simulated_detail);
  if (detail.size() > 900) detail = detail.left(900) + " …";
  // Must come after the show_text() call for this field, which would put the short text back as
  // the whole tooltip.
  simulated_margins->setToolTip(text_of(texts.simulated) + "\n" + detail);
  show_step_note(loop.dt);
  params_ = loop.params;
  // Emptied first, so that an open loop, another kind of controller or a loop analysed as not
  // linear leaves no gains behind from the loop before. The plots receive the result, which is why
  // they are updated last.
  closed_pid_.reset();
  const auto* pid = std::get_if<regsim::PIDController>(&loop.controller);
  // Limits with no room pin the output: the loop is analysed as open then.
  if (closed && pid && pid->u_min < pid->u_max && analysis_.scope == regsim::AnalysisScope::Linear) closed_pid_ = *pid;
  plots_->show_loop(loop, closed, analysis_, simulated_, closed_pid_);
}

// Judges the loop last given to show_loop(): whether the control needed to hold each setpoint fits
// between the limits. Without a closed PID loop the note stays empty and the label is hidden.
// saturation is passed on to the note's text as it comes.
void AnalysisTab::check_output_limits(const std::vector<double>& setpoints, std::optional<double> saturation) {
  std::string note;
  if (closed_pid_) {
    regsim::OutputLimitsCheck check{closed_pid_->u_min, closed_pid_->u_max, std::nullopt, saturation};
    // The setpoint whose rest lies farthest outside the limits.
    double farthest = 0.0;
    for (const double r : setpoints) {
      const regsim::LoadSettings& load = run_.settings().load;
      // The load counts only while it is enabled; its amplitude stays in the settings when it is
      // switched off. A setpoint for which no equilibrium exists is skipped.
      const auto u = regsim::equilibrium_control(params_, *closed_pid_, r, load.enabled ? load.amplitude : 0.0);
      if (!u) continue;
      // The distance beyond the nearer limit, negative inside the range. With limits -1 and 1, a
      // control of 0.4 gives -0.6, 1.5 gives 0.5 and -3 gives 2. Since farthest starts at 0, the
      // first is ignored, and of the other two the setpoint that needs -3 is reported.
      const double outside = std::max(check.u_min - *u, *u - check.u_max);
      if (outside > farthest) {
        farthest = outside;
        check.equilibrium = regsim::OutputLimitsCheck::Equilibrium{r, *u};
      }
    }
    note = regsim::output_limits_note(check);
  }
  // Called with every refresh of the figures during a run: a note that
  // stays the same is left alone.
  if (limits_note->text() == text_of(note)) return;
  limits_note->setText(text_of(note));
  limits_note->setAccessibleName(text_of(note));
  limits_note->setVisible(!note.empty());
}

// Reads analysis_, so show_loop() calls it only after the new analysis is stored. The dt passed in
// must be the one analysed, as the message quotes it beside the limit.
void AnalysisTab::show_step_note(double dt) {
  QString note;
  // At most one note is shown. The case with the derivative at fault has to be tested before the
  // general one below, which has the same first condition and would otherwise hide the advice to
  // lower Kd. The first branch relies on dt_too_large() being true only when stable_step_limit
  // holds a value.
  if (analysis_.dt_too_large()) {
    note = QString("Krok dt = %1 s jest za duży dla całkowania metodą RK4: model ciągły jest stabilny, ale "
                   "symulacja z tym krokiem rośnie bez ograniczeń. Stabilna jest dopiero przy dt poniżej "
                   "około %2 s.")
               .arg(text_of(regsim::format_number(dt)), text_of(regsim::format_significant(*analysis_.stable_step_limit, 3)));
  } else if (analysis_.diverges_at_every_step() && analysis_.derivative_breaks_loop) {
    note = "Model ciągły jest stabilny, ale symulacja rośnie bez ograniczeń przy każdym dt, także dowolnie małym: "
           "niestabilność wnosi regulator dyskretny (pochodna liczona z różnicy błędów kolejnych kroków), nie "
           "całkowanie. Zmniejsz Kd.";
  } else if (analysis_.diverges_at_every_step()) {
    note = "Model ciągły jest stabilny, ale symulacja rośnie bez ograniczeń przy tym dt i przy każdym mniejszym, "
           "jaki da się sprawdzić: bieguny pętli leżą tak daleko od siebie, że krok dość mały dla najszybszego "
           "nie odróżnia najwolniejszego od granicy stabilności.";
  }
  step_note->setText(note);
  step_note->setAccessibleName(note);
  step_note->setVisible(!note.isEmpty());
}

void AnalysisTab::tune() {
  if (method->currentIndex() == PolePlacement) {
    place_poles();
  } else {
    apply_rule();
  }
}

// Tunes for the values typed in the fields, applied or not, whereas the rules read the settings of
// the run. On success the gains go straight into the fields, without waiting for the button that
// writes a variant.
void AnalysisTab::place_poles() {
  const double ts = settling_time.read();
  const double step = fields_.dt->read();
  const double lo = fields_.u_min->read();
  const double hi = fields_.u_max->read();
  // The order a, b, c, k matters: the test on plant[0] further down means a.
  const regsim::PlantParams plant{fields_.a->read(), fields_.b->read(), fields_.c->read(), fields_.k->read()};
  const regsim::TuningResult r = regsim::tune_pid(plant, ts, step, lo, hi);
  if (r.failure != regsim::TuningFailure::None) {
    emit status_message(refusal(r, ts, step, lo, hi));
    return;
  }
  // Written as the figures are, short enough for the fields; the tuning
  // checked exactly these rounded gains on the simulation.
  fields_.kp->edit->setText(shown(r.gains.kp));
  fields_.ki->edit->setText(shown(r.gains.ki));
  fields_.kd->edit->setText(shown(r.gains.kd));
  // From here on the fields and the figures above differ: the figures still belong to the loop in
  // use.
  mark_figures_of_applied_gains(true);
  const regsim::PIDController tuned(r.gains.kp, r.gains.ki, r.gains.kd, lo, hi);
  // The figures this tab will show once the gains are applied, in its words.
  const regsim::AnalysisTexts after = regsim::describe(regsim::analyze_loop(plant, step, tuned, true));
  // Short enough for the status line of a window of the default width.
  emit status_message(QString("Dobrano Kp = %1, Ki = %2, Kd = %3 (czas regulacji %4 s); po „Zastosuj regulator” w "
                              "pętli zamkniętej ρ = %5, %6.")
                          .arg(shown(r.gains.kp), shown(r.gains.ki), shown(r.gains.kd), shown(*r.reached), text_of(after.rho),
                               text_of(after.dominant_pole)));
  // With a = 0 the second derivative drops out of the plant, and a PI controller is enough to
  // place the poles.
  const regsim::Variant placed = plant[0] == 0 ? regsim::Variant::PI : regsim::Variant::PID;
  // Handed to show_rule() as a list of one, so the gains and the quick step appear as they do for
  // a rule. The step lasts four settling times, 20 s for a settling time of 5 s, which leaves time
  // to see that the response stays settled.
  show_rule("Lokowanie biegunów dla czasu regulacji " + regsim::figure_text(ts, "s") +
                " (nastawy już wpisane do pól).",
            {{placed, r.gains}}, 4.0 * ts);
}

void AnalysisTab::apply_rule() {
  const int chosen = method->currentIndex();
  // These two start from a critical gain and period; the remaining rules start from a model with
  // dead time.
  if (chosen == ZieglerNichols || chosen == Relay) return apply_critical_rule();
  apply_model_rule();
}

namespace {

// Classic first, then the named variants; "Wpisz nastawy" starts on the
// classic PID.
std::vector<regsim::RuleGains> ziegler_nichols_table(const regsim::CriticalPoint& point) {
  std::vector<regsim::RuleGains> rules = regsim::ziegler_nichols(point);
  for (const regsim::RuleGains& named : regsim::ziegler_nichols_variants(point)) rules.push_back(named);
  return rules;
}

}  // namespace

// Finds the critical point in one of two ways, by calculation from the plant or from the cycle in
// the recorded run, and then uses the same table for both. A search without a point ends in
// refuse_rule(), which also clears the previous result.
void AnalysisTab::apply_critical_rule() {
  const regsim::RunSettings& s = run_.settings();
  const std::size_t ticks = s.delay_ticks_at(s.dt);
  if (method->currentIndex() == ZieglerNichols) {
    const regsim::CriticalSearch search = regsim::critical_gain(s.plant, s.dt, ticks);
    if (!search.point) return refuse_rule(regsim::rule_failure_text(search.failure));
    // The quick step covers ten critical periods: a Tu of 2 s gives 20 s of simulation, before the
    // limit on ticks in show_rule().
    show_rule(regsim::critical_gain_text(*search.point, s.dt, ticks), ziegler_nichols_table(*search.point),
              10.0 * search.point->tu);
    return;
  }
  // The output levels must be those that produced the recorded cycle. If the loop runs a
  // two-position controller they are taken from it; otherwise the ones in the settings serve.
  const auto* on_off = std::get_if<regsim::TwoPositionController>(&run_.loop().controller);
  const double u_off = on_off ? on_off->u_off : s.two_position.u_off;
  const double u_on = on_off ? on_off->u_on : s.two_position.u_on;
  regsim::LoopFigures figures;
  figures.follow(run_.series(), regsim::LoopContext::of(run_.loop().controller, s.closed_loop));
  const regsim::FigureValues cycle = figures.values(run_.series());
  const regsim::CriticalSearch search = regsim::relay_critical_point(cycle, u_off, u_on, s.dt);
  if (!search.point) return refuse_rule(regsim::rule_failure_text(search.failure));
  show_rule(regsim::relay_text(*search.point, cycle, u_off, u_on), ziegler_nichols_table(*search.point),
            10.0 * search.point->tu);
}

// The common end of every successful tuning: rounds the gains, simulates a step with each variant,
// fills the list and shows one of them. The rules come by value because they are changed here and
// then moved into rules_. The quick steps use the settings of the run, not the text of the fields.
void AnalysisTab::show_rule(const std::string& heading, std::vector<regsim::RuleGains> rules, double step_duration) {
  const regsim::RunSettings& s = run_.settings();
  // Limits the work of one click. With dt = 0.0001 s the 200,000 ticks cover 20 s, so a step of 50
  // s is cut to 20; with dt = 0.001 s the limit is 200 s and the 50 s stay.
  const double duration = std::min(step_duration, max_quick_step_ticks * s.dt);
  rule_steps_.clear();
  for (regsim::RuleGains& rule : rules) {
    // Checked as written: the fields hold four significant digits.
    rule.gains = regsim::written_gains(rule.gains);
    // One entry for each rule and in the same order, since show_variant() uses a single index for
    // both lists.
    rule_steps_.push_back(regsim::quick_step(s, rule.gains, duration));
  }
  rules_ = std::move(rules);
  show_text(rule_result, heading);
  // Clearing and filling the list would otherwise call show_variant() for indexes that are only
  // passing. The blocker lasts to the end of the function, so the call below is the one that
  // updates the fields.
  const QSignalBlocker quiet(variant);
  variant->clear();
  for (const regsim::RuleGains& rule : rules_) variant->addItem(text_of(regsim::variant_text(rule.variant)));
  // The fullest classic variant first: PID where the rule has it.
  const auto pid = std::find_if(rules_.begin(), rules_.end(),
                                [](const regsim::RuleGains& rule) { return rule.variant == regsim::Variant::PID; });
  // Without a PID the last variant is taken, so P and PI alone give index 1. An empty list gives
  // -1, which show_variant() answers with dashes.
  variant->setCurrentIndex(pid != rules_.end() ? static_cast<int>(pid - rules_.begin()) : variant->count() - 1);
  show_variant();
  update_offer();
  // A new result replaces whatever an earlier rule left on the status line
  // (the pole placement says its own, with the figures it reached).
  if (method->currentIndex() != PolePlacement) emit status_message("Dobór nastaw (" + method->currentText() + "): " + text_of(heading) +
                      " Wybierz wariant i „Wpisz nastawy”.");
}

void AnalysisTab::show_variant() {
  const int chosen = variant->currentIndex();
  const bool shown = chosen >= 0 && chosen < static_cast<int>(rules_.size());
  // For an index of -1 this becomes a huge number, so it may be used only where shown is true, as
  // both lines below do.
  const auto i = static_cast<std::size_t>(chosen);
  show_text(rule_gains, shown ? regsim::rule_gains_text(rules_[i]) +
                                    regsim::rule_filter_text(regsim::written_gains(rules_[i].gains))
                              : "—");
  show_text(rule_step, shown ? regsim::step_figures_text(rule_steps_[i]) : "—");
}

// Clears the previous result, with or without a reason. An empty reason only resets the fields, as
// when the method changes; any other is shown as the result and on the status line. The fields
// with the gains are left alone in both cases.
void AnalysisTab::refuse_rule(const std::string& reason) {
  rules_.clear();
  rule_steps_.clear();
  {
    const QSignalBlocker quiet(variant);
    variant->clear();
  }
  const QString text = reason.empty() ? QString("—") : method->currentText() + ": " + text_of(reason);
  show_text(rule_result, text.toStdString());
  // The list was cleared with its signals blocked, so the gains and the step figures have to be
  // set to dashes by this call.
  show_variant();
  if (!reason.empty()) emit status_message("Dobór nastaw — " + text + " Nastaw nie zmieniono.");
  update_offer();
}

// Copies the chosen variant into the input fields and changes nothing in the running loop. The
// gains were already rounded in show_rule(), so what is written is what the quick step simulated.
void AnalysisTab::write_variant() {
  const int chosen = variant->currentIndex();
  if (chosen < 0 || chosen >= static_cast<int>(rules_.size())) return;
  const regsim::RuleGains& rule = rules_[static_cast<std::size_t>(chosen)];
  fields_.kp->edit->setText(shown(rule.gains.kp));
  fields_.ki->edit->setText(shown(rule.gains.ki));
  fields_.kd->edit->setText(shown(rule.gains.kd));
  const double tf = regsim::rule_filter_time(regsim::written_gains(rule.gains));
  // The caller may give no field for Tf; the message below names the value all the same, adding
  // its origin only when it is above zero.
  if (fields_.tf) fields_.tf->edit->setText(shown(tf));
  mark_figures_of_applied_gains(true);
  emit status_message(QString("Wpisano nastawy %1 (%2): Kp = %3, Ki = %4, Kd = %5, Tf = %6 s%7; zatwierdza je "
                              "„Zastosuj regulator”.")
                          .arg(text_of(regsim::variant_text(rule.variant)), method->currentText(), shown(rule.gains.kp),
                               shown(rule.gains.ki), shown(rule.gains.kd), shown(tf), tf > 0 ? " (Td/10)" : ""));
}

// Maps an index of the method list to a rule that needs a model, and gives nothing for the other
// methods. The parameter hides the combo box of the same name, so inside this function method is a
// plain number.
std::optional<regsim::ModelRule> AnalysisTab::model_rule(int method) {
  switch (method) {
    case Simc: return regsim::ModelRule::Simc;
    case Amigo: return regsim::ModelRule::Amigo;
    case Lambda: return regsim::ModelRule::Lambda;
    default: return std::nullopt;
  }
}

void AnalysisTab::apply_model_rule() {
  // Dereferenced without a check: apply_rule() sends only Simc, Amigo and Lambda here, the three
  // indexes for which model_rule() has a value. A new method without a model must be branched off
  // there.
  const regsim::ModelRule rule = *model_rule(method->currentIndex());
  const ModelChoice::Speed speed = model_choice_->speed(rule);
  if (!speed.refusal.isEmpty()) return refuse_rule(speed.refusal.toStdString());
  const regsim::RunSettings& s = run_.settings();
  // last_fit_ survives a change of method and a later identification that fails, so the model
  // offered is the last one that was fitted successfully.
  const regsim::ChosenModel model = regsim::choose_model(s, model_choice_->source(), last_fit_);
  const regsim::ModelRuleResult result = regsim::apply_model_rule(rule, model, speed.value, s.dt);
  if (!result.failure.empty()) return refuse_rule(result.failure);
  show_rule(result.heading, result.rules, result.step_duration);
}

// Fits a model to the recorded run and keeps it for the model rules; it proposes no gains itself.
void AnalysisTab::identify() {
  const regsim::StepIdentification fit = regsim::identify_step(run_.series());
  // What a rule showed before belongs to another action.
  refuse_rule({});
  if (fit.failure != regsim::IdentificationFailure::None) {
    const std::string text = "Identyfikacja ze skoku: " + regsim::identification_failure_text(fit.failure);
    show_text(rule_result, text);
    emit status_message(text_of(text));
    return;
  }
  // Stored only after the failure check, and before the signal below, so that a receiver finds the
  // tab already holding the new fit.
  last_fit_ = fit;
  // Has to follow refuse_rule(), which would overwrite the result field with a dash.
  show_text(rule_result, "Identyfikacja ze skoku: " + regsim::step_identification_text(fit));
  emit status_message(text_of("Identyfikacja ze skoku: " + regsim::first_order_model_text(fit.model) +
                              ", błąd dopasowania (RMS) " + regsim::fit_error_text(fit.rms) +
                              "; odpowiedź modelu przerywaną linią na wykresie y (karta „Przebiegi”)."));
  emit model_identified(fit);
}

QCustomPlot& AnalysisTab::shown_plot() const { return plots_->shown_plot(); }

// Scales the gains of the loop in use, not the text in the fields, so clicks on the root locus do
// not build on each other. With an applied Kp of 2, a click at ×1.5 writes 3 and a following one
// at ×2 writes 4, not 6. Without a closed PID loop there is nothing to scale and the click is
// ignored.
void AnalysisTab::write_scaled_gains(double factor) {
  if (!closed_pid_) return;
  const regsim::PidGains gains =
      regsim::written_gains({factor * closed_pid_->kp, factor * closed_pid_->ki, factor * closed_pid_->kd});
  fields_.kp->edit->setText(shown(gains.kp));
  fields_.ki->edit->setText(shown(gains.ki));
  fields_.kd->edit->setText(shown(gains.kd));
  mark_figures_of_applied_gains(true);
  emit status_message(QString("Wpisano nastawy z linii pierwiastkowych (czynnik ×%1): Kp = %2, Ki = %3, Kd = %4; "
                              "zatwierdza je „Zastosuj regulator”.")
                          .arg(shown(factor), shown(gains.kp), shown(gains.ki), shown(gains.kd)));
}
