/*
 * Checks the Polish noun form chosen for a count, first through a table of counts run with
 * kSamples, then with a noun built in the test, so a form fixed to one noun would fail.
 */
#include "text/polish_count.h"

#include <gtest/gtest.h>

namespace regsim {
namespace {

struct CountCase {
  std::uint64_t count;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case by its count instead
// of as raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.count; }

class PolishCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(PolishCount, TakesTheFormTheNumberNeeds) { EXPECT_EQ(polish_count(GetParam().count, kSamples), GetParam().text); }

// The teens take the many form whatever their last digit; 1 alone takes the
// singular, not 21 or 101.
INSTANTIATE_TEST_SUITE_P(
    Samples, PolishCount,
    ::testing::Values(CountCase{0, "0 próbek"}, CountCase{1, "1 próbkę"}, CountCase{2, "2 próbki"},
                      CountCase{4, "4 próbki"}, CountCase{5, "5 próbek"}, CountCase{11, "11 próbek"},
                      CountCase{12, "12 próbek"}, CountCase{14, "14 próbek"}, CountCase{21, "21 próbek"},
                      CountCase{22, "22 próbki"}, CountCase{24, "24 próbki"}, CountCase{25, "25 próbek"},
                      CountCase{101, "101 próbek"}, CountCase{112, "112 próbek"}, CountCase{161, "161 próbek"},
                      CountCase{1002, "1002 próbki"}, CountCase{1013, "1013 próbek"},
                      CountCase{20'000'000, "20000000 próbek"}));

TEST(PolishCount, UsesTheNounItIsGiven) {
  // The forms go in the order one, few, many: 3 picks the second and 13 the third, though both end
  // in 3.
  constexpr PolishNoun kept{"zachowaną próbkę", "zachowane próbki", "zachowanych próbek"};
  EXPECT_EQ(polish_count(3, kept), "3 zachowane próbki");
  // polish_form gives the noun alone, without the number polish_count puts before it.
  EXPECT_EQ(polish_form(13, kept), "zachowanych próbek");
}

}  // namespace
}  // namespace regsim
