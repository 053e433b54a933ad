/*
 * Checks that fitted_range turns data bounds into axis bounds with a margin, and that
 * tick_label_precision yields enough digits for the resulting axis. The table-driven cases compare
 * fitted bounds with expected ones. The label sweep chains the two: it fits a range, asks for its
 * precision, then prints the ticks at the smallest nice step and counts distinct labels.
 */
#include "plot/plot_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace regsim {
namespace {

struct RangeCase {
  const char* name;
  AxisBounds data;
  AxisBounds shown;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class FittedRange : public ::testing::TestWithParam<RangeCase> {};

// EXPECT_DOUBLE_EQ tolerates 4 ulps, since the expected bounds are written as separate arithmetic
// and may round differently.
TEST_P(FittedRange, LeavesRoomAndIgnoresRoundingNoise) {
  const AxisBounds got = fitted_range(GetParam().data);
  EXPECT_DOUBLE_EQ(got.lower, GetParam().shown.lower);
  EXPECT_DOUBLE_EQ(got.upper, GetParam().shown.upper);
}

constexpr double kThird = 5.0 / 3.0;  // 1.6666666666666667

// The margin is 5% of the span on each side: 0 to 10 gains 0.5. A span that is only noise beside
// its values is treated as one value, with 5% of its magnitude instead: -2 gives -2.1 to -1.9.
// Noise is relative, so 1e-12 next to zero stays a real span.
INSTANTIATE_TEST_SUITE_P(
    Cases, FittedRange,
    ::testing::Values(RangeCase{"span", {0.0, 10.0}, {-0.5, 10.5}},
                      RangeCase{"single_value", {1.0, 1.0}, {0.95, 1.05}},
                      RangeCase{"zero", {0.0, 0.0}, {-0.05, 0.05}},
                      // A settled output a few ulps off its setpoint: one value, not 1, 1, 1, 1.
                      RangeCase{"last_bits_of_one", {1.0, 1.0 + 4.440892098500626e-16}, {0.95, 1.05}},
                      RangeCase{"last_bits_of_a_third",
                                {kThird, kThird + 2.220446049250313e-16},
                                {kThird * 0.95, kThird * 1.05}},
                      RangeCase{"noise_below_zero", {-2.0 - 1e-12, -2.0 + 1e-12}, {-2.1, -1.9}},
                      // Just above the noise level the data's own span is kept.
                      RangeCase{"small_real_span", {1.0, 1.0 + 1e-8}, {1.0 - 5e-10, 1.0 + 1.05e-8}},
                      RangeCase{"tiny_values", {0.0, 1e-12}, {-5e-14, 1.05e-12}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittedRange, NoDataShowsUnitRangeAndHugeSpansStayFinite) {
  const AxisBounds none = fitted_range(std::nullopt);
  EXPECT_EQ(none.lower, 0.0);
  EXPECT_EQ(none.upper, 1.0);
  const AxisBounds huge = fitted_range(AxisBounds{-kPlotLimit, kPlotLimit});
  EXPECT_TRUE(std::isfinite(huge.lower) && std::isfinite(huge.upper));
  EXPECT_LT(huge.lower, -kPlotLimit);
}

// The smallest step a ticker may choose for a range: a "nice" 1, 2, 2.5 or 5
// times a power of ten at or above a tenth of the span.
double smallest_nice_step(const AxisBounds& r) {
  // For -0.5 to 10.5, least is 1.1 and power is 1, so the step is 2. The range needs a positive
  // width, as log10 of zero is not finite.
  const double least = (r.upper - r.lower) / 10.0;
  const double power = std::pow(10.0, std::floor(std::log10(least)));
  for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (m * power >= least) return m * power;
  }
  return 10.0 * power;
}

std::string label(double value, int precision) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
  return buffer;
}

// Whatever the data, the labels of neighbouring ticks differ.
TEST(TickLabelPrecision, LabelsOfEveryTickAreDistinct) {
  for (const double centre : {1.0, kThird, -2.0, 1e6 + 0.5, 123456.789, 3.2e-5, -7e12}) {
    for (double relative = 1e-9; relative < 10.0; relative *= 3.7) {
      // std::abs keeps the upper bound above the lower one for negative centres.
      const AxisBounds shown = fitted_range(AxisBounds{centre, centre + std::abs(centre) * relative});
      const int precision = tick_label_precision(shown);
      const double step = smallest_nice_step(shown);
      std::set<std::string> labels;
      int ticks = 0;
      // Each tick is a whole multiple k of the step, so no error builds up from adding the step
      // repeatedly.
      for (double k = std::ceil(shown.lower / step); k * step <= shown.upper; k += 1.0, ++ticks) {
        labels.insert(label(k * step, precision));
      }
      // The set merges equal labels, so its size falls below the tick count as soon as two ticks
      // print alike.
      EXPECT_EQ(static_cast<int>(labels.size()), ticks)
          << "centre " << centre << ", span " << relative << " of it, " << precision << " digits";
    }
  }
}

TEST(TickLabelPrecision, UsualDigitsForUsualRanges) {
  EXPECT_EQ(tick_label_precision({-0.5, 10.5}), 6);
  EXPECT_EQ(tick_label_precision({0.0, 0.0}), 6);
  EXPECT_EQ(tick_label_precision({-kPlotLimit, kPlotLimit}), 6);
  // 17 significant digits tell any two doubles apart, so more would add nothing even for a span of
  // a few ulps.
  EXPECT_LE(tick_label_precision({1.0, 1.0 + 1e-15}), 17);
}

}  // namespace
}  // namespace regsim
