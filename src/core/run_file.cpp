#include "run_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "number_text.h"

namespace regsim {

namespace {

constexpr std::size_t kColumns = 5;

void append_value(std::string& out, double value, bool whole_zero) {
  if (whole_zero) {
    out.push_back('0');
    return;
  }
  const std::size_t start = out.size();
  append_number(out, value);
  // Decimal comma, as spreadsheets in Polish expect.
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '.', ',');
}

// Offset of the first byte that breaks UTF-8, or npos when the text is valid.
std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (i + len > n) return i;
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) return i;
    for (std::size_t k = 2; k < len; ++k) {
      const auto ck = static_cast<unsigned char>(s[i + k]);
      if (ck < 0x80 || ck > 0xBF) return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

std::size_t line_of_offset(std::string_view s, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++line;
  }
  return line;
}

// Splits CSV text into records, one at a time, without copying unquoted
// fields.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {}

  // Reads the next record into `fields`; false at the end of the text.
  bool next(std::vector<std::string_view>& fields) {
    fields.clear();
    quoted_.clear();
    if (pos_ >= text_.size()) return false;
    record_line_ = line_;
    if (at_line_end()) {  // a blank line is a record without fields
      skip_line_end();
      return true;
    }
    while (true) {
      fields.push_back(read_field());
      if (pos_ >= text_.size()) return true;
      if (text_[pos_] == ';') {
        ++pos_;
        continue;
      }
      skip_line_end();
      return true;
    }
  }

  std::size_t record_line() const { return record_line_; }
  bool at_end() const { return pos_ >= text_.size(); }

 private:
  bool at_line_end() const { return text_[pos_] == '\r' || text_[pos_] == '\n'; }

  void skip_line_end() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  std::string_view read_field() {
    if (text_[pos_] != '"') {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] != ';' && !at_line_end()) ++pos_;
      return text_.substr(start, pos_ - start);
    }
    // Quoted: a doubled quote stands for one; separators and line breaks are
    // part of the field; text after the closing quote is kept as it stands.
    std::string& field = quoted_.emplace_back();
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          field.push_back('"');
          pos_ += 2;
          continue;
        }
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != ';' && !at_line_end()) field.push_back(text_[pos_++]);
        break;
      }
      if (c == '\n' || (c == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n'))) ++line_;
      field.push_back(c);
      ++pos_;
    }
    return field;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t record_line_ = 1;
  std::deque<std::string> quoted_;  // deque: views into it stay valid as it grows
};

std::optional<double> parse_value(std::string_view field) {
  std::array<char, 64> small;
  std::string large;
  char* buf = small.data();
  if (field.size() > small.size()) {
    large.resize(field.size());
    buf = large.data();
  }
  std::transform(field.begin(), field.end(), buf, [](char c) { return c == ',' ? '.' : c; });
  return parse_file_number(std::string_view(buf, field.size()));
}

// The field as the user should see it in a message: at most 40 characters,
// cut on a character boundary so the message stays valid UTF-8.
std::string shown_field(std::string_view field) {
  if (field.size() <= 40) return std::string(field);
  std::size_t cut = 40;
  while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80) --cut;
  return std::string(field.substr(0, cut)) + "…";
}

RunFileRead refuse(std::size_t line, std::string reason) {
  RunFileRead result;
  result.error = RunFileError{line, std::move(reason)};
  return result;
}

}  // namespace

std::string write_run_file(const RunSeries& series) {
  std::string out;
  out.reserve(16 + series.size() * 96);
  out.append("t;y;u;e;sp\r\n");
  const auto& t = series.t_data();
  const auto& y = series.y_data();
  const auto& u = series.u_data();
  const auto& e = series.e_data();
  const auto& sp = series.sp_data();
  for (std::size_t i = 0; i < series.size(); ++i) {
    append_value(out, t[i], series.is_whole_zero(i, Sample::T));
    out.push_back(';');
    append_value(out, y[i], series.is_whole_zero(i, Sample::Y));
    out.push_back(';');
    append_value(out, u[i], series.is_whole_zero(i, Sample::U));
    out.push_back(';');
    append_value(out, e[i], series.is_whole_zero(i, Sample::E));
    out.push_back(';');
    append_value(out, sp[i], series.is_whole_zero(i, Sample::SP));
    out.append("\r\n");
  }
  return out;
}

RunFileRead read_run_file(std::string_view text) {
  if (const std::size_t bad = first_invalid_utf8(text); bad != std::string_view::npos) {
    return refuse(line_of_offset(text, bad), "plik nie jest poprawnym tekstem UTF-8");
  }
  RecordReader reader(text);
  std::vector<std::string_view> fields;
  if (!reader.next(fields)) return {};  // not even a header: nothing to load

  RunSeries series;
  std::size_t blank_line = 0;  // first blank line not yet followed by a record
  while (reader.next(fields)) {
    if (fields.empty()) {
      if (blank_line == 0) blank_line = reader.record_line();
      continue;
    }
    if (blank_line != 0) return refuse(blank_line, "pusty wiersz między rekordami");
    if (fields.size() < kColumns) {
      return refuse(reader.record_line(), "za mało pól: " + std::to_string(fields.size()) + " zamiast 5");
    }
    std::array<double, kColumns> values;
    for (std::size_t c = 0; c < kColumns; ++c) {
      const auto value = parse_value(fields[c]);
      if (!value) {
        return refuse(reader.record_line(), "pole " + std::to_string(c + 1) + " („" + shown_field(fields[c]) +
                                                "”) nie jest liczbą");
      }
      values[c] = *value;
    }
    series.push({values[0], values[1], values[2], values[3], values[4], 0});
  }
  // Blank lines after the last record are only trailing line ends.
  RunFileRead result;
  result.series = std::move(series);
  return result;
}

}  // namespace regsim
