#include "plot/plot_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "plot/decimation.h"

namespace regsim {
namespace {

const double kNanTime = std::numeric_limits<double>::quiet_NaN();
const double kInfTime = std::numeric_limits<double>::infinity();
constexpr Sample::Column kEveryColumn[] = {Sample::T, Sample::Y, Sample::U, Sample::E, Sample::SP};

// The block summaries must give exactly what a scan of the kept samples
// gives, through any mix of appends, window trims and non-finite values.
TEST(PlotIndexBounds, MatchBruteForceThroughAppendsAndTrims) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-100.0, 100.0);
  std::uniform_int_distribution<int> kind(0, 40);
  RunSeries s;
  PlotIndex index;
  s.set_observer(&index);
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
        const auto got = index.bounds(s, column);
        ASSERT_EQ(got.has_value(), want.has_value()) << step;
        if (want) {
          ASSERT_EQ(got->lower, want->lower) << step;
          ASSERT_EQ(got->upper, want->upper) << step;
        }
      }
    }
  }
}

// A step that does not advance time never trims: the count bound drops the
// oldest samples, and they leave the axis too.
TEST(PlotIndexBounds, FollowTheKeptSampleBound) {
  RunSeries s;
  PlotIndex index;
  s.set_observer(&index);
  for (int i = 0; i < 10; ++i) s.push({0.0, 1.0 * i, 2.0 * i, 3.0 * i, 4.0 * i, 0});
  EXPECT_TRUE(s.drop_oldest_beyond(4));
  EXPECT_EQ(index.bounds(s, Sample::Y)->lower, 6.0);
  EXPECT_EQ(index.bounds(s, Sample::SP)->lower, 24.0);
}

// The plot places a block's extremes by the times kept with them, and picks
// single samples keeping the first of equal values: on a tie a block must
// name the same sample, at every level.
TEST(SeriesSummary, TiesKeepTheEarliestSample) {
  RunSeries s;
  for (int i = 0; i < 512; ++i) s.push({0.01 * i, 1.0, -1.0, 0.0, 0.0, 0});
  const PlotIndex index(s);
  const SeriesSummary& summary = index.summary();
  for (int level = 1; level <= 2; ++level) {
    for (std::uint64_t p = 0; p < 512; p += SeriesSummary::block_size(level)) {
      ASSERT_TRUE(summary.has_block(level, p));
      for (const Sample::Column column : {Sample::Y, Sample::U}) {
        const SeriesSummary::Node& node = summary.block(level, p, SeriesSummary::column_index(column));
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
  PlotIndex index;
  s.set_observer(&index);
  for (int i = 0; i < 16; ++i) {
    const double t = i == 5 ? std::nan("") : (i == 9 ? HUGE_VAL : 1.0 * i);
    const double y = i == 5 ? 100.0 : (i == 9 ? -100.0 : 1.0 * i);
    s.push({t, y, 0.0, 0.0, 0.0, 0});
  }
  ASSERT_TRUE(index.summary().has_block(1, 0));
  const SeriesSummary::Node& node = index.summary().block(1, 0, SeriesSummary::column_index(Sample::Y));
  EXPECT_EQ(node.gaps, 2u);
  EXPECT_EQ(node.lower, 0.0);
  EXPECT_EQ(node.upper, 15.0);
  EXPECT_EQ(index.bounds(s, Sample::Y)->lower, 0.0);
  EXPECT_EQ(index.bounds(s, Sample::Y)->upper, 15.0);
}

TEST(PlotIndex, TracksWhetherTimesAreSorted) {
  RunSeries s;
  PlotIndex index;
  s.set_observer(&index);
  s.push({0.0, 0, 0, 0, 0});
  s.push({2.0, 0, 0, 0, 0});
  EXPECT_TRUE(index.drawable_times_sorted());
  EXPECT_TRUE(index.times_sorted());
  s.push({1.0, 0, 0, 0, 0});
  EXPECT_FALSE(index.drawable_times_sorted());
  EXPECT_FALSE(index.times_sorted());
  s.push({3.0, 0, 0, 0, 0});
  s.trim_to_window(2.5);  // drops 0.0; the 2.0 -> 1.0 step is still kept
  EXPECT_FALSE(index.drawable_times_sorted());
  EXPECT_FALSE(index.times_sorted());
  s.trim_to_window(0.5);  // only 3.0 remains
  EXPECT_EQ(s.size(), 1u);
  EXPECT_TRUE(index.drawable_times_sorted());
  EXPECT_TRUE(index.times_sorted());
}

// The pointer readout halves the times only while they are all sorted: a
// nan time, or a descent that arrives through filling in place, must say so.
TEST(PlotIndex, NanTimeOrAFilledDescentIsNotSorted) {
  RunSeries pushed;
  PlotIndex pushed_index;
  pushed.set_observer(&pushed_index);
  pushed.push({0.0, 0, 0, 0, 0});
  pushed.push({std::nan(""), 0, 0, 0, 0});
  pushed.push({1.0, 0, 0, 0, 0});
  EXPECT_TRUE(pushed_index.drawable_times_sorted()) << "a nan time only breaks the line";
  EXPECT_FALSE(pushed_index.times_sorted());

  RunSeries filled;
  PlotIndex filled_index;
  filled.set_observer(&filled_index);
  filled.grow(2);
  filled.set(0, {0.0, 0, 0, 0, 0});
  filled.set(1, {2.0, 0, 0, 0, 0});
  filled.settle(0, 2);
  EXPECT_TRUE(filled_index.times_sorted());
  filled.grow(1);
  filled.set(2, {1.0, 0, 0, 0, 0});
  filled.settle(2, 3);
  EXPECT_FALSE(filled_index.times_sorted());
  filled.push({5.0, 0, 0, 0, 0});
  filled.trim_to_window(0.0);  // only 5.0 remains
  EXPECT_TRUE(filled_index.times_sorted());
}

struct OrderCase {
  const char* name;
  std::vector<double> times;
  double window;  // trim afterwards (nan: keep all)
  bool sorted;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class DrawableOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DrawableOrder, FollowsAppendsAndTrims) {
  const OrderCase& c = GetParam();
  RunSeries r;
  PlotIndex index;
  r.set_observer(&index);
  for (const double t : c.times) r.push({t, 0, 0, 0, 0, 0});
  if (!std::isnan(c.window)) r.trim_to_window(c.window);
  EXPECT_EQ(index.drawable_times_sorted(), c.sorted);
}

// The file reader fills the series in parts and settles each one; the order
// must be followed across the parts as across single appends.
TEST_P(DrawableOrder, FollowsFillingInPlace) {
  const OrderCase& c = GetParam();
  RunSeries r;
  PlotIndex index;
  r.set_observer(&index);
  const std::size_t half = c.times.size() / 2;
  for (const auto& [from, to] : {std::pair{std::size_t{0}, half}, {half, c.times.size()}}) {
    r.grow(to - from);
    for (std::size_t i = from; i < to; ++i) r.set(i, {c.times[i], 0, 0, 0, 0});
    r.settle(from, to);
  }
  if (!std::isnan(c.window)) r.trim_to_window(c.window);
  EXPECT_EQ(index.drawable_times_sorted(), c.sorted);
}

INSTANTIATE_TEST_SUITE_P(
    Times, DrawableOrder,
    ::testing::Values(OrderCase{"in_order", {0, 1, 1, 2}, kNanTime, true},
                      OrderCase{"nan_between", {0, kNanTime, 2}, kNanTime, true},
                      OrderCase{"descent_across_nan", {0, 3, kNanTime, kNanTime, 2}, kNanTime, false},
                      OrderCase{"infinite_times_ignored", {0, kInfTime, 1, -kInfTime, 2}, kNanTime, true},
                      OrderCase{"descent_dropped", {2, 1, 4, 5}, 2.5, true},
                      OrderCase{"descent_across_nan_dropped", {9, kNanTime, 7, 20}, 5.0, true},
                      OrderCase{"descent_kept", {0, 2, 1, 3}, 2.5, false},
                      OrderCase{"equal_times_dropped", {1, 1, 2}, 0.5, true},
                      OrderCase{"descent_across_parts", {0, 4, 3, 5}, kNanTime, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What one block of the summary must hold for `column`, from its samples.
SeriesSummary::Node block_of_samples(const RunSeries& s, std::size_t first, std::size_t count,
                                     Sample::Column column) {
  SeriesSummary::Node node{HUGE_VAL, -HUGE_VAL, 0.0, 0.0, 0};
  const auto& t = s.t_data();
  const auto& v = s.column(column);
  for (std::size_t i = first; i < first + count; ++i) {
    if (!plottable(t[i]) || !plottable(v[i])) {
      ++node.gaps;
      continue;
    }
    if (v[i] < node.lower) node = {v[i], node.upper, t[i], node.upper_time, node.gaps};
    if (v[i] > node.upper) node = {node.lower, v[i], node.lower_time, t[i], node.gaps};
  }
  return node;
}

bool times_in_order(const RunSeries& s) {
  std::optional<double> last;
  for (const double t : s.t_data()) {
    if (!plottable(t)) continue;
    if (last && t < *last) return false;
    last = t;
  }
  return true;
}

// How the times of new samples go: always up, now and then back down, or
// also with times that cannot be drawn (these stop a window trim).
enum class Times { kRising, kStepsBack, kRough };

// A run series with the plot's index following it, as the window keeps
// them, fed samples with gaps, undrawable values and many equal values.
class ObservedSeries {
 public:
  ObservedSeries() { series_.set_observer(&index_); }
  ObservedSeries(const ObservedSeries&) = delete;
  ObservedSeries& operator=(const ObservedSeries&) = delete;
  ~ObservedSeries() = default;

  void push(int n, Times times = Times::kRising) {
    for (int i = 0; i < n; ++i) series_.push(next(times));
  }
  void trim(double window) { series_.trim_to_window(window); }
  void drop_beyond(std::size_t most) { series_.drop_oldest_beyond(most); }
  void clear() { series_.clear(); }
  void replace(int n) { series_.replace(fresh_samples(n)); }
  void assign(int n, bool move) {
    RunSeries other = fresh_samples(n);
    if (move) {
      series_ = std::move(other);
    } else {
      series_ = other;
    }
  }
  // As the file reader does: room for more than it keeps, filled out of
  // order, settled part by part.
  void fill_in_place(int n, int parts) {
    std::size_t from = series_.size();
    for (int k = 0; k < parts; ++k) {
      const std::size_t count = static_cast<std::size_t>(n / parts);
      std::vector<Sample> samples;
      for (std::size_t i = 0; i < count; ++i) samples.push_back(next(Times::kRough));
      series_.grow(count + 7);
      for (std::size_t i = count; i-- > 0;) {
        const Sample& s = samples[i];
        series_.set(from + i, {s.t, s.y, s.u, s.e, s.sp});
      }
      series_.settle(from, from + count);
      from += count;
    }
  }
  // A series read elsewhere, handed over with the index built beside it
  // there (one that had dropped samples already, when `trimmed`).
  void take_over(int n, bool trimmed) {
    RunSeries next_series;
    PlotIndex next_index;
    next_series.set_observer(&next_index);
    for (int i = 0; i < n; ++i) next_series.push(next(Times::kStepsBack));
    if (trimmed) next_series.drop_oldest_beyond(static_cast<std::size_t>(n / 3));
    next_series.set_observer(nullptr);
    index_.take_over(series_, std::move(next_series), std::move(next_index));
  }
  // The same with an index that is not the one of the samples handed over.
  void take_over_with_a_wrong_index(int n) {
    index_.take_over(series_, fresh_samples(n), PlotIndex{});
  }

  // The index holds what one built afresh from the kept samples holds, and
  // each block it keeps summarises exactly its samples.
  void check() const {
    ASSERT_EQ(series_.observer(), static_cast<const SeriesObserver*>(&index_));
    ASSERT_EQ(index_.size(), series_.size());
    const PlotIndex afresh(series_);
    EXPECT_EQ(index_.drawable_times_sorted(), times_in_order(series_));
    for (const Sample::Column column : kEveryColumn) {
      const auto got = index_.bounds(series_, column);
      const auto want = afresh.bounds(series_, column);
      ASSERT_EQ(got.has_value(), want.has_value()) << column;
      if (want) {
        ASSERT_EQ(got->lower, want->lower) << column;
        ASSERT_EQ(got->upper, want->upper) << column;
      }
    }
    ASSERT_NO_FATAL_FAILURE(check_blocks());
    const AxisBounds span = fitted_range(afresh.bounds(series_, Sample::T));
    const PixelColumns columns(span.lower, span.upper, 97);
    const std::vector<PlotPoint> got = decimate(series_, index_, Sample::Y, columns);
    const std::vector<PlotPoint> want = decimate(series_, afresh, Sample::Y, columns);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].key, want[k].key) << k;
      ASSERT_EQ(std::isnan(got[k].value), std::isnan(want[k].value)) << k;
      if (!std::isnan(want[k].value)) {
        ASSERT_EQ(got[k].value, want[k].value) << k;
      }
    }
  }

 private:
  void check_blocks() const {
    const SeriesSummary& summary = index_.summary();
    for (int level = 1; level <= SeriesSummary::kLevels; ++level) {
      const std::uint64_t size = SeriesSummary::block_size(level);
      for (std::uint64_t p = (summary.begin() + size - 1) / size * size; p + size <= summary.end(); p += size) {
        ASSERT_TRUE(summary.has_block(level, p)) << level << " " << p;
        const auto first = static_cast<std::size_t>(p - summary.begin());
        for (const Sample::Column column : kEveryColumn) {
          const SeriesSummary::Node& got = summary.block(level, p, SeriesSummary::column_index(column));
          const SeriesSummary::Node want = block_of_samples(series_, first, static_cast<std::size_t>(size), column);
          ASSERT_EQ(got.gaps, want.gaps) << level << " " << p << " " << column;
          ASSERT_EQ(got.lower, want.lower) << level << " " << p << " " << column;
          ASSERT_EQ(got.upper, want.upper) << level << " " << p << " " << column;
          if (want.gaps < size) {
            ASSERT_EQ(got.lower_time, want.lower_time) << level << " " << p << " " << column;
            ASSERT_EQ(got.upper_time, want.upper_time) << level << " " << p << " " << column;
          }
        }
      }
    }
  }

  Sample next(Times times) {
    const double roll = unit_(rng_);
    time_ += times != Times::kRising && roll < 0.002 ? -0.5 : 0.01;
    double t = time_;
    if (times == Times::kRough && roll > 0.995) t = kNanTime;
    if (times == Times::kRough && roll > 0.999) t = -kInfTime;
    double y = std::sin(time_) * 10.0 + roll;
    if (roll > 0.3 && roll < 0.302) y = kNanTime;
    if (roll > 0.5 && roll < 0.501) y = 1e300;
    const double e = std::floor(roll * 8.0);  // many equal values: ties
    return {t, y, -y, e, roll, 0};
  }
  RunSeries fresh_samples(int n) {
    RunSeries other;
    for (int i = 0; i < n; ++i) other.push(next(Times::kStepsBack));
    return other;
  }

  RunSeries series_;
  PlotIndex index_;
  std::mt19937 rng_{17};
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
  double time_ = 0.0;
};

struct FillCase {
  const char* name;
  // Changes the series step by step; the index is checked after each step.
  std::vector<std::function<void(ObservedSeries&)>> steps;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class IndexFollowsItsSeries : public ::testing::TestWithParam<FillCase> {};

// However the series got its samples, its index is the one built afresh.
TEST_P(IndexFollowsItsSeries, LikeAnIndexBuiltAfresh) {
  ObservedSeries s;
  int step = 0;
  for (const auto& change : GetParam().steps) {
    SCOPED_TRACE(step++);
    change(s);
    ASSERT_NO_FATAL_FAILURE(s.check());
  }
}

using S = ObservedSeries;
constexpr Times kBack = Times::kStepsBack;
constexpr Times kRough = Times::kRough;

INSTANTIATE_TEST_SUITE_P(
    Fillings, IndexFollowsItsSeries,
    ::testing::Values(
        FillCase{"pushes", {[](S& s) { s.push(1); }, [](S& s) { s.push(300); }, [](S& s) { s.push(5000); }}},
        FillCase{"pushes_past_the_fourth_level",
                 {[](S& s) { s.push(70000); }, [](S& s) { s.trim(150.0); }, [](S& s) { s.push(2000); }}},
        FillCase{"window_trims",
                 {[](S& s) { s.push(3000, kBack); }, [](S& s) { s.trim(7.0); }, [](S& s) { s.push(411, kRough); },
                  [](S& s) { s.trim(0.0); }, [](S& s) { s.push(20); }, [](S& s) { s.trim(-1.0); },
                  [](S& s) { s.push(33); }}},
        FillCase{"descents_dropped_by_the_window",
                 {[](S& s) { s.push(4000, kBack); }, [](S& s) { s.trim(2.0); }, [](S& s) { s.push(500); },
                  [](S& s) { s.trim(3.0); }}},
        FillCase{"count_bound",
                 {[](S& s) { s.push(5000, kRough); }, [](S& s) { s.drop_beyond(4097); }, [](S& s) { s.push(100); },
                  [](S& s) { s.drop_beyond(1); }, [](S& s) { s.drop_beyond(0); }, [](S& s) { s.push(17); }}},
        FillCase{"clears",
                 {[](S& s) { s.push(1000, kBack); }, [](S& s) { s.trim(3.0); }, [](S& s) { s.clear(); },
                  [](S& s) { s.push(600, kRough); }, [](S& s) { s.clear(); }, [](S& s) { s.clear(); }}},
        FillCase{"replaced",
                 {[](S& s) { s.push(1000); }, [](S& s) { s.trim(2.0); }, [](S& s) { s.replace(2500); },
                  [](S& s) { s.push(100, kBack); }, [](S& s) { s.trim(4.0); }, [](S& s) { s.replace(0); },
                  [](S& s) { s.push(3); }}},
        FillCase{"assigned",
                 {[](S& s) { s.push(700); }, [](S& s) { s.trim(1.0); }, [](S& s) { s.assign(1800, false); },
                  [](S& s) { s.push(40); }, [](S& s) { s.assign(300, true); }, [](S& s) { s.trim(0.5); }}},
        FillCase{"filled_in_place",
                 {[](S& s) { s.fill_in_place(5000, 3); }, [](S& s) { s.push(50, kBack); },
                  [](S& s) { s.trim(10.0); }, [](S& s) { s.fill_in_place(999, 2); }}},
        FillCase{"taken_over",
                 {[](S& s) { s.push(900); }, [](S& s) { s.trim(3.0); }, [](S& s) { s.take_over(3000, false); },
                  [](S& s) { s.push(77, kBack); }, [](S& s) { s.trim(5.0); }, [](S& s) { s.take_over(5000, true); },
                  [](S& s) { s.push(300); }, [](S& s) { s.trim(1.0); }}},
        FillCase{"taken_over_with_a_wrong_index",
                 {[](S& s) { s.push(100); }, [](S& s) { s.take_over_with_a_wrong_index(1500); },
                  [](S& s) { s.push(10); }, [](S& s) { s.trim(2.0); }}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace regsim
