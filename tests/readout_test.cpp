#include "plot/readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

namespace regsim {
namespace {

struct NearestCase {
  const char* name;
  std::deque<double> t;
  double time;
  std::size_t expected;
};

void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.name; }

RunSeries series_of(const std::deque<double>& t) {
  RunSeries s;
  for (const double x : t) s.push({x, 0, 0, 0, 0});
  return s;
}

class NearestSample : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestSample, PicksNearestAndLowestOnTie) {
  const NearestCase& c = GetParam();
  EXPECT_EQ(nearest_sample(c.t, c.time), c.expected);
  // The window's readout asks through the series, halving where it may.
  const RunSeries s = series_of(c.t);
  EXPECT_EQ(nearest_sample(s, PlotIndex(s), c.time), c.expected) << "through the series";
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
                      NearestCase{"nan_time_skipped", {std::nan(""), 5.0, 6.0}, 5.2, 1},
                      NearestCase{"out_of_order", {3.0, 1.0, 2.0, 0.0}, 1.1, 1},
                      // The first of a run of equal times, on either side of the pointer.
                      NearestCase{"equal_times_before", {0.0, 1.0, 1.0, 1.0, 5.0}, 2.0, 1},
                      NearestCase{"equal_times_after", {0.0, 4.0, 4.0, 9.0}, 3.0, 1},
                      NearestCase{"tie_with_equal_times_before", {0.0, 1.0, 1.0, 3.0}, 2.0, 1},
                      NearestCase{"infinite_times", {-HUGE_VAL, 0.0, HUGE_VAL}, 5.0, 1},
                      NearestCase{"only_infinite_times", {-HUGE_VAL, HUGE_VAL}, 5.0, 0},
                      NearestCase{"pointer_at_infinity", {-HUGE_VAL, 0.0, HUGE_VAL}, HUGE_VAL, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NearestSample, EmptySeriesHasNone) {
  EXPECT_FALSE(nearest_sample(std::deque<double>{}, 1.0).has_value());
  EXPECT_FALSE(nearest_sample(RunSeries{}, PlotIndex{}, 1.0).has_value());
}

// Halving finds what the scan finds, on times that repeat a lot, with the
// pointer on samples, halfway between them and beyond both ends.
TEST(NearestSample, HalvingAgreesWithTheScan) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    RunSeries s;
    PlotIndex index;
    s.set_observer(&index);
    double t = std::uniform_real_distribution<double>(-5.0, 5.0)(random);
    const int n = std::uniform_int_distribution<int>(1, 60)(random);
    for (int i = 0; i < n; ++i) {
      s.push({t, 0, 0, 0, 0});
      // Repeated times half of the time, steps on a coarse grid otherwise.
      if (random() % 2 == 0) t += 0.25 * static_cast<double>(1 + random() % 4);
    }
    ASSERT_TRUE(index.times_sorted());
    if (trial % 3 == 0) s.trim_to_window(0.5 * (s.t_data().back() - s.t_data().front()));
    const auto& times = s.t_data();
    for (int k = 0; k < 40; ++k) {
      const std::size_t i = random() % times.size();
      const double pointer = k % 4 == 0   ? times[i]
                             : k % 4 == 1 ? times[i] + 0.125
                             : k % 4 == 2 ? times[i] - 0.125
                                          : std::uniform_real_distribution<double>(-20.0, 40.0)(random);
      ASSERT_EQ(nearest_sample(s, index, pointer), nearest_sample(times, pointer)) << "trial " << trial << " at " << pointer;
    }
  }
}

}  // namespace
}  // namespace regsim
