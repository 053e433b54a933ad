/*
 * Holds the run-file writer and reader to one contract: what is written reads back bit for bit,
 * and malformed text is refused with a line number and a reason. The table-driven cases feed the
 * same text whole and then through a callback that hands out a few bytes at a time, and expect the
 * same outcome from both. The large-file cases repeat this with several megabytes, where the work
 * is split and line numbers must still refer to the whole file.
 */
#include "io/run_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "sim/systems.h"

namespace regsim {
namespace {

// Compares by representation, because == takes -0.0 and 0.0 as equal and would let a lost sign
// through.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Whole-zero marks are not compared, so a start sample written as 0 and read back as 0.0 still
// matches. A size mismatch returns here, before the loops could index past a shorter column; the
// calling test goes on.
void expect_same_series(const RunSeries& got, const RunSeries& want) {
  ASSERT_EQ(got.size(), want.size());
  const std::pair<const std::deque<double>*, const std::deque<double>*> columns[] = {
      {&got.t_data(), &want.t_data()},
      {&got.y_data(), &want.y_data()},
      {&got.u_data(), &want.u_data()},
      {&got.e_data(), &want.e_data()},
      {&got.sp_data(), &want.sp_data()}};
  for (const auto& [g, w] : columns) {
    for (std::size_t i = 0; i < want.size(); ++i) {
      // NaN is matched as a kind: the text nan carries neither sign nor payload, so the bits may
      // differ after a round trip.
      if (std::isnan((*w)[i])) {
        EXPECT_TRUE(std::isnan((*g)[i])) << i;
      } else {
        EXPECT_EQ(bits((*g)[i]), bits((*w)[i])) << i;
      }
    }
  }
}

// Reads `text` as a file arriving `step` bytes at a time, so that pieces end
// inside fields, quotes, CR LF pairs and UTF-8 characters.
RunFileRead read_in_pieces(const std::string& text, std::size_t step) {
  std::size_t pos = 0;
  return read_run_file([&](char* buffer, std::size_t size) {
    // The smallest limit wins: with step 7 and 3 bytes left, 3 are copied. Once nothing is left
    // the result is 0, which tells the reader that the input has ended.
    const std::size_t n = std::min({step, size, text.size() - pos});
    std::copy_n(text.data() + pos, n, buffer);
    pos += n;
    return static_cast<std::ptrdiff_t>(n);
  });
}

constexpr std::size_t kPieceSteps[] = {1, 2, 3, 7};

TEST(RunFileWriter, StartWithDefaultsGivesThreeLines) {
  RunSeries s;
  // Sample::ALL marks the five zeros as whole numbers, written 0; the unmarked zeros of the next
  // sample come out as 0,0.
  s.push({0, 0, 0, 0, 0, Sample::ALL});
  s.push({0.05, 0.0, 0.0, 0.0, 0.0, 0});
  EXPECT_EQ(write_run_file(s), "t;y;u;e;sp\r\n0;0;0;0;0\r\n0,05;0,0;0,0;0,0;0,0\r\n");
}

TEST(RunFileWriter, ValuesAsNumberTextWithDecimalComma) {
  RunSeries s;
  // The mark on u beats its value: 1e-05 is written as 0, while the unmarked 1.5e-05 in e keeps
  // its digits.
  s.push({0.15000000000000002, -50.0, 1e-05, 1.5e-05, -0.0, Sample::U});
  s.push({1e16, HUGE_VAL, -HUGE_VAL, std::nan(""), 1.0, 0});
  EXPECT_EQ(write_run_file(s),
            "t;y;u;e;sp\r\n0,15000000000000002;-50,0;0;1,5e-05;-0,0\r\n1e+16;inf;-inf;nan;1,0\r\n");
  EXPECT_EQ(write_run_file(RunSeries{}), "t;y;u;e;sp\r\n");
}

TEST(RunFile, RoundTripOfRealRunsIsBitExact) {
  RunSeries s;
  ControlSystem loop(PIDController(2.0, 1.0, 0.1, -50.0, 50.0), {0.9, 1.0, 1.0, 1.0}, 0.05);
  double t = 0.0;
  s.push({0, 0, 0, 0, 0, Sample::ALL});
  for (int i = 0; i < 500; ++i) {
    t += 0.05;
    const double sp = std::sin(t);
    const LoopOutput out = loop.step(sp, 1e-3 * std::cos(7 * t), false);
    s.push({t, out.y, out.u, out.e, sp, 0});
  }
  s.push({-0.0, 1e-05, HUGE_VAL, std::nan(""), 5e-324, 0});
  s.push({1.7976931348623157e308, -HUGE_VAL, 0.1, -1e-300, 123456789.125, 0});
  const RunFileRead read = read_run_file(write_run_file(s));
  ASSERT_FALSE(read.error);
  ASSERT_TRUE(read.series);
  expect_same_series(*read.series, s);
  EXPECT_FALSE(read.series->is_whole_zero(0, Sample::T)) << "loaded values are reals";
  // The header takes 12 characters with its CR LF and the first row 21, so this cuts out the start
  // sample. It was first written as 0;0;0;0;0, but the marks are gone after reading and the second
  // writing gives 0,0.
  EXPECT_EQ(write_run_file(*read.series).substr(12, 21), "0,0;0,0;0,0;0,0;0,0\r\n");
}

struct ReadCase {
  const char* name;
  std::string text;
  std::vector<std::array<double, 5>> rows;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadAccepts : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadAccepts, Rows) {
  const RunFileRead read = read_run_file(GetParam().text);
  ASSERT_FALSE(read.error) << read.error->line << ": " << read.error->reason;
  ASSERT_TRUE(read.series);
  RunSeries want;
  for (const auto& r : GetParam().rows) want.push({r[0], r[1], r[2], r[3], r[4], 0});
  expect_same_series(*read.series, want);
  for (const std::size_t step : kPieceSteps) {
    const RunFileRead streamed = read_in_pieces(GetParam().text, step);
    ASSERT_FALSE(streamed.error) << step << ": " << streamed.error->line << ": " << streamed.error->reason;
    ASSERT_TRUE(streamed.series) << step;
    expect_same_series(*streamed.series, want);
  }
}

// The first record counts as the header whatever its fields. Decimal comma and point are both
// taken, and blanks or line breaks around a number are dropped, so a quoted 1 followed by CR LF
// reads as 1. 1e400 overflows to infinity instead of being refused. Names must be unique, since
// they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadAccepts,
    ::testing::Values(
        ReadCase{"sixth_field_ignored", "t;y;u;e;sp\r\n1.5;2;3;4;5;text\r\n", {{1.5, 2, 3, 4, 5}}},
        ReadCase{"header_only", "t;y;u;e;sp\r\n", {}},
        ReadCase{"header_without_line_end", "whatever", {}},
        ReadCase{"crlf", "h\r\n0,5;1;2;3;4\r\n1;2;3;4;5\r\n", {{0.5, 1, 2, 3, 4}, {1, 2, 3, 4, 5}}},
        ReadCase{"lf", "h\n0,5;1;2;3;4\n1;2;3;4;5\n", {{0.5, 1, 2, 3, 4}, {1, 2, 3, 4, 5}}},
        ReadCase{"cr", "h\r0,5;1;2;3;4\r1;2;3;4;5", {{0.5, 1, 2, 3, 4}, {1, 2, 3, 4, 5}}},
        ReadCase{"quoted_fields", "\"t;x\";y\r\n\"1,5\";\"2\";3;\"4\";5;\"a\"\"b;c\"\r\n\"7\";8;9;10;11\r\n",
                 {{1.5, 2, 3, 4, 5}, {7, 8, 9, 10, 11}}},
        ReadCase{"quoted_field_spans_lines", "h\r\n\"1\r\n\";2;3;4;5\r\n", {{1, 2, 3, 4, 5}}},
        ReadCase{"points_and_blanks", "h\n 1.25 ;2e3;-0.5;+4;.5\n", {{1.25, 2000, -0.5, 4, 0.5}}},
        ReadCase{"non_finite_words", "h\ninf;-inf;nan;Infinity;1e400\n",
                 {{HUGE_VAL, -HUGE_VAL, std::nan(""), HUGE_VAL, HUGE_VAL}}},
        ReadCase{"trailing_blank_lines", "h\r\n1;2;3;4;5\r\n\r\n\r\n", {{1, 2, 3, 4, 5}}},
        ReadCase{"times_out_of_order", "h\n3;0;0;0;0\n1;0;0;0;0\n", {{3, 0, 0, 0, 0}, {1, 0, 0, 0, 0}}},
        ReadCase{"bom_in_header_is_skipped", "\xEF\xBB\xBFt;y;u;e;sp\n1;2;3;4;5\n", {{1, 2, 3, 4, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunFileReader, EmptyFileHasNothingToLoad) {
  const RunFileRead read = read_run_file("");
  EXPECT_FALSE(read.error);
  EXPECT_FALSE(read.series);
  EXPECT_FALSE(read_in_pieces("", 1).series);
}

TEST(RunFileReader, SourceFailureOrCancelStopsTheRead) {
  const std::string text = "h\n1;2;3;4;5\n";
  const RunFileRead failed = read_run_file([](char*, std::size_t) { return std::ptrdiff_t{-1}; });
  EXPECT_TRUE(failed.stopped);
  EXPECT_FALSE(failed.series);
  EXPECT_FALSE(failed.error);
  std::size_t pos = 0;
  RunFileReadOptions options;
  // The source hands out one byte per call, so the progress check passes at 1, 2 and 3 bytes and
  // refuses at 4; pos must then stay at 4 although the text has 12.
  options.progress = [](std::size_t bytes) { return bytes < 4; };
  const RunFileRead cancelled = read_run_file(
      [&](char* buffer, std::size_t) {
        if (pos == text.size()) return std::ptrdiff_t{0};
        buffer[0] = text[pos++];
        return std::ptrdiff_t{1};
      },
      options);
  EXPECT_TRUE(cancelled.stopped);
  EXPECT_FALSE(cancelled.series);
  EXPECT_EQ(pos, 4u) << "no byte read after the progress said stop";
}

struct RefuseCase {
  const char* name;
  std::string text;
  std::size_t line;
  const char* reason_part;
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }

class ReadRefuses : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(ReadRefuses, WholeFileWithLineAndReason) {
  const RunFileRead read = read_run_file(GetParam().text);
  ASSERT_TRUE(read.error);
  EXPECT_FALSE(read.series);
  EXPECT_EQ(read.error->line, GetParam().line);
  EXPECT_NE(read.error->reason.find(GetParam().reason_part), std::string::npos) << read.error->reason;
  for (const std::size_t step : kPieceSteps) {
    const RunFileRead streamed = read_in_pieces(GetParam().text, step);
    ASSERT_TRUE(streamed.error) << step;
    EXPECT_EQ(streamed.error->line, read.error->line) << step;
    EXPECT_EQ(streamed.error->reason, read.error->reason) << step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadRefuses,
    ::testing::Values(RefuseCase{"short_record", "h\r\n1;2;3;4;5\r\n1;2;3\r\n", 3, "za mało pól: 3 zamiast 5"},
                      // One short of five: the edge a miscount lets through.
                      RefuseCase{"four_fields", "h\n1;2;3;4;5\n6;7;8;9\n", 3, "za mało pól: 4 zamiast 5"},
                      RefuseCase{"not_a_number", "h\n1;2;3;4;5\n1;2;abc;4;5\n", 3, "pole 3 („abc”) nie jest liczbą"},
                      RefuseCase{"empty_field", "h\n1;2;;4;5\n", 2, "pole 3"},
                      // Found by fuzzing: a separator as the last byte was read past the end.
                      RefuseCase{"separator_at_end_of_text", "h\n1;2;3;4;", 2, "pole 5"},
                      RefuseCase{"hexadecimal", "h\n0x10;2;3;4;5\n", 2, "pole 1"},
                      RefuseCase{"blank_line_between", "h\r\n1;2;3;4;5\r\n\r\n6;7;8;9;10\r\n", 3, "pusty wiersz"},
                      RefuseCase{"line_after_quoted_break", "h\n\"1\n\";2;3;4;5\nx;1;2;3;4\n", 4, "pole 1"},
                      RefuseCase{"invalid_utf8", "h\n1;2;3;4;5\n1;2;\xC3\x28;4;5\n", 3, "UTF-8"},
                      RefuseCase{"cut_utf8_sequence", "h\n1;2;3;4;\xE2\x82", 2, "UTF-8"},
                      RefuseCase{"surrogate_encoded", "h\n\xED\xA0\x80;2;3;4;5\n", 2, "UTF-8"},
                      // Found by fuzzing: a file read in pieces reported the
                      // earlier fault, the whole text the later bad byte.
                      RefuseCase{"fault_before_bad_byte", "h\n1;x;3;4;5\n1;2;3;4;\x90\n", 2, "pole 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunFileReader, LongBadFieldIsShortenedOnCharacterBoundary) {
  // The letter ą takes bytes 40 and 41, so a cut after 40 bytes would leave half a character. The
  // message must put the ellipsis right after the 39 x.
  const std::string field = std::string(39, 'x') + "ąęść";
  const RunFileRead read = read_run_file("h\n" + field + ";1;2;3;4\n");
  ASSERT_TRUE(read.error);
  EXPECT_NE(read.error->reason.find(std::string(39, 'x') + "…"), std::string::npos) << read.error->reason;
}

}  // namespace
}  // namespace regsim

namespace regsim {
namespace {

// Files large enough to be read and written in parallel pieces: the pieces
// must join seamlessly and report lines of the whole file.
class LargeRunFile : public ::testing::Test {
 protected:
  // At about 18 bytes a row this makes roughly 7 MB; a much smaller count could fall below the
  // size at which the work is split, and the joins would go untested.
  static constexpr int kRows = 400'000;

  // Leaves out the row for last and adds no header; i = 12 gives the time 12,5.
  static std::string rows_text(int first, int last, const char* end = "\r\n") {
    std::string text;
    for (int i = first; i < last; ++i) text += std::to_string(i) + ",5;1;2;3;4" + end;
    return text;
  }
};

TEST_F(LargeRunFile, RoundTripAcrossPieces) {
  RunSeries s;
  double t = 0.0;
  s.push({0, 0, 0, 0, 0, Sample::ALL});
  for (int i = 1; i < kRows; ++i) {
    t += 0.05;
    s.push({t, std::sin(t), std::cos(t), -std::sin(t), 1.0 / t, 0});
  }
  const std::string text = write_run_file(s);
  ASSERT_GT(text.size(), 2u * 1000 * 1000) << "large enough to be split";
  const RunFileRead read = read_run_file(text);
  ASSERT_FALSE(read.error) << read.error->line << " " << read.error->reason;
  expect_same_series(*read.series, s);
  const RunFileRead streamed = read_in_pieces(text, std::size_t{1} << 20);
  ASSERT_TRUE(streamed.series);
  expect_same_series(*streamed.series, s);
}

TEST_F(LargeRunFile, ErrorLineCountsEveryPiece) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    const std::string text =
        std::string("t;y;u;e;sp") + end + rows_text(0, kRows, end) + "1;2" + end + rows_text(0, 10, end);
    for (const RunFileRead& read : {read_run_file(text), read_in_pieces(text, 100'003)}) {
      ASSERT_TRUE(read.error);
      EXPECT_EQ(read.error->line, static_cast<std::size_t>(kRows) + 2);
      EXPECT_NE(read.error->reason.find("za mało pól"), std::string::npos);
    }
  }
}

TEST_F(LargeRunFile, MixedLineEndsAreCountedOnceEach) {
  // Rows of changing length put CR LF pairs across every byte boundary.
  const char* const ends[] = {"\r\n", "\n", "\r", "\r\n", "\r\n", "\r"};
  std::string text = "t;y;u;e;sp\r\n";
  // i % 7 zeros lengthen the number and i % 6 picks the line end: i = 13 gives 13000000 and LF.
  // The next row starts with a digit, so a bare CR is not followed by LF and a row adds exactly
  // one line. Counting a CR LF twice or missing a CR would shift the reported line.
  for (int i = 0; i < kRows; ++i) text += std::to_string(i) + std::string(i % 7, '0') + ";1;2;3;4" + ends[i % 6];
  text += "1;2;3\n";
  for (const RunFileRead& read : {read_run_file(text), read_in_pieces(text, 65'537)}) {
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->line, static_cast<std::size_t>(kRows) + 2);
  }
}

TEST_F(LargeRunFile, BlankLineBeforeALaterPieceIsRefused) {
  // The blank line sits early; the records after it are read by other pieces.
  const std::string text = "h\r\n" + rows_text(0, 10) + "\r\n" + rows_text(10, kRows);
  for (const RunFileRead& read : {read_run_file(text), read_in_pieces(text, 300'007)}) {
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->line, 12u);
  }
  // Blank lines with no record after them are accepted, so whether one is a fault depends on what
  // follows, possibly in another piece.
  const std::string trailing = "h\r\n" + rows_text(0, kRows) + "\r\n\r\n";
  const RunFileRead ok = read_run_file(trailing);
  ASSERT_FALSE(ok.error);
  EXPECT_EQ(ok.series->size(), static_cast<std::size_t>(kRows));
}

}  // namespace
}  // namespace regsim
