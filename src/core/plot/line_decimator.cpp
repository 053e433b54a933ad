#include "plot/line_decimator.h"

#include <cmath>
#include <optional>
#include <utility>

namespace regsim {

using line_sweep::drawable;
using line_sweep::kNaN;
using line_sweep::LineBuilder;
using line_sweep::SortedSweep;
using line_sweep::Stretch;

namespace {

// Columns this much narrower than the pixels at first, and kept until they
// are twice as much narrower: a run's span wavers by a step from one tick to
// the next, and a new width of the columns means picking every point again.
constexpr double kNarrower = 1.0 / 128.0;
constexpr double kNarrowest = 1.0 / 64.0;

// Finds the first sample from `p` on for which `stop(sample index)` holds,
// skipping whole blocks for which `skip(level, block start)` says none of
// their samples can. Returns `end` when there is none.
template <class Skip, class Stop>
std::uint64_t scan_forward(const SeriesSummary& summary, std::uint64_t p, Skip skip, Stop stop) {
  const std::uint64_t end = summary.end();
  while (p < end) {
    if ((p & (SeriesSummary::kFanOut - 1)) == 0) {
      int level = 1;
      while (level < SeriesSummary::kLevels && (p & (SeriesSummary::block_size(level + 1) - 1)) == 0) ++level;
      for (; level >= 1; --level) {
        if (summary.has_block(level, p) && skip(level, p)) break;
      }
      if (level >= 1) {
        p += SeriesSummary::block_size(level);
        continue;
      }
    }
    if (stop(p)) return p;
    ++p;
  }
  return end;
}

// The same backwards: the last sample before `p` for which `stop` holds.
template <class Skip, class Stop>
std::optional<std::uint64_t> scan_backward(const SeriesSummary& summary, std::uint64_t p, Skip skip, Stop stop) {
  const std::uint64_t begin = summary.begin();
  while (p > begin) {
    if ((p & (SeriesSummary::kFanOut - 1)) == 0) {
      int level = 1;
      while (level < SeriesSummary::kLevels && (p & (SeriesSummary::block_size(level + 1) - 1)) == 0) ++level;
      for (; level >= 1; --level) {
        const std::uint64_t size = SeriesSummary::block_size(level);
        if (p >= size && summary.has_block(level, p - size) && skip(level, p - size)) break;
      }
      if (level >= 1) {
        p -= SeriesSummary::block_size(level);
        continue;
      }
    }
    --p;
    if (stop(p)) return p;
  }
  return std::nullopt;
}

}  // namespace

// Joins what the line builder would join anyway, so that a column holds at
// most kMaxRuns stretches however often its line breaks.
class LineDecimator::Recorder {
 public:
  // Goes on after the events there: the runs of their last column count.
  Recorder(std::deque<Event>& events, const GridColumns& grid) : events_(events), grid_(grid) {
    for (auto e = events_.rbegin(); e != events_.rend(); ++e) {
      if (std::isnan(e->column)) continue;
      if (runs_ == 0) column_ = e->column;
      if (e->column != column_) break;
      ++runs_;
    }
    gap_ = !events_.empty() && std::isnan(events_.back().column);
  }

  bool done() const { return false; }
  void gap(std::uint64_t index) {
    gap_ = true;
    if (events_.empty() || !std::isnan(events_.back().column)) events_.push_back({index, kNaN, {}});
  }
  void add(int column, const Stretch& s) {
    const double k = grid_.first() + column;
    if (k == column_ && (!gap_ || runs_ >= line_sweep::kMaxRuns)) {
      while (std::isnan(events_.back().column)) events_.pop_back();
      events_.back().stretch.extend(s);
    } else {
      if (k != column_) runs_ = 0;
      column_ = k;
      ++runs_;
      events_.push_back({s.first.index, k, s});
    }
    gap_ = false;
  }

 private:
  std::deque<Event>& events_;
  const GridColumns& grid_;
  double column_ = kNaN;
  int runs_ = 0;
  bool gap_ = false;
};

const std::vector<PlotPoint>& LineDecimator::points(const RunSeries& series, const PlotIndex& index,
                                                    Sample::Column column, double t0, double t1, int pixels) {
  const double exact = static_cast<double>(pixels) / (t1 - t0);
  double scale = scale_;
  if (series_ != &series || !(scale >= exact && scale <= exact * (1.0 + kNarrowest))) {
    scale = exact * (1.0 + kNarrower);
  }
  const GridColumns grid(scale, t0, t1);
  if (pixels <= 0 || !grid.valid() || !index.drawable_times_sorted()) {
    return points_once(series, index, column, PixelColumns(t0, t1, pixels));
  }
  return points(series, index, column, grid);
}

const std::vector<PlotPoint>& LineDecimator::points(const RunSeries& series, const PlotIndex& index,
                                                    Sample::Column column, const GridColumns& grid) {
  if (!grid.valid() || !index.drawable_times_sorted()) {
    const double scale = grid.valid() ? grid.scale() : 1.0;
    return points_once(series, index, column,
                       PixelColumns(grid.first() / scale, (grid.first() + grid.width()) / scale, grid.width()));
  }
  if (series_ != &series || series.generation() != generation_ || column != column_ || grid.scale() != scale_) {
    forget(series, column, grid.scale());
  }
  grid_ = grid;
  const SeriesSummary& summary = index.summary();
  const auto& t = series.t_data();
  const double scale = grid.scale();
  // The shown columns hold the samples [from, to): from the first drawable
  // time in the first column to the first one past the last column.
  auto first_in_column = [&](double k) {
    return scan_forward(
        summary, summary.begin(),
        [&](int level, std::uint64_t p) {
          const SeriesSummary::Node& times = summary.block(level, p, 0);
          return times.gaps == SeriesSummary::block_size(level) || std::floor(times.upper * scale) < k;
        },
        [&](std::uint64_t p) {
          const double time = t[static_cast<std::size_t>(p - summary.begin())];
          return drawable(time) && std::floor(time * scale) >= k;
        });
  };
  const std::uint64_t from = first_in_column(grid.first());
  const std::uint64_t to = std::max(from, first_in_column(grid.first() + grid.width()));
  cover(series, index, from, to);
  out_.clear();
  replay(series, index, from, to);
  return out_;
}

// Times out of order, or a span no grid can number: the points are picked
// afresh, from every sample.
const std::vector<PlotPoint>& LineDecimator::points_once(const RunSeries& series, const PlotIndex& index,
                                                         Sample::Column column, const PixelColumns& columns) {
  series_ = nullptr;
  grid_ = {};
  decimate(series, index, column, columns, out_);
  return out_;
}

void LineDecimator::forget(const RunSeries& series, Sample::Column column, double scale) {
  series_ = &series;
  generation_ = series.generation();
  column_ = column;
  scale_ = scale;
  from_ = to_ = 0;
  events_.clear();
}

std::deque<LineDecimator::Event> LineDecimator::sweep(const RunSeries& series, const PlotIndex& index,
                                                      std::uint64_t from, std::uint64_t to) const {
  std::deque<Event> events;
  Recorder recorder(events, grid_);
  SortedSweep<GridColumns, Recorder>(series, index, column_, grid_, recorder).run(from, to);
  return events;
}

// Brings the events to the samples [from, to), picking points only for the
// samples not looked at before and for columns that lost samples.
void LineDecimator::cover(const RunSeries& series, const PlotIndex& index, std::uint64_t from, std::uint64_t to) {
  if (from >= to || to <= from_ || to_ <= from) {
    events_ = sweep(series, index, from, to);
    from_ = from;
    to_ = to;
    return;
  }
  std::deque<Event> head;
  if (from > from_) {
    // The first column is looked at again whole: it may have lost samples,
    // and its stretches are counted from its first one on.
    const double first_column = grid_.index(series.t_data()[static_cast<std::size_t>(from - index.summary().begin())]);
    while (!events_.empty() && (events_.front().first < from || std::isnan(events_.front().column) ||
                                events_.front().column == first_column)) {
      events_.pop_front();
    }
    head = sweep(series, index, from, events_.empty() ? to_ : events_.front().first);
  } else if (from < from_) {
    head = sweep(series, index, from, from_);
  }
  while (!head.empty()) {
    events_.push_front(head.back());
    head.pop_back();
  }
  from_ = from;
  if (to < to_) {
    while (!events_.empty() && events_.back().first >= to) events_.pop_back();
  } else if (to > to_) {
    Recorder recorder(events_, grid_);
    SortedSweep<GridColumns, Recorder>(series, index, column_, grid_, recorder).run(to_, to);
  }
  to_ = to;
}

// The events as points, with the nearest drawable sample on either side.
void LineDecimator::replay(const RunSeries& series, const PlotIndex& index, std::uint64_t from, std::uint64_t to) {
  const SeriesSummary& summary = index.summary();
  const std::size_t values = SeriesSummary::column_index(column_);
  const auto& t = series.t_data();
  const auto& v = series.column(column_);
  auto sample = [&](std::uint64_t p) {
    const auto i = static_cast<std::size_t>(p - summary.begin());
    return Stretch::of_sample(p, t[i], v[i]);
  };
  auto all_breaks = [&](int level, std::uint64_t p) {
    return summary.block(level, p, values).gaps == SeriesSummary::block_size(level);
  };
  auto can_draw = [&](std::uint64_t p) {
    const auto i = static_cast<std::size_t>(p - summary.begin());
    return drawable(t[i]) && drawable(v[i]);
  };
  LineBuilder line(out_, grid_.width(), v, summary.begin());
  const std::optional<std::uint64_t> before = scan_backward(summary, from, all_breaks, can_draw);
  if (before) line.add(-1, sample(*before));
  if ((before ? *before + 1 : summary.begin()) < from) line.gap(from);
  for (const Event& e : events_) {
    if (std::isnan(e.column)) {
      line.gap(e.first);
    } else {
      line.add(static_cast<int>(e.column - grid_.first()), e.stretch);
    }
  }
  const std::uint64_t after = scan_forward(summary, to, all_breaks, can_draw);
  if (after < summary.end()) {
    if (after > to) line.gap(to);
    line.add(grid_.width(), sample(after));
  }
  line.finish();
}

}  // namespace regsim
