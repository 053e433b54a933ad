// Reading run files. One record reader keeps its place between pieces of
// text, so a file can arrive a piece at a time and a record of any length
// costs no more than its first five fields.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "text/number_text.h"
#include "io/run_file.h"

namespace regsim {

namespace {

constexpr std::size_t kColumns = 5;
// A source is read this much at a time.
constexpr std::size_t kSourceBytes = std::size_t{4} << 20;
// Less text than this is not worth a thread of its own.
constexpr std::size_t kBytesPerPart = 1'000'000;

// ---- Line ends: LF, CR, and CR LF taken as one; nowhere else in the reader.

constexpr bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Length of the line end at text[i]: 0 when there is none, 2 for CR LF.
std::size_t line_end_length(std::string_view text, std::size_t i) {
  if (!is_line_end(text[i])) return 0;
  return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
}

static_assert(std::endian::native == std::endian::little, "count_line_ends reads bytes as little-endian words");

// High bit set in each byte of `w` that is zero, and nowhere else.
constexpr std::uint64_t zero_bytes(std::uint64_t w) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((w & low7) + low7) | w | low7);
}

// Line ends in text[from, to): every CR and every LF, less the LFs that
// follow a CR. Eight bytes at a time, as the pieces of a large file are
// counted before they are read.
std::size_t count_line_ends(std::string_view text, std::size_t from, std::size_t to) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  std::size_t ends = 0;
  bool after_cr = false;
  std::size_t i = from;
  for (; i + 8 <= to; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    const std::uint64_t cr = zero_bytes(w ^ (ones * '\r'));
    const std::uint64_t lf = zero_bytes(w ^ (ones * '\n'));
    if ((cr | lf) != 0) {
      // Byte k is bits 8k..8k+7 on this little-endian machine, so a CR
      // right before an LF shows as the CR's bit moved up by eight.
      ends += static_cast<std::size_t>(std::popcount(cr) + std::popcount(lf) - std::popcount((cr << 8) & lf));
      if (after_cr && (lf & 0x80)) --ends;
    }
    after_cr = (cr >> 63) != 0;
  }
  for (; i < to; ++i) {
    ends += text[i] == '\r' || (text[i] == '\n' && !after_cr);
    after_cr = text[i] == '\r';
  }
  return ends;
}

// Offset just past the first line end at or after `from`, or the text's end.
std::size_t after_line_end(std::string_view text, std::size_t from) {
  while (from < text.size() && !is_line_end(text[from])) ++from;
  return from < text.size() ? from + line_end_length(text, from) : text.size();
}

// Offset just past the last line end in text[from, ...) that is surely
// whole: a CR as the very last byte may be the first half of a CR LF whose
// LF is still to come. `from` when there is none.
std::size_t after_last_whole_line(std::string_view text, std::size_t from) {
  std::size_t end = text.size();
  if (end > from && text[end - 1] == '\r') --end;
  while (end > from && !is_line_end(text[end - 1])) --end;
  return end;
}

constexpr bool ends_field(char c) {
  // One unsigned comparison rejects every ordinary character.
  return static_cast<unsigned char>(c) <= ';' && (c == ';' || is_line_end(c));
}

// ---- Text checks and values.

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

// Bytes at the end of `s` that begin a UTF-8 sequence cut short: a source
// piece may end inside a character, which the next piece completes.
std::size_t unfinished_utf8_tail(std::string_view s) {
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const auto c = static_cast<unsigned char>(s[s.size() - back]);
    if (c < 0x80) return 0;
    if (c >= 0xC0) {
      const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      return len > back ? back : 0;
    }
  }
  return 0;
}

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

// ---- Records.

// What one reader found in the text it was given since it was last asked.
struct Stretch {
  std::size_t rows = 0;
  std::size_t first_blank = 0;  // line of a blank record after the last row, 0: none
  std::optional<RunFileError> error;
};

// Splits CSV text into records and writes the first five values of each
// data record into the series. Only the five values and the field being read
// are kept, so memory does not grow with the length of a record.
class RecordReader {
 public:
  // Rows go to `out` from index `first_row` on; a reader that `grows` makes
  // room for each row itself, others write into room made beforehand.
  RecordReader(RunSeries& out, std::size_t first_row, bool grows, std::size_t first_line, bool skip_first)
      : out_(out), next_row_(first_row), grows_(grows), line_(first_line), skip_record_(skip_first) {}

  // Reads text[i, ...) and returns where it stopped: at the end, at a
  // refused record, or (with `until_between`) as soon as the reader is
  // between two data records. With `last` the end of the text ends the
  // record; otherwise an unfinished record waits for the next text.
  std::size_t read(std::string_view text, std::size_t i, bool last, bool until_between = false);

  bool between_records() const { return state_ == State::RecordStart && !skip_record_; }
  bool after_cr() const { return cr_pending_; }
  std::size_t line() const { return line_; }
  std::size_t next_row() const { return next_row_; }
  // Records read by others: `lines` whole lines, rows up to `next_row`.
  void skip(std::size_t lines, std::size_t next_row) {
    line_ += lines;
    next_row_ = next_row;
  }
  Stretch take() { return std::exchange(stretch_, Stretch{}); }

 private:
  enum class State : std::uint8_t { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterQuoted };

  bool keeps_field() const { return !skip_record_ && field_ < kColumns; }
  std::size_t pass_line_end(std::string_view text, std::size_t i, bool last);
  // Ends the field at text[i] (a separator or a line end) and steps past it.
  std::size_t end_field(std::string_view text, std::size_t i, bool last, std::string_view field);
  void take_field(std::string_view field);
  void end_record();
  void refuse(std::size_t line, std::string reason) { stretch_.error = RunFileError{line, std::move(reason)}; }

  RunSeries& out_;
  std::size_t next_row_;
  bool grows_;
  std::size_t line_;
  bool skip_record_;  // the header, read for its length only
  State state_ = State::RecordStart;
  bool cr_pending_ = false;  // the last text ended in a CR that ends a line
  std::size_t record_line_ = 0;
  std::size_t field_ = 0;  // fields ended so far in this record
  std::string kept_;       // the present field when it is not one view of one text
  bool field_split_ = false;
  std::array<double, kColumns> values_{};
  std::size_t bad_field_ = 0;  // 1-based, 0: none
  std::string bad_text_;
  Stretch stretch_;
};

std::size_t RecordReader::pass_line_end(std::string_view text, std::size_t i, bool last) {
  ++line_;
  if (text[i] == '\r' && i + 1 == text.size() && !last) {
    cr_pending_ = true;
    return i + 1;
  }
  return i + line_end_length(text, i);
}

void RecordReader::take_field(std::string_view field) {
  if (keeps_field()) {
    if (const auto value = parse_value(field)) {
      values_[field_] = *value;
    } else if (bad_field_ == 0) {
      bad_field_ = field_ + 1;
      bad_text_ = shown_field(field);
    }
  }
  ++field_;
  kept_.clear();
  field_split_ = false;
}

std::size_t RecordReader::end_field(std::string_view text, std::size_t i, bool last, std::string_view field) {
  take_field(field);
  if (text[i] == ';') {
    state_ = State::FieldStart;
    return i + 1;
  }
  end_record();
  return pass_line_end(text, i, last);
}

void RecordReader::end_record() {
  const std::size_t fields = std::exchange(field_, 0);
  const std::size_t bad = std::exchange(bad_field_, 0);
  state_ = State::RecordStart;
  if (std::exchange(skip_record_, false)) return;
  if (fields == 0) {
    if (stretch_.first_blank == 0) stretch_.first_blank = record_line_;
    return;
  }
  if (stretch_.first_blank != 0) return refuse(stretch_.first_blank, "pusty wiersz między rekordami");
  if (fields < kColumns) return refuse(record_line_, "za mało pól: " + std::to_string(fields) + " zamiast 5");
  if (bad != 0) {
    return refuse(record_line_, "pole " + std::to_string(bad) + " („" + bad_text_ + "”) nie jest liczbą");
  }
  if (grows_) out_.grow(1);
  out_.set(next_row_++, values_);
  ++stretch_.rows;
}

std::size_t RecordReader::read(std::string_view text, std::size_t i, bool last, bool until_between) {
  const std::size_t n = text.size();
  if (cr_pending_ && i < n) {
    cr_pending_ = false;
    if (text[i] == '\n') {
      if (state_ == State::Quoted && keeps_field()) kept_.push_back('\n');
      ++i;
    }
  }
  while (i < n && !stretch_.error) {
    switch (state_) {
      case State::RecordStart:
        if (until_between && !skip_record_) return i;
        record_line_ = line_;
        if (is_line_end(text[i])) {  // a blank line is a record without fields
          end_record();
          i = pass_line_end(text, i, last);
          break;
        }
        state_ = State::FieldStart;
        break;
      case State::FieldStart:
        if (text[i] == '"') {
          state_ = State::Quoted;
          ++i;
          break;
        }
        state_ = State::Unquoted;
        [[fallthrough]];
      case State::Unquoted: {
        const std::size_t begin = i;
        while (i < n && !ends_field(text[i])) ++i;
        const std::string_view piece = text.substr(begin, i - begin);
        if (i == n) {
          // The field goes on in the next text: keep what a value needs.
          if (keeps_field()) kept_.append(piece);
          field_split_ = true;
          break;
        }
        if (field_split_) {
          if (keeps_field()) kept_.append(piece);
          i = end_field(text, i, last, kept_);
        } else {
          i = end_field(text, i, last, piece);
        }
        break;
      }
      case State::Quoted:
        // A doubled quote stands for one; separators and line ends are
        // part of the field.
        while (i < n && text[i] != '"') {
          if (is_line_end(text[i])) {
            const std::size_t next = pass_line_end(text, i, last);
            if (keeps_field()) kept_.append(text.substr(i, next - i));
            i = next;
          } else {
            if (keeps_field()) kept_.push_back(text[i]);
            ++i;
          }
        }
        if (i < n) {
          state_ = State::QuoteInQuoted;
          ++i;
        }
        break;
      case State::QuoteInQuoted:
        if (text[i] == '"') {
          if (keeps_field()) kept_.push_back('"');
          state_ = State::Quoted;
          ++i;
          break;
        }
        state_ = State::AfterQuoted;
        [[fallthrough]];
      case State::AfterQuoted:
        // Text after the closing quote is kept as it stands.
        while (i < n && !ends_field(text[i])) {
          if (keeps_field()) kept_.push_back(text[i]);
          ++i;
        }
        if (i < n) i = end_field(text, i, last, kept_);
        break;
    }
  }
  if (last && !stretch_.error && state_ != State::RecordStart) {
    // The end of the text ends the record; a separator as the very last
    // byte leaves one empty last field.
    take_field(kept_);
    end_record();
  }
  return i;
}

// ---- A whole file.

// Parses a run file given as consecutive pieces of text: the unquoted whole
// lines of each piece are read in parallel parts straight into the columns
// of the new series; the header, quoted text and records cut by the end of a
// piece are read by one reader that keeps its place.
class RunFileParser {
 public:
  explicit RunFileParser(const ThreadStarter& start_thread)
      : workers_(start_thread), reader_(series_, 0, true, 1, true) {}

  // Reads the next piece; false once the file is refused.
  bool parse(std::string_view text, bool last);
  RunFileRead result();

 private:
  bool parse_valid(std::string_view text, bool last);
  bool take(const Stretch& stretch);
  void parse_in_parts(std::string_view body);
  std::size_t line_at(std::string_view text, std::size_t offset) const;
  void settle() {
    series_.settle(settled_, reader_.next_row());
    settled_ = reader_.next_row();
  }

  WorkerThreads workers_;
  RunSeries series_;
  RecordReader reader_;
  std::size_t settled_ = 0;
  std::size_t pending_blank_ = 0;  // a blank line that a later record makes an error
  std::optional<RunFileError> error_;
  bool any_text_ = false;
};

bool RunFileParser::take(const Stretch& stretch) {
  if (pending_blank_ != 0 && (stretch.rows > 0 || stretch.error)) {
    error_ = RunFileError{pending_blank_, "pusty wiersz między rekordami"};
  } else if (stretch.error) {
    error_ = stretch.error;
  } else if (pending_blank_ == 0) {
    pending_blank_ = stretch.first_blank;
  }
  return !error_;
}

std::size_t RunFileParser::line_at(std::string_view text, std::size_t offset) const {
  const std::size_t from = reader_.after_cr() && !text.empty() && text[0] == '\n' ? 1 : 0;
  return reader_.line() + count_line_ends(text, from, std::max(from, offset));
}

bool RunFileParser::parse(std::string_view text, bool last) {
  any_text_ = any_text_ || !text.empty();
  const std::size_t bad = first_invalid_utf8(text);
  if (bad == std::string_view::npos) return parse_valid(text, last);
  // The first fault in the file is the one reported, however the file was
  // cut into pieces: the records that end before the bad byte come first.
  const std::size_t line = line_at(text, bad);
  if (parse_valid(text.substr(0, bad), false)) error_ = RunFileError{line, "plik nie jest poprawnym tekstem UTF-8"};
  return false;
}

bool RunFileParser::parse_valid(std::string_view text, bool last) {
  std::size_t i = reader_.read(text, 0, last, true);
  if (!take(reader_.take())) return false;
  // Without quotes every line is one record, so whole lines can be cut into
  // parts and read side by side; quoted fields may span lines.
  if (reader_.between_records() && text.find('"', i) == std::string_view::npos) {
    const std::size_t cut = last ? text.size() : after_last_whole_line(text, i);
    if (cut > i) {
      parse_in_parts(text.substr(i, cut - i));
      if (error_) return false;
      i = cut;
    }
  }
  reader_.read(text, i, last);
  const bool ok = take(reader_.take());
  if (ok) settle();
  return ok;
}

void RunFileParser::parse_in_parts(std::string_view body) {
  std::vector<std::string_view> parts;
  const std::size_t count = WorkerThreads::parts_for(body.size(), kBytesPerPart);
  for (std::size_t k = 1, begin = 0; k <= count && begin < body.size(); ++k) {
    const std::size_t end = k == count ? body.size() : after_line_end(body, std::max(begin, body.size() * k / count));
    parts.push_back(body.substr(begin, end - begin));
    begin = end;
  }
  // Each part's rows get their room, and its first line its number, from
  // the lines of the parts before it: unquoted, a line is a record.
  std::vector<std::size_t> lines(parts.size());
  workers_.run(parts.size(), [&](std::size_t k) {
    const std::string_view p = parts[k];
    lines[k] = count_line_ends(p, 0, p.size()) + (is_line_end(p.back()) ? 0 : 1);
  });
  std::vector<std::size_t> first_row(parts.size()), first_line(parts.size());
  std::size_t row = reader_.next_row(), line = reader_.line();
  for (std::size_t k = 0; k < parts.size(); ++k) {
    first_row[k] = row;
    first_line[k] = line;
    row += lines[k];
    line += lines[k];
  }
  series_.grow(row - reader_.next_row());
  std::vector<Stretch> stretches(parts.size());
  workers_.run(parts.size(), [&](std::size_t k) {
    RecordReader part(series_, first_row[k], false, first_line[k], false);
    part.read(parts[k], 0, true);
    stretches[k] = part.take();
  });
  // Rows fill their parts from the front; a part with room left over ended
  // in blank lines, after which any row is refused, so the rows stay
  // together.
  std::size_t rows = 0;
  for (const Stretch& s : stretches) {
    if (!take(s)) return;
    rows += s.rows;
  }
  reader_.skip(line - reader_.line(), reader_.next_row() + rows);
  settle();
}

RunFileRead RunFileParser::result() {
  RunFileRead result;
  if (error_) {
    result.error = std::move(error_);
  } else if (any_text_) {  // not even a header: nothing to load
    result.series = std::move(series_);
  }
  return result;
}

}  // namespace

RunFileRead read_run_file(std::string_view text, const RunFileReadOptions& options) {
  RunFileParser parser(options.start_thread);
  parser.parse(text, true);
  return parser.result();
}

RunFileRead read_run_file(const RunFileSource& source, const RunFileReadOptions& options) {
  RunFileParser parser(options.start_thread);
  std::vector<char> buffer(kSourceBytes);
  std::size_t carried = 0;  // the start of a character cut by the last piece
  std::size_t total = 0;
  RunFileRead stopped;
  stopped.stopped = true;
  while (true) {
    const std::ptrdiff_t got = source(buffer.data() + carried, buffer.size() - carried);
    if (got < 0) return stopped;
    total += static_cast<std::size_t>(got);
    const bool last = got == 0;
    const std::string_view text(buffer.data(), carried + static_cast<std::size_t>(got));
    const std::size_t keep = last ? 0 : unfinished_utf8_tail(text);
    if (!parser.parse(text.substr(0, text.size() - keep), last) || last) break;
    std::memmove(buffer.data(), buffer.data() + text.size() - keep, keep);
    carried = keep;
    if (options.progress && !options.progress(total)) return stopped;
  }
  return parser.result();
}

}  // namespace regsim
