/*
 * Ties the texts of the window's lists to the core's kinds, mostly by position: a text's index is
 * cast to the enum and back, so reordering a list changes what its texts mean. In the two editable
 * lists a text outside the list is kept beside the kind it gave, and shown again in place of the
 * kind's name.
 */
#include "files/setting_names.h"

#include "files/exercise.h"
#include "sim/model_presets.h"

QStringList controller_type_names() { return {"PID", "Dwupozycyjny"}; }

regsim::ControllerKind controller_kind_of(const QString& text) {
  return text == QStringLiteral("PID") ? regsim::ControllerKind::PID : regsim::ControllerKind::TwoPosition;
}

QString controller_type_text(const Exercise& exercise) {
  return exercise.controller_text.value_or(controller_type_names().at(static_cast<qsizetype>(exercise.run.controller)));
}

void set_controller_type(Exercise& exercise, const QString& text) {
  exercise.run.controller = controller_kind_of(text);
  // Cleared first, or a text kept from an earlier choice would hide the name of the new kind.
  exercise.controller_text.reset();
  if (!controller_type_names().contains(text)) exercise.controller_text = text;
}

QStringList setpoint_type_names() { return {"Stała", "Sinusoidalna", "Schodkowa"}; }

regsim::SetpointKind setpoint_kind_of(const QString& text) {
  const qsizetype index = setpoint_type_names().indexOf(text);
  return index < 0 ? regsim::SetpointKind::Other : static_cast<regsim::SetpointKind>(index);
}

// value_or works out its argument even when a text is kept, so the index may lie outside the list;
// value() then gives an empty string where at() would not allow it.
QString setpoint_type_text(const Exercise& exercise) {
  // A setpoint of no name comes only with the text that gave it.
  return exercise.setpoint_text.value_or(setpoint_type_names().value(static_cast<qsizetype>(exercise.run.setpoint)));
}

void set_setpoint_type(Exercise& exercise, const QString& text) {
  exercise.run.setpoint = setpoint_kind_of(text);
  exercise.setpoint_text.reset();
  if (!setpoint_type_names().contains(text)) exercise.setpoint_text = text;
}

QStringList anti_windup_names() { return {"brak", "całkowanie warunkowe", "śledzenie"}; }

regsim::AntiWindup anti_windup_of(const QString& text) {
  const qsizetype index = anti_windup_names().indexOf(text);
  // indexOf gives -1 for an unknown text, which must not reach the cast; "śledzenie" gives index
  // 2.
  return index < 0 ? regsim::AntiWindup::None : static_cast<regsim::AntiWindup>(index);
}

QString anti_windup_name(regsim::AntiWindup mode) { return anti_windup_names().at(static_cast<qsizetype>(mode)); }

QStringList preset_names() {
  QStringList names;
  for (const auto& preset : regsim::model_presets) {
    names << QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size()));
  }
  return names;
}

QStringList pace_names() { return {"Zegar dt", "Czas rzeczywisty", "×0.1", "×10", "Maks."}; }
