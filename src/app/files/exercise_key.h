#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "exercise.h"
#include "number_range.h"

// One setting of an exercise file: its group and name ("plant", "a": the
// dotted key "plant.a"), what kind of value it takes and where it lives in
// an Exercise. The same table writes a file, reads one, applies a
// --set KEY=VALUE and finds the setting a sweep varies.
struct ExerciseKey {
  enum class Kind {
    Number,  // a finite real
    Flag,    // true or false
    Text,    // any text (the editable lists)
    Preset,  // a preset name, or null
    Pace,    // a name of the list "Tempo:"
    Seed,    // a whole number 0 … 2^53, or null
    AntiWindup,  // a name of the list "Anti-windup:"
  };
  using Member = std::variant<double Exercise::*, bool Exercise::*, QString Exercise::*,
                              std::optional<QString> Exercise::*, std::optional<std::uint64_t> Exercise::*>;

  const char* group;
  const char* name;
  Kind kind;
  Member member;
  // The format version that brought the key; older files lack it and read
  // as its default.
  int since = 1;
  // For a number: the values it may take.
  NumberRange range{};

  QString dotted() const;
  // Takes the value of a file into `exercise`. Returns why it is refused, in
  // Polish and naming the key, or an empty text.
  QString read_json(const QJsonValue& value, Exercise& exercise) const;
  // The same for the text of a --set (numbers with a decimal point or comma,
  // true / false, null).
  QString read_text(const QString& text, Exercise& exercise) const;
  // The value as JSON text.
  QByteArray json(const Exercise& exercise) const;
  // The number this key holds in `exercise`; nullptr for a key that holds no
  // number.
  double* number(Exercise& exercise) const;
  const double* number(const Exercise& exercise) const;

 private:
  // A text, a pace, an anti-windup mode or a preset name into `exercise`;
  // the reason a name is refused, without the key.
  QString take_name(const QString& text, Exercise& exercise) const;
};

// Every key of an exercise file in the order it is written.
std::span<const ExerciseKey> exercise_keys();
// The key named `dotted` ("controller.kp"), or nullptr.
const ExerciseKey* find_exercise_key(QStringView dotted);

// Why the numbers of `exercise` cannot make a run: the first number out of
// its key's range, or limits the wrong way round (u_min above u_max); an
// empty text when they can. Every exercise read, set, swept or saved goes
// through this.
QString exercise_refusal(const Exercise& exercise);

// "Klucz „plant.a”: <reason>", the one form every refusal of a key takes.
QString key_refusal(const QString& dotted, const QString& reason);

// The largest seed an exercise takes: every whole number up to it is exact
// in a JSON reader that reads numbers as doubles.
constexpr std::uint64_t kLargestSeed = std::uint64_t{1} << 53;

// Stand in the parsed text for the numbers Qt's JSON reader cannot hold as
// written (it refuses the whole text for a number too large for a double
// and reads -0.0 as 0), so that the key they belong to reads them. The
// marker of a number out of range is followed by its place in the file,
// " (wiersz L, kolumna C)".
QString out_of_range_marker();
QString negative_zero_marker();
