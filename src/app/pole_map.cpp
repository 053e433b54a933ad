#include "pole_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QCPGraph* scatter(QCustomPlot* plot, const QString& name, QCPScatterStyle::ScatterShape shape, const QColor& colour,
                  double size) {
  QCPGraph* graph = plot->addGraph();
  graph->setName(name);
  graph->setLineStyle(QCPGraph::lsNone);
  graph->setScatterStyle(QCPScatterStyle(shape, QPen(colour, 2), Qt::NoBrush, size));
  return graph;
}

void set_points(QCPGraph* graph, const std::vector<std::complex<double>>& poles) {
  QVector<double> re, im;
  for (const auto& p : poles) {
    if (!std::isfinite(p.real()) || !std::isfinite(p.imag())) continue;
    re << p.real();
    im << p.imag();
  }
  graph->setData(re, im);
}

}  // namespace

PoleMap::PoleMap(QWidget* parent) : QCustomPlot(parent) {
  setAccessibleName("Mapa biegunów");
  xAxis->setLabel("Re λ");
  yAxis->setLabel("Im λ");

  auto* circle = new QCPCurve(xAxis, yAxis);
  circle->setName("okrąg jednostkowy");
  QVector<double> t, x, y;
  for (int i = 0; i <= 200; ++i) {
    const double phi = 2 * std::numbers::pi * i / 200;
    t << i;
    x << std::cos(phi);
    y << std::sin(phi);
  }
  circle->setData(t, x, y);
  circle->setPen(QPen(Qt::gray, 1.5));

  exact_ = scatter(this, "model ciągły, exp(s·dt)", QCPScatterStyle::ssCircle, QColor(0, 140, 0), 9);
  simulated_ = scatter(this, "symulacja (RK4)", QCPScatterStyle::ssCross, QColor(200, 0, 0), 11);
  legend->setVisible(true);
  legend->setFont(QFont(font().family(), 8));
  legend->removeItem(0);  // the circle needs no entry
  // Below the plane, where it hides no pole.
  plotLayout()->addElement(1, 0, legend);
  plotLayout()->setRowStretchFactor(1, 0.001);
  legend->setFillOrder(QCPLegend::foColumnsFirst);
  legend->setBorderPen(Qt::NoPen);
  // Poles of a small step crowd around 1: the wheel zooms there.
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  setToolTip("Bieguny jednego kroku symulacji (krzyżyki) i bieguny modelu ciągłego przeniesione przez exp(s·dt) "
             "(kółka); kółko myszy przybliża, przeciąganie przesuwa");
  // The axis rect has its final size only once the layout has run, just
  // before drawing; one unit is made equally long on both axes there.
  connect(this, &QCustomPlot::afterLayout, this, &PoleMap::fit);
  xAxis->setRange(-reach_, reach_);
  yAxis->setRange(-reach_, reach_);
}

void PoleMap::show_poles(const std::vector<std::complex<double>>& simulated,
                         const std::vector<std::complex<double>>& exact) {
  set_points(simulated_, simulated);
  set_points(exact_, exact);
  // Room for every pole and the whole circle, with a margin.
  reach_ = 1.2;
  for (const auto* poles : {&simulated, &exact}) {
    for (const auto& p : *poles) {
      const double r = std::max(std::abs(p.real()), std::abs(p.imag()));
      if (std::isfinite(r)) reach_ = std::max(reach_, 1.1 * r);
    }
  }
  xAxis->setRange(-reach_, reach_);
  yAxis->setRange(-reach_, reach_);
  fit();
  replot(QCustomPlot::rpQueuedReplot);
}

void PoleMap::fit() {
  // Before the first real layout (a hidden tab) the rect can be empty or of
  // negative height: a ratio taken from it would shrink an axis for good.
  if (axisRect()->width() <= 0 || axisRect()->height() <= 0) return;
  // Widen whichever axis has the room, so one unit is as long on both.
  if (axisRect()->width() > axisRect()->height()) {
    xAxis->setScaleRatio(yAxis, 1.0);
  } else {
    yAxis->setScaleRatio(xAxis, 1.0);
  }
  // The layout placed the ticks for the old ranges.
  axisRect()->update(QCPLayoutElement::upPreparation);
}
