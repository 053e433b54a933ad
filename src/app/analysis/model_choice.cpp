/*
 * Lets the user choose where a tuning rule takes its process model from and how fast the closed
 * loop should be. The owner calls show_for when the rule changes, which shows only the fields that
 * rule uses, and then reads the choice through source and speed. Nothing is stored besides the
 * widgets' own contents, so a hidden field keeps its text.
 */
#include "analysis/model_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "text/number_text.h"

namespace {

// A field of a closed-loop time constant: narrow, its default said by its
// placeholder while it is empty.
QWidget* speed_field(const QString& label, QLineEdit* edit, const QString& placeholder, const QString& tip) {
  // Label and field share one holder, so show_for can hide both at once. The holder has no parent
  // until the constructor adds it to the row.
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* name = new QLabel(label);
  name->setBuddy(edit);
  edit->setAccessibleName(label);
  edit->setPlaceholderText(placeholder);
  edit->setToolTip(tip);
  // Just wide enough for the placeholder, so the default stays readable in full.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(placeholder) + 14);
  row->addWidget(name);
  row->addWidget(edit);
  return holder;
}

}  // namespace

ModelChoice::ModelChoice(QWidget* parent)
    : QWidget(parent), source_(new QComboBox(this)), tau_c_(new QLineEdit(this)), lambda_(new QLineEdit(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel("Model:");
  label->setBuddy(source_);
  // source maps index 0 to the half rule and any other to step identification, so the order
  // matters.
  source_->addItems({"reguła połówkowa", "identyfikacja ze skoku"});
  source_->setAccessibleName(label->text());
  source_->setToolTip("Skąd SIMC, AMIGO i Lambda biorą model K·e^(−L·s)/(T·s + 1): z równania obiektu "
                      "regułą połówkową Skogestada albo z identyfikacji ze skoku (ostatnia z „Identyfikuj ze "
                      "skoku”, a bez niej symulowany skok obecnego obiektu w pętli otwartej).");
  row->addWidget(label);
  row->addWidget(source_);
  tau_c_part_ = speed_field("τc [s]:", tau_c_, "domyślnie",
                            "Stała czasowa pętli zamkniętej SIMC. Puste: θ, a gdy θ < 10·dt (prawie samo pół kroku "
                            "próbkowania) T/2 modelu.");
  lambda_part_ = speed_field("λ [s]:", lambda_, "max(L, T)",
                             "Stała czasowa pętli zamkniętej reguły Lambda. Puste: max(L, T) modelu.");
  row->addWidget(tau_c_part_);
  row->addWidget(lambda_part_);
}

void ModelChoice::show_for(std::optional<regsim::ModelRule> rule) {
  setVisible(rule.has_value());
  // An empty optional equals no rule, so both fields are hidden along with the whole widget.
  tau_c_part_->setVisible(rule == regsim::ModelRule::Simc);
  lambda_part_->setVisible(rule == regsim::ModelRule::Lambda);
}

regsim::ModelSource ModelChoice::source() const {
  return source_->currentIndex() == 0 ? regsim::ModelSource::HalfRule : regsim::ModelSource::StepIdentification;
}

ModelChoice::Speed ModelChoice::speed(regsim::ModelRule rule) const {
  // AMIGO has no speed setting; the empty result is the same as for a blank field and means the
  // default.
  if (rule == regsim::ModelRule::Amigo) return {};
  const QLineEdit* edit = rule == regsim::ModelRule::Simc ? tau_c_ : lambda_;
  QString text = edit->text().trimmed();
  if (text.isEmpty()) return {};
  // A decimal comma is accepted: "0,5" is read as 0.5.
  text.replace(',', '.');
  const auto value = regsim::parse_number(text.toStdString());
  // Zero, negative and infinite values fail here like unreadable text, and come back without a
  // value but with a message quoting the field as typed.
  if (value && *value > 0 && std::isfinite(*value)) return {value, {}};
  return {std::nullopt,
          edit->accessibleName() + " „" + edit->text() + "” nie jest dodatnią liczbą; puste pole oznacza wartość domyślną."};
}
