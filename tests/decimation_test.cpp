#include "plot/decimation.h"
#include "plot/line_decimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace regsim {
namespace {

const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

struct Series {
  std::vector<double> t;
  std::vector<double> v;
};

struct DecimationCase {
  const char* name;
  std::function<Series()> make;
  double window;      // trim after filling (nan: keep all)
  bool fitted;        // the span fitted to the kept times, else [t0, t1]
  double t0, t1;
  int width;
};

void PrintTo(const DecimationCase& c, std::ostream* os) { *os << c.name; }

bool drawable(double t, double v) { return plottable(t) && plottable(v); }

// y holds the values, sp their negation, so a mixed-up column shows.
void build(const DecimationCase& c, const Series& s, RunSeries& r) {
  for (std::size_t i = 0; i < s.t.size(); ++i) r.push({s.t[i], s.v[i], 0.0, 0.0, -s.v[i], 0});
  if (!std::isnan(c.window)) r.trim_to_window(c.window);
}

// True when the drawable times never decrease, found by looking at each.
bool drawable_times_in_order(const RunSeries& r) {
  std::optional<double> last;
  for (const double t : r.t_data()) {
    if (!plottable(t)) continue;
    if (last && t < *last) return false;
    last = t;
  }
  return true;
}

Series smooth_with_spikes(int n, double dt, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 97);
  Series s;
  for (int i = 0; i < n; ++i) {
    s.t.push_back(i * dt);
    double v = std::sin(i * 0.001);
    if (pick(rng) == 0) v += (i % 2 ? 50.0 : -50.0);  // one-sample spikes both ways
    s.v.push_back(v);
  }
  return s;
}

Series steps(int n) {
  Series s;
  for (int i = 0; i < n; ++i) {
    s.t.push_back(i * 0.01);
    s.v.push_back((i / 1000) % 2 ? 1.0 : -1.0);
  }
  return s;
}

// Non-drawable values in runs and alone: nan, inf and beyond the plot limit.
Series with_bad_values(int n) {
  Series s = smooth_with_spikes(n, 0.05, 3);
  for (int i = 0; i < n; ++i) {
    if (i % 4111 < 40) s.v[static_cast<std::size_t>(i)] = kNaN;
    if (i % 977 == 5) s.v[static_cast<std::size_t>(i)] = kInf;
    if (i % 1301 == 7) s.v[static_cast<std::size_t>(i)] = -1e300;
  }
  return s;
}

// Times that cannot be drawn, between times in order.
Series with_bad_times(int n) {
  Series s = smooth_with_spikes(n, 0.05, 4);
  for (int i = 0; i < n; ++i) {
    if (i % 3001 == 11 || i % 5003 < 70) s.t[static_cast<std::size_t>(i)] = kNaN;
    if (i % 7919 == 3) s.t[static_cast<std::size_t>(i)] = -kInf;
  }
  return s;
}

Series every_other_nan(int n) {
  Series s = smooth_with_spikes(n, 0.01, 5);
  for (int i = 1; i < n; i += 2) s.v[static_cast<std::size_t>(i)] = kNaN;
  return s;
}

Series out_of_order(int n) {
  Series s = smooth_with_spikes(n, 0.05, 6);
  std::mt19937 rng(9);
  for (int i = 0; i + 1 < n; i += 37) std::swap(s.t[static_cast<std::size_t>(i)], s.t[static_cast<std::size_t>(i + 1)]);
  std::shuffle(s.t.begin() + n / 2, s.t.begin() + n / 2 + 500, rng);
  for (int i = 0; i < n; i += 503) s.v[static_cast<std::size_t>(i)] = kNaN;
  return s;
}

Series the_paper_case() { return {{0.0, kNaN, 2.0}, {1.0, 5.0, 3.0}}; }

// Everything drawing all samples would show, found by looking at each one.
struct Reference {
  std::map<int, std::pair<double, double>> extremes;  // visible pixel column -> lowest, highest
  std::vector<std::size_t> drawable;                 // indices of drawable samples
  std::vector<bool> broken_before;                   // per drawable sample: a break since the previous one
  std::map<int, int> stretches;                      // pixel column -> unbroken stretches in it
};

template <class Columns>
Reference look_at_every_sample(const RunSeries& r, Sample::Column column, const Columns& cols) {
  Reference ref;
  const auto& t = r.t_data();
  const auto& v = r.column(column);
  bool broken = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!drawable(t[i], v[i])) {
      broken = true;
      continue;
    }
    ref.drawable.push_back(i);
    const int c = cols.of(t[i]);
    if (broken || ref.drawable.size() == 1 || cols.of(t[ref.drawable[ref.drawable.size() - 2]]) != c) {
      ++ref.stretches[c];
    }
    ref.broken_before.push_back(broken);
    broken = false;
    if (c < 0 || c >= cols.width()) continue;
    auto [it, fresh] = ref.extremes.try_emplace(c, v[i], v[i]);
    it->second.first = std::min(it->second.first, v[i]);
    it->second.second = std::max(it->second.second, v[i]);
  }
  return ref;
}

// Checks `pts`, drawn for `column` of `r` on `cols`, against a look at every
// sample: each pixel column shows exactly its extremes, lines join and break
// where drawing every sample would.
template <class Columns>
void expect_drawn_like_every_sample(const RunSeries& r, Sample::Column column, const Columns& cols,
                                    const std::vector<PlotPoint>& pts) {
  const Reference ref = look_at_every_sample(r, column, cols);

  // The plot takes keys in order.
  for (std::size_t k = 1; k < pts.size(); ++k) ASSERT_LE(pts[k - 1].key, pts[k].key) << k;
  // Points are kept samples (or breaks), and each pixel column shows
  // exactly the extremes of its samples.
  std::set<std::pair<double, double>> samples;
  for (const std::size_t i : ref.drawable) samples.insert({r.t_data()[i], r.column(column)[i]});
  std::map<int, std::pair<double, double>> shown;
  for (const PlotPoint& p : pts) {
    if (std::isnan(p.value)) continue;
    ASSERT_TRUE(samples.count({p.key, p.value})) << p.key << " " << p.value;
    const int col = cols.of(p.key);
    if (col < 0 || col >= cols.width()) continue;
    auto [it, fresh] = shown.try_emplace(col, p.value, p.value);
    it->second.first = std::min(it->second.first, p.value);
    it->second.second = std::max(it->second.second, p.value);
  }
  ASSERT_EQ(shown, ref.extremes);
  // A few points per pixel column, whatever the number of samples.
  EXPECT_LE(pts.size(), 20u * static_cast<std::size_t>(cols.width() + 2));

  if (!drawable_times_in_order(r)) return;  // drawn in time order: sample order says nothing
  // Lines join where drawing every sample joins them and break where it
  // breaks: look at each pair of neighbouring drawable samples both drawn.
  std::map<std::pair<double, double>, std::size_t> position;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    if (!std::isnan(pts[k].value)) position.try_emplace({pts[k].key, pts[k].value}, k);
  }
  const auto& t = r.t_data();
  const auto& v = r.column(column);
  for (std::size_t n = 1; n < ref.drawable.size(); ++n) {
    const std::size_t a = ref.drawable[n - 1], b = ref.drawable[n];
    const auto pa = position.find({t[a], v[a]});
    const auto pb = position.find({t[b], v[b]});
    const bool other_columns = cols.of(t[a]) != cols.of(t[b]);
    if (!ref.broken_before[n] && other_columns && cols.of(t[a]) < cols.width()) {
      // A segment crossing into another pixel column is drawn as it is.
      ASSERT_TRUE(pa != position.end() && pb != position.end()) << a;
      ASSERT_EQ(pb->second, pa->second + 1) << a;
    }
    if (pa == position.end() || pb == position.end() || pb->second < pa->second) continue;
    const bool nan_between = std::any_of(pts.begin() + static_cast<std::ptrdiff_t>(pa->second),
                                         pts.begin() + static_cast<std::ptrdiff_t>(pb->second),
                                         [](const PlotPoint& p) { return std::isnan(p.value); });
    // Past a few stretches in one pixel column its breaks may blur, but
    // only inside that column.
    if (other_columns || ref.stretches.at(cols.of(t[a])) <= 4) {
      ASSERT_EQ(nan_between, ref.broken_before[n]) << a << " " << b;
    }
  }
}

class Decimation : public ::testing::TestWithParam<DecimationCase> {
 protected:
  void SetUp() override {
    const DecimationCase& c = GetParam();
    r.set_observer(&index);
    build(c, c.make(), r);
    t0 = c.t0;
    t1 = c.t1;
    if (c.fitted) {
      const AxisBounds range = fitted_range(index.bounds(r, Sample::T));
      t0 = range.lower;
      t1 = range.upper;
    }
  }
  RunSeries r;
  PlotIndex index;
  double t0 = 0;
  double t1 = 0;
};

TEST_P(Decimation, KeepsEveryPixelColumnsExtremesAndBreaks) {
  const PixelColumns cols(t0, t1, GetParam().width);
  ASSERT_TRUE(cols.valid());
  for (const Sample::Column column : {Sample::Y, Sample::SP}) {
    SCOPED_TRACE(column == Sample::Y ? "y" : "sp");
    expect_drawn_like_every_sample(r, column, cols, decimate(r, index, column, cols));
  }
}

// The plot's lines pick their points on a grid fixed in time; drawn at once
// they must show what every sample would, on that grid's columns.
TEST_P(Decimation, LineOnAGridKeepsEveryColumnsExtremesAndBreaks) {
  for (const Sample::Column column : {Sample::Y, Sample::SP}) {
    SCOPED_TRACE(column == Sample::Y ? "y" : "sp");
    LineDecimator line;
    const std::vector<PlotPoint> pts = line.points(r, index, column, t0, t1, GetParam().width);
    if (!index.drawable_times_sorted()) {
      EXPECT_FALSE(line.grid().valid());
      expect_drawn_like_every_sample(r, column, PixelColumns(t0, t1, GetParam().width), pts);
      continue;
    }
    ASSERT_TRUE(line.grid().valid());
    // Each column at most one pixel wide, and no more than a few more of them.
    EXPECT_GE(line.grid().width(), GetParam().width);
    EXPECT_LE(line.grid().width(), GetParam().width + GetParam().width / 50 + 2);
    EXPECT_LE(line.grid().first() / line.grid().scale(), t0);
    EXPECT_GT((line.grid().first() + line.grid().width()) / line.grid().scale(), t1);
    expect_drawn_like_every_sample(r, column, line.grid(), pts);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Series, Decimation,
    ::testing::Values(
        DecimationCase{"spikes_dense", [] { return smooth_with_spikes(200000, 0.05, 1); }, kNaN, true, 0, 0, 800},
        DecimationCase{"spikes_sparse", [] { return smooth_with_spikes(300, 0.05, 2); }, kNaN, true, 0, 0, 1000},
        DecimationCase{"steps", [] { return steps(100000); }, kNaN, true, 0, 0, 777},
        DecimationCase{"bad_values", [] { return with_bad_values(150000); }, kNaN, true, 0, 0, 640},
        DecimationCase{"bad_times", [] { return with_bad_times(150000); }, kNaN, true, 0, 0, 640},
        DecimationCase{"every_other_nan", [] { return every_other_nan(50000); }, kNaN, true, 0, 0, 500},
        DecimationCase{"zoomed_in_middle", [] { return with_bad_values(150000); }, kNaN, false, 1234.567, 1301.1, 900},
        DecimationCase{"zoomed_below_one_sample_per_column", [] { return smooth_with_spikes(100000, 0.05, 7); }, kNaN,
                       false, 100.01, 102.0, 1000},
        DecimationCase{"span_after_all_samples", [] { return steps(5000); }, kNaN, false, 1000.0, 2000.0, 300},
        DecimationCase{"trimmed_front", [] { return with_bad_values(120000); }, 3333.3, true, 0, 0, 700},
        DecimationCase{"out_of_order", [] { return out_of_order(60000); }, kNaN, true, 0, 0, 600},
        DecimationCase{"nan_time_between_two", the_paper_case, kNaN, true, 0, 0, 500},
        DecimationCase{"over_a_million", [] { return smooth_with_spikes(1200000, 0.001, 8); }, kNaN, true, 0, 0, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

void expect_same_points(const std::vector<PlotPoint>& got, const std::vector<PlotPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].key, want[k].key) << k;
    ASSERT_EQ(std::isnan(got[k].value), std::isnan(want[k].value)) << k;
    if (!std::isnan(want[k].value)) {
      ASSERT_EQ(got[k].value, want[k].value) << k;
    }
  }
}

// What a line keeps from one repaint to the next must never show: through
// appends, trims, drops and clears, with views that follow the run, stay,
// pan and zoom, its points equal those picked afresh on the same columns.
TEST(LineDecimator, KeptPointsEqualPointsPickedAfresh) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  RunSeries r;
  PlotIndex index;
  r.set_observer(&index);
  double t = 0.0;
  auto push_some = [&](int n) {
    for (int i = 0; i < n; ++i) {
      t += 0.01 * (0.5 + unit(rng));
      double v = std::sin(t * 3.0);
      const double roll = unit(rng);
      if (roll < 0.002) v += unit(rng) < 0.5 ? 40.0 : -40.0;
      if (roll > 0.998) v = kNaN;
      if (roll > 0.9995) v = kInf;
      if (std::fmod(t, 23.0) < 3.0 && (i % 2 == 1 || roll < 0.1)) v = kNaN;  // a line broken in every column
      const double time = std::fmod(t, 17.0) < 0.05 ? kNaN : t;  // a few times that cannot be drawn
      r.push({time, v, 0.0, 0.0, -v, 0});
    }
  };
  LineDecimator kept_y;
  LineDecimator kept_sp;
  const int width = 613;
  double zoom_from = 0.0;
  double zoom_span = 10.0;
  for (int frame = 0; frame < 600; ++frame) {
    SCOPED_TRACE(frame);
    const double roll = unit(rng);
    push_some(roll < 0.1 ? 4000 : static_cast<int>(unit(rng) * 40.0));
    r.trim_to_window(frame % 200 < 150 ? 60.0 : 30.0);
    if (roll > 0.97) r.drop_oldest_beyond(static_cast<std::size_t>(unit(rng) * 3000.0));
    if (roll > 0.995) r.clear();
    double t0 = 0.0;
    double t1 = 0.0;
    const int view = (frame / 40) % 3;
    if (view == 0) {  // following the run
      const AxisBounds range = fitted_range(index.bounds(r, Sample::T));
      t0 = range.lower;
      t1 = range.upper;
    } else {  // a view of its own, panned and zoomed now and then
      if (unit(rng) < 0.2) zoom_from = t - 80.0 * unit(rng);
      if (unit(rng) < 0.1) zoom_span = 0.5 + 30.0 * unit(rng);
      if (view == 2) zoom_from += 0.05 * (unit(rng) - 0.3);
      t0 = zoom_from;
      t1 = zoom_from + zoom_span;
    }
    for (auto [column, kept] : {std::pair{Sample::Y, &kept_y}, std::pair{Sample::SP, &kept_sp}}) {
      const std::vector<PlotPoint> got = kept->points(r, index, column, t0, t1, width);
      if (!kept->grid().valid()) continue;
      LineDecimator fresh;
      ASSERT_NO_FATAL_FAILURE(expect_same_points(got, fresh.points(r, index, column, kept->grid())));
      if (frame % 50 == 0) {
        ASSERT_NO_FATAL_FAILURE(expect_drawn_like_every_sample(r, column, kept->grid(), got));
      }
    }
  }
}

// A line broken at every other sample has more stretches per column than are
// kept apart; as samples come at the end and go at the front, one at a time,
// the kept points must still be those picked afresh.
TEST(LineDecimator, ColumnsWithManyBreaksStayRightWhileSamplesComeAndGo) {
  RunSeries r;
  PlotIndex index;
  r.set_observer(&index);
  int n = 0;
  auto push = [&] {
    const double v = n % 2 ? kNaN : std::sin(n * 0.37);
    r.push({n * 0.01, v, 0.0, 0.0, v, 0});
    ++n;
  };
  for (int i = 0; i < 1000; ++i) push();
  LineDecimator kept;
  for (int frame = 0; frame < 400; ++frame) {
    SCOPED_TRACE(frame);
    push();
    r.drop_oldest_beyond(r.size() - 1 - static_cast<std::size_t>(frame % 3 == 0));
    const double t0 = frame < 200 ? -0.5 : r.t_data().front() - 0.004;  // the span held, then following the front
    const std::vector<PlotPoint> got = kept.points(r, index, Sample::Y, t0, t0 + 12.0, 12);
    ASSERT_TRUE(kept.grid().valid());
    LineDecimator fresh;
    ASSERT_NO_FATAL_FAILURE(expect_same_points(got, fresh.points(r, index, Sample::Y, kept.grid())));
  }
}

// The line runs on to the nearest drawable sample beyond each edge of the
// span, and breaks on the way when samples that cannot be drawn lie between.
TEST(LineDecimator, BreaksJustOutsideTheSpan) {
  for (const bool bad_time : {false, true}) {
    SCOPED_TRACE(bad_time ? "times" : "values");
    RunSeries r;
    PlotIndex index;
    r.set_observer(&index);
    for (int i = 0; i <= 10; ++i) {
      const bool bad = i == 2 || i == 8;
      r.push({bad && bad_time ? kNaN : i, bad && !bad_time ? kNaN : i * 0.5, 0, 0, 0, 0});
    }
    LineDecimator line;
    const std::vector<PlotPoint> pts = line.points(r, index, Sample::Y, 3.0, 7.0, 100);
    ASSERT_TRUE(line.grid().valid());
    expect_drawn_like_every_sample(r, Sample::Y, line.grid(), pts);
    ASSERT_GE(pts.size(), 4u);
    EXPECT_EQ(pts.front().key, 1.0);
    EXPECT_TRUE(std::isnan(pts[1].value));
    EXPECT_TRUE(std::isnan(pts[pts.size() - 2].value));
    EXPECT_EQ(pts.back().key, 9.0);
    expect_drawn_like_every_sample(r, Sample::Y, PixelColumns(3.0, 7.0, 100),
                                   decimate(r, index, Sample::Y, PixelColumns(3.0, 7.0, 100)));
  }
}

// A view that widens a little at each repaint keeps its columns for a
// while, but never lets them grow more than 1/64 narrower than the pixels:
// more columns than that is more points for nothing.
TEST(LineDecimator, KeepsItsColumnsOnlyWhileTheyStayCloseToThePixels) {
  RunSeries r;
  PlotIndex index;
  r.set_observer(&index);
  for (int i = 0; i < 2000; ++i) r.push({0.01 * i, std::sin(0.01 * i), 0, 0, 0, 0});
  const int pixels = 500;
  LineDecimator line;
  line.points(r, index, Sample::Y, 0.0, 10.0, pixels);
  const double first_scale = line.grid().scale();
  line.points(r, index, Sample::Y, 0.0, 10.01, pixels);
  EXPECT_EQ(line.grid().scale(), first_scale) << "a span wavering by a step keeps the columns";
  int rescaled = 0;
  double scale = first_scale;
  for (double span = 10.0; span < 15.0; span *= 1.001) {
    line.points(r, index, Sample::Y, 0.0, span, pixels);
    ASSERT_TRUE(line.grid().valid());
    ASSERT_GE(line.grid().width(), pixels) << span;
    ASSERT_LE(line.grid().width(), pixels + pixels / 64 + 2) << span;
    rescaled += line.grid().scale() != scale;
    scale = line.grid().scale();
  }
  EXPECT_GT(rescaled, 0);
}

struct GridCase {
  const char* name;
  double scale, t0, t1;
  int width;  // 0: not valid
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class Grid : public ::testing::TestWithParam<GridCase> {};

TEST_P(Grid, NumbersColumnsExactlyAndNotTooMany) {
  const GridCase& c = GetParam();
  const GridColumns grid(c.scale, c.t0, c.t1);
  EXPECT_EQ(grid.valid(), c.width > 0);
  EXPECT_EQ(grid.width(), c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, Grid,
    ::testing::Values(GridCase{"pixel_row", 100.0, 0.0, 8.0, 801}, GridCase{"one_column", 1.0, 2.5, 2.5, 1},
                      GridCase{"most_columns", 1.0, 0.0, 1048575.0, 1048576},
                      GridCase{"one_column_too_many", 1.0, 0.0, 1048576.0, 0},
                      GridCase{"far_too_many", 1.0, -3e9, 3e9, 0},
                      GridCase{"last_exact_numbers", 1.0, -4503599627370495.0, -4503599627370490.0, 6},
                      GridCase{"beyond_exact_numbers", 1.0, -4503599627370496.0, -4503599627370490.0, 0},
                      GridCase{"reversed", 1.0, 2.0, 1.0, 0}, GridCase{"no_scale", 0.0, 0.0, 1.0, 0},
                      GridCase{"nan_scale", kNaN, 0.0, 1.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Loading t = 0, nan, 2 must not draw a line from the first point to the last.
TEST(Decimation, NonFiniteTimeLeavesAGap) {
  for (const double bad : {kNaN, kInf, -kInf}) {
    RunSeries r;
    PlotIndex index;
    r.set_observer(&index);
    r.push({0.0, 1.0, 0, 0, 0, 0});
    r.push({bad, 5.0, 0, 0, 0, 0});
    r.push({2.0, 3.0, 0, 0, 0, 0});
    const std::vector<PlotPoint> pts = decimate(r, index, Sample::Y, PixelColumns(-0.1, 2.1, 400));
    ASSERT_EQ(pts.size(), 3u) << bad;
    EXPECT_EQ(pts[0].key, 0.0);
    EXPECT_EQ(pts[0].value, 1.0);
    EXPECT_TRUE(std::isnan(pts[1].value));
    EXPECT_EQ(pts[2].key, 2.0);
    EXPECT_EQ(pts[2].value, 3.0);
  }
}

// Times out of order are drawn as a line through every sample taken in time
// order, samples of equal time in the order they came: the last of them
// carries the line on, and a break at that time comes after them.
TEST(Decimation, TimesOutOfOrderKeepTheOrderOfSamplesWithEqualTimes) {
  RunSeries r;
  PlotIndex index;
  r.set_observer(&index);
  for (const auto& [t, v] : std::vector<std::pair<double, double>>{
           {2.0, 3.0}, {0.0, 1.0}, {1.0, 5.0}, {0.9, kNaN}, {1.0, 9.0}, {1.0, 7.0}, {1.0, kNaN}}) {
    r.push({t, v, 0, 0, 0, 0});
  }
  ASSERT_FALSE(index.drawable_times_sorted());
  const std::vector<PlotPoint> want{{0.0, 1.0}, {0.9, kNaN}, {1.0, 5.0}, {1.0, 9.0},
                                    {1.0, 7.0}, {1.0, kNaN}, {2.0, 3.0}};
  expect_same_points(decimate(r, index, Sample::Y, PixelColumns(-0.5, 2.5, 3)), want);
}

TEST(Decimation, ValueTravelLeavesBreaksOut) {
  EXPECT_EQ(value_travel({}), 0.0);
  EXPECT_EQ(value_travel({{0, kNaN}, {1, 1.0}, {2, 3.0}, {3, kNaN}, {4, 0.0}, {5, 2.0}, {6, -1.0}, {7, kNaN}}), 7.0);
}

TEST(Decimation, NothingForAnUnusableSpanOrNoSamples) {
  RunSeries r;
  PlotIndex index;
  r.set_observer(&index);
  EXPECT_TRUE(decimate(r, index, Sample::Y, PixelColumns(0, 1, 100)).empty());
  r.push({0.5, 1.0, 0, 0, 0, 0});
  EXPECT_EQ(decimate(r, index, Sample::Y, PixelColumns(0, 1, 100)).size(), 1u);
  for (const PixelColumns& cols : {PixelColumns(0, 1, 0), PixelColumns(1, 1, 100), PixelColumns(2, 1, 100),
                                   PixelColumns(0, kInf, 100), PixelColumns(kNaN, 1, 100)}) {
    EXPECT_FALSE(cols.valid());
    EXPECT_TRUE(decimate(r, index, Sample::Y, cols).empty());
  }
}

// The file reader fills a series in place; its lines must come out as if
// every sample had been pushed.
TEST(Decimation, SeriesFilledInPlaceDrawsLikeOnePushedSampleBySample) {
  const Series s = with_bad_times(80000);
  RunSeries pushed;
  RunSeries filled;
  PlotIndex pushed_index;
  PlotIndex filled_index;
  pushed.set_observer(&pushed_index);
  filled.set_observer(&filled_index);
  const std::size_t half = s.t.size() / 2 + 17;
  for (const auto& [from, to] : {std::pair{std::size_t{0}, half}, {half, s.t.size()}}) {
    filled.grow(to - from + 5);  // more than it keeps
    for (std::size_t i = from; i < to; ++i) {
      pushed.push({s.t[i], s.v[i], 0.0, 0.0, -s.v[i], 0});
      filled.set(i, {s.t[i], s.v[i], 0.0, 0.0, -s.v[i]});
    }
    filled.settle(from, to);
  }
  ASSERT_EQ(filled.size(), pushed.size());
  EXPECT_EQ(filled_index.drawable_times_sorted(), pushed_index.drawable_times_sorted());
  const PixelColumns cols(-10.0, 4100.0, 733);
  for (const Sample::Column column : {Sample::Y, Sample::SP}) {
    ASSERT_NO_FATAL_FAILURE(expect_same_points(decimate(filled, filled_index, column, cols),
                                               decimate(pushed, pushed_index, column, cols)));
    EXPECT_EQ(filled_index.bounds(filled, column)->lower, pushed_index.bounds(pushed, column)->lower);
    EXPECT_EQ(filled_index.bounds(filled, column)->upper, pushed_index.bounds(pushed, column)->upper);
  }
}

}  // namespace
}  // namespace regsim
