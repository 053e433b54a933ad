/*
 * Ties the texts of the window's lists to the core's enums by position: a text's index in its list
 * is cast to the enum value, so a list and its enum must be reordered together.
 */
#include "setting_names.h"

#include "model_presets.h"

QStringList controller_type_names() { return {"PID", "Dwupozycyjny"}; }

regsim::ControllerKind controller_kind_of(const QString& text) {
  return text == QStringLiteral("PID") ? regsim::ControllerKind::PID : regsim::ControllerKind::TwoPosition;
}

QStringList setpoint_type_names() { return {"Stała", "Sinusoidalna", "Schodkowa"}; }

regsim::SetpointKind setpoint_kind_of(const QString& text) {
  // The match is exact and case-sensitive: "Sinusoidalna" gives index 1, "sinusoidalna" gives -1
  // and so Other.
  const qsizetype index = setpoint_type_names().indexOf(text);
  return index < 0 ? regsim::SetpointKind::Other : static_cast<regsim::SetpointKind>(index);
}

QStringList anti_windup_names() { return {"brak", "całkowanie warunkowe", "śledzenie"}; }

regsim::AntiWindup anti_windup_of(const QString& text) {
  const qsizetype index = anti_windup_names().indexOf(text);
  return index < 0 ? regsim::AntiWindup::None : static_cast<regsim::AntiWindup>(index);
}

// The mode's number must lie within the list, 0 to 2 here, as at() does not accept another index.
QString anti_windup_name(regsim::AntiWindup mode) { return anti_windup_names().at(static_cast<qsizetype>(mode)); }

QStringList preset_names() {
  QStringList names;
  for (const auto& preset : regsim::model_presets) {
    names << QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size()));
  }
  return names;
}

QStringList pace_names() { return {"Zegar dt", "Czas rzeczywisty", "×0.1", "×10", "Maks."}; }
