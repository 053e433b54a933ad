/*
 * Draws a loop's frequency response on the complex plane, with mirror images for negative
 * frequencies. The constructor makes the plottables once and the plot owns them; show_loop then
 * refills their data, switches the 1/Ms circle and the note on or off, and picks the view. The
 * unit circle and the point −1 keep the data given at construction. keep_aspect runs after
 * show_loop sets the ranges and again after a layout, since the scale depends on the size in
 * pixels.
 */
#include "analysis/nyquist_plot.h"

#include <algorithm>
#include <cmath>

#include "analysis/plane_circle.h"

namespace {

// The index serves as curve parameter, so points are joined in the order given even where the real
// part turns back. Mirroring takes the conjugate: 0.2 − 0.7i is drawn at 0.2 + 0.7i.
void set_curve(QCPCurve* curve, const std::vector<std::complex<double>>& points, bool mirrored) {
  QVector<double> t, x, y;
  for (std::size_t i = 0; i < points.size(); ++i) {
    t << static_cast<double>(i);
    x << points[i].real();
    y << (mirrored ? -points[i].imag() : points[i].imag());
  }
  // The parameter only rises, so true lets QCustomPlot skip sorting.
  curve->setData(t, x, y, true);
}

QCPCurve* curve(QCustomPlot* plot, const QPen& pen, const QString& name) {
  auto* c = new QCPCurve(plot->xAxis, plot->yAxis);
  c->setPen(pen);
  c->setName(name);
  return c;
}

}  // namespace

NyquistPlot::NyquistPlot(QWidget* parent) : QCustomPlot(parent) {
  setAccessibleName("Charakterystyka Nyquista");
  xAxis->setLabel("Re L");
  yAxis->setLabel("Im L");
  unit_circle_ = curve(this, QPen(Qt::gray, 1), "okrąg jednostkowy");
  set_circle(unit_circle_, 0.0, 1.0);
  ms_circle_ = curve(this, QPen(QColor(230, 120, 0), 1.2, Qt::DashLine), "okrąg 1/Ms wokół −1");
  model_ = curve(this, QPen(Qt::black, 1.5), "L(jω) model ciągły");
  model_mirror_ = curve(this, QPen(Qt::gray, 1, Qt::DotLine), "ω < 0");
  const QColor simulated_colour(150, 60, 170);
  simulated_ = curve(this, QPen(simulated_colour, 1.5, Qt::DashLine), "L symulacji");
  simulated_mirror_ = curve(this, QPen(simulated_colour.lighter(160), 1, Qt::DotLine), "ω < 0 (symulacja)");
  minus_one_ = addGraph();
  minus_one_->setLineStyle(QCPGraph::lsNone);
  minus_one_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssPlus, QPen(Qt::red, 2), Qt::NoBrush, 12));
  minus_one_->setData({-1.0}, {0.0});
  minus_one_->setName("−1");
  crossings_ = addGraph();
  crossings_->setLineStyle(QCPGraph::lsNone);
  crossings_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(simulated_colour, 1.5), Qt::NoBrush, 8));
  crossings_->setName("przecięcia osi ujemnej");
  legend->setVisible(true);
  legend->setFont(QFont(font().family(), 7));
  legend->setRowSpacing(0);
  legend->setIconSize(16, 8);
  legend->setMargins(QMargins(3, 1, 3, 1));
  for (QCPAbstractPlottable* mirror : {static_cast<QCPAbstractPlottable*>(model_mirror_.data()),
                                       static_cast<QCPAbstractPlottable*>(simulated_mirror_.data()),
                                       static_cast<QCPAbstractPlottable*>(unit_circle_.data())}) {
    // A plottable enters the legend when it is made, so these are taken out again.
    mirror->removeFromLegend();
  }
  // Bottom left: the curve of a stable loop seldom passes there.
  axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  connect(this, &QCustomPlot::afterLayout, this, &NyquistPlot::keep_aspect);
  note_ = new QCPItemText(this);
  note_->setClipToAxisRect(false);
  note_->position->setType(QCPItemPosition::ptViewportRatio);
  note_->position->setCoords(0.5, 0.5);
  note_->setColor(Qt::darkGray);
  note_->setTextAlignment(Qt::AlignHCenter);
  // Must come last: show_loop uses the note and the curves made above.
  show_loop(std::nullopt, "Brak zamkniętej pętli\nz regulatorem PID: nie ma L(jω)");
}

QString NyquistPlot::note() const { return note_->visible() ? note_->text() : QString(); }

void NyquistPlot::show_loop(const std::optional<Loop>& loop, const QString& why_none) {
  note_->setVisible(!loop);
  note_->setText(why_none);
  const std::vector<std::complex<double>> none;
  set_curve(model_, loop ? loop->model : none, false);
  set_curve(model_mirror_, loop ? loop->model : none, true);
  set_curve(simulated_, loop ? loop->simulated : none, false);
  set_curve(simulated_mirror_, loop ? loop->simulated : none, true);
  ms_circle_->setVisible(loop && loop->ms);
  // An Ms of 2 gives radius 0.5, from −1.5 to −0.5 on the real axis.
  if (loop && loop->ms) set_circle(ms_circle_, -1.0, 1.0 / *loop->ms);
  QVector<double> re, im;
  if (loop) {
    for (const double x : loop->crossings) {
      re << x;
      im << 0.0;
    }
  }
  crossings_->setData(re, im);
  // Around -1 and the unit circle, wide enough for the crossings near them:
  // far away the curve says nothing about stability.
  double left = -2.5, right = 1.5;
  for (const double x : re) {
    // A crossing at −3.2 moves the left edge to −3.7; one at −50 moves it only to −10, so a far
    // crossing cannot shrink the region around −1 to nothing.
    left = std::min(left, std::max(x - 0.5, -10.0));
    right = std::max(right, std::min(x + 0.5, 10.0));
  }
  xAxis->setRange(left, right);
  yAxis->setRange(-2.0, 2.0);
  keep_aspect();
  replot(QCustomPlot::rpQueuedReplot);
}

// One unit as long on both axes, so that circles stay round.
void NyquistPlot::keep_aspect() {
  if (axisRect()->width() <= 0 || axisRect()->height() <= 0) return;
  // Here y follows x about its own centre: 4 units across 400 pixels make a height of 300 pixels
  // show 3 units, −1.5 to 1.5.
  yAxis->setScaleRatio(xAxis, 1.0);
}
