#pragma once

#include <QLineEdit>
#include <QString>
#include <optional>

#include "number_text.h"

// A numeric setting held as editable text, with the default that every read
// falls back to when the text is not a number. The line edit is owned by its
// Qt parent; the field only remembers it.
class ParamField {
 public:
  ParamField(QWidget* parent, double default_value, const QString& label)
      : edit(new QLineEdit(parent)), default_value(default_value), label(label) {
    edit->setAccessibleName(label);
    write(default_value);
  }

  // The text as a number, or the default when it is not one.
  double read() const { return read_strict().value_or(default_value); }

  // The text as a number, or nothing.
  std::optional<double> read_strict() const { return regsim::parse_number(edit->text().toStdString()); }

  void write(double value) { edit->setText(QString::fromStdString(regsim::format_number(value))); }

  QLineEdit* edit;
  double default_value;
  QString label;
};
