#pragma once

#include <QWidget>
#include <optional>

#include "analysis/model_rules.h"

class QComboBox;
class QLineEdit;

// What the rules that read a dead-time model (SIMC, AMIGO, Lambda) read
// besides it: "Model:", where the model comes from, and the closed-loop
// time constant of SIMC ("τc [s]:") or Lambda ("λ [s]:"), each empty for
// its default.
class ModelChoice : public QWidget {
  Q_OBJECT

 public:
  explicit ModelChoice(QWidget* parent = nullptr);

  // Shown for a rule that reads a model, with the one field it reads.
  void show_for(std::optional<regsim::ModelRule> rule);
  regsim::ModelSource source() const;

  // The time constant typed for the rule: none when its field is empty (the
  // rule takes its default) or the rule reads none; a refusal in Polish
  // when the text is no positive number.
  struct Speed {
    std::optional<double> value;
    QString refusal;
  };
  Speed speed(regsim::ModelRule rule) const;

  QComboBox* source_list() const { return source_; }
  QLineEdit* tau_c() const { return tau_c_; }
  QLineEdit* lambda() const { return lambda_; }

 private:
  QComboBox* source_;
  QLineEdit* tau_c_;
  QLineEdit* lambda_;
  QWidget* tau_c_part_;
  QWidget* lambda_part_;
};
