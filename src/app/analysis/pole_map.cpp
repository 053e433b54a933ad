#include "analysis/pole_map.h"

#include <algorithm>
#include <cmath>

#include "analysis/plane_circle.h"

namespace {

QCPGraph* scatter(QCustomPlot* plot, QCPScatterStyle::ScatterShape shape, const QColor& colour, double size) {
  QCPGraph* graph = plot->addGraph();
  graph->setLineStyle(QCPGraph::lsNone);
  graph->setScatterStyle(QCPScatterStyle(shape, QPen(colour, 2), Qt::NoBrush, size));
  return graph;
}

bool finite(std::complex<double> p) { return std::isfinite(p.real()) && std::isfinite(p.imag()); }

void set_points(QCPGraph* graph, const std::vector<std::complex<double>>& poles) {
  QVector<double> re, im;
  for (const auto& p : poles) {
    if (!finite(p)) continue;
    re << p.real();
    im << p.imag();
  }
  graph->setData(re, im);
}

}  // namespace

PoleMap::PoleMap(QWidget* parent) : QCustomPlot(parent) {
  setAccessibleName("Mapa biegunów");

  unit_circle_ = new QCPCurve(xAxis, yAxis);
  set_circle(unit_circle_, 0.0, 1.0);
  unit_circle_->setPen(QPen(Qt::gray, 1.5));
  imaginary_axis_ = new QCPItemStraightLine(this);
  imaginary_axis_->point1->setCoords(0.0, 0.0);
  imaginary_axis_->point2->setCoords(0.0, 1.0);
  imaginary_axis_->setPen(QPen(Qt::gray, 1.5));

  exact_ = scatter(this, QCPScatterStyle::ssCircle, QColor(0, 140, 0), 9);
  simulated_ = scatter(this, QCPScatterStyle::ssCross, QColor(200, 0, 0), 11);
  legend->setVisible(true);
  legend->setFont(QFont(font().family(), 8));
  legend->removeItem(0);  // the circle needs no entry
  // Below the plane, where it hides no pole.
  plotLayout()->addElement(1, 0, legend);
  plotLayout()->setRowStretchFactor(1, 0.001);
  // One entry per row: side by side they are wider than the map in a
  // small window.
  legend->setFillOrder(QCPLegend::foRowsFirst);
  legend->setBorderPen(Qt::NoPen);
  // Poles of a small step crowd around 1: the wheel zooms there.
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  // The axis rect has its final size only once the layout has run, just
  // before drawing; one unit is made equally long on both axes there.
  connect(this, &QCustomPlot::afterLayout, this, &PoleMap::fit);
  draw();
}

void PoleMap::show_poles(const Poles& poles) {
  poles_ = poles;
  draw();
}

void PoleMap::set_plane(Plane plane) {
  plane_ = plane;
  draw();
}

void PoleMap::draw() {
  const bool z = plane_ == Plane::Z;
  const auto& simulated = z ? poles_.simulated : poles_.simulated_s;
  const auto& model = z ? poles_.exact : poles_.continuous;
  set_points(simulated_, simulated);
  set_points(exact_, model);
  simulated_->setName(z ? "symulacja (RK4), λ" : "symulacja (RK4), ln(λ)/dt");
  exact_->setName(z ? "model ciągły, exp(s·dt)" : "model ciągły, s");
  unit_circle_->setVisible(z);
  imaginary_axis_->setVisible(!z);
  xAxis->setLabel(z ? "Re λ" : "Re s [1/s]");
  yAxis->setLabel(z ? "Im λ" : "Im s [rad/s]");
  setToolTip(z ? "Bieguny jednego kroku symulacji (krzyżyki) i bieguny modelu ciągłego przeniesione przez exp(s·dt) "
                 "(kółka), z okręgiem jednostkowym jako granicą stabilności; kółko myszy przybliża, przeciąganie "
                 "przesuwa"
               : "Bieguny jednego kroku symulacji jako s = ln(λ)/dt (krzyżyki) obok biegunów modelu ciągłego "
                 "(kółka), z osią urojoną jako granicą stabilności; kółko myszy przybliża, przeciąganie przesuwa");

  // Room for every pole with a margin: on the z-plane the whole circle
  // too, on the s-plane the origin, where the boundary crosses the real axis.
  double low_re = z ? -1.0 : 0.0, high_re = z ? 1.0 : 0.0;
  double low_im = low_re, high_im = high_re;
  for (const auto* poles : {&simulated, &model}) {
    for (const auto& p : *poles) {
      if (!finite(p)) continue;
      low_re = std::min(low_re, p.real());
      high_re = std::max(high_re, p.real());
      low_im = std::min(low_im, p.imag());
      high_im = std::max(high_im, p.imag());
    }
  }
  // Never narrower than a tenth of the farthest pole, nor than 1e-300.
  const double reach = std::max({high_re - low_re, high_im - low_im, 0.1 * std::max({-low_re, high_re, -low_im, high_im}),
                                 1e-300});
  const double margin = 0.1 * reach;
  xAxis->setRange(low_re - margin, high_re + margin);
  yAxis->setRange(low_im - margin, high_im + margin);
  fit();
  replot(QCustomPlot::rpQueuedReplot);
}

void PoleMap::fit() {
  // A map not laid out yet (its tab hidden) has no size to match: the
  // ranges wait as drawn for the first layout.
  if (axisRect()->width() <= 0 || axisRect()->height() <= 0) return;
  // Widen the axis that spends more pixels on a unit, so one unit is as
  // long on both and nothing drawn leaves the view.
  const double x_per_pixel = xAxis->range().size() / axisRect()->width();
  const double y_per_pixel = yAxis->range().size() / axisRect()->height();
  if (x_per_pixel < y_per_pixel) {
    xAxis->setScaleRatio(yAxis, 1.0);
  } else {
    yAxis->setScaleRatio(xAxis, 1.0);
  }
  // The layout placed the ticks for the old ranges.
  axisRect()->update(QCPLayoutElement::upPreparation);
}
