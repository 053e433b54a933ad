/*
 * Checks the conversions between doubles and text: format_number against exact strings, three
 * parsers that differ in what they accept, and rounding to significant digits. Tables of cases
 * drive the parameterized fixtures, where an empty optional stands for a text that must be
 * refused. The later tests tie the two directions together with a seeded random round trip, then
 * repeat a few conversions under a locale with a decimal comma. That locale belongs to the whole
 * process, so its test puts "C" back at the end.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace regsim {
namespace {

struct FormatCase {
  double value;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its expected text
// instead of dumping the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.text; }

class FormatNumber : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, WritesShortestText) { EXPECT_EQ(format_number(GetParam().value), GetParam().text); }

constexpr double kMax = std::numeric_limits<double>::max();

// Whole values keep a ".0" and zero keeps its sign. The sum 0.1 + 0.05 is not the double nearest
// 0.15, so it needs all 17 digits to be told apart from it.
INSTANTIATE_TEST_SUITE_P(
    Examples, FormatNumber,
    ::testing::Values(FormatCase{1.0, "1.0"}, FormatCase{0.05, "0.05"}, FormatCase{-50.0, "-50.0"},
                      FormatCase{0.1 + 0.05, "0.15000000000000002"}, FormatCase{1e-05, "1e-05"},
                      FormatCase{1.5e-05, "1.5e-05"}, FormatCase{1e16, "1e+16"}, FormatCase{0.0, "0.0"},
                      FormatCase{-0.0, "-0.0"}, FormatCase{HUGE_VAL, "inf"}, FormatCase{-HUGE_VAL, "-inf"},
                      FormatCase{std::nan(""), "nan"}, FormatCase{20.0, "20.0"}, FormatCase{0.9, "0.9"},
                      FormatCase{0.15000000000000002, "0.15000000000000002"}));

// Pins where the notation changes: 1e-4 is still written in fixed form and the double just below
// it with an exponent, while 9999999999999998.0 is fixed and 1e16 in the table above is not.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, FormatNumber,
    ::testing::Values(FormatCase{1e-4, "0.0001"}, FormatCase{-1e-4, "-0.0001"},
                      FormatCase{9.999999999999999e-05, "9.999999999999999e-05"},
                      FormatCase{0.00012345, "0.00012345"}, FormatCase{1e15, "1000000000000000.0"},
                      FormatCase{9999999999999998.0, "9999999999999998.0"},
                      FormatCase{1.2345e16, "1.2345e+16"}, FormatCase{123456789012.5, "123456789012.5"},
                      FormatCase{5e-324, "5e-324"}, FormatCase{kMax, "1.7976931348623157e+308"},
                      FormatCase{-kMax, "-1.7976931348623157e+308"}, FormatCase{1e100, "1e+100"},
                      FormatCase{2.5e-300, "2.5e-300"}));

struct ParseCase {
  const char* text;
  std::optional<double> value;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class ParseNumber : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumber, AcceptsOnlyFieldSyntax) {
  const auto got = parse_number(GetParam().text);
  // A mismatch ends the test here, so past this line both optionals are filled or both are empty.
  ASSERT_EQ(got.has_value(), GetParam().value.has_value()) << "'" << GetParam().text << "'";
  if (got) {
    // Compared as bits because == holds between 0.0 and -0.0, and "-1e-400" must give the negative
    // zero.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*GetParam().value))
        << "'" << GetParam().text << "'";
  }
}

// Underflow and overflow part ways: "1e-400" is accepted as 0.0, but "1e400" is refused. Range is
// judged on the whole value, not on the exponent alone: 1e-27 written out with e330 is 1e303 and
// fits, while "1.8e308" lies just above kMax and does not.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumber,
    ::testing::Values(ParseCase{"1.0", 1.0}, ParseCase{"  -50  ", -50.0}, ParseCase{"+2.5", 2.5},
                      ParseCase{".5", 0.5}, ParseCase{"5.", 5.0}, ParseCase{"1e-05", 1e-05},
                      ParseCase{"1E+3", 1000.0}, ParseCase{"-0.0", -0.0}, ParseCase{"\t0.9\n", 0.9},
                      ParseCase{"1e-400", 0.0}, ParseCase{"-1e-400", -0.0},
                      ParseCase{"5e-324", 5e-324}, ParseCase{"1.7976931348623157e+308", kMax},
                      ParseCase{"0.000000000000000000000000001e330", 1e303},
                      ParseCase{"", std::nullopt}, ParseCase{"   ", std::nullopt}, ParseCase{"0,5", std::nullopt},
                      ParseCase{"abc", std::nullopt}, ParseCase{"1.0x", std::nullopt}, ParseCase{"0x10", std::nullopt},
                      ParseCase{"inf", std::nullopt}, ParseCase{"-inf", std::nullopt}, ParseCase{"nan", std::nullopt},
                      ParseCase{"infinity", std::nullopt}, ParseCase{"1e400", std::nullopt},
                      ParseCase{"-1e400", std::nullopt}, ParseCase{"1.8e308", std::nullopt},
                      ParseCase{"1e99999999999999999999", std::nullopt}, ParseCase{".", std::nullopt},
                      ParseCase{"e5", std::nullopt}, ParseCase{"1e", std::nullopt}, ParseCase{"--1", std::nullopt},
                      ParseCase{"1 000", std::nullopt}, ParseCase{"1_000", std::nullopt}));

// Fields take one decimal comma as well as the point; nothing else about
// the syntax changes.
class ParseFieldNumber : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFieldNumber, AcceptsOneDecimalComma) {
  const auto got = parse_field_number(GetParam().text);
  ASSERT_EQ(got.has_value(), GetParam().value.has_value()) << "'" << GetParam().text << "'";
  if (got) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*GetParam().value));
  }
}

// The comma is a decimal sign and never groups thousands, so a text with both signs, such as
// "1.000,5", is refused, as is a comma within the exponent.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFieldNumber,
    ::testing::Values(ParseCase{"2,5", 2.5}, ParseCase{"-3,5", -3.5}, ParseCase{" 0,05 ", 0.05},
                      ParseCase{"1,5e-05", 1.5e-05}, ParseCase{",5", 0.5}, ParseCase{"5,", 5.0},
                      ParseCase{"0,15000000000000002", 0.15000000000000002}, ParseCase{"2.5", 2.5},
                      ParseCase{"1e3", 1000.0}, ParseCase{"1,2,3", std::nullopt}, ParseCase{"1.000,5", std::nullopt},
                      ParseCase{"1,000.5", std::nullopt}, ParseCase{",", std::nullopt}, ParseCase{"2;5", std::nullopt},
                      ParseCase{"1e,5", std::nullopt}, ParseCase{"inf", std::nullopt}, ParseCase{"1,8e308", std::nullopt},
                      ParseCase{"abc", std::nullopt}, ParseCase{"", std::nullopt}));

// The words format_number writes for non-finite values are refused by parse_number but read here,
// and an overflowing "1e400" becomes infinity instead of a refusal. The decimal comma stays
// refused.
TEST(ParseFileNumber, AcceptsNonFiniteWords) {
  EXPECT_EQ(parse_file_number("inf"), HUGE_VAL);
  EXPECT_EQ(parse_file_number("-inf"), -HUGE_VAL);
  EXPECT_EQ(parse_file_number("Infinity"), HUGE_VAL);
  EXPECT_EQ(parse_file_number("1e400"), HUGE_VAL);
  // NaN compares unequal even to itself, so equality could not check this one.
  EXPECT_TRUE(std::isnan(*parse_file_number("nan")));
  EXPECT_EQ(parse_file_number("2.5"), 2.5);
  EXPECT_FALSE(parse_file_number("infx"));
  EXPECT_FALSE(parse_file_number("0,5"));
}

// Every finite double must survive a write and a read: the run file relies
// on it to give back exactly the series it saved.
TEST(NumberText, RoundTripOfRandomBitPatterns) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 rng(20261215);
  int checked = 0;
  while (checked < 1'000'000) {
    const double x = std::bit_cast<double>(rng());
    // Patterns with all exponent bits set are infinities or NaNs, which parse_number refuses. They
    // are skipped without being counted, so a full million finite values is tested.
    if (!std::isfinite(x)) continue;
    const std::string text = format_number(x);
    const auto back = parse_number(text);
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(x)) << text;
    ++checked;
  }
}

TEST(NumberText, IgnoresCommaLocale) {
  const char* set = nullptr;
  for (const char* name : {"pl_PL.UTF-8", "pl_PL.utf8", "de_DE.UTF-8"}) {
    // setlocale returns null and changes nothing when a name is not installed, so the loop stops
    // at the first one that is.
    if ((set = std::setlocale(LC_ALL, name))) break;
  }
  ASSERT_NE(set, nullptr) << "no locale with a decimal comma is installed";
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  EXPECT_EQ(format_number(0.15000000000000002), "0.15000000000000002");
  EXPECT_EQ(format_number(1.5e-05), "1.5e-05");
  EXPECT_EQ(parse_number("2.5"), 2.5);
  // The comma stays refused even while it is the locale's own decimal sign.
  EXPECT_FALSE(parse_number("2,5"));
  // std::stod follows the C locale: with the comma left in force, the "12.35" in the test below
  // would be read as 12.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace regsim

namespace regsim {
namespace {

// The expected texts follow printf's %g: trailing zeros go, and the exponent form starts once the
// decimal exponent reaches the digit count. 123456 at 4 digits has exponent 5, hence 1.235e+05,
// while 0.0001234 with exponent -4 stays fixed.
TEST(FormatSignificant, WritesWhatPrintfWritesAndReadsBack) {
  struct Case {
    double x;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {12.3456, 4, "12.35"}, {0.0001234, 4, "0.0001234"}, {123456.0, 4, "1.235e+05"}, {-0.5, 4, "-0.5"},
      {1.0, 4, "1"},         {0.1 + 0.2, 3, "0.3"},       {2.0 / 3.0, 6, "0.666667"}, {1e300, 4, "1e+300"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_significant(c.x, c.digits), c.text) << c.x;
    // The rounded number must be exactly the double its text reads back as: 0.1 + 0.2 at 3 digits
    // gives 0.3 itself, not 0.30000000000000004.
    EXPECT_EQ(round_significant(c.x, c.digits), std::stod(c.text)) << c.x;
  }
}

}  // namespace
}  // namespace regsim
