#include "plot/plot_view.h"

#include "plot/panel_legend.h"
#include "plot/plot_range.h"

namespace {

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
// Repaints may take at most 1/kRepaintShare of the time, so the run's timer
// keeps most of it. A repaint draws a few points per pixel column whatever
// the samples kept (a few ms for four dense lines), which leaves room for
// about 25 to 60 frames a second.
constexpr qint64 kRepaintShare = 5;
// "Maks." records in the time the repaints leave it: 30 frames a second
// still show the run moving smoothly, and every frame more is time taken
// from the run.
constexpr qint64 kFullSpeedFrameNs = 33'333'333;

}  // namespace

PlotView::PlotView(const regsim::RunSeries& series, const regsim::PlotIndex& index, QWidget* parent)
    : QCustomPlot(parent), series_(series), index_(index) {
  repaint_timer_.setSingleShot(true);
  repaint_timer_.setTimerType(Qt::PreciseTimer);
  connect(&repaint_timer_, &QTimer::timeout, this, [this] {
    // Painted at once, so the measured cost includes putting it on screen.
    QElapsedTimer cost;
    cost.start();
    replot(rpImmediateRefresh);
    repaint_cost_ns_ = cost.nsecsElapsed();
  });
  // Frames are spaced from the start of one repaint to the start of the next.
  connect(this, &QCustomPlot::beforeReplot, this, [this] { since_repaint_.start(); });
  setMouseTracking(true);
  // Nothing is drawn on the overlay layer; as a buffer of its own it would be
  // cleared and laid over the plot at every repaint for nothing.
  layer("overlay")->setMode(QCPLayer::lmLogical);
  // Tick labels are numbers as the rest of the window writes them, with a
  // decimal point, whatever the system's locale.
  setLocale(QLocale::c());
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
  if (model_outlived()) model_curve_.reset();
  switches_ = switches;
  ++rebuilds_;
  clearGraphs();
  pid_part_graphs_ = {};
  plotLayout()->clear();  // deletes the panels with their axes and legends
  rects_.clear();
  lines_.clear();
  reference_lines_.clear();
  delete margin_group_;
  margin_group_ = new QCPMarginGroup(this);

  panels_ = active_panels(switches);
  for (int row = 0; row < panels_.size(); ++row) {
    const QString& panel = panels_[row];
    QCPAxisRect* rect = add_panel(row, panel);
    QList<Line> shown;
    if (panel == "y") {
      if (switches.y) shown << Line::Y;
      if (switches.sp) shown << Line::SP;
    } else {
      shown << (panel == "u" ? Line::U : Line::E);
    }
    // Drawn first, so the run lies over its reference.
    if (reference_) {
      for (Line line : shown) add_reference_line(rect, line);
    }
    for (Line line : shown) add_line(rect, line);
    if (panel == "y" && model_curve_) add_model_line(rect);
    const bool parts = panel == "u" && (switches.p || switches.i || switches.d);
    if (parts) add_pid_part_lines(rect);
    if (panel == "y" || reference_ || parts) {
      auto* legend = new PanelLegend(rect);
      rect->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignLeft);
      legend->setLayer("legend");
      for (const QList<PlottedLine>* lines : {&lines_, &reference_lines_}) {
        for (const PlottedLine& l : *lines) {
          if (l.graph->keyAxis()->axisRect() == rect) l.graph->addToLegend(legend);
        }
      }
      if (model_graph_ && model_graph_->keyAxis()->axisRect() == rect) model_graph_->addToLegend(legend);
      for (const QPointer<QCPGraph>& g : pid_part_graphs_) {
        if (g && g->keyAxis()->axisRect() == rect) g->addToLegend(legend);
      }
      rect->setMinimumMargins(QMargins(0, legend->height_needed(), 0, 0));
    }
  }
  if (!rects_.isEmpty()) rects_.back()->axis(QCPAxis::atBottom)->setLabel("t [s]");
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
    // Whoever set the range (the fit, a zoom, a pan), the labels get the
    // digits that keep neighbouring ticks apart.
    connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), axis, [axis](const QCPRange& range) {
      axis->setNumberPrecision(regsim::tick_label_precision({range.lower, range.upper}));
    });
  }
  rects_ << rect;
  return rect;
}

QCPGraph* PlotView::add_line(QCPAxisRect* rect, Line line) {
  const LineLook look = look_of(line);
  // The plot owns its graphs, as with addGraph.
  auto* graph =
      new SeriesGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft), series_, index_, look.column);
  graph->setPen(look.pen);
  graph->setName(look.name);
  graph->removeFromLegend();
  lines_.append({line, graph});
  return graph;
}

void PlotView::sync() {
  if (model_outlived()) clear_model_curve();
  request_repaint();
}

void PlotView::set_model_curve(const QVector<double>& t, const QVector<double>& y, const QString& name) {
  model_curve_ = ModelCurve{t, y, name, series_.generation()};
  rebuild(switches_);
}

void PlotView::clear_model_curve() {
  if (!model_curve_) return;
  model_curve_.reset();
  rebuild(switches_);
}

bool PlotView::model_outlived() const { return model_curve_ && model_curve_->generation != series_.generation(); }

void PlotView::add_model_line(QCPAxisRect* rect) {
  model_graph_ = addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
  model_graph_->setData(model_curve_->t, model_curve_->y, true);
  // Dashed, in a colour none of the run's lines has: a model laid over the
  // measurement it was fitted to.
  model_graph_->setPen(QPen(QColor(255, 127, 14), 1.5, Qt::DashLine));
  model_graph_->setName(model_curve_->name);
  model_graph_->removeFromLegend();
}

void PlotView::add_pid_part_lines(QCPAxisRect* rect) {
  const bool shown[] = {switches_.p, switches_.i, switches_.d};
  const char* names[] = {"P", "I", "D"};
  // Thin, in colours apart from u's red: what u is made of, drawn under it.
  const QColor colours[] = {QColor(255, 127, 14), QColor(148, 103, 189), QColor(140, 86, 75)};
  for (int part = 0; part < 3; ++part) {
    if (!shown[part]) continue;
    QCPGraph* graph = addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    graph->setPen(QPen(colours[part], 1.0));
    graph->setName(names[part]);
    graph->removeFromLegend();
    pid_part_graphs_[static_cast<std::size_t>(part)] = graph;
  }
}

QCPGraph* PlotView::pid_part_graph(int part) const { return pid_part_graphs_[static_cast<std::size_t>(part)].data(); }

std::optional<regsim::AxisBounds> PlotView::refresh_pid_part_lines() {
  std::optional<regsim::AxisBounds> bounds;
  if (!pid_parts_) return bounds;
  const std::deque<double>* columns[] = {&pid_parts_->p(), &pid_parts_->i(), &pid_parts_->d()};
  const std::deque<double>& t = series_.t_data();
  // The parts belong to the newest samples; a few thousand points of them
  // are what a panel's width can show.
  const std::size_t n = std::min(pid_parts_->size(), t.size());
  const std::size_t offset = t.size() - n;
  const std::size_t stride = std::max<std::size_t>(1, n / 4000);
  for (std::size_t part = 0; part < 3; ++part) {
    QCPGraph* graph = pid_part_graphs_[part].data();
    if (!graph) continue;
    const std::deque<double>& values = *columns[part];
    const std::size_t first = values.size() - n;
    QVector<double> keys, points;
    for (std::size_t k = 0; k < n; k += stride) {
      const double v = values[first + k];
      keys << t[offset + k];
      points << v;
      if (!std::isfinite(v)) continue;
      bounds = bounds ? regsim::AxisBounds{std::min(bounds->lower, v), std::max(bounds->upper, v)}
                      : regsim::AxisBounds{v, v};
    }
    graph->setData(keys, points, true);
  }
  return bounds;
}

void PlotView::fit_axes() {
  // The run sets the time axis; a reference alone is shown whole.
  struct Source {
    const regsim::RunSeries* series;
    const regsim::PlotIndex* index;
  };
  const Source run{&series_, &index_};
  const Source reference{reference_, reference_index_};
  const Source& timed = series_.empty() && reference_ ? reference : run;
  const regsim::AxisBounds time_range =
      regsim::fitted_range(timed.index->bounds(*timed.series, regsim::Sample::T));
  for (int i = 0; i < rects_.size(); ++i) {
    std::optional<regsim::AxisBounds> value_bounds;
    for (const Source& source : {run, reference}) {
      if (!source.series) continue;
      for (const PlottedLine& l : lines_) {
        if (l.graph->keyAxis()->axisRect() != rects_[i]) continue;
        const auto b = source.index->bounds(*source.series, look_of(l.line).column);
        if (b && value_bounds) {
          value_bounds =
              regsim::AxisBounds{std::min(value_bounds->lower, b->lower), std::max(value_bounds->upper, b->upper)};
        } else if (b) {
          value_bounds = b;
        }
      }
    }
    if (panels_[i] == "u") {
      if (const auto parts = refresh_pid_part_lines()) {
        value_bounds = value_bounds ? regsim::AxisBounds{std::min(value_bounds->lower, parts->lower),
                                                         std::max(value_bounds->upper, parts->upper)}
                                    : *parts;
      }
    }
    const regsim::AxisBounds value_range = regsim::fitted_range(value_bounds);
    rects_[i]->axis(QCPAxis::atBottom)->setRange(time_range.lower, time_range.upper);
    rects_[i]->axis(QCPAxis::atLeft)->setRange(value_range.lower, value_range.upper);
  }
  emit axes_fitted();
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

SeriesGraph* PlotView::graph(Line line) const {
  for (const PlottedLine& l : lines_) {
    if (l.line == line) return l.graph.data();
  }
  return nullptr;
}

void PlotView::set_reference(const regsim::RunSeries* reference, const regsim::PlotIndex* index) {
  reference_ = reference;
  reference_index_ = reference ? index : nullptr;
  rebuild(switches_);
}

void PlotView::add_reference_line(QCPAxisRect* rect, Line line) {
  const LineLook look = look_of(line);
  // Drawn the way the run's lines are, from its own series and times.
  auto* graph = new SeriesGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft), *reference_,
                                *reference_index_, look.column);
  QPen pen = look.pen;
  // Halfway to white: the same hue, clearly behind the run.
  const QColor c = pen.color();
  pen.setColor(QColor((c.red() + 255) / 2, (c.green() + 255) / 2, (c.blue() + 255) / 2));
  graph->setPen(pen);
  graph->setName(QString(look.name) + " (odniesienie)");
  graph->removeFromLegend();
  reference_lines_.append({line, graph});
}

SeriesGraph* PlotView::reference_graph(Line line) const {
  for (const PlottedLine& l : reference_lines_) {
    if (l.line == line) return l.graph.data();
  }
  return nullptr;
}

qsizetype PlotView::reserved_points() const {
  qsizetype points = 0;
  for (const PlottedLine& l : lines_) points += l.graph->data()->size();
  return points;
}

void PlotView::request_repaint() {
  if (repaint_timer_.isActive()) return;
  const qint64 interval = full_speed_ ? std::max(kFullSpeedFrameNs, repaint_cost_ns_)
                                      : std::max(kFrameNs, repaint_cost_ns_ * kRepaintShare);
  const qint64 since = since_repaint_.isValid() ? since_repaint_.nsecsElapsed() : interval;
  repaint_timer_.start(static_cast<int>(std::max<qint64>(0, interval - since) / 1'000'000));
}
