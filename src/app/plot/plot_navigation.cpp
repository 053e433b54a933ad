/*
 * Turns wheel and left-drag input on the plot into axis ranges that replace the fitted ones. The
 * mouse handlers translate pixels into axis units and pass them to the zoom and pan methods, which
 * edit the ranges in held_ and show them. Every repaint fits the axes afresh, so apply_held writes
 * the held ranges back after each fit. An empty held_ means the fit stands.
 */
#include "plot/plot_navigation.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "plot/plot_view.h"

namespace {

// One notch of the wheel shows 80 % of the range (or 125 % out).
constexpr double kZoomPerNotch = 0.8;
// A press that moves less than this is a click, not a drag.
constexpr int kDragThresholdPx = 3;

// Ranges a double can still tell apart and an axis can still label.
bool usable(const QCPRange& r) {
  // The smallest size grows with the distance from zero: around 1000 a range must be wider than
  // 1e-9, around 0 wider than 1e-12. A reversed range has a negative size and fails too.
  return std::isfinite(r.lower) && std::isfinite(r.upper) && r.size() > 1e-12 * std::max(1.0, std::abs(r.center())) &&
         r.size() < 1e250;
}

}  // namespace

PlotNavigation::PlotNavigation(PlotView* plot, const regsim::RunSeries& series)
    : QObject(plot), plot_(plot), series_(series) {
  connect(plot, &PlotView::axes_fitted, this, &PlotNavigation::apply_held);
  connect(plot, &QCustomPlot::mousePress, this, &PlotNavigation::on_press);
  connect(plot, &QCustomPlot::mouseMove, this, &PlotNavigation::on_move);
  connect(plot, &QCustomPlot::mouseRelease, this, &PlotNavigation::on_release);
  connect(plot, &QCustomPlot::mouseWheel, this, &PlotNavigation::on_wheel);
}

void PlotNavigation::follow_live() {
  if (!held_) return;
  held_.reset();
  // A drag still under way would take hold of the view again at its next move.
  drag_.reset();
  emit following_changed(true);
  plot_->request_repaint();
}

// The first call copies the ranges on the axes; later calls return the held view unchanged. The
// reference is good until held_ is reset.
PlotNavigation::HeldView& PlotNavigation::hold() {
  if (!held_) {
    // The view starts from what the user sees now.
    HeldView view{{0.0, 1.0}, {}, series_.generation()};
    const QStringList panels = PlotView::active_panels(plot_->switches());
    if (!panels.isEmpty()) view.time = plot_->panel_rect(panels.front())->axis(QCPAxis::atBottom)->range();
    for (const QString& panel : panels) view.values[panel] = plot_->panel_rect(panel)->axis(QCPAxis::atLeft)->range();
    held_ = view;
    emit following_changed(false);
  }
  return *held_;
}

void PlotNavigation::apply_held() {
  if (!held_) return;
  if (held_->generation != series_.generation()) {
    // New data (Start, Reset, a load): the old view says nothing about it.
    held_.reset();
    drag_.reset();
    emit following_changed(true);
    return;
  }
  // Panels switched off keep their entry in values, so they come back at the range they had.
  for (const QString& panel : PlotView::active_panels(plot_->switches())) {
    QCPAxisRect* rect = plot_->panel_rect(panel);
    rect->axis(QCPAxis::atBottom)->setRange(held_->time);
    // A panel switched on while the view is held starts fitted, then holds.
    auto value = held_->values.find(panel);
    if (value == held_->values.end()) value = held_->values.insert(panel, rect->axis(QCPAxis::atLeft)->range());
    rect->axis(QCPAxis::atLeft)->setRange(*value);
  }
}

void PlotNavigation::show_changes() {
  // Set at once as well as at the repaint, so that mouse events arriving before it compute from
  // the new ranges.
  apply_held();
  plot_->request_repaint();
}

void PlotNavigation::zoom_time(double factor, double center) {
  QCPRange time = hold().time;
  // The value at center keeps its place: 0..10 with factor 0.8 around 2 becomes 0.4..8.4.
  time.lower = center + (time.lower - center) * factor;
  time.upper = center + (time.upper - center) * factor;
  if (!usable(time)) return;
  held_->time = time;
  show_changes();
}

void PlotNavigation::zoom_value(const QString& panel, double factor, double center) {
  HeldView& view = hold();
  if (!view.values.contains(panel)) return;
  QCPRange value = view.values[panel];
  value.lower = center + (value.lower - center) * factor;
  value.upper = center + (value.upper - center) * factor;
  if (!usable(value)) return;
  view.values[panel] = value;
  show_changes();
}

void PlotNavigation::pan(const QString& panel, double dt, double dv) {
  HeldView& view = hold();
  // Time and value are checked apart, so one at its limit does not stop the other.
  const QCPRange time(view.time.lower + dt, view.time.upper + dt);
  if (usable(time)) view.time = time;
  if (view.values.contains(panel)) {
    const QCPRange value(view.values[panel].lower + dv, view.values[panel].upper + dv);
    if (usable(value)) view.values[panel] = value;
  }
  show_changes();
}

void PlotNavigation::on_press(QMouseEvent* event) {
  // Shift and Ctrl clicks place the cursors; only a plain press drags.
  if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) return;
  const QString panel = plot_->panel_at(event->position());
  if (panel.isEmpty()) return;
  QCPAxisRect* rect = plot_->panel_rect(panel);
  drag_ = Drag{event->position().toPoint(), panel, rect->axis(QCPAxis::atBottom)->range(),
               rect->axis(QCPAxis::atLeft)->range()};
}

void PlotNavigation::on_move(QMouseEvent* event) {
  if (!drag_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint moved = event->position().toPoint() - drag_->start;
  // Once past the threshold the drag stays one, so the pointer can return to its start and bring
  // the old view back.
  if (!drag_->moved && moved.manhattanLength() < kDragThresholdPx) return;
  drag_->moved = true;
  QCPAxisRect* rect = plot_->panel_rect(drag_->panel);
  if (!rect || rect->width() <= 0 || rect->height() <= 0) return;
  // The data under the pointer at the press stays under the pointer.
  const double dt = -moved.x() * drag_->time.size() / rect->width();
  // Pixels count downwards, hence no minus here: 50 px down in a panel 200 px high showing 4 units
  // gives +1.
  const double dv = moved.y() * drag_->value.size() / rect->height();
  HeldView& view = hold();
  // moved is the whole way since the press, so each move pans from the ranges of the press;
  // panning from the present ones would add the distance up repeatedly.
  view.time = drag_->time;
  if (view.values.contains(drag_->panel)) view.values[drag_->panel] = drag_->value;
  pan(drag_->panel, dt, dv);
}

void PlotNavigation::on_release(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) drag_.reset();
}

void PlotNavigation::on_wheel(QWheelEvent* event) {
  const QString panel = plot_->panel_at(event->position());
  const double notches = event->angleDelta().y() / 120.0;
  if (panel.isEmpty() || notches == 0.0) return;
  // Two notches forward give 0.64, one back gives 1.25, and part notches scale in proportion.
  const double factor = std::pow(kZoomPerNotch, notches);
  QCPAxisRect* rect = plot_->panel_rect(panel);
  if (event->modifiers() & Qt::ControlModifier) {
    zoom_value(panel, factor, rect->axis(QCPAxis::atLeft)->pixelToCoord(event->position().y()));
  } else {
    zoom_time(factor, rect->axis(QCPAxis::atBottom)->pixelToCoord(event->position().x()));
  }
}
