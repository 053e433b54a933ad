#include "map/tuning_map_plot.h"

#include <algorithm>
#include <cmath>

#include "figures/loop_figures.h"

namespace {

QString plot_text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Dark for small figures, which are the good ones, to light for large: an
// even lightness from end to end, readable in grey print too.
QCPColorGradient figure_gradient() {
  QCPColorGradient g;
  g.clearColorStops();
  g.setColorStopAt(0.0, QColor(68, 1, 84));
  g.setColorStopAt(0.25, QColor(59, 82, 139));
  g.setColorStopAt(0.5, QColor(33, 145, 140));
  g.setColorStopAt(0.75, QColor(94, 201, 98));
  g.setColorStopAt(1.0, QColor(253, 231, 37));
  // A figure the run does not define shows the background.
  g.setNanHandling(QCPColorGradient::nhTransparent);
  return g;
}

// Clear where stable, a grey veil over the unstable points: their figures
// are those of a growing oscillation held by the limits, not of a loop.
QCPColorGradient unstable_gradient() {
  QCPColorGradient g;
  g.clearColorStops();
  g.setColorStopAt(0.0, QColor(0, 0, 0, 0));
  g.setColorStopAt(1.0, QColor(110, 110, 110, 200));
  return g;
}

QString axis_label(const regsim::MapAxis& axis) {
  const QString name = regsim::gain_name(axis.gain);
  return axis.log ? name + " (skala log.)" : name;
}

// A log axis runs over log10 of the gain: its ticks are put at 1, 2, 5 of
// each decade (only at 1 over a wide range) and labelled with the gain.
QSharedPointer<QCPAxisTicker> ticker_for(const regsim::MapAxis& axis) {
  if (!axis.log) return QSharedPointer<QCPAxisTicker>(new QCPAxisTicker);
  QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
  const double low = axis.place(axis.from);
  const double high = axis.place(axis.to);
  const bool wide = high - low > 3;
  for (double decade = std::floor(low); decade <= std::ceil(high); ++decade) {
    for (const double mantissa : {1.0, 2.0, 5.0}) {
      if (wide && mantissa != 1.0) continue;
      const double place = decade + std::log10(mantissa);
      if (place < low - 1e-9 || place > high + 1e-9) continue;
      ticker->addTick(place, QString::fromStdString(regsim::figure_text(std::pow(10.0, place))));
    }
  }
  return ticker;
}

QCPGraph* marker(QCustomPlot* plot, QCPScatterStyle::ScatterShape shape, const QPen& pen, const QBrush& brush,
                 double size, const QString& name) {
  QCPGraph* graph = plot->addGraph();
  graph->setLineStyle(QCPGraph::lsNone);
  graph->setScatterStyle(QCPScatterStyle(shape, pen, brush, size));
  graph->setName(name);
  return graph;
}

}  // namespace

TuningMapPlot::TuningMapPlot(QWidget* parent) : QCustomPlot(parent) {
  setAccessibleName("Mapa nastaw");
  figure_ = new QCPColorMap(xAxis, yAxis);
  figure_->setInterpolate(false);
  figure_->removeFromLegend();
  unstable_ = new QCPColorMap(xAxis, yAxis);
  unstable_->setGradient(unstable_gradient());
  unstable_->setInterpolate(false);
  unstable_->setDataRange(QCPRange(0, 1));
  // A colour map's legend icon is its own picture, empty while every point
  // is stable: the legend shows a swatch of the veil instead.
  unstable_->removeFromLegend();
  marker(this, QCPScatterStyle::ssSquare, QPen(QColor(110, 110, 110)), QColor(110, 110, 110, 200), 12,
         "Niestabilna (ρ ≥ 1)");
  // A point whose figure is "—" (a response still on its way at the end of
  // its run) shows the background: the legend says what that white means.
  marker(this, QCPScatterStyle::ssSquare, QPen(QColor(110, 110, 110)), QColor(Qt::white), 12, "brak wartości");

  scale_ = new QCPColorScale(this);
  scale_->setType(QCPAxis::atRight);
  plotLayout()->addElement(0, 1, scale_);
  figure_->setColorScale(scale_);
  // The map takes its colours from the scale beside it.
  scale_->setGradient(figure_gradient());
  // The scale as tall as the map beside it.
  auto* margins = new QCPMarginGroup(this);
  axisRect()->setMarginGroup(QCP::msTop | QCP::msBottom, margins);
  scale_->setMarginGroup(QCP::msTop | QCP::msBottom, margins);

  // A white cross on a dark disc: seen on the map's colours and on the
  // legend's white alike.
  present_ = marker(this, QCPScatterStyle::ssCrossCircle, QPen(Qt::white, 2), QColor(0, 0, 0, 150), 14,
                    "Obecne nastawy");
  best_ = marker(this, QCPScatterStyle::ssCircle, QPen(Qt::black, 1.5), QColor(230, 30, 30), 11, "Najlepszy punkt");
  best_label_ = new QCPItemText(this);
  best_label_->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
  best_label_->setPadding(QMargins(3, 1, 3, 1));
  best_label_->setBrush(QColor(255, 255, 255, 210));
  best_label_->setVisible(false);
  // The markers over the border lines, which come with every map.
  addLayer("markers", layer("main"), QCustomPlot::limAbove);
  present_->setLayer("markers");
  best_->setLayer("markers");
  best_label_->setLayer("markers");

  legend->setVisible(true);
  legend->setBorderPen(Qt::NoPen);
  // Two entries a row: four side by side are wider than the map in a
  // window of the smallest size. The wrap first: setting the fill order
  // lays out again the entries already there.
  legend->setWrap(2);
  legend->setFillOrder(QCPLegend::foColumnsFirst);
  // Below the map, where it hides no point of it.
  plotLayout()->addElement(1, 0, legend);
  plotLayout()->setRowStretchFactor(1, 0.001);
  xAxis->setLabel("Kp");
  yAxis->setLabel("Ki");
  // Nothing to colour until the first map.
  figure_->setVisible(false);
  unstable_->setVisible(false);
  scale_->setVisible(false);
}

void TuningMapPlot::show_map(const regsim::TuningMap& map) {
  x_ = map.request.x;
  y_ = map.request.y;
  set_axes(map);
  figure_->setVisible(true);
  unstable_->setVisible(true);
  scale_->setVisible(true);
  draw_colours(map);
  draw_border(map);
  draw_best(map);
  replot();
}

void TuningMapPlot::set_axes(const regsim::TuningMap& map) {
  xAxis->setLabel(axis_label(x_));
  yAxis->setLabel(axis_label(y_));
  xAxis->setTicker(ticker_for(x_));
  yAxis->setTicker(ticker_for(y_));
  // Half a cell beyond the outer points, so every cell shows whole.
  const auto span = [](const regsim::MapAxis& a) {
    const double half = 0.5 * (a.place(a.to) - a.place(a.from)) / (a.count - 1);
    return QCPRange(a.place(a.from) - half, a.place(a.to) + half);
  };
  xAxis->setRange(span(x_));
  yAxis->setRange(span(y_));
  const std::string_view unit = regsim::figure_unit(map.request.figure);
  QString label = plot_text(regsim::figure_name(map.request.figure));
  if (!unit.empty()) label += " [" + plot_text(unit) + "]";
  scale_->axis()->setLabel(label);
}

void TuningMapPlot::draw_colours(const regsim::TuningMap& map) {
  const int nx = x_.count;
  const int ny = y_.count;
  const QCPRange keys(x_.place(x_.from), x_.place(x_.to));
  const QCPRange values(y_.place(y_.from), y_.place(y_.to));
  figure_->data()->setSize(nx, ny);
  figure_->data()->setRange(keys, values);
  unstable_->data()->setSize(nx, ny);
  unstable_->data()->setRange(keys, values);
  // The colours span the stable points' figures: the unstable ones would
  // stretch the scale over values no usable gains give.
  double low = INFINITY;
  double high = -INFINITY;
  for (int iy = 0; iy < ny; ++iy) {
    for (int ix = 0; ix < nx; ++ix) {
      const double value = map.figure[map.index(ix, iy)];
      const bool stable = map.stable(ix, iy);
      figure_->data()->setCell(ix, iy, std::isfinite(value) ? value : NAN);
      unstable_->data()->setCell(ix, iy, stable ? 0.0 : 1.0);
      if (stable && std::isfinite(value)) {
        low = std::min(low, value);
        high = std::max(high, value);
      }
    }
  }
  // Without a stable point with a figure the scale would name no colour
  // that is drawn.
  scale_->setVisible(low <= high);
  if (!(low <= high)) low = high = 0.0;
  // Figures over several decades (IAE near the border) would leave the
  // good region one colour on a linear scale.
  const bool logarithmic = low > 0 && high / low >= 10;
  scale_->setDataScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
  scale_->axis()->setTicker(logarithmic ? QSharedPointer<QCPAxisTicker>(new QCPAxisTickerLog)
                                        : QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
  if (high == low) {
    const double pad = low == 0 ? 1.0 : std::abs(low) * 0.1;
    low -= logarithmic ? 0 : pad;
    high += pad;
  }
  scale_->setDataRange(QCPRange(low, high));
}

void TuningMapPlot::draw_border(const regsim::TuningMap& map) {
  for (const QPointer<QCPCurve>& curve : border_) {
    if (curve) removePlottable(curve);
  }
  border_.clear();
  for (const std::vector<regsim::GainPoint>& line : regsim::border_lines(map.border)) {
    QVector<double> xs, ys;
    for (const regsim::GainPoint& p : line) {
      const QPointF place = place_of(p);
      xs << place.x();
      ys << place.y();
    }
    auto* curve = new QCPCurve(xAxis, yAxis);
    curve->setData(xs, ys);
    curve->setPen(QPen(Qt::black, 2.5));
    curve->setName("Granica stabilności (ρ = 1)");
    // One entry for all of the border's lines.
    if (!border_.empty()) curve->removeFromLegend();
    border_.push_back(curve);
  }
}

void TuningMapPlot::draw_best(const regsim::TuningMap& map) {
  best_->data()->clear();
  best_label_->setVisible(map.best.has_value());
  if (!map.best) return;
  const QPointF place = place_of(map.best->gains);
  best_->addData(place.x(), place.y());
  best_label_->position->setCoords(place);
  // On the side of the point that faces the middle of the map, so that a
  // best point in a corner keeps its value in sight.
  const bool right_half = place.x() > xAxis->range().center();
  const bool top_half = place.y() > yAxis->range().center();
  best_label_->setPositionAlignment((right_half ? Qt::AlignRight : Qt::AlignLeft) |
                                    (top_half ? Qt::AlignTop : Qt::AlignBottom));
  best_label_->setText(
      QString(" %1 = %2")
          .arg(plot_text(regsim::figure_name(map.request.figure)),
               QString::fromStdString(regsim::figure_text(map.best->value, regsim::figure_unit(map.request.figure)))));
}

void TuningMapPlot::show_present(std::optional<regsim::GainPoint> gains) {
  present_->data()->clear();
  const bool drawable = gains && (!x_.log || gains->x > 0) && (!y_.log || gains->y > 0);
  if (drawable) {
    const QPointF place = place_of(*gains);
    present_->addData(place.x(), place.y());
  }
  replot(QCustomPlot::rpQueuedReplot);
}

QPointF TuningMapPlot::place_of(regsim::GainPoint gains) const { return {x_.place(gains.x), y_.place(gains.y)}; }

std::optional<std::pair<int, int>> TuningMapPlot::point_at(const QPointF& pixel) const {
  if (figure_->data()->isEmpty()) return std::nullopt;
  const auto index = [](const regsim::MapAxis& a, double place) -> std::optional<int> {
    const double step = (a.place(a.to) - a.place(a.from)) / (a.count - 1);
    const double i = std::round((place - a.place(a.from)) / step);
    if (!(i >= 0 && i <= a.count - 1)) return std::nullopt;
    return static_cast<int>(i);
  };
  const auto ix = index(x_, xAxis->pixelToCoord(pixel.x()));
  const auto iy = index(y_, yAxis->pixelToCoord(pixel.y()));
  if (!ix || !iy) return std::nullopt;
  return std::pair(*ix, *iy);
}

QPointF TuningMapPlot::pixel_of(int ix, int iy) const {
  return {xAxis->coordToPixel(x_.place(x_.value(ix))), yAxis->coordToPixel(y_.place(y_.value(iy)))};
}
