#include "run_file.h"

#include <algorithm>
#include <array>
#include <thread>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "number_text.h"

namespace regsim {

namespace {

constexpr std::size_t kColumns = 5;

// Writes one value of a record to `p`; returns the end of what was written.
char* put_value(char* p, double value, bool whole_zero) {
  if (whole_zero) {
    *p = '0';
    return p + 1;
  }
  // Decimal comma, as spreadsheets in Polish expect.
  return p + write_number_text(p, value, ',');
}

// Offset of the first byte that breaks UTF-8, or npos when the text is valid.
std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // Run files are almost all ASCII: skip eight such bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t block;
      std::memcpy(&block, s.data() + i, 8);
      if (block & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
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
  std::size_t position() const { return pos_; }
  // Lines begun so far: whole lines plus a last one without a line end.
  std::size_t lines_started() const {
    if (pos_ == 0) return 0;
    return line_ - (ends_line(text_[pos_ - 1]) ? 1 : 0);
  }

 private:
  bool at_line_end() const { return text_[pos_] == '\r' || text_[pos_] == '\n'; }

  static bool ends_line(char c) { return c == '\r' || c == '\n'; }

  static bool ends_field(char c) {
    // One unsigned comparison rejects every ordinary character.
    return static_cast<unsigned char>(c) <= ';' && (c == ';' || c == '\r' || c == '\n');
  }

  void skip_line_end() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  std::string_view read_field() {
    // A separator at the very end of the text leaves one empty last field.
    if (pos_ >= text_.size()) return {};
    if (text_[pos_] != '"') {
      const std::size_t start = pos_;
      const std::size_t n = text_.size();
      const char* data = text_.data();
      while (pos_ < n && !ends_field(data[pos_])) ++pos_;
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

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<double> parse_value(std::string_view field) {
  std::array<char, 64> small;
  std::string large;
  char* buf = small.data();
  if (field.size() > small.size()) {
    large.resize(field.size());
    buf = large.data();
  }
  std::transform(field.begin(), field.end(), buf, [](char c) { return c == ',' ? '.' : c; });
  const std::size_t n = field.size();
  // Fast path for what the writer writes: plain decimal text, read directly.
  // Anything else (blanks, a plus sign, out of range values, "nan(...)")
  // goes through the full rules below.
  if (n > 0 && (is_digit(buf[0]) || buf[0] == '-' || buf[0] == '.') && buf[n - 1] != ')') {
    double value = 0.0;
    const auto res = std::from_chars(buf, buf + n, value);
    if (res.ec == std::errc() && res.ptr == buf + n) return value;
  }
  return parse_file_number(std::string_view(buf, n));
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

namespace {

// Records [first, last) of the series, appended to `out`.
void write_rows(std::string& out, const RunSeries& series, std::size_t first, std::size_t last) {
  const auto& t = series.t_data();
  const auto& y = series.y_data();
  const auto& u = series.u_data();
  const auto& e = series.e_data();
  const auto& sp = series.sp_data();
  // A record is assembled in a local buffer and appended once.
  std::array<char, 5 * 32 + 8> line;
  for (std::size_t i = first; i < last; ++i) {
    char* p = line.data();
    p = put_value(p, t[i], series.is_whole_zero(i, Sample::T));
    *p++ = ';';
    p = put_value(p, y[i], series.is_whole_zero(i, Sample::Y));
    *p++ = ';';
    p = put_value(p, u[i], series.is_whole_zero(i, Sample::U));
    *p++ = ';';
    p = put_value(p, e[i], series.is_whole_zero(i, Sample::E));
    *p++ = ';';
    p = put_value(p, sp[i], series.is_whole_zero(i, Sample::SP));
    *p++ = '\r';
    *p++ = '\n';
    out.append(line.data(), static_cast<std::size_t>(p - line.data()));
  }
}

// Large runs are written and read in parallel pieces: a million-row file
// otherwise keeps the window busy for most of a second.
constexpr std::size_t kRowsPerPiece = 10'000;
// Rows one thread formats at a time while saving: big enough that starting
// threads costs nothing, small enough that little text is held at once.
constexpr std::size_t kRowsPerBlock = 50'000;
// Room for five values of full precision; untouched reserve costs no memory.
constexpr std::size_t kBytesPerRow = 5 * 24 + 2;
constexpr std::size_t kBytesPerPiece = 1'000'000;

std::size_t piece_count(std::size_t work, std::size_t per_piece) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(work / per_piece, 1, std::min<std::size_t>(cores, 8));
}

struct Piece {
  std::vector<std::array<double, kColumns>> rows;
  std::optional<RunFileError> error;  // line numbers local to the piece
  std::size_t pending_blank = 0;      // first blank line after the last record
  std::size_t lines = 0;              // lines the piece spans
};

// Parses data records (no header); line numbers start at 1.
Piece parse_records(std::string_view text) {
  Piece piece;
  RecordReader reader(text);
  std::vector<std::string_view> fields;
  while (reader.next(fields)) {
    if (fields.empty()) {
      if (piece.pending_blank == 0) piece.pending_blank = reader.record_line();
      continue;
    }
    if (piece.pending_blank != 0) {
      piece.error = RunFileError{piece.pending_blank, "pusty wiersz między rekordami"};
      return piece;
    }
    if (fields.size() < kColumns) {
      piece.error =
          RunFileError{reader.record_line(), "za mało pól: " + std::to_string(fields.size()) + " zamiast 5"};
      return piece;
    }
    std::array<double, kColumns> values;
    for (std::size_t c = 0; c < kColumns; ++c) {
      const auto value = parse_value(fields[c]);
      if (!value) {
        piece.error = RunFileError{reader.record_line(), "pole " + std::to_string(c + 1) + " („" +
                                                             shown_field(fields[c]) + "”) nie jest liczbą"};
        return piece;
      }
      values[c] = *value;
    }
    piece.rows.push_back(values);
  }
  piece.lines = reader.lines_started();
  return piece;
}

// Offset just past the line end at or after `from` (a CR LF stays whole).
std::size_t after_line_end(std::string_view text, std::size_t from) {
  while (from < text.size() && text[from] != '\n' && text[from] != '\r') ++from;
  if (from >= text.size()) return text.size();
  if (text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') ++from;
  return from + 1;
}

// Splits unquoted record text at line ends into about `count` pieces.
std::vector<std::string_view> split_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  for (std::size_t k = 1; k <= count && begin < text.size(); ++k) {
    const std::size_t end = k == count ? text.size() : after_line_end(text, std::max(begin, text.size() * k / count));
    pieces.push_back(text.substr(begin, end - begin));
    begin = end;
  }
  return pieces;
}

}  // namespace

bool write_run_file(const RunSeries& series, const RunFileSink& sink) {
  if (!sink("t;y;u;e;sp\r\n")) return false;
  const std::size_t n = series.size();
  // Rounds of `width` blocks are formatted side by side while the previous
  // round goes to the sink, so formatting and writing overlap and only two
  // rounds of text are ever held.
  const std::size_t width = piece_count(n, kRowsPerPiece);
  const std::size_t block = std::max<std::size_t>(1, std::min<std::size_t>(10000, n / width + 1));
  std::array<std::vector<std::string>, 2> rounds{std::vector<std::string>(width), std::vector<std::string>(width)};
  auto format_round = [&](std::size_t r) {
    std::vector<std::thread> workers;
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t first = std::min(n, (r * width + k) * block);
      const std::size_t last = std::min(n, first + block);
      std::string& text = rounds[r % 2][k];
      text.clear();
      if (first == last) continue;
      workers.emplace_back([&series, &text, first, last] {
        text.reserve((last - first) * kBytesPerRow);
        write_rows(text, series, first, last);
      });
    }
    return workers;
  };
  auto send_round = [&](std::size_t r) {
    for (const std::string& text : rounds[r % 2]) {
      if (!text.empty() && !sink(text)) return false;
    }
    return true;
  };
  const std::size_t round_count = (n + width * block - 1) / (width * block);
  bool ok = true;
  for (std::size_t r = 0; r < round_count; ++r) {
    std::vector<std::thread> workers = format_round(r);
    if (r > 0 && ok) ok = send_round(r - 1);
    for (auto& w : workers) w.join();
  }
  if (round_count > 0 && ok) ok = send_round(round_count - 1);
  return ok;
}

std::string write_run_file(const RunSeries& series) {
  std::string out;
  out.reserve(16 + series.size() * kBytesPerRow);
  write_run_file(series, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

RunFileRead read_run_file(std::string_view text) {
  if (const std::size_t bad = first_invalid_utf8(text); bad != std::string_view::npos) {
    return refuse(line_of_offset(text, bad), "plik nie jest poprawnym tekstem UTF-8");
  }
  if (text.empty()) return {};  // not even a header: nothing to load

  // Without quotes every line is one record, so the text can be cut at line
  // ends and the pieces read side by side; quoted fields may span lines and
  // are read in one piece.
  const bool quoted = text.find('"') != std::string_view::npos;
  std::size_t body_start = 0;
  std::size_t header_lines = 1;
  if (quoted) {
    RecordReader header(text);
    std::vector<std::string_view> fields;
    header.next(fields);
    body_start = header.position();
    header_lines = header.lines_started();
  } else {
    body_start = after_line_end(text, 0);
  }
  const std::string_view body = text.substr(body_start);
  const std::size_t count = quoted ? 1 : piece_count(body.size(), kBytesPerPiece);
  const std::vector<std::string_view> parts = split_lines(body, count);
  std::vector<Piece> pieces(parts.size());
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k < parts.size(); ++k) workers.emplace_back([&, k] { pieces[k] = parse_records(parts[k]); });
  if (!parts.empty()) pieces[0] = parse_records(parts[0]);
  for (auto& w : workers) w.join();

  RunSeries series;
  std::size_t base = header_lines;  // lines before the present piece
  std::size_t pending_blank = 0;    // a blank line that a later record would make an error
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& piece = pieces[k];
    if (pending_blank != 0 && (!piece.rows.empty() || piece.error)) {
      return refuse(pending_blank, "pusty wiersz między rekordami");
    }
    if (piece.error) return refuse(base + piece.error->line, piece.error->reason);
    for (const auto& r : piece.rows) series.push({r[0], r[1], r[2], r[3], r[4], 0});
    if (piece.pending_blank != 0 && pending_blank == 0) pending_blank = base + piece.pending_blank;
    base += piece.lines;
  }
  RunFileRead result;
  result.series = std::move(series);
  return result;
}

}  // namespace regsim
