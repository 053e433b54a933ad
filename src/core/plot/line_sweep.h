#pragma once

// The walk over a series that picks a line's points per pixel column, shared
// by the one-off decimation and the line kept between repaints. For the
// core's own use.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "plot/decimation.h"
#include "plot/plot_index.h"
#include "plot/plot_range.h"
#include "series/run_series.h"

namespace regsim::line_sweep {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Unbroken stretches of line kept apart within one pixel column; the rest of
// the column joins the last of them.
inline constexpr int kMaxRuns = 4;

// Drawable values only: nan never passes.
inline bool drawable(double v) { return std::abs(v) <= kPlotLimit; }

// A sample that may be drawn, by its time and value.
struct Extreme {
  double key;
  double value;
};

// An end of a stretch: its value is looked up only if it is drawn.
struct End {
  std::uint64_t index;
  double key;
};

// Consecutive samples of one pixel column with no break between them.
struct Stretch {
  End first;
  End last;
  Extreme lower;
  Extreme upper;

  static Stretch of_sample(std::uint64_t index, double t, double v) { return {{index, t}, {index, t}, {t, v}, {t, v}}; }
  // Takes in the stretch that follows this one in the same column.
  void extend(const Stretch& s) {
    if (s.lower.value < lower.value) lower = s.lower;
    if (s.upper.value > upper.value) upper = s.upper;
    last = s.last;
  }
};

// Turns the stretches and breaks of a line, in sample order, into points.
// Within a pixel column a few separate stretches are kept apart; after
// kMaxRuns the rest of the column joins the last one, which blurs breaks
// only inside that column and keeps the points per column bounded.
class LineBuilder {
 public:
  // `v` holds the values of the samples numbered from `begin` on.
  LineBuilder(std::vector<PlotPoint>& out, int width, const std::deque<double>& v, std::uint64_t begin)
      : out_(out), width_(width), v_(v), begin_(begin) {}

  bool done() const { return done_; }
  void gap(std::uint64_t /*index*/) { gap_ = true; }

  void add(int column, const Stretch& s) {
    if (column == column_ && open_ && !gap_) {
      run_.extend(s);
      return;
    }
    add_rarely(column, s);
  }

  void finish() { close_run(); }

 private:
  void add_rarely(int column, const Stretch& s) {
    if (column != column_) {
      close_run();
      column_ = column;
      runs_ = 0;
      start_run(s);
    } else if (!open_ || runs_ < kMaxRuns) {
      close_run();
      start_run(s);
    } else {
      gap_ = false;
      add(column, s);
    }
    gap_ = false;
  }

  PlotPoint resolve(const End& e) const { return {e.key, v_[static_cast<std::size_t>(e.index - begin_)]}; }

  void start_run(const Stretch& s) {
    if (gap_ && !out_.empty()) out_.push_back({out_.back().key, kNaN});
    first_ = resolve(s.first);
    out_.push_back(first_);
    ++runs_;
    if (column_ == width_) {
      // The first sample after the span only carries the line to the edge.
      done_ = true;
      return;
    }
    run_ = s;
    open_ = true;
  }

  // The extremes go between the ends, in time order, unless they are ends.
  void close_run() {
    if (!open_) return;
    open_ = false;
    const bool single = run_.last.index == run_.first.index;
    const PlotPoint last = single ? first_ : resolve(run_.last);
    const bool lower_first = run_.lower.key <= run_.upper.key;
    const Extreme& a = lower_first ? run_.lower : run_.upper;
    const Extreme& b = lower_first ? run_.upper : run_.lower;
    auto is = [](const Extreme& x, const PlotPoint& p) { return x.key == p.key && x.value == p.value; };
    if (!is(a, first_) && !is(a, last)) out_.push_back({a.key, a.value});
    if (!(a.key == b.key && a.value == b.value) && !is(b, first_) && !is(b, last)) out_.push_back({b.key, b.value});
    if (!single) out_.push_back(last);
  }

  std::vector<PlotPoint>& out_;
  const int width_;
  const std::deque<double>& v_;
  const std::uint64_t begin_;
  int column_ = std::numeric_limits<int>::min();
  int runs_ = 0;
  bool open_ = false;
  bool gap_ = false;
  bool done_ = false;
  Stretch run_{};
  PlotPoint first_{};
};

// Walks the samples [from, to) in order, taking whole blocks of the index's
// summary where they fall into one pixel column and have no break or are all
// breaks. Drawable times must never decrease. `Columns` maps a time to its
// pixel column (of(t)); `Sink` takes add(column, stretch), gap(first sample
// of the break) and tells done() once it needs no more.
template <class Columns, class Sink>
class SortedSweep {
 public:
  SortedSweep(const RunSeries& series, const PlotIndex& index, Sample::Column column, const Columns& columns,
              Sink& sink)
      : summary_(index.summary()),
        t_(series.t_data()),
        v_(series.column(column)),
        index_(SeriesSummary::column_index(column)),
        columns_(columns),
        sink_(sink) {}

  void run(std::uint64_t from, std::uint64_t to) {
    constexpr std::uint64_t kBottom = SeriesSummary::kFanOut;
    std::uint64_t p = from;
    while (p < to && !sink_.done()) {
      if ((p & (kBottom - 1)) != 0 || p + kBottom > to) {
        p = take_samples(p, std::min(to, (p / kBottom + 1) * kBottom));
        continue;
      }
      int level = 1;
      while (level < SeriesSummary::kLevels && (p & (SeriesSummary::block_size(level + 1) - 1)) == 0 &&
             p + SeriesSummary::block_size(level + 1) <= to) {
        ++level;
      }
      std::uint64_t taken = 0;
      for (; level >= 1 && taken == 0; --level) {
        if (summary_.has_block(level, p)) taken = take_block(level, p);
      }
      if (taken != 0) {
        p += taken;
      } else if (summary_.has_block(1, p) && summary_.block(1, p, 0).gaps == 0 &&
                 summary_.block(1, p, index_).gaps == 0) {
        p = take_unbroken(p, p + kBottom);
      } else {
        p = take_samples(p, p + kBottom);
      }
    }
  }

 private:
  // Samples [p, stop) one by one; returns where it stopped.
  std::uint64_t take_samples(std::uint64_t p, std::uint64_t stop) {
    const auto offset = static_cast<std::ptrdiff_t>(p - summary_.begin());
    auto t = t_.begin() + offset;
    auto v = v_.begin() + offset;
    for (; p < stop; ++p, ++t, ++v) {
      if (!drawable(*t) || !drawable(*v)) {
        sink_.gap(p);
        continue;
      }
      sink_.add(columns_.of(*t), Stretch::of_sample(p, *t, *v));
      if (sink_.done()) return stop;
    }
    return p;
  }

  // Samples [p, stop), all drawable, spread over pixel columns: one
  // stretch per column, found with a plain scan.
  std::uint64_t take_unbroken(std::uint64_t p, std::uint64_t stop) {
    const auto offset = static_cast<std::ptrdiff_t>(p - summary_.begin());
    auto t = t_.begin() + offset;
    auto v = v_.begin() + offset;
    while (p < stop) {
      const int column = columns_.of(*t);
      Stretch s = Stretch::of_sample(p, *t, *v);
      for (++p, ++t, ++v; p < stop && columns_.of(*t) == column; ++p, ++t, ++v) {
        if (*v < s.lower.value) s.lower = {*t, *v};
        if (*v > s.upper.value) s.upper = {*t, *v};
        s.last = {p, *t};
      }
      sink_.add(column, s);
      if (sink_.done()) return stop;
    }
    return p;
  }

  // The number of samples taken (0: the block must be split).
  std::uint64_t take_block(int level, std::uint64_t p) {
    const std::uint64_t size = SeriesSummary::block_size(level);
    const SeriesSummary::Node& times = summary_.block(level, p, 0);
    if (times.gaps == size) {
      sink_.gap(p);
      return size;
    }
    if (times.gaps != 0) return 0;
    // Sorted times: the block spans times.lower .. times.upper.
    const int column = columns_.of(times.lower);
    if (columns_.of(times.upper) != column) return 0;
    const SeriesSummary::Node& values = summary_.block(level, p, index_);
    if (values.gaps == size) {
      sink_.gap(p);
      return size;
    }
    if (values.gaps != 0) return 0;
    sink_.add(column, {{p, times.lower},
                       {p + size - 1, times.upper},
                       {values.lower_time, values.lower},
                       {values.upper_time, values.upper}});
    return size;
  }

  const SeriesSummary& summary_;
  const std::deque<double>& t_;
  const std::deque<double>& v_;
  const std::size_t index_;
  const Columns& columns_;
  Sink& sink_;
};

}  // namespace regsim::line_sweep
