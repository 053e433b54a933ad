#pragma once

#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>

#include "files/exercise_key.h"
#include "text/number_text.h"

// A numeric setting held as editable text, with the default that every read
// falls back to when the text is not a number. The line edit is owned by its
// Qt parent; the field only remembers it.
//
// A fallback is never silent: the field gets a red frame until its text
// changes, and `report` (the window's status line) is told once per text.
class ParamField {
 public:
  ParamField(QWidget* parent, double default_value, const QString& label)
      : edit(new QLineEdit(parent)),
        default_value(default_value),
        default_text(QString::fromStdString(regsim::format_number(default_value))),
        label(label) {
    edit->setAccessibleName(label);
    write(default_value);
    // Any new text, typed or written, may be a number again.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [e = edit] { show_unreadable(e, false); });
  }

  // The field of a setting of the table: its label, default and tooltip
  // come from the row, which the field remembers as the setting it gives.
  ParamField(QWidget* parent, const ExerciseKey& setting)
      : ParamField(parent, setting.default_value<double>(), setting.label_text()) {
    key = &setting;
    edit->setToolTip(QString::fromUtf8(setting.meaning) + " Domyślnie " + default_text + ".");
  }

  // The text as a number, or the default when it is not one (said once).
  double read() const {
    if (const auto value = read_strict()) return *value;
    if (!unreadable_shown()) {
      show_unreadable(edit, true);
      told_ = fallback_note();
      if (report) report(told_);
    }
    return default_value;
  }

  // The same, marking the field but leaving the telling to the caller.
  double read_unreported() const {
    if (const auto value = read_strict()) return *value;
    show_unreadable(edit, true);
    return default_value;
  }

  // The text as a number, or nothing. A decimal comma counts as the point.
  std::optional<double> read_strict() const {
    if (empty_is_default_ && edit->text().trimmed().isEmpty()) return default_value;
    return regsim::parse_field_number(edit->text().toStdString());
  }

  void write(double value) {
    written_ = QString::fromStdString(regsim::format_number(value));
    edit->setText(written_);
  }

  // An empty text is read as the default without a word, for a setting
  // whose default is "none" ("Czas symulacji [s]:"); the field starts empty.
  void allow_empty(const QString& meaning_of_empty) {
    empty_is_default_ = true;
    default_text = meaning_of_empty;
    written_.clear();
    edit->clear();
  }

  // What the status line says when the text cannot be read.
  QString fallback_note() const {
    return QString("Pole „%1”: „%2” nie jest liczbą — użyto wartości domyślnej %3")
        .arg(label.trimmed(), edit->text(), default_text);
  }

  // The note last given to `report`, which speaks of a text since replaced
  // once the field's text has changed.
  const QString& told_note() const { return told_; }

  // True while the field shows that its text could not be read.
  bool unreadable_shown() const { return edit->property(kUnreadable).toBool(); }

  // True when the text is not the one the program last wrote: the user
  // typed it.
  bool typed() const { return edit->text() != written_; }

  QLineEdit* edit;
  double default_value;
  QString default_text;  // the default as the status line names it
  QString label;
  const ExerciseKey* key = nullptr;  // the setting of the table, if any
  std::function<void(const QString&)> report;

 private:
  static constexpr const char* kUnreadable = "unreadable";

  static void show_unreadable(QLineEdit* e, bool unreadable) {
    if (e->property(kUnreadable).toBool() == unreadable) return;
    e->setProperty(kUnreadable, unreadable);
    e->setStyleSheet(unreadable ? "QLineEdit { border: 2px solid #d00000; border-radius: 2px; }" : QString());
  }

  QString written_;
  mutable QString told_;
  bool empty_is_default_ = false;
};
