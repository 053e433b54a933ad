#include "files/exercise_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <tuple>

#include "files/exercise_key.h"
#include "files/file_saving.h"
#include "files/json_scan.h"
#include "text/number_text.h"
#include "files/regular_file.h"
#include "files/run_file_saving.h"
#include "files/task_codec.h"

namespace {

constexpr const char* kFormat = "regsim-exercise";
// The newest version a key of the table came with: a new key of a new
// version makes files of that version, and older files still read.
const qint64 kVersion = [] {
  qint64 newest = 1;
  for (const ExerciseKey& key : exercise_keys()) newest = std::max<qint64>(newest, key.since);
  return newest;
}();

ExerciseRead refused(const QString& reason) { return {std::nullopt, reason}; }

// Swaps the first character for its JSON escape and copies the rest unescaped, so a marker may
// hold no quote or backslash after it. The parser turns the escape back, and the key then compares
// equal to the marker.
QByteArray json_marker(const QString& marker) {
  // The markers begin with a control character, which JSON text escapes.
  return "\"\\u0001" + marker.mid(1).toUtf8() + "\"";
}

QString parse_reason(QJsonParseError::ParseError error) {
  switch (error) {
    case QJsonParseError::UnterminatedObject:
      return "niedomknięty obiekt";
    case QJsonParseError::MissingNameSeparator:
      return "brak dwukropka po nazwie klucza";
    case QJsonParseError::UnterminatedArray:
      return "niedomknięta tablica";
    case QJsonParseError::MissingValueSeparator:
      return "brak przecinka między wartościami";
    case QJsonParseError::IllegalValue:
      return "niedozwolona wartość";
    case QJsonParseError::TerminationByNumber:
      return "plik urywa się w środku liczby";
    case QJsonParseError::IllegalNumber:
      return "niepoprawna liczba";
    case QJsonParseError::IllegalEscapeSequence:
      return "niepoprawna sekwencja ze znakiem \\";
    case QJsonParseError::IllegalUTF8String:
      return "niepoprawny znak w tekście";
    case QJsonParseError::UnterminatedString:
      return "niedomknięty tekst";
    case QJsonParseError::MissingObject:
      return "oczekiwano obiektu";
    case QJsonParseError::DeepNesting:
      return "za głębokie zagnieżdżenie";
    case QJsonParseError::DocumentTooLarge:
      return "dokument za duży";
    case QJsonParseError::GarbageAtEnd:
      return "nadmiarowy tekst po końcu dokumentu";
    case QJsonParseError::NoError:
      break;
  }
  return "błąd składni";
}

// Qt's JSON reader refuses a number beyond the range of a double as bad
// syntax, and reads -0.0 as 0. Such numbers are put in quotes as markers
// before it reads the text, so that the key they belong to can take -0.0 or
// say that its number is out of range.
QByteArray mark_unreadable_numbers(const QByteArray& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  QByteArray out;
  out.reserve(text.size());
  bool in_string = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (in_string) {
      out += ch;
      if (ch == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (ch == '"') {
        in_string = false;
      }
      continue;
    }
    if (ch == '"') in_string = true;
    if (ch != '-' && !regsim::is_digit(ch)) {
      out += ch;
      continue;
    }
    qsizetype end = i;
    while (end < text.size() && QByteArrayView("0123456789+-.eE").contains(text[end])) ++end;
    const QByteArray token = text.mid(i, end - i);
    char* parsed_end = nullptr;
    errno = 0;
    const double value = strtod_l(token.constData(), &parsed_end, c_locale);
    const bool whole = parsed_end == token.constData() + token.size();
    // Too close to zero for a double (1e-99999), which Qt's reader refuses
    // as bad syntax too: out of range, like a number too large.
    const bool underflow = whole && errno == ERANGE && value == 0;
    if (whole && (std::isinf(value) || underflow)) {
      // The place goes with the marker, for the key's message.
      const auto [line, column] = JsonScan::place_of(text, i);
      out += json_marker(out_of_range_marker() + QString(" (wiersz %1, kolumna %2)").arg(line).arg(column));
    } else if (whole && value == 0 && std::signbit(value)) {
      out += json_marker(negative_zero_marker());
    } else {
      out += token;
    }
    i = end - 1;
  }
  return out;
}

// "Plik nie jest poprawnym dokumentem JSON: … w kluczu „…” (wiersz L,
// kolumna C)." for a fault of syntax; a key given twice is refused as any
// other fault of a key.
QString scan_refusal(const JsonScan::Fault& fault) {
  const QString place = QString("wiersz %1, kolumna %2").arg(fault.line).arg(fault.column);
  if (fault.duplicate) return key_refusal(fault.key, QString("%1 (%2)").arg(fault.reason, place));
  const QString under = fault.key.isEmpty() ? QString() : QString(" w kluczu „%1”").arg(fault.key);
  return QString("Plik nie jest poprawnym dokumentem JSON: %1%2 (%3).").arg(fault.reason, under, place);
}

// The file's format version, or why it is refused.
QString check_header(const QJsonObject& root, qint64& version) {
  if (!root.contains("format")) return key_refusal("format", "brak klucza");
  if (root.value("format") != QJsonValue(kFormat)) {
    return key_refusal("format", QString("oczekiwano „%1”").arg(kFormat));
  }
  if (!root.contains("version")) return key_refusal("version", "brak klucza");
  const QJsonValue value = root.value("version");
  // Text, null and fractions such as 1.5 all become -1 and share the refusal below with 0 and
  // negative numbers.
  version = value.isDouble() ? value.toInteger(-1) : -1;
  if (version < 1) {
    return key_refusal("version", QString("oczekiwano liczby całkowitej od 1 do %1").arg(kVersion));
  }
  if (version > kVersion) {
    return key_refusal("version", QString("wersja %1 jest nowsza niż ta, którą zna ten program (%2)")
                                      .arg(version)
                                      .arg(kVersion));
  }
  return {};
}

// A key that a file of `version` holds.
bool in_version(const ExerciseKey& key, qint64 version) { return key.since <= version; }

// A group exists in a version only if one of its keys does: all keys of "load" came with version
// 2, so a version 1 file may not hold that group.
bool has_group(const QString& group, qint64 version) {
  for (const ExerciseKey& key : exercise_keys()) {
    if (in_version(key, version) && group == QLatin1StringView(key.group)) return true;
  }
  return false;
}

// Why `dotted` is no key of a file of `version`: unknown, or one that only a
// newer version holds.
QString unknown_key(const QString& dotted, qint64 version) {
  const ExerciseKey* later = find_exercise_key(dotted);
  // find_exercise_key knows only full keys, so a bare group name is looked up here. "load" in a
  // version 1 file thus gets the message about a newer version, not the one about an unknown key.
  if (!later) {
    for (const ExerciseKey& key : exercise_keys()) {
      if (dotted == QLatin1StringView(key.group)) later = &key;
    }
  }
  if (later && !in_version(*later, version)) {
    return key_refusal(dotted, QString("klucz wersji %1, a plik ma wersję %2").arg(later->since).arg(version));
  }
  return key_refusal(dotted, "nieznany klucz");
}

bool has_key(QLatin1StringView group, const QString& name, qint64 version) {
  for (const ExerciseKey& key : exercise_keys()) {
    if (in_version(key, version) && group == QLatin1StringView(key.group) && name == QLatin1StringView(key.name)) {
      return true;
    }
  }
  return false;
}

QString check_groups(const QJsonObject& root, qint64 version) {
  for (const QString& name : root.keys()) {
    if (name == "format" || name == "version" || has_group(name, version)) continue;
    // A task and its solution came with version 3.
    if (is_task_group(name) && version >= 3) continue;
    return unknown_key(name, version);
  }
  return {};
}

// Every key of the file's version must be there; keys of later versions
// keep the defaults of `exercise`.
QString read_settings(const QJsonObject& root, Exercise& exercise, qint64 version) {
  QLatin1StringView group;
  QJsonObject values;
  for (const ExerciseKey& key : exercise_keys()) {
    if (!in_version(key, version)) continue;
    if (group != QLatin1StringView(key.group)) {
      group = QLatin1StringView(key.group);
      if (!root.contains(group)) return key_refusal(group, "brak klucza");
      if (!root.value(group).isObject()) return key_refusal(group, "oczekiwano obiektu");
      values = root.value(group).toObject();
      for (const QString& name : values.keys()) {
        if (!has_key(group, name, version)) return unknown_key(group + QChar('.') + name, version);
      }
    }
    const QLatin1StringView name(key.name);
    // The settings that came with version 3 may be left out, so that a file
    // of that version written before them reads; they keep their defaults.
    if (!values.contains(name) && key.since >= 3) continue;
    if (!values.contains(name)) return key_refusal(key.dotted(), "brak klucza");
    const QString reason = key.read_json(values.value(name), exercise);
    if (!reason.isEmpty()) return reason;
    if (version >= kListTextsStrictSince) {
      if (const QString refusal = key.typed_text_refusal(exercise); !refusal.isEmpty()) return refusal;
    }
  }
  return {};
}

}  // namespace

QByteArray exercise_json(const Exercise& exercise) {
  QByteArray out = "{\n";
  out += QByteArray("  \"format\": \"") + kFormat + "\",\n";
  out += "  \"version\": " + QByteArray::number(kVersion);
  const char* group = nullptr;
  for (const ExerciseKey& key : exercise_keys()) {
    if (!group || QLatin1StringView(group) != QLatin1StringView(key.group)) {
      out += group ? "\n  },\n" : ",\n";
      group = key.group;
      out += QByteArray("  \"") + group + "\": {\n";
    } else {
      out += ",\n";
    }
    out += QByteArray("    \"") + key.name + "\": " + key.json(exercise);
  }
  out += "\n  }";
  out += task_groups_json(exercise);
  out += "\n}\n";
  return out;
}

ExerciseRead read_exercise(const QByteArray& bytes) {
  if (bytes.size() > kExerciseSizeLimit) return refused("Plik jest większy niż 1 MB.");
  QStringDecoder utf8(QStringDecoder::Utf8);
  (void)QString(utf8(bytes));
  if (utf8.hasError()) return refused("Plik nie jest tekstem w kodowaniu UTF-8.");
  if (const auto fault = JsonScan::first_fault(bytes)) return refused(scan_refusal(*fault));
  QJsonParseError error{};
  const QByteArray marked = mark_unreadable_numbers(bytes);
  const QJsonDocument document = QJsonDocument::fromJson(marked, &error);
  if (error.error != QJsonParseError::NoError) {
    // Text the scan passed: should Qt still refuse it, its place is told as
    // the scan tells one.
    JsonScan::Fault fault;
    fault.reason = parse_reason(error.error);
    std::tie(fault.line, fault.column) = JsonScan::place_of(marked, error.offset);
    return refused(scan_refusal(fault));
  }
  if (!document.isObject()) return refused("Plik nie zawiera obiektu JSON.");
  const QJsonObject root = document.object();
  Exercise exercise;
  qint64 version = 0;
  if (const QString reason = check_header(root, version); !reason.isEmpty()) return refused(reason);
  for (const QString& reason : {check_groups(root, version), read_settings(root, exercise, version)}) {
    if (!reason.isEmpty()) return refused(reason);
  }
  if (const QString reason = read_task_groups(root, exercise); !reason.isEmpty()) return refused(reason);
  if (const QString reason = exercise_refusal(exercise); !reason.isEmpty()) return refused(reason);
  return {exercise, {}};
}

ExerciseRead read_exercise_file(const QString& path) {
  if (!QFileInfo::exists(path)) return refused(QString("Plik %1 nie istnieje.").arg(path));
  RegularFile opened = RegularFile::open(path);
  if (opened.special_kind() == "folder") return refused(QString("%1 jest folderem.").arg(path));
  if (!opened.special_kind().isEmpty()) return refused(QString("%1: %2.").arg(path, opened.failure()));
  if (!opened.is_open()) return refused(QString("Nie można otworzyć pliku %1.").arg(path));
  QFile file;
  file.open(opened.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  // One byte beyond the limit tells a file too large even where the size
  // given beforehand is wrong (a file still growing).
  const QByteArray bytes = file.read(kExerciseSizeLimit + 1);
  if (file.error() != QFileDevice::NoError) return refused(QString("Nie można odczytać pliku %1.").arg(path));
  return read_exercise(bytes);
}

QString save_exercise_file(const QString& path, const Exercise& exercise) {
  // A file the reader would refuse is not written: the window's fields may
  // hold what a file may not (a step of 0 s, a negative time window).
  if (const QString reason = exercise_refusal(exercise); !reason.isEmpty()) return reason;
  // Nor one holding a typed list text: it would be written as the present
  // version, which refuses it.
  if (const QString reason = list_text_refusal(exercise); !reason.isEmpty()) return reason;
  // Through the same whole-or-nothing save as a run file: a small file fits
  // in a write buffer, and a full disk must still be noticed and named.
  const QByteArray text = exercise_json(exercise);
  return save_file(path, [&text](const FileSink& sink) {
    return sink(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  });
}
