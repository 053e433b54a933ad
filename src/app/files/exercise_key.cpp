/*
 * Ties each setting of an Exercise to its key in a file through one constant table, and converts
 * values between the struct, JSON and plain text. A row holds an accessor into the Exercise and a
 * kind, and the kind picks the branch that reads, checks or writes the value. Reading returns an
 * empty text on success or a Polish refusal that names the key. Single values are checked as they
 * are read; exercise_refusal then checks the whole, including rules that span two keys. The table
 * is constant, so the state that changes is the Exercise the caller passes in.
 */
#include "files/exercise_key.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "text/number_text.h"
#include "files/setting_names.h"
#include "files/text_excerpt.h"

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
// A setpoint weight: none of it up to all of it.
constexpr NumberRange kWeight{0.0, 1.0};

// The member of an Exercise that a row reads and writes, as a function
// (see ExerciseKey::Of); a row stays one declaration.
#define MEMBER(path) +[](Exercise& e) -> auto& { return e.path; }

// Rows of one group must stay next to each other: exercise_json opens a new object whenever the
// group changes, so a split group would be written twice and the file refused for a repeated key.
// The kind must suit the type of the member, because the readers and json() pick the type of
// access from the kind alone. The number after the description is the file version that brought
// the key; raising it above the others raises the version that files are written with.
const ExerciseKey keys[] = {
    {"plant", "preset", Kind::Preset, MEMBER(preset), "Typ obiektu:",
     "Typ obiektu: gotowy zestaw współczynników a, b, c, k, wpisywany i stosowany od razu."},
    {"plant", "a", Kind::Number, MEMBER(run.plant[0]), "a:    ",
     "a: współczynnik przy y″ w równaniu obiektu a·y″ + b·y′ + c·y = k·u (0 daje obiekt pierwszego rzędu); w s²."},
    {"plant", "b", Kind::Number, MEMBER(run.plant[1]), "b:    ", "b: współczynnik przy y′ w równaniu obiektu; w s."},
    {"plant", "c", Kind::Number, MEMBER(run.plant[2]), "c:    ",
     "c: współczynnik przy y w równaniu obiektu; bez jednostki."},
    {"plant", "k", Kind::Number, MEMBER(run.plant[3]), "k:    ",
     "k: wzmocnienie wejścia obiektu (mnoży sygnał sterujący u); bez jednostki."},
    {"plant", "delay", Kind::Number, MEMBER(run.delay), "Opóźnienie [s]:",
     "Opóźnienie: czas martwy obiektu; obiekt dostaje sygnał sterujący sprzed N = round(opóźnienie / dt) kroków "
     "(przed startem pętli 0). Stosują go „Zastosuj regulator” i „Zastosuj parametry”; w sekundach.",
     2, kNotNegative},
    {"controller", "type", Kind::ControllerType, MEMBER(run.controller), "Typ:",
     "Typ: rodzaj regulatora budowanego przez „Zastosuj regulator”: PID albo Dwupozycyjny (każdy inny tekst niż "
     "PID)."},
    {"controller", "enabled", Kind::Flag, MEMBER(run.closed_loop), "Włącz regulator",
     "Włącz regulator: zaznaczone zamyka pętlę regulatorem; puste to pętla otwarta (wartość zadana idzie wprost na "
     "obiekt)."},
    {"controller", "kp", Kind::Number, MEMBER(run.pid.kp), "Kp:",
     "Kp: wzmocnienie członu proporcjonalnego regulatora PID; bez jednostki."},
    {"controller", "ki", Kind::Number, MEMBER(run.pid.ki), "Ki:",
     "Ki: wzmocnienie członu całkującego (nie czas całkowania); w 1/s."},
    {"controller", "kd", Kind::Number, MEMBER(run.pid.kd), "Kd:",
     "Kd: wzmocnienie członu różniczkującego (nie czas różniczkowania); w s."},
    {"controller", "u_min", Kind::Number, MEMBER(run.pid.u_min), "u_min:",
     "u_min: dolne ograniczenie sygnału sterującego regulatora PID; w jednostkach u."},
    {"controller", "u_max", Kind::Number, MEMBER(run.pid.u_max), "u_max:",
     "u_max: górne ograniczenie sygnału sterującego regulatora PID; w jednostkach u."},
    {"controller", "anti_windup", Kind::AntiWindup, MEMBER(run.pid.anti_windup), "Anti-windup:",
     "Anti-windup: zachowanie całki regulatora PID, gdy wyjście jest na ograniczeniu: brak (całka rośnie dalej), "
     "całkowanie warunkowe (całka nie rośnie, gdy uchyb pcha wyjście dalej w ograniczenie), śledzenie (całka wraca "
     "ze stałą czasową Tt).",
     2},
    {"controller", "tt", Kind::Number, MEMBER(run.pid.tt), "Tt [s]:",
     "Tt: stała czasowa śledzenia (anti-windup „śledzenie”): całka wraca z szybkością (u − v)/(Ki·Tt), gdy wyjście "
     "v przekracza ograniczenie; Tt mniejsze od dt liczy się jako dt (cały nadmiar usunięty w jednym kroku); Tt ≤ 0 "
     "wyłącza śledzenie; w sekundach.",
     2, kPositive},
    {"controller", "beta", Kind::Number, MEMBER(run.pid.beta), "β:",
     "β: waga wartości zadanej w części P regulatora PID, która działa na β·SP − y (1 to zwykły PID, mniej łagodzi "
     "skok wartości zadanej, stabilności nie zmienia); od 0 do 1, bez jednostki.",
     3, kWeight},
    {"controller", "gamma", Kind::Number, MEMBER(run.pid.gamma), "γ:",
     "γ: waga wartości zadanej w części D regulatora PID, która działa na γ·SP − y (γ = 0 to różniczkowanie samego "
     "pomiaru, bez uderzenia części D przy skoku wartości zadanej); od 0 do 1, bez jednostki.",
     3, kWeight},
    {"controller", "tf", Kind::Number, MEMBER(run.pid.tf), "Tf [s]:",
     "Tf: stała czasowa filtru części D, zwykle Td/N, N = 5…20 (0 wyłącza filtr); w sekundach.", 3, kNotNegative},
    {"controller", "manual", Kind::Flag, MEMBER(run.pid.manual), "Ręcznie",
     "Ręcznie: zaznaczone podaje na obiekt „u ręczne” zamiast wyjścia regulatora PID, od następnego kroku; powrót do "
     "automatu jest bez skoku, bo całka nadąża za wyjściem.",
     3},
    {"controller", "u_manual", Kind::Number, MEMBER(run.pid.u_manual), "u ręczne:",
     "u ręczne: wyjście regulatora PID w trybie ręcznym, przycięte do u_min…u_max; w jednostkach u.", 3},
    {"controller", "x_min", Kind::Number, MEMBER(run.two_position.x_min), "x_min:",
     "x_min: próg załączenia regulatora dwupozycyjnego: wyjście 1, gdy y − SP < x_min; w jednostkach y."},
    {"controller", "x_max", Kind::Number, MEMBER(run.two_position.x_max), "x_max:",
     "x_max: próg wyłączenia regulatora dwupozycyjnego: wyjście 0, gdy y − SP > x_max; w jednostkach y."},
    {"controller", "u_off", Kind::Number, MEMBER(run.two_position.u_off), "u_wył:",
     "u_wył: wyjście regulatora dwupozycyjnego w stanie wyłączonym; w jednostkach u.", 2},
    {"controller", "u_on", Kind::Number, MEMBER(run.two_position.u_on), "u_zał:",
     "u_zał: wyjście regulatora dwupozycyjnego w stanie załączonym; w jednostkach u.", 2},
    {"setpoint", "type", Kind::SetpointType, MEMBER(run.setpoint), "Typ SP:",
     "Typ SP: przebieg wartości zadanej: Stała, Sinusoidalna albo Schodkowa; zmiana zaczyna przebieg od fazy zero."},
    {"setpoint", "base", Kind::Number, MEMBER(run.sp_base), "Baza:",
     "Baza: wartość stała wartości zadanej, do której dodaje się przebieg; w jednostkach y."},
    {"setpoint", "amplitude", Kind::Number, MEMBER(run.sp_amp), "Amplituda:",
     "Amplituda: amplituda sinusoidy lub wysokość schodka wartości zadanej; w jednostkach y."},
    {"setpoint", "frequency", Kind::Number, MEMBER(run.sp_freq), "Częstotliwość:",
     "Częstotliwość: częstotliwość sinusoidy; dla przebiegu schodkowego 1/okres jednego poziomu; w Hz.", 1,
     kNotNegative},
    {"disturbance", "enabled", Kind::Flag, MEMBER(run.disturbance), "Dodaj zakłócenie",
     "Dodaj zakłócenie: dodaje losowe zakłócenie do pomiaru y."},
    {"disturbance", "amplitude", Kind::Number, MEMBER(run.disturbance_amp), "Amplituda zakłócenia:",
     "Amplituda zakłócenia: zakłócenie losowe z przedziału od −A do A dodawane do pomiaru y; w jednostkach y.", 1,
     kNotNegative},
    {"disturbance", "seed", Kind::Seed, MEMBER(run.seed)},
    {"load", "enabled", Kind::Flag, MEMBER(run.load.enabled), "Zakłócenie obciążenia",
     "Zakłócenie obciążenia: skok „Skok obciążenia” dodawany do wejścia obiektu od chwili „od t”; regulator musi go "
     "skompensować.",
     2},
    {"load", "amplitude", Kind::Number, MEMBER(run.load.amplitude), "Skok obciążenia:",
     "Skok obciążenia: wartość dodawana do wejścia obiektu (za opóźnieniem) od chwili „od t”; zapisane u pozostaje "
     "wyjściem regulatora; w jednostkach u.",
     2},
    {"load", "time", Kind::Number, MEMBER(run.load.time), "od t [s]:",
     "od t: chwila wejścia skoku obciążenia: pierwsza próbka o czasie t ≥ tej wartości; w sekundach.", 2},
    {"simulation", "dt", Kind::Number, MEMBER(run.dt), "dt [s]:",
     "dt: krok całkowania i okres zegara symulacji; w sekundach.", 1, kStep},
    {"simulation", "window", Kind::Number, MEMBER(run.window), "Okno [s]:",
     "Okno: długość przechowywanego i rysowanego okna czasu; w sekundach.", 1, kNotNegative},
    {"simulation", "pace", Kind::Pace, MEMBER(pace), "Tempo:",
     "Zegar dt: jedna próbka na takt zegara co dt (jak dotąd).\n"
     "Czas rzeczywisty, ×0.1, ×10: czas symulacji równy czasowi zegara razy mnożnik, liczony od Start lub wznowienia.\n"
     "Maks.: tak szybko, jak pozwala okno."},
    {"plots", "y", Kind::Flag, MEMBER(show_y), "y", "y: pokazuje wyjście obiektu y (górny wykres)."},
    {"plots", "u", Kind::Flag, MEMBER(show_u), "u", "u: pokazuje sygnał sterujący u na osobnym wykresie."},
    {"plots", "e", Kind::Flag, MEMBER(show_e), "e", "e: pokazuje uchyb e = SP − y na osobnym wykresie."},
    {"plots", "sp", Kind::Flag, MEMBER(show_sp), "SP", "SP: pokazuje wartość zadaną (górny wykres)."},
};

#undef MEMBER

// Joins the names for a message: PID and Dwupozycyjny become „PID”, „Dwupozycyjny”. An empty list
// gives an empty text.
QString quoted_list(const QStringList& names) {
  QStringList quoted;
  for (const QString& name : names) quoted << "„" + name + "”";
  return quoted.join(", ");
}

// Shared by read_json and read_text, so a bad seed is described in the same words from either
// source.
QString seed_reason() {
  return QString("oczekiwano liczby całkowitej od 0 do %1 albo null").arg(kLargestSeed);
}

// A name from `names`, or the reason it is not one.
QString check_name(const QString& text, const QStringList& names, const QString& what) {
  // The match is exact, letter case included: "pid" is not "PID".
  if (names.contains(text)) return {};
  // One arg call fills all three places at once, so a "%3" inside the user's text stays as it is
  // and is not taken for a placeholder.
  return QString("%1 „%2” nie istnieje; do wyboru: %3").arg(what, text_excerpt(text), quoted_list(names));
}

// Quotes a text for exercise_json. It works on UTF-8 bytes: those of a multi-byte letter are 0x80
// or more and go out unchanged, so Polish letters stay readable in the file.
QByteArray json_string(const QString& text) {
  QByteArray out = "\"";
  for (const char ch : text.toUtf8()) {
    // Where char is signed, the first byte of "ą" (0xC4) is negative and would pass the test for a
    // control character below; as unsigned it is 196.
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

// Reads a seed made of plain decimal digits; a sign, a blank, a decimal point or a digit of
// another script gives none. Leading zeros pass, so "007" is 7.
std::optional<std::uint64_t> seed_of(const QString& text) {
  // The empty text has to be refused here, since all_of holds for an empty range. Sixteen digits
  // are at most 9999999999999999, far below 2^64, so the conversion further down cannot overflow
  // and needs no check of its own.
  if (text.isEmpty() || text.size() > 16) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](QChar ch) { return ch >= '0' && ch <= '9'; })) return std::nullopt;
  const std::uint64_t seed = text.toULongLong();
  if (seed > kLargestSeed) return std::nullopt;
  return seed;
}

}  // namespace

// Stands in the JSON text for a number no double can hold. json_marker replaces the first
// character by its JSON escape, so the marker must begin with exactly one control character. The
// letter after \x01 must not be a hex digit, or the escape would swallow it.
QString out_of_range_marker() { return QStringLiteral("\x01poza-zakresem"); }

// Stands for -0.0 and is compared as a whole, unlike the out-of-range marker, which is followed by
// the place in the file.
QString negative_zero_marker() { return QStringLiteral("\x01-0"); }

// Checks the exercise as a whole: first the range of every numeric row, in table order, then the
// pair of output limits. read_exercise calls it after all keys are read, and save_exercise_file
// before writing, so both apply the same rules. The first fault found is returned.
QString exercise_refusal(const Exercise& exercise) {
  for (const ExerciseKey& key : keys) {
    // Null for rows that hold no plain double, such as a flag or a name; they have no range to
    // check.
    const double* value = key.number(exercise);
    if (!value) continue;
    if (const QString refusal = key.range.refusal(key.dotted(), *value); !refusal.isEmpty()) return refusal;
  }
  // The clamp would hold u at u_min whatever the controller computes.
  const regsim::PidSettings& pid = exercise.run.pid;
  // This needs both values, so it cannot be done while single keys are read: u_min may be read
  // before u_max. Equal limits pass; 5 and 3 are refused, naming u_min and quoting both numbers.
  if (pid.u_min > pid.u_max) {
    return key_refusal("controller.u_min", QString("%1 jest większe niż controller.u_max (%2)")
                                               .arg(QString::fromStdString(regsim::format_number(pid.u_min)),
                                                    QString::fromStdString(regsim::format_number(pid.u_max))));
  }
  return {};
}

// Kept apart from exercise_refusal because read_exercise must accept an older file with a typed
// list text, while save_exercise_file must refuse it. The controller's text is reported before the
// setpoint's, as in the table.
QString list_text_refusal(const Exercise& exercise) {
  for (const ExerciseKey& key : keys) {
    if (const QString refusal = key.typed_text_refusal(exercise); !refusal.isEmpty()) return refusal;
  }
  return {};
}

// The key name may come straight from a file, so both parts go in with one arg call and a "%2" in
// the name is left alone.
QString key_refusal(const QString& dotted, const QString& reason) {
  return QString("Klucz „%1”: %2").arg(text_excerpt(dotted), reason);
}

// The form used in messages and for lookup, for example "controller.kp".
QString ExerciseKey::dotted() const { return QString("%1.%2").arg(QLatin1StringView(group), QLatin1StringView(name)); }

// Refuses a kept list text that is none of the list's names. It gives an empty text for the other
// kinds and where no text was kept, so callers can run it on every row.
QString ExerciseKey::typed_text_refusal(const Exercise& exercise) const {
  QString reason;
  if (kind == Kind::ControllerType && exercise.controller_text) {
    reason = check_name(*exercise.controller_text, controller_type_names(), "typ regulatora");
  } else if (kind == Kind::SetpointType && exercise.setpoint_text) {
    reason = check_name(*exercise.setpoint_text, setpoint_type_names(), "typ wartości zadanej");
  }
  // An empty reason means accepted and must stay empty; wrapped in key_refusal it would read as a
  // fault.
  return reason.isEmpty() ? reason : key_refusal(dotted(), reason);
}

// Asks the accessor's stored type, not the kind, whether the row is a double, and returns null if
// it is not. The pointer leads into the exercise given, so it must not outlive it.
double* ExerciseKey::number(Exercise& exercise) const {
  const auto* field = std::get_if<Of<double>>(&member);
  return field ? &(*field)(exercise) : nullptr;
}

// The cast only lets the same accessor be used: it forms a reference and writes nothing, and the
// result is const again.
const double* ExerciseKey::number(const Exercise& exercise) const {
  return number(const_cast<Exercise&>(exercise));
}

// Stores one JSON value in its member, or returns why not and leaves that member as it was.
// Branches that set a reason have the key's name added at the end; those that return at once
// already carry it.
QString ExerciseKey::read_json(const QJsonValue& value, Exercise& exercise) const {
  QString reason;
  switch (kind) {
    case Kind::Number:
      // The markers are JSON strings, so they must be looked for before the test for a number,
      // which would turn them down as plain text.
      if (value.isString() && value.toString().startsWith(out_of_range_marker())) {
        // What follows the marker is the place, such as " (wiersz 3, kolumna 9)", and it is
        // carried over into the message.
        reason = "liczba poza zakresem liczb zmiennoprzecinkowych" +
                 text_excerpt(value.toString().mid(out_of_range_marker().size()));
      } else if (value.isString() && value.toString() == negative_zero_marker()) {
        // Stored without asking the range; in read_exercise the range meets this value later, in
        // exercise_refusal.
        at<double>(exercise) = -0.0;
      } else if (!value.isDouble()) {
        reason = "oczekiwano liczby";
      } else if (const QString refusal = range.refusal(dotted(), value.toDouble()); !refusal.isEmpty()) {
        return refusal;
      } else {
        at<double>(exercise) = value.toDouble();
      }
      break;
    case Kind::Flag:
      if (!value.isBool()) return key_refusal(dotted(), "oczekiwano true albo false");
      at<bool>(exercise) = value.toBool();
      break;
    case Kind::ControllerType:
    case Kind::SetpointType:
    case Kind::Pace:
    case Kind::AntiWindup:
      if (!value.isString()) return key_refusal(dotted(), "oczekiwano tekstu");
      reason = take_name(value.toString(), exercise);
      break;
    case Kind::Preset:
      if (value.isNull()) {
        at<std::optional<QString>>(exercise) = std::nullopt;
      } else if (!value.isString()) {
        reason = "oczekiwano nazwy modelu albo null";
      } else {
        reason = take_name(value.toString(), exercise);
      }
      break;
    case Kind::Seed:
      if (value.isNull()) {
        at<std::optional<std::uint64_t>>(exercise) = std::nullopt;
      } else {
        // toInteger keeps a whole number written in full exactly, so 2^53 + 1
        // is not taken for 2^53.
        const qint64 seed = value.isDouble() ? value.toInteger(-1) : -1;
        // The -1 covers a value that is no number, a fraction such as 1.5 and a whole number too
        // large for qint64. The test for a negative must come before the cast, which would turn -1
        // into a huge unsigned number.
        if (seed < 0 || static_cast<std::uint64_t>(seed) > kLargestSeed) return key_refusal(dotted(), seed_reason());
        at<std::optional<std::uint64_t>>(exercise) = static_cast<std::uint64_t>(seed);
      }
      break;
  }
  return reason.isEmpty() ? reason : key_refusal(dotted(), reason);
}

// The counterpart of read_json for a value given as plain text. With no JSON types to go by,
// "true", "false" and "null" are recognised by spelling, in lower case only.
QString ExerciseKey::read_text(const QString& text, Exercise& exercise) const {
  QString reason;
  switch (kind) {
    case Kind::Number:
      if (const auto value = regsim::parse_field_number(text.toStdString())) {
        // The range's refusal already names the key, so it is returned directly rather than
        // through the wrapping at the end.
        if (const QString refusal = range.refusal(dotted(), *value); !refusal.isEmpty()) return refusal;
        at<double>(exercise) = *value;
      } else {
        reason = "oczekiwano liczby";
      }
      break;
    case Kind::Flag:
      if (text != "true" && text != "false") return key_refusal(dotted(), "oczekiwano true albo false");
      at<bool>(exercise) = text == "true";
      break;
    case Kind::Preset:
      // Here "null" means no preset, and the break keeps it from reaching take_name, which would
      // look it up among the preset names. Other texts fall through to that lookup.
      if (text == "null") {
        at<std::optional<QString>>(exercise) = std::nullopt;
        break;
      }
      [[fallthrough]];
    case Kind::ControllerType:
    case Kind::SetpointType:
    case Kind::Pace:
    case Kind::AntiWindup:
      reason = take_name(text, exercise);
      break;
    case Kind::Seed:
      if (text == "null") {
        at<std::optional<std::uint64_t>>(exercise) = std::nullopt;
      } else if (const auto seed = seed_of(text)) {
        at<std::optional<std::uint64_t>>(exercise) = seed;
      } else {
        reason = seed_reason();
      }
      break;
  }
  return reason.isEmpty() ? reason : key_refusal(dotted(), reason);
}

// Sets a member chosen by name. Callers pass only the kinds handled here, and the default branch
// is the preset: another kind would reach an accessor of the wrong type.
QString ExerciseKey::take_name(const QString& text, Exercise& exercise) const {
  switch (kind) {
    case Kind::ControllerType:
      // No text is refused here, since older files may hold any. For files of a version that
      // demands list names, read_settings calls typed_text_refusal right after this.
      set_controller_type(exercise, text);
      return {};
    case Kind::SetpointType:
      set_setpoint_type(exercise, text);
      return {};
    case Kind::Pace:
      if (const QString reason = check_name(text, pace_names(), "tempo"); !reason.isEmpty()) return reason;
      // The position in pace_names is the value of the enum, so the list must keep the order of
      // PaceMode; json() relies on the same match the other way round. The check above ensures
      // that indexOf finds the name and does not give -1.
      at<regsim::PaceMode>(exercise) = static_cast<regsim::PaceMode>(pace_names().indexOf(text));
      return {};
    case Kind::AntiWindup:
      if (const QString reason = check_name(text, anti_windup_names(), "tryb anti-windup"); !reason.isEmpty()) {
        return reason;
      }
      at<regsim::AntiWindup>(exercise) = anti_windup_of(text);
      return {};
    default:
      if (const QString reason = check_name(text, preset_names(), "model"); !reason.isEmpty()) return reason;
      // Only the name is stored; the coefficients a, b, c and k have rows of their own and are not
      // changed here.
      at<std::optional<QString>>(exercise) = text;
      return {};
  }
}

// Writes the value in the form read_json takes back: names as quoted texts, an absent preset or
// seed as null.
QByteArray ExerciseKey::json(const Exercise& exercise) const {
  switch (kind) {
    case Kind::Number: {
      const double value = at<double>(exercise);
      // Fields never hold a non-finite number; should one get here, the file
      // still parses and its reader names the key.
      if (!std::isfinite(value)) return "null";
      return QByteArray::fromStdString(regsim::format_number(value));
    }
    case Kind::Flag:
      return at<bool>(exercise) ? "true" : "false";
    case Kind::ControllerType:
      return json_string(controller_type_text(exercise));
    case Kind::SetpointType:
      return json_string(setpoint_type_text(exercise));
    case Kind::Pace:
      // Turns the enum back into its position in the list, the reverse of the cast in take_name.
      return json_string(pace_names().at(static_cast<qsizetype>(at<regsim::PaceMode>(exercise))));
    case Kind::AntiWindup:
      return json_string(anti_windup_name(at<regsim::AntiWindup>(exercise)));
    case Kind::Preset: {
      const auto& preset = at<std::optional<QString>>(exercise);
      return preset ? json_string(*preset) : "null";
    }
    case Kind::Seed: {
      const auto& seed = at<std::optional<std::uint64_t>>(exercise);
      return seed ? QByteArray::number(static_cast<qulonglong>(*seed)) : "null";
    }
  }
  return "null";
}

// The span views the constant table itself, so it and pointers to its rows stay valid while the
// program runs.
std::span<const ExerciseKey> exercise_keys() { return keys; }

// Needs the full name: "plant" alone finds nothing, which is why unknown_key compares groups
// separately. Returns null for an unknown name, so it suits names that come from a file.
const ExerciseKey* find_exercise_key(QStringView dotted) {
  for (const ExerciseKey& key : keys) {
    if (key.dotted() == dotted) return &key;
  }
  return nullptr;
}

// For names written in the program's own code. qFatal ends the program, so the reference returned
// is never taken from a null pointer.
const ExerciseKey& exercise_key(QStringView dotted) {
  const ExerciseKey* key = find_exercise_key(dotted);
  // A name the program writes itself: a typing error there is a fault of
  // the program, caught by the first test that builds the window.
  if (!key) qFatal("no setting %s", qPrintable(dotted.toString()));
  return *key;
}
