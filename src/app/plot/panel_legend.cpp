#include "plot/panel_legend.h"

PanelLegend::PanelLegend(QCPAxisRect* panel) : panel_(panel) {
  setFillOrder(QCPLayoutGrid::foColumnsFirst);
  setWrap(0);
}

int PanelLegend::height_needed() const { return minimumOuterSizeHint().height() + 2 * kGap; }

void PanelLegend::update(UpdatePhase phase) {
  // The inset layout has just placed the legend inside the panel: move it
  // above the panel's top edge before laying out the items.
  if (phase == upLayout && panel_) {
    const QSize size = minimumOuterSizeHint();
    const QRect data_area = panel_->rect();
    setOuterRect(QRect(data_area.left(), data_area.top() - size.height() - kGap, size.width(), size.height()));
  }
  QCPLegend::update(phase);
}
