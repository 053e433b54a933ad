#include "run_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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
  EXPECT_TRUE(s.drawable_times_sorted());
  EXPECT_TRUE(s.times_sorted());
  s.push({1.0, 0, 0, 0, 0});
  EXPECT_FALSE(s.drawable_times_sorted());
  EXPECT_FALSE(s.times_sorted());
  s.push({3.0, 0, 0, 0, 0});
  s.trim_to_window(2.5);  // drops 0.0; the 2.0 -> 1.0 step is still kept
  EXPECT_FALSE(s.drawable_times_sorted());
  EXPECT_FALSE(s.times_sorted());
  s.trim_to_window(0.5);  // only 3.0 remains
  EXPECT_EQ(s.size(), 1u);
  EXPECT_TRUE(s.drawable_times_sorted());
  EXPECT_TRUE(s.times_sorted());
  const auto generation = s.generation();
  s.clear();
  EXPECT_NE(s.generation(), generation);
  EXPECT_EQ(s.dropped(), 0u);
}

// The pointer readout halves the times only while they are sorted: a nan
// time, or a descent that arrives through filling in place, must say so.
TEST(RunSeries, NanTimeOrAFilledDescentIsNotSorted) {
  RunSeries pushed;
  pushed.push({0.0, 0, 0, 0, 0});
  pushed.push({std::nan(""), 0, 0, 0, 0});
  pushed.push({1.0, 0, 0, 0, 0});
  EXPECT_FALSE(pushed.times_sorted());

  RunSeries filled;
  filled.grow(2);
  filled.set(0, {0.0, 0, 0, 0, 0});
  filled.set(1, {2.0, 0, 0, 0, 0});
  filled.settle(0, 2);
  EXPECT_TRUE(filled.times_sorted());
  filled.grow(1);
  filled.set(2, {1.0, 0, 0, 0, 0});
  filled.settle(2, 3);
  EXPECT_FALSE(filled.times_sorted());
}

}  // namespace
}  // namespace regsim

namespace regsim {
namespace {

// The block summaries must give exactly what a scan of the kept samples
// gives, through any mix of appends, window trims and non-finite values; a
// series kept without them must give the same from its columns.
class RunSeriesBounds : public ::testing::TestWithParam<RunSeries::Upkeep> {};

TEST_P(RunSeriesBounds, MatchBruteForceThroughAppendsAndTrims) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-100.0, 100.0);
  std::uniform_int_distribution<int> kind(0, 40);
  RunSeries s(GetParam());
  double t = 0.0;
  for (int step = 0; step < 20000; ++step) {
    double v = value(rng);
    const int k = kind(rng);
    if (k == 0) v = std::nan("");
    if (k == 1) v = HUGE_VAL;
    if (k == 2) v = -1e300;
    t += 0.01;
    s.push({t, v, -v, 2 * v, 0.0, 0});
    if (step % 97 == 0) s.trim_to_window(value(rng) > 0 ? 3.0 : 0.5);
    if (step == 12000) s.trim_to_window(-1.0);  // everything dropped
    if (step % 13 == 0 || step == 12000) {
      for (auto [column, data] : {std::pair{Sample::Y, &s.y_data()}, {Sample::T, &s.t_data()}, {Sample::E, &s.e_data()}}) {
        std::optional<AxisBounds> want;
        for (const double x : *data) {
          if (!plottable(x)) continue;
          if (!want) want = AxisBounds{x, x};
          want->lower = std::min(want->lower, x);
          want->upper = std::max(want->upper, x);
        }
        const auto got = s.bounds(column);
        ASSERT_EQ(got.has_value(), want.has_value()) << step;
        if (want) {
          ASSERT_EQ(got->lower, want->lower) << step;
          ASSERT_EQ(got->upper, want->upper) << step;
        }
      }
    }
  }
}

// The plot places a block's extremes by the times kept with them, and picks
// single samples keeping the first of equal values: on a tie a block must
// name the same sample, at every level.
TEST(SeriesSummary, TiesKeepTheEarliestSample) {
  RunSeries s;
  for (int i = 0; i < 512; ++i) s.push({0.01 * i, 1.0, -1.0, 0.0, 0.0, 0});
  const SeriesSummary& summary = s.summary();
  for (int level = 1; level <= 2; ++level) {
    for (std::uint64_t p = 0; p < 512; p += SeriesSummary::block_size(level)) {
      ASSERT_TRUE(summary.has_block(level, p));
      for (const Sample::Column column : {Sample::Y, Sample::U}) {
        const SeriesSummary::Node& node = summary.block(level, p, RunSeries::column_index(column));
        EXPECT_EQ(node.lower_time, s.t_data()[p]) << level << " " << p;
        EXPECT_EQ(node.upper_time, s.t_data()[p]) << level << " " << p;
      }
    }
  }
}

// A sample whose time cannot be drawn is not drawn: its values widen no
// block and no axis, whatever they are.
TEST(SeriesSummary, SampleWithoutADrawableTimeIsAGap) {
  RunSeries s;
  for (int i = 0; i < 16; ++i) {
    const double t = i == 5 ? std::nan("") : (i == 9 ? HUGE_VAL : 1.0 * i);
    const double y = i == 5 ? 100.0 : (i == 9 ? -100.0 : 1.0 * i);
    s.push({t, y, 0.0, 0.0, 0.0, 0});
  }
  ASSERT_TRUE(s.summary().has_block(1, 0));
  const SeriesSummary::Node& node = s.summary().block(1, 0, RunSeries::column_index(Sample::Y));
  EXPECT_EQ(node.gaps, 2u);
  EXPECT_EQ(node.lower, 0.0);
  EXPECT_EQ(node.upper, 15.0);
  EXPECT_EQ(s.bounds(Sample::Y)->lower, 0.0);
  EXPECT_EQ(s.bounds(Sample::Y)->upper, 15.0);
}

INSTANTIATE_TEST_SUITE_P(Upkeep, RunSeriesBounds,
                         ::testing::Values(RunSeries::Upkeep::ForPlotting, RunSeries::Upkeep::ColumnsOnly),
                         [](const auto& info) {
                           return info.param == RunSeries::Upkeep::ForPlotting ? "for_plotting" : "columns_only";
                         });

TEST(RunSeries, ColumnsOnlyKeepsNoSummary) {
  RunSeries s(RunSeries::Upkeep::ColumnsOnly);
  for (int i = 0; i < 64; ++i) s.push({0.1 * i, 1.0 * i, 0, 0, 0, 0});
  EXPECT_EQ(s.size(), 64u);
  EXPECT_EQ(s.summary().end(), 0u);
  EXPECT_FALSE(s.summary().has_block(1, 0));
}

// A step that does not advance time never trims: the count bound must.
TEST(RunSeries, DropsOldestBeyondCount) {
  RunSeries s = running_sums(10, 0.0);
  EXPECT_FALSE(s.drop_oldest_beyond(10));
  EXPECT_TRUE(s.drop_oldest_beyond(4));
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s.y_data().front(), 6.0) << "the newest are kept";
  EXPECT_EQ(s.sp_data().front(), 24.0);
  EXPECT_EQ(s.dropped(), 6u);
  EXPECT_EQ(s.bounds(Sample::Y)->lower, 6.0);
}

}  // namespace
}  // namespace regsim
