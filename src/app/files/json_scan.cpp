/*
 * Walks JSON text once with a single position, building no tree. scan() starts value(), which
 * hands objects and arrays to methods that call it back one level deeper; each moves the position
 * past what it took, or records a fault and returns false. Callers pass that false straight up, so
 * the walk ends at the first fault. The keys entered on the way down are kept as a path, which
 * tells what the fault lies under.
 */
#include "files/json_scan.h"

#include <QSet>
#include <cctype>
#include <algorithm>
#include <tuple>
#include <QStringList>
#include <vector>

#include "files/text_excerpt.h"

namespace {

// An exercise is two levels deep; anything far deeper is no exercise, and a
// recursive reader must stop before the stack does.
constexpr int kDeepest = 64;

// Recursive descent over the text, one token at a time; stops at the first
// fault.
class Scanner {
 public:
  explicit Scanner(QByteArrayView text) : text_(text) {}

  std::optional<JsonScan::Fault> scan() {
    // A byte-order mark, which Qt's reader passes over too.
    if (text_.startsWith("\xEF\xBB\xBF")) at_ = 3;
    blanks();
    // Qt's reader takes nothing but an object or an array at the top.
    if (!at_end() && peek() != '{' && peek() != '[') {
      fail("oczekiwano obiektu");
      return fault_;
    }
    // An empty text gets this far too; value() refuses it as breaking off before a value.
    if (!value(0)) return fault_;
    blanks();
    // Each object has taken its keys off the path by now, so this fault carries an empty key.
    if (at_ < text_.size()) fail("nadmiarowy tekst po końcu dokumentu");
    return fault_;
  }

 private:
  // Returns false in every case, so a caller can end with return fail(...). A negative place means
  // the current position; a caller that has moved on passes an earlier one.
  bool fail(const QString& reason, qsizetype where = -1, bool duplicate = false) {
    if (fault_) return false;
    JsonScan::Fault fault;
    fault.key = text_excerpt(path_.join('.'));
    fault.reason = reason;
    fault.duplicate = duplicate;
    std::tie(fault.line, fault.column) = JsonScan::place_of(text_, where < 0 ? at_ : where);
    fault_ = fault;
    return false;
  }

  bool at_end() const { return at_ >= text_.size(); }
  // The '\0' past the end matches no JSON sign, so callers can compare without a bounds check
  // first.
  char peek() const { return at_end() ? '\0' : text_[at_]; }

  void blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }

  bool value(int depth) {
    if (at_end()) return fail("plik urywa się przed wartością");
    // The top value has depth 0 and 64 is the last depth taken, so even a plain number inside 65
    // nested arrays is refused.
    if (depth > kDeepest) return fail("za głębokie zagnieżdżenie");
    const char ch = peek();
    if (ch == '{') return object(depth);
    if (ch == '[') return array(depth);
    if (ch == '"') return string(nullptr);
    if (ch == '-' || (ch >= '0' && ch <= '9')) return number();
    for (const QByteArrayView word : {QByteArrayView("true"), QByteArrayView("false"), QByteArrayView("null")}) {
      // Only the start is compared: of "truex" the x stays behind, and the caller finds it where a
      // comma or a closing bracket should be.
      if (text_.sliced(at_).startsWith(word)) {
        at_ += word.size();
        return true;
      }
    }
    return fail(QString("niedozwolona wartość „%1”").arg(word_here()));
  }

  // The letters, digits and signs from here, for a message: "NaN", "Infinity".
  QString word_here() const {
    constexpr qsizetype kLongest = 24;
    qsizetype end = at_;
    while (end < text_.size() && end - at_ < kLongest &&
           (std::isalnum(static_cast<unsigned char>(text_[end])) || QByteArrayView("+-.").contains(text_[end]))) {
      ++end;
    }
    if (end == at_) end = std::min(at_ + 1, text_.size());
    return QString::fromUtf8(text_.sliced(at_, end - at_));
  }

  bool object(int depth) {
    ++at_;  // {
    blanks();
    if (peek() == '}') {
      ++at_;
      return true;
    }
    // One set per object, so the same name may stand in two different objects.
    QSet<QString> names;
    while (true) {
      blanks();
      // A comma leads back here, so {"a":1,} is refused: a name must follow, not the brace.
      if (peek() != '"') return fail(at_end() ? "niedomknięty obiekt" : "oczekiwano nazwy klucza w cudzysłowie");
      const qsizetype name_at = at_;
      QString name;
      if (!string(&name)) return false;
      // Pushed before the checks below so that their faults name this key. It is popped only after
      // its value succeeds; on a fault it stays, and the walk is over anyway.
      path_.push_back(name);
      if (names.contains(name)) return fail("podany więcej niż raz", name_at, true);
      names.insert(name);
      blanks();
      if (peek() != ':') return fail("brak dwukropka po nazwie klucza");
      ++at_;
      blanks();
      if (!value(depth + 1)) return false;
      path_.pop_back();
      blanks();
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() == '}') {
        ++at_;
        return true;
      }
      return fail(at_end() ? "niedomknięty obiekt" : "brak przecinka między wartościami");
    }
  }

  bool array(int depth) {
    ++at_;  // [
    blanks();
    if (peek() == ']') {
      ++at_;
      return true;
    }
    while (true) {
      blanks();
      // Elements add nothing to the path, so a fault in one is reported under the array's key.
      // After a comma, a "]" is refused here as no value.
      if (!value(depth + 1)) return false;
      blanks();
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() == ']') {
        ++at_;
        return true;
      }
      return fail(at_end() ? "niedomknięta tablica" : "brak przecinka między wartościami");
    }
  }

  // A string from its opening quote; its text into `out` when asked for.
  bool string(QString* out) {
    const qsizetype start = ++at_;
    while (!at_end()) {
      // Unsigned, because where char is signed the bytes of a letter such as ł (0xC5 0x82) would
      // be negative and pass for control characters.
      const auto ch = static_cast<unsigned char>(peek());
      if (ch == '"') {
        if (out) *out = QString::fromUtf8(text_.sliced(start, at_ - start));
        ++at_;
        return true;
      }
      if (ch < 0x20) return fail("znak sterujący w tekście (dozwolony tylko jako \\n, \\t itp.)");
      if (ch == '\\') {
        // Skipping the escaped character here keeps \" from ending the string.
        if (!escape()) return false;
        continue;
      }
      ++at_;
    }
    return fail("niedomknięty tekst");
  }

  bool escape() {
    ++at_;  // backslash
    const char ch = peek();
    if (QByteArrayView("\"\\/bfnrt").contains(ch) && !at_end()) {
      ++at_;
      return true;
    }
    if (ch == 'u') {
      for (int i = 1; i <= 4; ++i) {
        if (at_ + i >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_ + i]))) {
          return fail("niepoprawna sekwencja ze znakiem \\");
        }
      }
      // The position stands on the u: one step for it and four for the hex digits.
      at_ += 5;
      return true;
    }
    return fail("niepoprawna sekwencja ze znakiem \\");
  }

  bool digits() {
    const qsizetype start = at_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > start;
  }

  bool number() {
    const qsizetype start = at_;
    if (peek() == '-') ++at_;
    // A leading zero stands alone, so "01" stops before the 1 and the last check refuses it.
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      at_ = start;
      return fail(QString("niepoprawna liczba „%1”").arg(word_here()));
    }
    bool good = true;
    if (peek() == '.') {
      ++at_;
      good = digits();
    }
    if (good && (peek() == 'e' || peek() == 'E')) {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      good = digits();
    }
    // "01", "1.", "1e", "1x": the number does not end where it should.
    if (good && !at_end() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '.')) good = false;
    if (!good) {
      // Back to the start, so that the message quotes the whole number and the place is where it
      // begins.
      at_ = start;
      return fail(QString("niepoprawna liczba „%1”").arg(word_here()));
    }
    return true;
  }

  // A view, not a copy: the text must outlive the scanner.
  QByteArrayView text_;
  qsizetype at_ = 0;
  QStringList path_;
  std::optional<JsonScan::Fault> fault_;
};

}  // namespace

std::optional<JsonScan::Fault> JsonScan::first_fault(QByteArrayView text) { return Scanner(text).scan(); }

std::pair<int, int> JsonScan::place_of(QByteArrayView text, qsizetype offset) {
  int line = 1;
  int column = 1;
  const qsizetype end = std::min(offset, text.size());
  for (qsizetype i = 0; i < end; ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch == '\n') {
      ++line;
      column = 1;
    } else if ((ch & 0xC0) != 0x80) {
      // Bytes that continue a UTF-8 character take no column of their own.
      ++column;
    }
  }
  return {line, column};
}
