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

int PixelColumns::of(double t) const {
  if (t < t0_) return -1;
  if (t >= t1_) return width_;
  // Each step rounds monotonically, so later times never get lower columns.
  const double c = std::floor((t - t0_) * scale_);
  return c >= static_cast<double>(width_) ? width_ - 1 : static_cast<int>(c);
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Point {
  std::uint64_t index;
  double key;
  double value;
};

// Consecutive samples of one pixel column with no break between them.
struct Stretch {
  Point first;
  Point lower;
  Point upper;
  Point last;
};

// Turns the stretches and breaks of a line, in sample order, into points.
// Within a pixel column a few separate stretches are kept apart; after
// kMaxRuns the rest of the column joins the last one, which blurs breaks
// only inside that column and keeps the points per column bounded.
class LineBuilder {
 public:
  LineBuilder(std::vector<PlotPoint>& out, int width) : out_(out), width_(width) {}

  bool done() const { return done_; }
  void gap() { gap_ = true; }

  void add(int column, const Stretch& s) {
    if (column != column_) {
      close_run();
      column_ = column;
      runs_ = 0;
      start_run(s);
    } else if (!open_ || (gap_ && runs_ < kMaxRuns)) {
      close_run();
      start_run(s);
    } else {
      if (s.lower.value < run_.lower.value) run_.lower = s.lower;
      if (s.upper.value > run_.upper.value) run_.upper = s.upper;
      run_.last = s.last;
    }
    gap_ = false;
  }

  void finish() { close_run(); }

 private:
  static constexpr int kMaxRuns = 4;

  void emit(const Point& p) { out_.push_back({p.key, p.value}); }

  void start_run(const Stretch& s) {
    if (gap_ && !out_.empty()) out_.push_back({out_.back().key, kNaN});
    emit(s.first);
    ++runs_;
    if (column_ == width_) {
      // The first sample after the span only carries the line to the edge.
      done_ = true;
      return;
    }
    run_ = s;
    open_ = true;
  }

  void close_run() {
    if (!open_) return;
    open_ = false;
    const Point& a = run_.lower.index < run_.upper.index ? run_.lower : run_.upper;
    const Point& b = run_.lower.index < run_.upper.index ? run_.upper : run_.lower;
    for (const Point* p : {&a, &b}) {
      if (p->index != run_.first.index && p->index != run_.last.index && (p == &a || a.index != b.index)) emit(*p);
    }
    if (run_.last.index != run_.first.index) emit(run_.last);
  }

  std::vector<PlotPoint>& out_;
  const int width_;
  int column_ = std::numeric_limits<int>::min();
  int runs_ = 0;
  bool open_ = false;
  bool gap_ = false;
  bool done_ = false;
  Stretch run_{};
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
        line_(out, columns.width()) {}

  void run() {
    std::uint64_t p = summary_.begin();
    while (p < summary_.end() && !line_.done()) {
      std::uint64_t taken = 0;
      for (int level = SeriesSummary::kLevels; level >= 1 && taken == 0; --level) {
        if (summary_.has_block(level, p)) taken = take_block(level, p);
      }
      if (taken == 0) {
        take_sample(p);
        taken = 1;
      }
      p += taken;
    }
    line_.finish();
  }

 private:
  Point point(std::uint64_t p) const {
    const auto i = static_cast<std::size_t>(p - summary_.begin());
    return {p, t_[i], v_[i]};
  }

  void take_sample(std::uint64_t p) {
    const Point s = point(p);
    if (!plottable(s.key) || !plottable(s.value)) {
      line_.gap();
      return;
    }
    line_.add(columns_.of(s.key), {s, s, s, s});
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
    line_.add(column, {point(p), point(p + values.lower_at), point(p + values.upper_at), point(p + size - 1)});
    return size;
  }

  const SeriesSummary& summary_;
  const std::deque<double>& t_;
  const std::deque<double>& v_;
  const std::size_t index_;
  const PixelColumns& columns_;
  LineBuilder line_;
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
