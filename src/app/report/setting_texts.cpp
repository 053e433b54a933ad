/*
 * Turns entries of the settings table into text for reports and figure titles. The key's kind
 * decides which type is read from the exercise and how it is worded. The list of changes filters
 * the table, then joins label and value of what is left.
 */
#include "report/setting_texts.h"

#include "files/setting_names.h"
#include "text/number_text.h"

namespace {

// The window's own settings: a run from rest is the same whatever they are.
bool shapes_the_run(const ExerciseKey& key) {
  return QLatin1StringView(key.group) != QLatin1StringView("plots") && key.kind != ExerciseKey::Kind::Pace;
}

}  // namespace

QString setting_label(const ExerciseKey& key) {
  QString label = key.label_text().trimmed();
  // "Kp:" becomes "Kp"; a label with nothing left falls back to the dotted key.
  if (label.endsWith(':')) label.chop(1);
  return label.isEmpty() ? key.dotted() : label;
}

QString setting_value(const ExerciseKey& key, const Exercise& exercise) {
  using Kind = ExerciseKey::Kind;
  switch (key.kind) {
    case Kind::Number:
      return QString::fromStdString(regsim::format_number(key.at<double>(exercise)));
    case Kind::Flag:
      return key.at<bool>(exercise) ? "tak" : "nie";
    case Kind::Preset:
      return key.at<std::optional<QString>>(exercise).value_or("brak");
    case Kind::Seed: {
      const auto& seed = key.at<std::optional<std::uint64_t>>(exercise);
      return seed ? QString::number(static_cast<qulonglong>(*seed)) : QString("losowe");
    }
    case Kind::ControllerType:
      return controller_type_text(exercise);
    case Kind::SetpointType:
      return setpoint_type_text(exercise);
    case Kind::AntiWindup:
      return anti_windup_name(key.at<regsim::AntiWindup>(exercise));
    // Leaves the switch for the return below, where the enum's number is the index into the names,
    // so both must keep the same order.
    case Kind::Pace:
      break;
  }
  return pace_names().value(static_cast<qsizetype>(key.at<regsim::PaceMode>(exercise)));
}

QStringList changed_settings(const Exercise& exercise) {
  static const Exercise defaults;
  QStringList changed;
  for (const ExerciseKey& key : exercise_keys()) {
    // Compared as JSON, so one test serves settings of every kind.
    if (!shapes_the_run(key) || key.json(exercise) == key.json(defaults)) continue;
    changed << setting_label(key) + ": " + setting_value(key, exercise);
  }
  return changed;
}

bool locked_by(const Task& task, const ExerciseKey& key) {
  // A task may list a whole group, "controller", or a single key, "controller.kp"; either one
  // locks "controller.kp".
  return task.locked.contains(QString::fromLatin1(key.group)) || task.locked.contains(key.dotted());
}
