// Plot side of the window: panels, redraw and the pointer readout.
#include <QCheckBox>
#include <QMouseEvent>

#include "control_system_gui.h"
#include "plot_view.h"
#include "readout.h"

namespace {

QString fixed2(double x) { return QString::fromStdString(regsim::format_fixed2(x)); }

}  // namespace

// The one place where the four boxes are read: _redraw, _rebuild_axes and _active_axes take their
// state from here.
PlotView::Switches ControlSystemGUI::current_switches() const {
  // Filled by position, so the order y, u, e, sp has to match the members of Switches; two swapped
  // bools would still compile.
  return {show_y->isChecked(), show_u->isChecked(), show_e->isChecked(), show_sp->isChecked()};
}

QStringList ControlSystemGUI::_active_axes() const { return PlotView::active_panels(current_switches()); }

void ControlSystemGUI::_rebuild_axes() { plot->rebuild(current_switches()); }

void ControlSystemGUI::_redraw() {
  const PlotView::Switches now = current_switches();
  // New panels only when a switch changed; otherwise the lines follow the
  // series sample by sample.
  if (now != plot->switches()) {
    plot->rebuild(now);
  } else {
    plot->sync();
  }
}

void ControlSystemGUI::_on_mouse_move(QMouseEvent* event) {
  const QString panel = plot->panel_at(event->position());
  const regsim::RunSeries& series = run_.series();
  if (panel.isEmpty() || series.empty()) return;
  const QCPAxisRect* rect = plot->panel_rect(panel);
  const double time = rect->axis(QCPAxis::atBottom)->pixelToCoord(event->position().x());
  const double value = rect->axis(QCPAxis::atLeft)->pixelToCoord(event->position().y());
  // Dereferenced unchecked, so the return on an empty series has to stay above it.
  const std::size_t i = *regsim::nearest_sample(series, plot_index, time);

  QString text;
  if (panel == "y" && show_y->isChecked()) {
    // The two curves share a panel and the one nearer the pointer wins: with y = 1, sp = 2 and the
    // pointer at 1.4 the distances are 0.4 and 0.6, so y is read. A tie goes to sp.
    const double dy = std::abs(series.y_data()[i] - value);
    const double dsp = std::abs(series.sp_data()[i] - value);
    text = dy < dsp ? "y=" + fixed2(series.y_data()[i]) : "sp=" + fixed2(series.sp_data()[i]);
  } else if (panel == "u" && show_u->isChecked()) {
    text = "u=" + fixed2(series.u_data()[i]);
  } else if (panel == "e" && show_e->isChecked()) {
    text = "e=" + fixed2(series.e_data()[i]);
  } else {
    return;
  }
  // The returns above leave both fields with their last reading.
  _update_entry(time_readout, fixed2(series.t_data()[i]));
  _update_entry(value_readout, text);
}

void ControlSystemGUI::_update_entry(QLineEdit* entry, const QString& value) {
  entry->setReadOnly(false);
  entry->clear();
  entry->insert(value);
  // Inserting leaves the cursor at the end; a text wider than the field is to show its beginning.
  entry->setCursorPosition(0);
  entry->setReadOnly(true);
}
