#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "plot_range.h"
#include "series_summary.h"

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
class RunSeries {
 public:
  // What the series keeps besides its columns: the block summary that the
  // plot draws from, or nothing for a run nobody watches (a batch run), which
  // then costs its columns alone.
  enum class Upkeep : std::uint8_t { ForPlotting, ColumnsOnly };

  RunSeries() = default;
  explicit RunSeries(Upkeep upkeep) : summarized_(upkeep == Upkeep::ForPlotting) {}

  void push(const Sample& s);
  void clear();
  // Takes over another series' samples; counts as emptying this one.
  void replace(RunSeries&& other);
  // Drops the oldest samples while the kept span (last t - first t) exceeds
  // `window`; a negative window drops every sample.
  void trim_to_window(double window);
  // Drops the oldest samples beyond `most`; true when it dropped any. Bounds
  // a run whose window never trims (a step that does not advance time).
  bool drop_oldest_beyond(std::size_t most);

  // Filling in place, for a file reader that parses straight into the
  // columns from several threads: `grow` adds `count` samples of real values,
  // `set` fills sample i (threads may set distinct samples at once), and
  // `settle` drops the samples from `size` on and brings the summaries up to
  // date for those from `from` on. Until `settle`, use nothing but `set`.
  void grow(std::size_t count);
  void set(std::size_t i, const std::array<double, 5>& values);
  void settle(std::size_t from, std::size_t size);

  std::size_t size() const { return t_.size(); }
  bool empty() const { return t_.empty(); }
  Sample at(std::size_t i) const;
  bool is_whole_zero(std::size_t i, Sample::Column c) const { return (flags_[i] & c) != 0; }

  // Counters for views that mirror the series incrementally: `generation`
  // changes when the series is emptied, `dropped` counts samples dropped from
  // the front since then.
  std::uint64_t generation() const { return generation_; }
  std::uint64_t dropped() const { return dropped_; }
  // Lowest and highest plottable value kept in a column (nullopt: none).
  std::optional<AxisBounds> bounds(Sample::Column c) const;

  // True while the kept times never decrease (nan counts as a decrease).
  bool times_sorted() const { return descents_ == 0; }
  // True while the times that can be drawn never decrease; the others only
  // break the plotted lines.
  bool drawable_times_sorted() const { return time_breaks_ == 0; }
  // Block extremes of every column, for drawing and fitting without a scan;
  // empty for a series kept ColumnsOnly.
  const SeriesSummary& summary() const { return summary_; }
  // Position of a column in t, y, u, e, sp order (the summary's numbering).
  static std::size_t column_index(Sample::Column c);

  const std::deque<double>& t_data() const { return t_; }
  const std::deque<double>& y_data() const { return y_; }
  const std::deque<double>& u_data() const { return u_; }
  const std::deque<double>& e_data() const { return e_; }
  const std::deque<double>& sp_data() const { return sp_; }
  const std::deque<double>& column(Sample::Column c) const;

 private:
  void pop_front();
  void note_time(double t);
  void forget_first_time();

  std::deque<double> t_;
  std::deque<double> y_;
  std::deque<double> u_;
  std::deque<double> e_;
  std::deque<double> sp_;
  std::deque<std::uint8_t> flags_;
  SeriesSummary summary_;
  bool summarized_ = true;
  std::uint64_t generation_ = 0;
  std::uint64_t dropped_ = 0;
  std::size_t descents_ = 0;
  // Drawable times lower than the drawable time before them, and that time.
  std::size_t time_breaks_ = 0;
  double last_time_ = 0.0;
  bool has_last_time_ = false;
};

}  // namespace regsim
