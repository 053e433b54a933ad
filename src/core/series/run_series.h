#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "series/series_observer.h"

namespace regsim {

// One recorded sample. `whole_zero` marks the values that are exact
// whole-number zeros (the start sample, the setpoint of an unknown setpoint
// type): the run file writes those as "0" and real zeros as "0,0".
struct Sample {
  enum Column : std::uint8_t { T = 1, Y = 2, U = 4, E = 8, SP = 16, ALL = 31 };

  double t;
  double y;
  double u;
  double e;
  double sp;
  std::uint8_t whole_zero = 0;
};

// The five equal-length run series t, y, u, e, sp, oldest sample first.
// Deques keep appending at the back and dropping at the front O(1) without
// ever copying the kept samples.
//
// What is kept beside the samples for drawing them lives with the plot, as
// an observer that the series tells of each change. The observer belongs to
// this series, not to its samples: a copy or a moved series starts without
// one, and a series assigned new samples keeps its own and tells it.
class RunSeries {
 public:
  RunSeries() = default;
  RunSeries(const RunSeries& other) = default;
  RunSeries(RunSeries&& other) { take_samples(std::move(other)); }
  RunSeries& operator=(const RunSeries& other);
  RunSeries& operator=(RunSeries&& other);
  ~RunSeries() = default;

  // The one observer told of every change from now on (nullptr: none). It
  // must outlive its use here or be taken off first.
  void set_observer(SeriesObserver* observer) { observer_.set(observer); }
  SeriesObserver* observer() const { return observer_.get(); }

  void push(const Sample& s) {
    push_columns(s);
    if (SeriesObserver* o = observer_.get()) o->pushed(s);
  }
  void clear();
  // Takes over another series' samples; counts as emptying this one.
  void replace(RunSeries&& other);
  // Drops the oldest samples while the kept span (last t - first t) exceeds
  // `window`; a negative window drops every sample. Inline, as the check
  // that there is nothing to drop is all most samples of a run cost.
  void trim_to_window(double window) {
    while (size_ != 0 && (t_.back() - t_.front()) > window) pop_front();
  }
  // Drops the oldest samples beyond `most`; true when it dropped any. Bounds
  // a run whose window never trims (a step that does not advance time).
  bool drop_oldest_beyond(std::size_t most) {
    if (size_ <= most) return false;
    while (size_ > most) pop_front();
    return true;
  }

  // Filling in place, for a file reader that parses straight into the
  // columns from several threads: `grow` adds `count` samples of real values,
  // `set` fills sample i (threads may set distinct samples at once), and
  // `settle` drops the samples from `size` on and makes those from `from` on
  // final, telling the observer. Until `settle`, use nothing but `set`.
  void grow(std::size_t count);
  void set(std::size_t i, const std::array<double, 5>& values);
  void settle(std::size_t from, std::size_t size);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Sample at(std::size_t i) const;
  bool is_whole_zero(std::size_t i, Sample::Column c) const { return (flags_[i] & c) != 0; }

  // Counters for views that mirror the series incrementally: `generation`
  // changes when the series is emptied, `dropped` counts samples dropped from
  // the front since then.
  std::uint64_t generation() const { return generation_; }
  std::uint64_t dropped() const { return dropped_; }

  const std::deque<double>& t_data() const { return t_; }
  const std::deque<double>& y_data() const { return y_; }
  const std::deque<double>& u_data() const { return u_; }
  const std::deque<double>& e_data() const { return e_; }
  const std::deque<double>& sp_data() const { return sp_; }
  const std::deque<double>& column(Sample::Column c) const;

 private:
  // Stays with its series: copying or moving a slot gives an empty one, and
  // assigning to a slot leaves it as it was.
  class ObserverSlot {
   public:
    ObserverSlot() = default;
    ObserverSlot(const ObserverSlot& /*other*/) noexcept {}
    ObserverSlot& operator=(const ObserverSlot& /*other*/) noexcept { return *this; }
    ~ObserverSlot() = default;
    SeriesObserver* get() const { return observer_; }
    void set(SeriesObserver* observer) { observer_ = observer; }

   private:
    SeriesObserver* observer_ = nullptr;
  };

  void push_columns(const Sample& s);
  void pop_front();
  void take_samples(RunSeries&& other) noexcept;

  std::deque<double> t_;
  std::deque<double> y_;
  std::deque<double> u_;
  std::deque<double> e_;
  std::deque<double> sp_;
  std::deque<std::uint8_t> flags_;
  // The columns' length, which a deque works out from its iterators: a
  // recorded sample asks for it several times.
  std::size_t size_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t dropped_ = 0;
  ObserverSlot observer_;
};

}  // namespace regsim
