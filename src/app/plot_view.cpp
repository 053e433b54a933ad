#include "plot_view.h"

#include <cmath>
#include <limits>

#include "plot_range.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values that cannot be drawn become gaps in the line instead of wrecking
// the axes (a diverging plant reaches inf and nan).
double shown(double v) { return regsim::plottable(v) ? v : kNaN; }

// How each line looks and which column of the series it shows.
struct LineLook {
  regsim::Sample::Column column;
  const char* name;
  QPen pen;
};

LineLook look_of(PlotView::Line line) {
  switch (line) {
    case PlotView::Line::Y:
      return {regsim::Sample::Y, "y", QPen(QColor(31, 119, 180), 1.0)};
    case PlotView::Line::SP:
      return {regsim::Sample::SP, "SP", QPen(Qt::black, 1.0, Qt::DashLine)};
    case PlotView::Line::U:
      return {regsim::Sample::U, "u", QPen(QColor(214, 39, 40), 1.0)};
    case PlotView::Line::E:
      break;
  }
  return {regsim::Sample::E, "e", QPen(QColor(44, 160, 44), 1.0)};
}

}  // namespace

namespace {

// About one screen frame: ticks can come every millisecond, a repaint of a
// full window takes a few, and nobody sees more than the screen shows.
constexpr qint64 kFrameNs = 16'000'000;
// Repaints may take at most 1/kRepaintShare of the time: a figure of 600 000
// samples takes some 8 ms to draw, and the run's timer must keep its pace.
constexpr qint64 kRepaintShare = 30;

}  // namespace

PlotView::PlotView(const regsim::RunSeries& series, QWidget* parent) : QCustomPlot(parent), series_(series) {
  repaint_timer_.setSingleShot(true);
  repaint_timer_.setTimerType(Qt::PreciseTimer);
  connect(&repaint_timer_, &QTimer::timeout, this, [this] {
    // Painted at once, so the measured cost includes putting it on screen.
    QElapsedTimer cost;
    cost.start();
    replot(rpImmediateRefresh);
    repaint_cost_ns_ = cost.nsecsElapsed();
  });
  connect(this, &QCustomPlot::afterReplot, this, [this] { since_repaint_.start(); });
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(200, 150);
  // Fitting runs once per repaint, not once per tick: many ticks between two
  // repaints cost one scan of the data.
  connect(this, &QCustomPlot::beforeReplot, this, &PlotView::fit_axes);
}

QStringList PlotView::active_panels(const Switches& s) {
  QStringList panels;
  if (s.y || s.sp) panels << "y";
  if (s.u) panels << "u";
  if (s.e) panels << "e";
  return panels;
}

void PlotView::rebuild(const Switches& switches) {
  switches_ = switches;
  ++rebuilds_;
  clearGraphs();
  plotLayout()->clear();  // deletes the panels with their axes and legends
  rects_.clear();
  lines_.clear();
  delete margin_group_;
  margin_group_ = new QCPMarginGroup(this);

  panels_ = active_panels(switches);
  for (int row = 0; row < panels_.size(); ++row) {
    const QString& panel = panels_[row];
    QCPAxisRect* rect = add_panel(row, panel);
    if (panel == "y") {
      if (switches.y) add_line(rect, Line::Y);
      if (switches.sp) add_line(rect, Line::SP);
      auto* legend = new QCPLegend;
      rect->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignLeft);
      legend->setLayer("legend");
      for (const PlottedLine& l : lines_) l.graph->addToLegend(legend);
    } else {
      add_line(rect, panel == "u" ? Line::U : Line::E);
    }
  }
  if (!rects_.isEmpty()) rects_.back()->axis(QCPAxis::atBottom)->setLabel("t [s]");
  fill_all();
  request_repaint();
}

QCPAxisRect* PlotView::add_panel(int row, const QString& label) {
  auto* rect = new QCPAxisRect(this);
  plotLayout()->addElement(row, 0, rect);
  rect->setMarginGroup(QCP::msLeft | QCP::msRight, margin_group_);
  rect->axis(QCPAxis::atLeft)->setLabel(label);
  for (QCPAxis* axis : {rect->axis(QCPAxis::atLeft), rect->axis(QCPAxis::atBottom)}) {
    axis->grid()->setVisible(true);
    axis->setLayer("axes");
    axis->grid()->setLayer("grid");
  }
  rects_ << rect;
  return rect;
}

QCPGraph* PlotView::add_line(QCPAxisRect* rect, Line line) {
  QCPGraph* graph = addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
  const LineLook look = look_of(line);
  graph->setPen(look.pen);
  graph->setName(look.name);
  graph->removeFromLegend();
  auto data = QSharedPointer<PlotLineData>::create();
  graph->setData(data);
  lines_.append({line, graph, data});
  return graph;
}

const std::deque<double>& PlotView::data_of(Line line) const { return series_.column(look_of(line).column); }

void PlotView::fill_all() {
  const auto& t = series_.t_data();
  for (const PlottedLine& l : lines_) {
    const auto& v = data_of(l.line);
    QVector<QCPGraphData> points;
    points.reserve(static_cast<qsizetype>(t.size()));
    // A time that cannot be placed on the axis has no point to draw.
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (regsim::plottable(t[i])) points.append(QCPGraphData(t[i], shown(v[i])));
    }
    l.data->set(points, series_.times_sorted());
  }
  synced_generation_ = series_.generation();
  synced_dropped_ = series_.dropped();
  synced_count_ = series_.size();
}

void PlotView::append_from(std::size_t first) {
  const auto& t = series_.t_data();
  for (const PlottedLine& l : lines_) {
    const auto& v = data_of(l.line);
    for (std::size_t i = first; i < t.size(); ++i) l.data->append(t[i], shown(v[i]));
  }
}

void PlotView::sync() {
  // Loaded files may hold times out of order or unplottable; the lines are
  // sorted by time, so only a full rebuild shows such data faithfully.
  const bool simple = series_.generation() == synced_generation_ && series_.times_sorted() &&
                      (series_.empty() || regsim::plottable(series_.t_data().back()));
  if (!simple) {
    fill_all();
    request_repaint();
    return;
  }
  const std::uint64_t dropped = series_.dropped() - synced_dropped_;
  std::size_t kept_old = 0;
  if (dropped < synced_count_) {
    kept_old = synced_count_ - static_cast<std::size_t>(dropped);
    for (const PlottedLine& l : lines_) l.data->drop_before(series_.t_data().front());
  } else {
    for (const PlottedLine& l : lines_) l.data->clear();
  }
  // Equal times across the cut would let removeBefore keep a dropped point.
  for (const PlottedLine& l : lines_) {
    if (static_cast<std::size_t>(l.data->size()) != kept_old) {
      fill_all();
      request_repaint();
      return;
    }
  }
  append_from(kept_old);
  synced_dropped_ = series_.dropped();
  synced_count_ = series_.size();
  request_repaint();
}

void PlotView::fit_axes() {
  const regsim::AxisBounds time_range = regsim::fitted_range(series_.bounds(regsim::Sample::T));
  for (int i = 0; i < rects_.size(); ++i) {
    std::optional<regsim::AxisBounds> value_bounds;
    for (const PlottedLine& l : lines_) {
      if (l.graph->keyAxis()->axisRect() != rects_[i]) continue;
      const auto b = series_.bounds(look_of(l.line).column);
      if (b && value_bounds) {
        value_bounds = regsim::AxisBounds{std::min(value_bounds->lower, b->lower), std::max(value_bounds->upper, b->upper)};
      } else if (b) {
        value_bounds = b;
      }
    }
    const regsim::AxisBounds value_range = regsim::fitted_range(value_bounds);
    rects_[i]->axis(QCPAxis::atBottom)->setRange(time_range.lower, time_range.upper);
    rects_[i]->axis(QCPAxis::atLeft)->setRange(value_range.lower, value_range.upper);
  }
}

QString PlotView::panel_at(const QPointF& pos) const {
  for (int i = 0; i < rects_.size(); ++i) {
    if (rects_[i] && rects_[i]->rect().contains(pos.toPoint())) return panels_[i];
  }
  return {};
}

QCPAxisRect* PlotView::panel_rect(const QString& panel) const {
  const auto i = panels_.indexOf(panel);
  return i < 0 ? nullptr : rects_[i].data();
}

QCPGraph* PlotView::graph(Line line) const {
  for (const PlottedLine& l : lines_) {
    if (l.line == line) return l.graph.data();
  }
  return nullptr;
}

qsizetype PlotView::reserved_points() const {
  qsizetype points = 0;
  for (const PlottedLine& l : lines_) points += l.data->reserved_points();
  return points;
}

void PlotView::request_repaint() {
  if (repaint_timer_.isActive()) return;
  const qint64 interval = std::max(kFrameNs, repaint_cost_ns_ * kRepaintShare);
  const qint64 since = since_repaint_.isValid() ? since_repaint_.nsecsElapsed() : interval;
  repaint_timer_.start(static_cast<int>(std::max<qint64>(0, interval - since) / 1'000'000));
}
