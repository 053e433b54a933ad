#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "files/exercise.h"
#include "files/number_range.h"

// One setting, declared once: its group and name in a file ("plant", "a":
// the dotted key "plant.a"), the kind of value it takes, where it lives in
// an Exercise, the label and meaning the window shows, the format version
// that brought it and the values it may take. Its default is the value its
// member starts with in Exercise{}. The same table writes a file and reads
// one, applies a --set KEY=VALUE, finds the setting a sweep varies, lists
// the keys of --help and builds the window's fields, lists and switches
// with their tooltips: a new setting is one row.
struct ExerciseKey {
  enum class Kind {
    Number,          // a finite real
    Flag,            // true or false
    ControllerType,  // any text: "PID" builds a PID controller, any other the two-position one
    SetpointType,    // any text: a name of "Typ SP:", any other a zero setpoint
    AntiWindup,      // a name of the list "Anti-windup:"
    Pace,            // a name of the list "Tempo:"
    Preset,          // a preset name, or null
    Seed,            // a whole number 0 … 2^53, or null
  };
  // The member, as a function of the exercise that returns it: the run's
  // settings sit one or two levels down (run.pid.kp).
  template <class T>
  using Of = T& (*)(Exercise&);
  using Member = std::variant<Of<double>, Of<bool>, Of<regsim::ControllerKind>, Of<regsim::SetpointKind>,
                              Of<regsim::AntiWindup>, Of<regsim::PaceMode>, Of<std::optional<QString>>,
                              Of<std::optional<std::uint64_t>>>;

  const char* group;
  const char* name;
  Kind kind;
  Member member;
  // What the window names the setting by (its label, UTF-8), and what it
  // means with its unit, the first words of its tooltip; empty for a
  // setting the window shows no widget for (the seed).
  const char* label = "";
  const char* meaning = "";
  // The format version that brought the key; older files lack it and read
  // as its default.
  int since = 1;
  // For a number: the values it may take.
  NumberRange range{};

  QString dotted() const;
  QString label_text() const { return QString::fromUtf8(label); }
  // Takes the value of a file into `exercise`. Returns why it is refused, in
  // Polish and naming the key, or an empty text.
  QString read_json(const QJsonValue& value, Exercise& exercise) const;
  // The same for the text of a --set (numbers with a decimal point or comma,
  // true / false, null).
  QString read_text(const QString& text, Exercise& exercise) const;
  // The value as JSON text.
  QByteArray json(const Exercise& exercise) const;
  // For a key of an editable list (the controller's and the setpoint's
  // type): why the text `exercise` holds cannot stand in a file of version
  // kListTextsStrictSince or later, naming the key and the list's texts;
  // empty for a text of the list and for every other key.
  QString typed_text_refusal(const Exercise& exercise) const;
  // The number this key holds in `exercise`; nullptr for a key that holds no
  // number.
  double* number(Exercise& exercise) const;
  const double* number(const Exercise& exercise) const;
  // The member of kind T (a flag: bool; a number: double …).
  template <class T>
  T& at(Exercise& exercise) const {
    return std::get<Of<T>>(member)(exercise);
  }
  template <class T>
  const T& at(const Exercise& exercise) const {
    return std::get<Of<T>>(member)(const_cast<Exercise&>(exercise));
  }
  // The value a window just opened shows, and a file lacking the key reads.
  template <class T>
  const T& default_value() const {
    static const Exercise defaults;
    return at<T>(defaults);
  }

 private:
  // A list's text into `exercise`; the reason a name is refused, without
  // the key.
  QString take_name(const QString& text, Exercise& exercise) const;
};

// Every key of an exercise file in the order it is written.
std::span<const ExerciseKey> exercise_keys();
// The key named `dotted` ("controller.kp"), or nullptr.
const ExerciseKey* find_exercise_key(QStringView dotted);
// The same for a key the program itself names, which must exist.
const ExerciseKey& exercise_key(QStringView dotted);

// Why the numbers of `exercise` cannot make a run: the first number out of
// its key's range, or limits the wrong way round (u_min above u_max); an
// empty text when they can. Every exercise read, set, swept or saved goes
// through this.
QString exercise_refusal(const Exercise& exercise);

// From this version on, a file holds only the texts of the editable lists:
// a typed text ("pid") is most likely a typing error, which older versions
// only warn about in a batch run.
constexpr int kListTextsStrictSince = 3;

// The first typed list text of `exercise` (ExerciseKey::typed_text_refusal),
// or empty. A file of the present version cannot hold one, so no such
// exercise is saved.
QString list_text_refusal(const Exercise& exercise);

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
