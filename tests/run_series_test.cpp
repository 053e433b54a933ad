#include "run_series.h"

#include <gtest/gtest.h>

#include <cmath>

namespace regsim {
namespace {

RunSeries running_sums(int n, double dt) {
  RunSeries s;
  double t = 0.0;
  for (int i = 0; i < n; ++i) {
    s.push({t, 1.0 * i, 2.0 * i, 3.0 * i, 4.0 * i, 0});
    t += dt;
  }
  return s;
}

struct TrimCase {
  const char* name;
  double window;
  std::size_t kept;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, KeepsSamplesInsideWindow) {
  RunSeries s = running_sums(1000, 0.05);  // t reaches about 49.95
  s.trim_to_window(GetParam().window);
  EXPECT_EQ(s.size(), GetParam().kept);
  ASSERT_EQ(s.y_data().size(), s.size());
  ASSERT_EQ(s.sp_data().size(), s.size());
  if (!s.empty()) {
    // The columns stay aligned: sample i still has y = i * 1, sp = i * 4.
    EXPECT_EQ(s.sp_data().front(), 4.0 * s.y_data().front());
    EXPECT_EQ(s.dropped(), 1000 - s.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, Trim,
                         ::testing::Values(TrimCase{"twenty_seconds", 20.0, 401}, TrimCase{"zero_keeps_newest", 0.0, 1},
                                           TrimCase{"negative_empties", -1.0, 0},
                                           TrimCase{"nan_keeps_all", std::nan(""), 1000},
                                           TrimCase{"longer_than_run", 100.0, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunSeries, RemembersWholeZerosPerColumn) {
  RunSeries s;
  s.push({0, 0, 0, 0, 0, Sample::ALL});
  s.push({0.05, 0.0, 0.0, 0.0, 0.0, Sample::U | Sample::SP});
  EXPECT_TRUE(s.is_whole_zero(0, Sample::T));
  EXPECT_FALSE(s.is_whole_zero(1, Sample::Y));
  EXPECT_TRUE(s.is_whole_zero(1, Sample::U));
  EXPECT_TRUE(s.is_whole_zero(1, Sample::SP));
  s.trim_to_window(0.0);
  EXPECT_TRUE(s.is_whole_zero(0, Sample::U));
  EXPECT_FALSE(s.is_whole_zero(0, Sample::T));
}

TEST(RunSeries, TracksWhetherTimesAreSorted) {
  RunSeries s;
  s.push({0.0, 0, 0, 0, 0});
  s.push({2.0, 0, 0, 0, 0});
  EXPECT_TRUE(s.times_sorted());
  s.push({1.0, 0, 0, 0, 0});
  EXPECT_FALSE(s.times_sorted());
  s.push({3.0, 0, 0, 0, 0});
  s.trim_to_window(2.5);  // drops 0.0; the 2.0 -> 1.0 step is still kept
  EXPECT_FALSE(s.times_sorted());
  s.trim_to_window(0.5);  // only 3.0 remains
  EXPECT_EQ(s.size(), 1u);
  EXPECT_TRUE(s.times_sorted());
  const auto generation = s.generation();
  s.clear();
  EXPECT_NE(s.generation(), generation);
  EXPECT_EQ(s.dropped(), 0u);
}

}  // namespace
}  // namespace regsim
