#include "readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace regsim {
namespace {

struct NearestCase {
  const char* name;
  std::deque<double> t;
  double time;
  std::size_t expected;
};

void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.name; }

class NearestSample : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestSample, PicksNearestAndLowestOnTie) {
  const NearestCase& c = GetParam();
  EXPECT_EQ(nearest_sample(c.t, c.time), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestSample,
    ::testing::Values(NearestCase{"exact_sample", {0.0, 1.0, 2.0}, 1.0, 1},
                      NearestCase{"nearer_to_later", {0.0, 1.0, 2.0}, 1.75, 2},
                      // Halfway (exact in binary): the lower index wins.
                      NearestCase{"tie_between_first_two", {0.0, 1.0, 2.0}, 0.5, 0},
                      NearestCase{"tie_between_last_two", {0.0, 1.0, 2.0}, 1.5, 1},
                      NearestCase{"repeated_time", {0.0, 1.0, 1.0, 2.0}, 1.0, 1},
                      NearestCase{"before_first", {3.0, 4.0}, -10.0, 0},
                      NearestCase{"after_last", {3.0, 4.0}, 99.0, 1},
                      NearestCase{"nan_time_skipped", {std::nan(""), 5.0, 6.0}, 5.2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NearestSample, EmptySeriesHasNone) { EXPECT_FALSE(nearest_sample({}, 1.0).has_value()); }

}  // namespace
}  // namespace regsim
