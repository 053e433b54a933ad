/*
 * Checks the sample container: trimming by time window and by count, whole-zero marks, observer
 * calls and the length kept next to the columns. Inputs often come from running_sums, whose
 * columns are fixed multiples of the sample index, so the values show which samples were kept and
 * whether the columns still line up. The observer test collects calls in a text log and empties it
 * between steps, so its expectations depend on the order of the steps.
 */
#include "series/run_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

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
  // A 20 s window reaches back from 49.95 to 29.95: samples 599 to 999 stay, 401 with both ends.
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

// Age zero lies inside a zero window, while a negative one excludes even the newest sample. NaN
// fails every ordered comparison, so it trims nothing.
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
  // Leaves just the sample at 0.05, which moves to index 0; its marks must move along, so U is
  // whole there and T is not.
  s.trim_to_window(0.0);
  EXPECT_TRUE(s.is_whole_zero(0, Sample::U));
  EXPECT_FALSE(s.is_whole_zero(0, Sample::T));
}

TEST(RunSeries, ClearStartsANewGeneration) {
  RunSeries s;
  s.push({0.0, 0, 0, 0, 0});
  s.push({2.0, 0, 0, 0, 0});
  s.push({1.0, 0, 0, 0, 0});
  s.push({3.0, 0, 0, 0, 0});
  // The limit is 3.0 - 0.5 = 2.5, and 0, 2 and 1 all lie below it, so their being out of order
  // does not matter here.
  s.trim_to_window(0.5);  // only 3.0 remains
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.dropped(), 3u);
  const auto generation = s.generation();
  s.clear();
  EXPECT_NE(s.generation(), generation);
  EXPECT_EQ(s.dropped(), 0u);
}

// Writes down what the series tells it, with what the series holds then.
class ObserverLog : public SeriesObserver {
 public:
  void pushed(const Sample& sample) override { log << "push " << sample.t << ";"; }
  // Called before the removal, so the front sample is still readable and the size still counts it:
  // the first drop from four samples logs 0 of 4.
  void dropping_front(const RunSeries& series) override {
    log << "drop " << series.t_data().front() << " of " << series.size() << ";";
  }
  void cleared() override { log << "clear;"; }
  void replaced(const RunSeries& series) override { log << "replace " << series.size() << ";"; }
  void settled(const RunSeries& series, std::size_t from) override {
    log << "settle " << from << " to " << series.size() << ";";
  }
  std::string take() {
    std::string text = log.str();
    log.str("");
    return text;
  }

 private:
  std::ostringstream log;
};

// Bookkeeping beside the series hears of every change, once, while what it
// needs is still there; copies and moved series are nobody's, and a series
// given new samples keeps its own observer.
TEST(RunSeries, TellsItsObserverOfEveryChange) {
  // Declared before the series, which is given a pointer to it, so the observer is destroyed last.
  ObserverLog observer;
  RunSeries s;
  s.set_observer(&observer);
  ASSERT_EQ(s.observer(), &observer);
  for (int i = 0; i < 4; ++i) s.push({1.0 * i, 0, 0, 0, 0});
  EXPECT_EQ(observer.take(), "push 0;push 1;push 2;push 3;");
  s.trim_to_window(1.5);
  s.drop_oldest_beyond(1);
  EXPECT_EQ(observer.take(), "drop 0 of 4;drop 1 of 3;drop 2 of 2;");
  // Adds three places to the one sample left. settle(1, 3) then declares the samples from index 1
  // final and cuts the length to 3, so the fourth place, which was not set, goes away.
  s.grow(3);
  s.set(1, {5, 0, 0, 0, 0});
  s.set(2, {6, 0, 0, 0, 0});
  EXPECT_EQ(observer.take(), "") << "nothing is final before settle";
  s.settle(1, 3);
  EXPECT_EQ(observer.take(), "settle 1 to 3;");

  RunSeries copy = s;
  RunSeries moved = std::move(copy);
  EXPECT_EQ(moved.observer(), nullptr);
  moved.push({7, 0, 0, 0, 0});
  moved.clear();
  EXPECT_EQ(observer.take(), "") << "a copy is not observed";

  // Replacing, move assignment and copy assignment report once each with the new length; two holds
  // three samples despite its name.
  s.replace(running_sums(5, 1.0));
  s = running_sums(2, 1.0);
  const RunSeries two = running_sums(3, 1.0);
  s = two;
  s.clear();
  EXPECT_EQ(observer.take(), "replace 5;replace 2;replace 3;clear;");
  EXPECT_EQ(s.observer(), &observer);

  s.set_observer(nullptr);
  s.push({1, 0, 0, 0, 0});
  EXPECT_EQ(observer.take(), "");
}

// A step that does not advance time never trims: the count bound must.
TEST(RunSeries, DropsOldestBeyondCount) {
  RunSeries s = running_sums(10, 0.0);
  // Exactly at the limit nothing goes and the result is false; a limit of 4 drops samples 0 to 5,
  // so y starts at 6.
  EXPECT_FALSE(s.drop_oldest_beyond(10));
  EXPECT_TRUE(s.drop_oldest_beyond(4));
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s.y_data().front(), 6.0) << "the newest are kept";
  EXPECT_EQ(s.sp_data().front(), 24.0);
  EXPECT_EQ(s.dropped(), 6u);
}

// The length is kept beside the columns: every way samples come and go must
// leave it equal to theirs, the series moved from included.
TEST(RunSeries, LengthFollowsEveryChangeOfTheColumns) {
  const auto columns_agree = [](const RunSeries& s) {
    for (Sample::Column c : {Sample::T, Sample::Y, Sample::U, Sample::E, Sample::SP}) {
      if (s.column(c).size() != s.size()) return false;
    }
    return s.empty() == (s.size() == 0);
  };
  RunSeries s = running_sums(6, 1.0);
  EXPECT_EQ(s.size(), 6u);
  s.trim_to_window(2.0);
  EXPECT_EQ(s.size(), 3u);
  EXPECT_TRUE(columns_agree(s));

  // A length stored as a plain integer would stay 3 after a member-wise move, because moving an
  // integer copies it. The move must set it to zero, and the emptied series must still accept a
  // push.
  RunSeries moved(std::move(s));
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_TRUE(columns_agree(moved));
  EXPECT_EQ(s.size(), 0u) << "a series moved from is empty";
  EXPECT_TRUE(columns_agree(s));
  s.push({0.0, 1.0, 2.0, 3.0, 4.0, 0});
  EXPECT_EQ(s.size(), 1u);

  RunSeries replaced;
  replaced.replace(std::move(moved));
  EXPECT_EQ(replaced.size(), 3u);
  EXPECT_EQ(moved.size(), 0u);
  EXPECT_TRUE(columns_agree(moved));

  replaced.grow(4);
  EXPECT_EQ(replaced.size(), 7u);
  replaced.settle(3, 5);
  EXPECT_EQ(replaced.size(), 5u);
  EXPECT_TRUE(columns_agree(replaced));
  replaced.clear();
  EXPECT_TRUE(replaced.empty());
  EXPECT_TRUE(columns_agree(replaced));
}

}  // namespace
}  // namespace regsim
