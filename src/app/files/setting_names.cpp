#include "setting_names.h"

#include "model_presets.h"

QStringList controller_type_names() { return {"PID", "Dwupozycyjny"}; }

regsim::ControllerKind controller_kind_of(const QString& text) {
  return text == QStringLiteral("PID") ? regsim::ControllerKind::PID : regsim::ControllerKind::TwoPosition;
}

QStringList setpoint_type_names() { return {"Stała", "Sinusoidalna", "Schodkowa"}; }

regsim::SetpointKind setpoint_kind_of(const QString& text) {
  const qsizetype index = setpoint_type_names().indexOf(text);
  return index < 0 ? regsim::SetpointKind::Other : static_cast<regsim::SetpointKind>(index);
}

QStringList preset_names() {
  QStringList names;
  for (const auto& preset : regsim::model_presets) {
    names << QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size()));
  }
  return names;
}

QStringList pace_names() { return {"Zegar dt", "Czas rzeczywisty", "×0.1", "×10", "Maks."}; }
