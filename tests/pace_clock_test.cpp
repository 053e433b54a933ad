#include "pacing/pace_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "pacing/batch_budget.h"

namespace regsim {
namespace {

constexpr std::int64_t ms = 1'000'000;

struct DueCase {
  const char* name;
  PaceMode mode;
  double dt;
  std::int64_t now_ns;
  std::size_t limit;
  std::size_t due;
};

void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }

class Due : public ::testing::TestWithParam<DueCase> {};

TEST_P(Due, CountsSamplesBehindTheClock) {
  const DueCase& c = GetParam();
  PaceClock clock(c.mode);
  clock.anchor(5 * ms);  // anchors are arbitrary points of a monotonic clock
  EXPECT_EQ(clock.due(5 * ms + c.now_ns, c.dt, c.limit), c.due);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Due,
    ::testing::Values(DueCase{"real_time_before_first_step", PaceMode::RealTime, 0.05, 49 * ms, 1000, 0},
                      DueCase{"real_time_at_first_step", PaceMode::RealTime, 0.05, 50 * ms, 1000, 1},
                      // Twenty running sums of 0.05 exceed 1.0: the last one is due just after 1 s.
                      DueCase{"real_time_running_sum", PaceMode::RealTime, 0.05, 1000 * ms, 1000, 19},
                      DueCase{"real_time_after_running_sum", PaceMode::RealTime, 0.05, 1001 * ms, 1000, 20},
                      DueCase{"tenth_slows_down", PaceMode::Tenth, 0.05, 499 * ms, 1000, 0},
                      DueCase{"tenth_at_step", PaceMode::Tenth, 0.05, 501 * ms, 1000, 1},
                      DueCase{"tenfold_speeds_up", PaceMode::Tenfold, 0.05, 10 * ms, 1000, 2},
                      DueCase{"fine_step_batches", PaceMode::RealTime, 0.0001, 10 * ms + 1, 1000, 100},
                      DueCase{"batch_bounded", PaceMode::RealTime, 0.0001, 1000 * ms, 64, 64},
                      DueCase{"max_takes_whole_batch", PaceMode::Max, 0.05, 0, 64, 64},
                      DueCase{"tick_clock_follows_no_clock", PaceMode::TickClock, 0.05, 1000 * ms, 64, 0},
                      DueCase{"zero_step_never_due", PaceMode::RealTime, 0.0, 1000 * ms, 64, 0},
                      DueCase{"negative_step_never_due", PaceMode::RealTime, -0.05, 1000 * ms, 64, 0},
                      DueCase{"nan_step_never_due", PaceMode::RealTime, std::nan(""), 1000 * ms, 64, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaceClock, WaitsForTheNextDeadlineMeasuredFromTheAnchor) {
  PaceClock clock(PaceMode::RealTime);
  clock.anchor(1000 * ms);
  EXPECT_EQ(clock.wait_ns(1020 * ms, 0.05), 30 * ms);
  clock.advance(0.05);
  // A tick that came 10 ms late does not push the deadlines after it back.
  EXPECT_EQ(clock.wait_ns(1060 * ms, 0.05), 40 * ms);
  EXPECT_EQ(clock.wait_ns(1200 * ms, 0.05), 0) << "overdue: at once";

  PaceClock tenth(PaceMode::Tenth);
  tenth.anchor(0);
  EXPECT_EQ(tenth.wait_ns(0, 0.0001), 1 * ms);
  PaceClock max(PaceMode::Max);
  max.anchor(0);
  EXPECT_EQ(max.wait_ns(0, 10.0), 0);
  EXPECT_EQ(clock.wait_ns(1200 * ms, 0.0), 0) << "a step that does not advance time waits for nothing";
  EXPECT_EQ(clock.wait_ns(0, 1e300), INT64_MAX);
}

struct WaitCase {
  const char* name;
  PaceMode mode;
  double dt;
  int recorded;          // samples recorded since the anchor
  std::int64_t now_ns;   // since the anchor
  std::int64_t wait_ns;  // hand-worked: the deadline rounded up to whole nanoseconds
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class Wait : public ::testing::TestWithParam<WaitCase> {};

// A deadline between two nanoseconds is waited for up to the later one:
// waking at the earlier finds nothing due and wastes a tick.
TEST_P(Wait, EndsAtTheFirstNanosecondTheSampleIsDue) {
  const WaitCase& c = GetParam();
  PaceClock clock(c.mode);
  clock.anchor(5 * ms);
  for (int i = 0; i < c.recorded; ++i) clock.advance(c.dt);
  const std::int64_t now = 5 * ms + c.now_ns;
  EXPECT_EQ(clock.wait_ns(now, c.dt), c.wait_ns);
  EXPECT_EQ(clock.due(now + c.wait_ns - 1, c.dt, 2), 0u);
  EXPECT_EQ(clock.due(now + c.wait_ns, c.dt, 2), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Deadlines, Wait,
    ::testing::Values(WaitCase{"real_time_third", PaceMode::RealTime, 1.0 / 3, 0, 0, 333'333'334},
                      WaitCase{"real_time_second_third", PaceMode::RealTime, 1.0 / 3, 1, 100 * ms, 566'666'667},
                      WaitCase{"tenth_third", PaceMode::Tenth, 1.0 / 3, 0, 1000, 3'333'332'334},
                      WaitCase{"tenfold_third", PaceMode::Tenfold, 1.0 / 3, 0, 0, 33'333'334},
                      WaitCase{"half_nanosecond", PaceMode::RealTime, 2.5e-9, 0, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaceClock, AnchorForgetsWhatWasOwed) {
  PaceClock clock(PaceMode::RealTime);
  clock.anchor(0);
  EXPECT_DOUBLE_EQ(clock.lag_seconds(2000 * ms), 2.0);
  clock.advance(1.5);
  EXPECT_DOUBLE_EQ(clock.lag_seconds(2000 * ms), 0.5);
  clock.release();
  EXPECT_FALSE(clock.anchored());
  EXPECT_EQ(clock.lag_seconds(2000 * ms), 0.0) << "a paused run owes nothing";
  clock.anchor(5000 * ms);  // resumed after three seconds of pause
  EXPECT_EQ(clock.due(5000 * ms, 0.05, 1000), 0u);
  EXPECT_EQ(clock.advanced(), 0.0);

  PaceClock tenfold(PaceMode::Tenfold);
  tenfold.anchor(0);
  EXPECT_DOUBLE_EQ(tenfold.lag_seconds(2000 * ms), 2.0) << "lag is wall time, not simulated time";
}

// Ticks arriving late by random amounts: after each tick records what is due,
// simulated time is never ahead of the clock and never a step behind it.
TEST(PaceClock, LateTicksNeitherRunAheadNorFallBehind) {
  for (const PaceMode mode : {PaceMode::RealTime, PaceMode::Tenth, PaceMode::Tenfold}) {
    for (const double dt : {0.05, 0.001, 0.0001, 0.0015}) {
      std::mt19937 rng(7);
      std::uniform_int_distribution<std::int64_t> late(0, 3 * ms);
      PaceClock clock(mode);
      std::int64_t now = 123 * ms;
      clock.anchor(now);
      for (int tick = 0; tick < 2000; ++tick) {
        now += clock.wait_ns(now, dt) + late(rng);
        const std::size_t n = clock.due(now, dt, 1'000'000);
        for (std::size_t i = 0; i < n; ++i) clock.advance(dt);
        const double goal = pace_factor(mode) * static_cast<double>(now - 123 * ms) / 1e9;
        ASSERT_LE(clock.advanced(), goal) << dt << " tick " << tick;
        ASSERT_LT(goal - clock.advanced(), dt * (1 + 1e-9)) << dt << " tick " << tick;
      }
    }
  }
}

TEST(BatchBudget, FitsTheBudgetFromMeasuredCost) {
  BatchBudget budget(4 * ms);
  EXPECT_EQ(budget.limit(), 64u) << "before any measurement";
  budget.observe(0, 5 * ms);  // a tick that recorded nothing says nothing
  EXPECT_EQ(budget.limit(), 64u);
  budget.observe(100, 1 * ms);  // 10 us a sample
  EXPECT_EQ(budget.limit(), 400u);
  budget.observe(1, 1000 * ms);  // one slow tick does not stop the run
  EXPECT_GE(budget.limit(), 1u);
  EXPECT_LT(budget.limit(), 400u);

  BatchBudget slow(4 * ms);
  slow.observe(1, 50 * ms);
  EXPECT_EQ(slow.limit(), 1u);
  BatchBudget cheap(4 * ms);
  cheap.observe(1'000'000, 1);
  EXPECT_EQ(cheap.limit(), 100'000u) << "a tick never promises more than the cap";
}

// The cost a sample is thought to have moves a quarter of the way to each
// newly measured one.
TEST(BatchBudget, NewestTickWeighsAQuarter) {
  BatchBudget budget(4 * ms);
  budget.observe(100, 1 * ms);  // 10 us a sample
  budget.observe(100, 2 * ms);  // 20 us: 0.75 * 10 + 0.25 * 20 = 12.5 us
  EXPECT_EQ(budget.limit(), 320u);
  budget.observe(100, 2 * ms);  // 0.75 * 12.5 + 0.25 * 20 = 14.375 us
  EXPECT_EQ(budget.limit(), 278u);
}

}  // namespace
}  // namespace regsim
