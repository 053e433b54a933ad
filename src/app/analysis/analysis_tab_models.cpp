// The rules of the "Analiza" tab that read a model of the plant (SIMC,
// AMIGO, Lambda), their fields, and the model fitted to a step of the run.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "analysis/analysis_tab.h"
#include "analysis/identification_text.h"
#include "analysis/model_rules.h"
#include "text/number_text.h"
#include "analysis/step_identification.h"

namespace {

QString as_qt(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

namespace {

// A field of a closed-loop time constant: narrow, its default said by its
// placeholder while it is empty.
QWidget* speed_field(const QString& label, QLineEdit* edit, const QString& placeholder, const QString& tip) {
  // The layout makes the label and the edit children of `holder`, so showing or hiding the holder
  // acts on both at once.
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* name = new QLabel(label);
  name->setBuddy(edit);
  // `apply_model_rule` reads this name back to say which field it refuses, so the label is also
  // part of an error message.
  edit->setAccessibleName(label);
  edit->setPlaceholderText(placeholder);
  edit->setToolTip(tip);
  // The width is measured from the placeholder, not from what may be typed: a longer number
  // scrolls inside the field.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(placeholder) + 14);
  row->addWidget(name);
  row->addWidget(edit);
  return holder;
}

}  // namespace

QWidget* AnalysisTab::build_model_choice() {
  model_choice_ = new QWidget;
  auto* row = new QHBoxLayout(model_choice_);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel("Model:");
  label->setBuddy(model_source);
  // The order matters: `apply_model_rule` takes index 0 for the half rule and any other index for
  // the step identification.
  model_source->addItems({"reguła połówkowa", "identyfikacja ze skoku"});
  model_source->setAccessibleName(label->text());
  model_source->setToolTip("Skąd SIMC, AMIGO i Lambda biorą model K·e^(−L·s)/(T·s + 1): z równania obiektu "
                           "regułą połówkową Skogestada albo z identyfikacji ze skoku (ostatnia z „Identyfikuj ze "
                           "skoku”, a bez niej symulowany skok obecnego obiektu w pętli otwartej).");
  row->addWidget(label);
  row->addWidget(model_source);
  tau_c_part_ = speed_field("τc [s]:", tau_c, "domyślnie",
                            "Stała czasowa pętli zamkniętej SIMC. Puste: θ, a gdy θ < 10·dt (prawie samo pół kroku "
                            "próbkowania) T/2 modelu.");
  lambda_part_ = speed_field("λ [s]:", lambda, "max(L, T)",
                             "Stała czasowa pętli zamkniętej reguły Lambda. Puste: max(L, T) modelu.");
  row->addWidget(tau_c_part_);
  row->addWidget(lambda_part_);
  return model_choice_;
}

namespace {

// A time constant typed into a field: nothing when the field is empty, so
// that the rule takes its default; a text that is no positive number is
// refused by the caller.
struct SpeedField {
  std::optional<double> value;
  // Tells a refused text from an empty field, since `value` is empty in both cases.
  bool unreadable = false;
};

// Spaces around the text are dropped and a decimal comma is read as a point, so " 0,5 " is parsed
// as "0.5". A field of spaces alone counts as empty.
SpeedField speed_of(const QLineEdit* edit) {
  QString text = edit->text().trimmed();
  if (text.isEmpty()) return {};
  text.replace(',', '.');
  const auto value = regsim::parse_number(text.toStdString());
  // Zero and negative numbers are refused here; written as !(x > 0), the test also catches NaN,
  // which x <= 0 would let through. Infinity passes that test and needs its own.
  if (!value || !(*value > 0) || !std::isfinite(*value)) return {std::nullopt, true};
  return {value, false};
}

}  // namespace

void AnalysisTab::apply_model_rule() {
  const int chosen = method->currentIndex();
  // Every entry other than Simc and Amigo ends up as Lambda, so this may be called only for a
  // method that reads a model; a new entry of that kind needs its own case here.
  const regsim::ModelRule rule = chosen == Simc    ? regsim::ModelRule::Simc
                                 : chosen == Amigo ? regsim::ModelRule::Amigo
                                                   : regsim::ModelRule::Lambda;
  QLineEdit* speed_edit = rule == regsim::ModelRule::Simc ? tau_c : lambda;
  // Amigo takes no time constant: its empty `SpeedField` is never unreadable, so text left in
  // `lambda` cannot block it.
  const SpeedField speed = rule == regsim::ModelRule::Amigo ? SpeedField{} : speed_of(speed_edit);
  if (speed.unreadable) {
    return refuse_rule((speed_edit->accessibleName() + " „" + speed_edit->text() +
                        "” nie jest dodatnią liczbą; puste pole oznacza wartość domyślną.")
                           .toStdString());
  }
  const regsim::RunSettings& s = run_.settings();
  const regsim::ModelSource source =
      model_source->currentIndex() == 0 ? regsim::ModelSource::HalfRule : regsim::ModelSource::StepIdentification;
  // `last_fit_` may still be empty here, when no step has been identified yet.
  const regsim::ChosenModel model = regsim::choose_model(s, source, last_fit_);
  const regsim::ModelRuleResult result = regsim::apply_model_rule(rule, model, speed.value, s.dt);
  // An empty `failure` is what marks success; only then are the gains shown.
  if (!result.failure.empty()) return refuse_rule(result.failure);
  show_rule(result.heading, result.rules, result.step_duration);
}

void AnalysisTab::identify() {
  const regsim::StepIdentification fit = regsim::identify_step(run_.series());
  // What a rule showed before belongs to another action.
  refuse_rule({});
  // A failed fit returns before `last_fit_` is assigned, so an earlier successful fit stays
  // available to the rules and `model_identified` is not emitted.
  if (fit.failure != regsim::IdentificationFailure::None) {
    const std::string text = "Identyfikacja ze skoku: " + regsim::identification_failure_text(fit.failure);
    show_text(rule_result, text);
    emit status_message(as_qt(text));
    return;
  }
  // Stored before the signals below, so a slot called directly by them already finds the new fit
  // in `last_fit()`.
  last_fit_ = fit;
  show_text(rule_result, "Identyfikacja ze skoku: " + regsim::step_identification_text(fit));
  emit status_message(as_qt("Identyfikacja ze skoku: " + regsim::first_order_model_text(fit.model) +
                              ", błąd dopasowania (RMS) " + regsim::fit_error_text(fit.rms) +
                              "; odpowiedź modelu przerywaną linią na wykresie y (karta „Przebiegi”)."));
  emit model_identified(fit);
}

