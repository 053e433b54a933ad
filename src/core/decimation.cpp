#include "decimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot_range.h"

namespace regsim {

PixelColumns::PixelColumns(double t0, double t1, int width)
    : t0_(t0), t1_(t1), scale_(static_cast<double>(width) / (t1 - t0)), width_(width) {
  valid_ = width > 0 && std::isfinite(t0) && std::isfinite(t1) && t1 > t0 && std::isfinite(scale_) && scale_ > 0;
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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
};

// Turns the stretches and breaks of a line, in sample order, into points.
// Within a pixel column a few separate stretches are kept apart; after
// kMaxRuns the rest of the column joins the last one, which blurs breaks
// only inside that column and keeps the points per column bounded.
class LineBuilder {
 public:
  LineBuilder(std::vector<PlotPoint>& out, int width, const std::deque<double>& v, std::uint64_t begin)
      : out_(out), width_(width), v_(v), begin_(begin) {}

  bool done() const { return done_; }
  void gap() { gap_ = true; }

  void add(int column, const Stretch& s) {
    if (column == column_ && open_ && !gap_) {
      if (s.lower.value < run_.lower.value) run_.lower = s.lower;
      if (s.upper.value > run_.upper.value) run_.upper = s.upper;
      run_.last = s.last;
      return;
    }
    add_rarely(column, s);
  }

  void finish() { close_run(); }

 private:
  static constexpr int kMaxRuns = 4;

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

// Walks the samples in order, taking whole blocks of the series summary
// where they fall into one pixel column and have no break or are all breaks.
class SortedSweep {
 public:
  SortedSweep(const RunSeries& series, Sample::Column column, const PixelColumns& columns,
              std::vector<PlotPoint>& out)
      : summary_(series.summary()),
        t_(series.t_data()),
        v_(series.column(column)),
        index_(RunSeries::column_index(column)),
        columns_(columns),
        line_(out, columns.width(), v_, summary_.begin()) {}

  void run() {
    constexpr std::uint64_t kBottom = SeriesSummary::kFanOut;
    const std::uint64_t end = summary_.end();
    std::uint64_t p = summary_.begin();
    while (p < end && !line_.done()) {
      if ((p & (kBottom - 1)) != 0) {
        p = take_samples(p, std::min(end, (p / kBottom + 1) * kBottom));
        continue;
      }
      int level = 1;
      while (level < SeriesSummary::kLevels && (p & (SeriesSummary::block_size(level + 1) - 1)) == 0) ++level;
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
        p = take_samples(p, std::min(end, p + kBottom));
      }
    }
    line_.finish();
  }

 private:
  // Samples [p, stop) one by one; returns where it stopped.
  std::uint64_t take_samples(std::uint64_t p, std::uint64_t stop) {
    const auto offset = static_cast<std::ptrdiff_t>(p - summary_.begin());
    auto t = t_.begin() + offset;
    auto v = v_.begin() + offset;
    for (; p < stop; ++p, ++t, ++v) {
      if (!drawable(*t) || !drawable(*v)) {
        line_.gap();
        continue;
      }
      line_.add(columns_.of(*t), {{p, *t}, {p, *t}, {*t, *v}, {*t, *v}});
      if (line_.done()) return stop;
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
      Stretch s{{p, *t}, {p, *t}, {*t, *v}, {*t, *v}};
      for (++p, ++t, ++v; p < stop && columns_.of(*t) == column; ++p, ++t, ++v) {
        if (*v < s.lower.value) s.lower = {*t, *v};
        if (*v > s.upper.value) s.upper = {*t, *v};
        s.last = {p, *t};
      }
      line_.add(column, s);
      if (line_.done()) return stop;
    }
    return p;
  }

  // The number of samples taken (0: the block must be split).
  std::uint64_t take_block(int level, std::uint64_t p) {
    const std::uint64_t size = SeriesSummary::block_size(level);
    const SeriesSummary::Node& times = summary_.block(level, p, 0);
    if (times.gaps == size) {
      line_.gap();
      return size;
    }
    if (times.gaps != 0) return 0;
    // Sorted times: the block spans times.lower .. times.upper.
    const int column = columns_.of(times.lower);
    if (columns_.of(times.upper) != column) return 0;
    const SeriesSummary::Node& values = summary_.block(level, p, index_);
    if (values.gaps == size) {
      line_.gap();
      return size;
    }
    if (values.gaps != 0) return 0;
    line_.add(column, {{p, times.lower},
                       {p + size - 1, times.upper},
                       {values.lower_time, values.lower},
                       {values.upper_time, values.upper}});
    return size;
  }

  const SeriesSummary& summary_;
  const std::deque<double>& t_;
  const std::deque<double>& v_;
  const std::size_t index_;
  const PixelColumns& columns_;
  LineBuilder line_;
};

struct Point {
  std::uint64_t index;
  double key;
  double value;
};

// Times out of order: every sample is looked at and placed by its time.
void decimate_unsorted(const RunSeries& series, Sample::Column column, const PixelColumns& columns,
                       std::vector<PlotPoint>& out) {
  struct Bucket {
    bool any = false;
    Point first, lower, upper, last;
    bool gap = false;
    double gap_lower = 0.0, gap_upper = 0.0;
  };
  std::vector<Bucket> buckets(static_cast<std::size_t>(columns.width()) + 2);
  const auto& t = series.t_data();
  const auto& v = series.column(column);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!plottable(t[i])) continue;
    Bucket& b = buckets[static_cast<std::size_t>(columns.of(t[i]) + 1)];
    if (!plottable(v[i])) {
      b.gap_lower = b.gap ? std::min(b.gap_lower, t[i]) : t[i];
      b.gap_upper = b.gap ? std::max(b.gap_upper, t[i]) : t[i];
      b.gap = true;
      continue;
    }
    const Point p{i, t[i], v[i]};
    if (!b.any) {
      b = {true, p, p, p, p, b.gap, b.gap_lower, b.gap_upper};
      continue;
    }
    if (p.key < b.first.key) b.first = p;
    if (p.key >= b.last.key) b.last = p;
    if (p.value < b.lower.value) b.lower = p;
    if (p.value > b.upper.value) b.upper = p;
  }
  std::vector<Point> points;
  for (const Bucket& b : buckets) {
    points.clear();
    if (b.any) {
      for (const Point& p : {b.first, b.lower, b.upper, b.last}) {
        if (std::none_of(points.begin(), points.end(), [&](const Point& q) { return q.index == p.index; })) {
          points.push_back(p);
        }
      }
    }
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.key < b.key; });
    if (b.gap) {
      // A break sorts after the points of its own time.
      for (const double key : {b.gap_lower, b.gap_upper}) {
        const auto at = std::upper_bound(points.begin(), points.end(), key,
                                         [](double k, const Point& p) { return k < p.key; });
        points.insert(at, Point{0, key, kNaN});
      }
    }
    for (const Point& p : points) out.push_back({p.key, p.value});
  }
}

}  // namespace

void decimate(const RunSeries& series, Sample::Column column, const PixelColumns& columns,
              std::vector<PlotPoint>& out) {
  out.clear();
  if (!columns.valid() || series.empty()) return;
  if (series.drawable_times_sorted()) {
    SortedSweep(series, column, columns, out).run();
  } else {
    decimate_unsorted(series, column, columns, out);
  }
}

std::vector<PlotPoint> decimate(const RunSeries& series, Sample::Column column, const PixelColumns& columns) {
  std::vector<PlotPoint> out;
  decimate(series, column, columns, out);
  return out;
}

}  // namespace regsim
