/*
 * Converts the task and solution groups between JSON and an Exercise. Reading goes from
 * read_task_groups down to one reader per group, criterion and value; each returns an empty text
 * on success or the refusal of the first problem met, which its callers pass straight up. A group
 * is read into a local object and stored in the exercise only when the whole of it was accepted.
 * Writing joins the text by hand, which fixes the order of keys and the line breaks, and leaves
 * the escaping of strings to Qt.
 */
#include "files/task_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

#include "files/exercise_key.h"
#include "text/number_text.h"

namespace {

QByteArray json_text(const QString& text) {
  // One string of an array as Qt writes it: quotes and escapes included.
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  // Cuts off the array's brackets: ["a"] is 5 bytes, and the 3 from position 1 are "a" with its
  // quotes.
  return array.mid(1, array.size() - 2);
}

QByteArray json_number(double value) { return QByteArray::fromStdString(regsim::format_number(value)); }

// Why `object` holds a key that `known` does not list, or nothing.
QString unknown_keys(const QJsonObject& object, const QString& where, const QStringList& known) {
  // A misspelt key is refused here; otherwise a bound written as "maxabs" would be dropped without
  // a word.
  for (const QString& key : object.keys()) {
    if (!known.contains(key)) return key_refusal(where + "." + key, "nieznany klucz");
  }
  return {};
}

QString read_text(const QJsonObject& o, const QString& where, const QString& key, QString& to, bool required) {
  // A missing optional key leaves `to` as it was, so the field keeps its default.
  if (!o.contains(key)) return required ? key_refusal(where + "." + key, "brak klucza") : QString();
  if (!o.value(key).isString()) return key_refusal(where + "." + key, "oczekiwano tekstu");
  to = o.value(key).toString();
  return {};
}

QString read_bound(const QJsonObject& o, const QString& where, const QString& key, std::optional<double>& to) {
  // No key means no bound: `to` stays empty, which is not the same as a bound of 0.
  if (!o.contains(key)) return {};
  const QJsonValue v = o.value(key);
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return key_refusal(where + "." + key, "oczekiwano liczby");
  to = v.toDouble();
  return {};
}

QString read_criterion(const QJsonValue& value, const QString& where, regsim::Criterion& c) {
  if (!value.isObject()) return key_refusal(where, "oczekiwano obiektu");
  const QJsonObject o = value.toObject();
  if (QString r = unknown_keys(o, where, {"figure", "min", "max", "max_abs", "points"}); !r.isEmpty()) return r;
  QString name;
  if (QString r = read_text(o, where, "figure", name, true); !r.isEmpty()) return r;
  const auto figure = regsim::graded_figure_named(name.toStdString());
  if (!figure) {
    // The name comes from the file and may be very long, so only its first 60 characters are
    // echoed.
    return key_refusal(where + ".figure", QString("wskaźnik „%1” nie istnieje; do wyboru: overshoot, rise_time, "
                                                  "settling_time, steady_error, saturation, iae, ise, switches, "
                                                  "cycle_period, cycle_amplitude, rho, gain_margin, phase_margin, "
                                                  "stable")
                                                  .arg(name.left(60)));
  }
  c.figure = *figure;
  // The first std::pair sets the element type, with the key as a plain const char*, and the braces
  // after it follow that type. Each key is paired with the address of its field, so one loop fills
  // all three.
  for (const auto& [key, bound] : {std::pair{"min", &c.min}, {"max", &c.max}, {"max_abs", &c.max_abs}}) {
    if (QString r = read_bound(o, where, key, *bound); !r.isEmpty()) return r;
  }
  // Tests whether a bound is present, not its value: "min": 0 counts as a bound.
  const bool bounded = c.min || c.max || c.max_abs;
  if (c.figure == regsim::GradedFigure::Stable && bounded) return key_refusal(where, "„stable” nie przyjmuje granic");
  if (c.figure != regsim::GradedFigure::Stable && !bounded) {
    return key_refusal(where, "brak granicy (min, max albo max_abs)");
  }
  if (o.contains("points")) {
    const QJsonValue p = o.value("points");
    // Anything but a number becomes -1 and fails the range check as well. 2.5 is refused because
    // its floor is 2; what passes is whole and at most 1000, so the cast to int below loses
    // nothing.
    const double points = p.toDouble(-1);
    if (!p.isDouble() || points < 0 || points > 1000 || points != std::floor(points)) {
      return key_refusal(where + ".points", "oczekiwano liczby całkowitej od 0 do 1000");
    }
    c.points = static_cast<int>(points);
  }
  return {};
}

// A locked name is a group of the file or one of its keys.
bool names_a_setting(const QString& name) {
  // Either form will do: the bare group locks by its name, a single key by its dotted name. The
  // match is exact, case included.
  for (const ExerciseKey& key : exercise_keys()) {
    if (name == QLatin1StringView(key.group) || name == key.dotted()) return true;
  }
  return false;
}

QString read_task(const QJsonValue& value, Task& task) {
  if (!value.isObject()) return key_refusal("task", "oczekiwano obiektu");
  const QJsonObject o = value.toObject();
  if (QString r = unknown_keys(o, "task", {"title", "text", "duration", "locked", "criteria"}); !r.isEmpty()) return r;
  if (QString r = read_text(o, "task", "title", task.title, true); !r.isEmpty()) return r;
  if (QString r = read_text(o, "task", "text", task.text, false); !r.isEmpty()) return r;
  if (!o.contains("duration")) return key_refusal("task.duration", "brak klucza");
  const QJsonValue duration = o.value("duration");
  // Written as negated comparisons so that a NaN, for which every comparison is false, would be
  // refused too. 0 is refused, 1000000 still accepted.
  if (!duration.isDouble() || !(duration.toDouble() > 0) || !(duration.toDouble() <= 1e6)) {
    return key_refusal("task.duration", "oczekiwano liczby > 0 i ≤ 1000000");
  }
  task.duration = duration.toDouble();
  if (o.contains("locked")) {
    if (!o.value("locked").isArray()) return key_refusal("task.locked", "oczekiwano listy");
    const QJsonArray locked = o.value("locked").toArray();
    for (qsizetype i = 0; i < locked.size(); ++i) {
      // Indexes in refusals count from 0: the second entry is task.locked[1].
      const QString where = QString("task.locked[%1]").arg(i);
      if (!locked[i].isString()) return key_refusal(where, "oczekiwano tekstu");
      const QString name = locked[i].toString();
      if (!names_a_setting(name)) {
        return key_refusal(where, QString("„%1” nie jest grupą ani kluczem ćwiczenia").arg(name.left(60)));
      }
      task.locked << name;
    }
  }
  if (!o.contains("criteria")) return key_refusal("task.criteria", "brak klucza");
  if (!o.value("criteria").isArray()) return key_refusal("task.criteria", "oczekiwano listy");
  const QJsonArray criteria = o.value("criteria").toArray();
  // An empty list is accepted; only the key itself is required.
  for (qsizetype i = 0; i < criteria.size(); ++i) {
    regsim::Criterion c;
    if (QString r = read_criterion(criteria[i], QString("task.criteria[%1]").arg(i), c); !r.isEmpty()) return r;
    task.criteria.push_back(c);
  }
  return {};
}

// All three texts are optional, so an empty object is a valid solution with empty fields.
QString read_solution(const QJsonValue& value, Solution& solution) {
  if (!value.isObject()) return key_refusal("solution", "oczekiwano obiektu");
  const QJsonObject o = value.toObject();
  if (QString r = unknown_keys(o, "solution", {"author", "saved", "program"}); !r.isEmpty()) return r;
  for (const auto& [key, to] : {std::pair{"author", &solution.author}, {"saved", &solution.saved},
                                {"program", &solution.program}}) {
    if (QString r = read_text(o, "solution", key, *to, false); !r.isEmpty()) return r;
  }
  return {};
}

QByteArray criterion_json(const regsim::Criterion& c) {
  QByteArray out = "{\"figure\": " + json_text(QString::fromUtf8(regsim::graded_figure_name(c.figure)));
  for (const auto& [key, bound] : {std::pair{"min", &c.min}, {"max", &c.max}, {"max_abs", &c.max_abs}}) {
    // *bound is the optional and **bound its number, so a bound of 0 is still written. The
    // QByteArray comes first because two plain C strings cannot be joined with +.
    if (*bound) out += QByteArray(", \"") + key + "\": " + json_number(**bound);
  }
  // One point is left out of the file. Reading it back gives 1 only as long as that is the default
  // of Criterion, which read_criterion leaves alone when the key is missing.
  if (c.points != 1) out += ", \"points\": " + QByteArray::number(c.points);
  return out + "}";
}

}  // namespace

bool is_task_group(const QString& name) { return name == "task" || name == "solution"; }

QString read_task_groups(const QJsonObject& root, Exercise& exercise) {
  if (root.contains("task")) {
    Task task;
    if (QString r = read_task(root.value("task"), task); !r.isEmpty()) return r;
    // Stored before the solution is looked at: when that is refused, the exercise already holds
    // the new task.
    exercise.task = task;
  }
  if (root.contains("solution")) {
    Solution solution;
    if (QString r = read_solution(root.value("solution"), solution); !r.isEmpty()) return r;
    exercise.solution = solution;
  }
  return {};
}

// Each group starts with a comma, so the result fits only after another member of the root object,
// and the caller closes that object. With neither group set the result is empty.
QByteArray task_groups_json(const Exercise& exercise) {
  QByteArray out;
  if (const auto& t = exercise.task) {
    out += ",\n  \"task\": {\n";
    out += "    \"title\": " + json_text(t->title) + ",\n";
    out += "    \"text\": " + json_text(t->text) + ",\n";
    out += "    \"duration\": " + json_number(t->duration) + ",\n";
    out += "    \"locked\": [";
    for (qsizetype i = 0; i < t->locked.size(); ++i) out += (i ? ", " : "") + json_text(t->locked[i]);
    out += "],\n    \"criteria\": [";
    for (std::size_t i = 0; i < t->criteria.size(); ++i) {
      out += (i ? ",\n      " : "\n      ") + criterion_json(t->criteria[i]);
    }
    // An empty list closes on its own line as [], a filled one on a new line under its entries.
    out += t->criteria.empty() ? "]\n  }" : "\n    ]\n  }";
  }
  if (const auto& s = exercise.solution) {
    out += ",\n  \"solution\": {\"author\": " + json_text(s->author) + ", \"saved\": " + json_text(s->saved) +
           ", \"program\": " + json_text(s->program) + "}";
  }
  return out;
}
