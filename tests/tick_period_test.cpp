/*
 * Checks that a step in seconds becomes whole milliseconds, held between 0 and INT_MAX.
 */
#include "pacing/tick_period.h"

#include <gtest/gtest.h>

namespace regsim {
namespace {

TEST(TickPeriod, TruncatesMillisecondsAndClamps) {
  // 2.9999 s is 2999.9 ms and gives 2999, not 3000.
  const std::pair<double, int> cases[] = {
      {0.05, 50}, {0.0015, 1}, {0.0009, 0}, {0.001, 1}, {1.0, 1000}, {2.9999, 2999},
      {0.0, 0},   {-0.5, 0},   {1e12, INT_MAX}, {3e6, INT_MAX}, {2.147483647e6, INT_MAX}};
  for (const auto& [dt, ms] : cases) EXPECT_EQ(tick_period_ms(dt), ms) << dt;
}

}  // namespace
}  // namespace regsim
