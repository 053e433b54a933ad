/*
 * Plots the poles of a root locus against the unit circle and turns a click near one into the gain
 * factor behind it. show_locus keeps a copy of the locus, splits it into branch points, present
 * poles and critical poles, and sets the view. A left press goes to factor_at, which searches that
 * copy in pixels and, on a hit, leads to factor_chosen. keep_aspect runs after new ranges are set
 * and again after a layout.
 */
#include "analysis/root_locus_plot.h"

#include <cmath>

#include "analysis/plane_circle.h"

namespace {

// Near enough a point for a click to mean it.
constexpr double pick_pixels = 8.0;

QCPGraph* scatter(QCustomPlot* plot, QCPScatterStyle style, const QString& name) {
  QCPGraph* graph = plot->addGraph();
  // A graph sorts its data by key, so a line would join poles by real part, across branches.
  graph->setLineStyle(QCPGraph::lsNone);
  graph->setScatterStyle(style);
  graph->setName(name);
  return graph;
}

}  // namespace

RootLocusPlot::RootLocusPlot(QWidget* parent) : QCustomPlot(parent) {
  setAccessibleName("Linie pierwiastkowe");
  xAxis->setLabel("Re λ");
  yAxis->setLabel("Im λ");
  unit_circle_ = new QCPCurve(xAxis, yAxis);
  set_circle(unit_circle_, 0.0, 1.0);
  unit_circle_->setPen(QPen(Qt::gray, 1.5));
  unit_circle_->removeFromLegend();
  branches_ = scatter(this, QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(40, 90, 200), QColor(40, 90, 200), 3),
                      "bieguny przy nastawach × czynnik");
  critical_ = scatter(this, QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(QColor(230, 120, 0), 2), Qt::NoBrush, 9),
                      "ρ = 1");
  present_ = scatter(this, QCPScatterStyle(QCPScatterStyle::ssCross, QPen(QColor(200, 0, 0), 2), Qt::NoBrush, 11),
                     "obecne nastawy");
  legend->setVisible(true);
  legend->setFont(QFont(font().family(), 7));
  legend->setRowSpacing(0);
  legend->setIconSize(14, 8);
  legend->setMargins(QMargins(3, 1, 3, 1));
  axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  connect(this, &QCustomPlot::afterLayout, this, &RootLocusPlot::keep_aspect);
  connect(this, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
    // A plain click picks; a drag pans as on the other plots.
    if (event->button() != Qt::LeftButton) return;
    // This tests whether a factor was found, not its value: a factor of 0 is emitted too.
    if (const auto factor = factor_at(event->position())) emit factor_chosen(*factor);
  });
  note_ = new QCPItemText(this);
  note_->setClipToAxisRect(false);
  note_->position->setType(QCPItemPosition::ptViewportRatio);
  note_->position->setCoords(0.5, 0.5);
  note_->setColor(Qt::darkGray);
  note_->setTextAlignment(Qt::AlignHCenter);
  // Last, since it fills the graphs and the note made above.
  show_locus(std::nullopt, "Brak zamkniętej pętli\nz regulatorem PID");
}

QString RootLocusPlot::note() const { return note_->visible() ? note_->text() : QString(); }

void RootLocusPlot::show_locus(const std::optional<regsim::RootLocus>& locus, const QString& why_none) {
  // Kept for factor_at; an empty locus makes clicks choose nothing.
  locus_ = locus;
  note_->setVisible(!locus);
  note_->setText(why_none);
  QVector<double> re, im, present_re, present_im, critical_re, critical_im;
  double reach = 1.2;
  if (locus) {
    for (const regsim::LocusPoint& p : locus->points) {
      if (!std::isfinite(p.pole.real()) || !std::isfinite(p.pole.imag())) continue;
      re << p.pole.real();
      im << p.pole.imag();
      // The view grows from 1.2 to at most 3: a pole of modulus 2 asks for 2.1, one of modulus 10
      // still gets 3.
      reach = std::max(reach, std::min(3.0, std::abs(p.pole) * 1.05));
    }
    for (const auto& p : locus->present) {
      present_re << p.real();
      present_im << p.imag();
    }
    if (locus->critical) {
      // The poles where the locus reaches the circle, from the points the
      // factor closest to the critical one put down.
      double nearest = INFINITY;
      for (const regsim::LocusPoint& p : locus->points) nearest = std::min(nearest, std::abs(p.factor - *locus->critical));
      for (const regsim::LocusPoint& p : locus->points) {
        // Exact equality works because nearest came from the same expression over the same points.
        // The poles sharing that factor are then sifted by modulus: 0.97 is marked, 0.6 belongs to
        // a branch still well inside. Two factors equally far on either side both count.
        if (std::abs(p.factor - *locus->critical) == nearest && std::abs(std::abs(p.pole) - 1.0) < 0.05) {
          critical_re << p.pole.real();
          critical_im << p.pole.imag();
        }
      }
    }
  }
  branches_->setData(re, im);
  present_->setData(present_re, present_im);
  critical_->setData(critical_re, critical_im);
  xAxis->setRange(-reach, reach);
  yAxis->setRange(-reach, reach);
  keep_aspect();
  replot(QCustomPlot::rpQueuedReplot);
}

// Distances are taken in pixels, so the reach of a click stays the same at any zoom. With points 6
// and 3 pixels away the second wins; at 8 or more nothing is chosen, and on a tie the earlier
// point stays. A pole that is not a number fails the comparison and is passed over.
std::optional<double> RootLocusPlot::factor_at(const QPointF& at) const {
  if (!locus_) return std::nullopt;
  std::optional<double> factor;
  double best = pick_pixels;
  for (const regsim::LocusPoint& p : locus_->points) {
    const double dx = xAxis->coordToPixel(p.pole.real()) - at.x();
    const double dy = yAxis->coordToPixel(p.pole.imag()) - at.y();
    const double distance = std::hypot(dx, dy);
    if (distance < best) {
      best = distance;
      factor = p.factor;
    }
  }
  return factor;
}

// One unit as long on both axes, so that the circle stays round.
void RootLocusPlot::keep_aspect() {
  if (axisRect()->width() <= 0 || axisRect()->height() <= 0) return;
  // Here x follows y: with y from −1.2 to 1.2 on 300 pixels, a width of 400 shows −1.6 to 1.6.
  xAxis->setScaleRatio(yAxis, 1.0);
}
