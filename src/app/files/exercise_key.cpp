#include "exercise_key.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "number_text.h"
#include "setting_names.h"
#include "text_excerpt.h"

namespace {

using Kind = ExerciseKey::Kind;

// File order: the order the window shows the settings in, group by group.
constexpr double kBig = std::numeric_limits<double>::max();
// Not below zero: a dead time, an amplitude of noise, a frequency.
constexpr NumberRange kNotNegative{0.0, kBig};
// Above zero: a time constant.
constexpr NumberRange kPositive{0.0, kBig, true};
// A step of time: above zero, and at most a million seconds, beyond which
// a run's time soon leaves every number a double holds (1e308 gave rows of
// inf and nan).
constexpr NumberRange kStep{0.0, 1e6, true};

const ExerciseKey keys[] = {
    {"plant", "preset", Kind::Preset, &Exercise::preset},
    {"plant", "a", Kind::Number, &Exercise::a},
    {"plant", "b", Kind::Number, &Exercise::b},
    {"plant", "c", Kind::Number, &Exercise::c},
    {"plant", "k", Kind::Number, &Exercise::k},
    {"plant", "delay", Kind::Number, &Exercise::delay, 2, kNotNegative},
    {"controller", "type", Kind::Text, &Exercise::controller_type},
    {"controller", "enabled", Kind::Flag, &Exercise::controller_enabled},
    {"controller", "kp", Kind::Number, &Exercise::kp},
    {"controller", "ki", Kind::Number, &Exercise::ki},
    {"controller", "kd", Kind::Number, &Exercise::kd},
    {"controller", "u_min", Kind::Number, &Exercise::u_min},
    {"controller", "u_max", Kind::Number, &Exercise::u_max},
    {"controller", "anti_windup", Kind::AntiWindup, &Exercise::anti_windup, 2},
    {"controller", "tt", Kind::Number, &Exercise::tt, 2, kPositive},
    {"controller", "x_min", Kind::Number, &Exercise::x_min},
    {"controller", "x_max", Kind::Number, &Exercise::x_max},
    {"controller", "u_off", Kind::Number, &Exercise::u_off, 2},
    {"controller", "u_on", Kind::Number, &Exercise::u_on, 2},
    {"setpoint", "type", Kind::Text, &Exercise::setpoint_type},
    {"setpoint", "base", Kind::Number, &Exercise::sp_base},
    {"setpoint", "amplitude", Kind::Number, &Exercise::sp_amp},
    {"setpoint", "frequency", Kind::Number, &Exercise::sp_freq, 1, kNotNegative},
    {"disturbance", "enabled", Kind::Flag, &Exercise::disturbance_enabled},
    {"disturbance", "amplitude", Kind::Number, &Exercise::disturbance_amp, 1, kNotNegative},
    {"disturbance", "seed", Kind::Seed, &Exercise::seed},
    {"load", "enabled", Kind::Flag, &Exercise::load_enabled, 2},
    {"load", "amplitude", Kind::Number, &Exercise::load_amp, 2},
    {"load", "time", Kind::Number, &Exercise::load_time, 2},
    {"simulation", "dt", Kind::Number, &Exercise::dt, 1, kStep},
    {"simulation", "window", Kind::Number, &Exercise::window, 1, kNotNegative},
    {"simulation", "pace", Kind::Pace, &Exercise::pace},
    {"plots", "y", Kind::Flag, &Exercise::show_y},
    {"plots", "u", Kind::Flag, &Exercise::show_u},
    {"plots", "e", Kind::Flag, &Exercise::show_e},
    {"plots", "sp", Kind::Flag, &Exercise::show_sp},
};

QString quoted_list(const QStringList& names) {
  QStringList quoted;
  for (const QString& name : names) quoted << "„" + name + "”";
  return quoted.join(", ");
}

QString seed_reason() {
  return QString("oczekiwano liczby całkowitej od 0 do %1 albo null").arg(kLargestSeed);
}

// A name from `names`, or the reason it is not one.
QString check_name(const QString& text, const QStringList& names, const QString& what) {
  if (names.contains(text)) return {};
  return QString("%1 „%2” nie istnieje; do wyboru: %3").arg(what, text_excerpt(text), quoted_list(names));
}

QByteArray json_string(const QString& text) {
  QByteArray out = "\"";
  for (const char ch : text.toUtf8()) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (byte < 0x20) {
      out += QByteArray("\\u00") + QByteArray::number(byte, 16).rightJustified(2, '0');
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::optional<std::uint64_t> seed_of(const QString& text) {
  if (text.isEmpty() || text.size() > 16) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](QChar ch) { return ch >= '0' && ch <= '9'; })) return std::nullopt;
  const std::uint64_t seed = text.toULongLong();
  if (seed > kLargestSeed) return std::nullopt;
  return seed;
}

}  // namespace

QString out_of_range_marker() { return QStringLiteral("\x01poza-zakresem"); }

QString negative_zero_marker() { return QStringLiteral("\x01-0"); }

QString exercise_refusal(const Exercise& exercise) {
  for (const ExerciseKey& key : keys) {
    const double* value = key.number(exercise);
    if (!value) continue;
    if (const QString refusal = key.range.refusal(key.dotted(), *value); !refusal.isEmpty()) return refusal;
  }
  // The clamp would hold u at u_min whatever the controller computes.
  if (exercise.u_min > exercise.u_max) {
    return key_refusal("controller.u_min", QString("%1 jest większe niż controller.u_max (%2)")
                                               .arg(QString::fromStdString(regsim::format_number(exercise.u_min)),
                                                    QString::fromStdString(regsim::format_number(exercise.u_max))));
  }
  return {};
}

QString key_refusal(const QString& dotted, const QString& reason) {
  return QString("Klucz „%1”: %2").arg(text_excerpt(dotted), reason);
}

QString ExerciseKey::dotted() const { return QString("%1.%2").arg(QLatin1StringView(group), QLatin1StringView(name)); }

double* ExerciseKey::number(Exercise& exercise) const {
  const auto* field = std::get_if<double Exercise::*>(&member);
  return field ? &(exercise.**field) : nullptr;
}

const double* ExerciseKey::number(const Exercise& exercise) const {
  const auto* field = std::get_if<double Exercise::*>(&member);
  return field ? &(exercise.**field) : nullptr;
}

QString ExerciseKey::read_json(const QJsonValue& value, Exercise& exercise) const {
  QString reason;
  switch (kind) {
    case Kind::Number:
      if (value.isString() && value.toString() == out_of_range_marker()) {
        reason = "liczba poza zakresem liczb zmiennoprzecinkowych";
      } else if (value.isString() && value.toString() == negative_zero_marker()) {
        exercise.*std::get<double Exercise::*>(member) = -0.0;
      } else if (!value.isDouble()) {
        reason = "oczekiwano liczby";
      } else if (const QString refusal = range.refusal(dotted(), value.toDouble()); !refusal.isEmpty()) {
        return refusal;
      } else {
        exercise.*std::get<double Exercise::*>(member) = value.toDouble();
      }
      break;
    case Kind::Flag:
      if (!value.isBool()) return key_refusal(dotted(), "oczekiwano true albo false");
      exercise.*std::get<bool Exercise::*>(member) = value.toBool();
      break;
    case Kind::Text:
    case Kind::Pace:
    case Kind::AntiWindup:
      if (!value.isString()) return key_refusal(dotted(), "oczekiwano tekstu");
      reason = take_name(value.toString(), exercise);
      break;
    case Kind::Preset:
      if (value.isNull()) {
        exercise.*std::get<std::optional<QString> Exercise::*>(member) = std::nullopt;
      } else if (!value.isString()) {
        reason = "oczekiwano nazwy modelu albo null";
      } else {
        reason = take_name(value.toString(), exercise);
      }
      break;
    case Kind::Seed:
      if (value.isNull()) {
        exercise.*std::get<std::optional<std::uint64_t> Exercise::*>(member) = std::nullopt;
      } else {
        // toInteger keeps a whole number written in full exactly, so 2^53 + 1
        // is not taken for 2^53.
        const qint64 seed = value.isDouble() ? value.toInteger(-1) : -1;
        if (seed < 0 || static_cast<std::uint64_t>(seed) > kLargestSeed) return key_refusal(dotted(), seed_reason());
        exercise.*std::get<std::optional<std::uint64_t> Exercise::*>(member) = static_cast<std::uint64_t>(seed);
      }
      break;
  }
  return reason.isEmpty() ? reason : key_refusal(dotted(), reason);
}

QString ExerciseKey::read_text(const QString& text, Exercise& exercise) const {
  QString reason;
  switch (kind) {
    case Kind::Number:
      if (const auto value = regsim::parse_field_number(text.toStdString())) {
        if (const QString refusal = range.refusal(dotted(), *value); !refusal.isEmpty()) return refusal;
        exercise.*std::get<double Exercise::*>(member) = *value;
      } else {
        reason = "oczekiwano liczby";
      }
      break;
    case Kind::Flag:
      if (text != "true" && text != "false") return key_refusal(dotted(), "oczekiwano true albo false");
      exercise.*std::get<bool Exercise::*>(member) = text == "true";
      break;
    case Kind::Preset:
      if (text == "null") {
        exercise.*std::get<std::optional<QString> Exercise::*>(member) = std::nullopt;
        break;
      }
      [[fallthrough]];
    case Kind::Text:
    case Kind::Pace:
    case Kind::AntiWindup:
      reason = take_name(text, exercise);
      break;
    case Kind::Seed:
      if (text == "null") {
        exercise.*std::get<std::optional<std::uint64_t> Exercise::*>(member) = std::nullopt;
      } else if (const auto seed = seed_of(text)) {
        exercise.*std::get<std::optional<std::uint64_t> Exercise::*>(member) = seed;
      } else {
        reason = seed_reason();
      }
      break;
  }
  return reason.isEmpty() ? reason : key_refusal(dotted(), reason);
}

QString ExerciseKey::take_name(const QString& text, Exercise& exercise) const {
  if (kind == Kind::Text) {
    exercise.*std::get<QString Exercise::*>(member) = text;
    return {};
  }
  QString reason;
  switch (kind) {
    case Kind::Pace:
      reason = check_name(text, pace_names(), "tempo");
      break;
    case Kind::AntiWindup:
      reason = check_name(text, anti_windup_names(), "tryb anti-windup");
      break;
    default:
      reason = check_name(text, preset_names(), "model");
      break;
  }
  if (!reason.isEmpty()) return reason;
  if (kind == Kind::Preset) {
    exercise.*std::get<std::optional<QString> Exercise::*>(member) = text;
  } else {
    exercise.*std::get<QString Exercise::*>(member) = text;
  }
  return {};
}

QByteArray ExerciseKey::json(const Exercise& exercise) const {
  switch (kind) {
    case Kind::Number: {
      const double value = exercise.*std::get<double Exercise::*>(member);
      // Fields never hold a non-finite number; should one get here, the file
      // still parses and its reader names the key.
      if (!std::isfinite(value)) return "null";
      return QByteArray::fromStdString(regsim::format_number(value));
    }
    case Kind::Flag:
      return exercise.*std::get<bool Exercise::*>(member) ? "true" : "false";
    case Kind::Text:
    case Kind::Pace:
    case Kind::AntiWindup:
      return json_string(exercise.*std::get<QString Exercise::*>(member));
    case Kind::Preset: {
      const auto& preset = exercise.*std::get<std::optional<QString> Exercise::*>(member);
      return preset ? json_string(*preset) : "null";
    }
    case Kind::Seed: {
      const auto& seed = exercise.*std::get<std::optional<std::uint64_t> Exercise::*>(member);
      return seed ? QByteArray::number(static_cast<qulonglong>(*seed)) : "null";
    }
  }
  return "null";
}

std::span<const ExerciseKey> exercise_keys() { return keys; }

const ExerciseKey* find_exercise_key(QStringView dotted) {
  for (const ExerciseKey& key : keys) {
    if (key.dotted() == dotted) return &key;
  }
  return nullptr;
}
