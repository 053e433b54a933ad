#include "plot/saturation_shading.h"

#include <algorithm>
#include <cmath>

SaturationShading::SaturationShading(QCustomPlot* plot, QCPAxisRect* panel)
    : QCPLayerable(plot, "background"), panel_(panel) {}

QColor SaturationShading::colour() { return {255, 170, 60, 70}; }

void SaturationShading::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  // Band edges fall on whole pixels; smoothing would only blur them.
  painter->setAntialiasing(false);
}

QRect SaturationShading::clipRect() const { return panel_ ? panel_->rect() : QRect(); }

void SaturationShading::draw(QCPPainter* painter) {
  if (!panel_ || bands_.empty()) return;
  const QCPAxis* time = panel_->axis(QCPAxis::atBottom);
  const QRect area = panel_->rect();
  const double left = area.left(), right = area.right() + 1.0;
  painter->setPen(Qt::NoPen);
  painter->setBrush(colour());
  // Bands closer than a pixel are drawn as one rectangle: a long window with
  // many short stays at a limit costs as much as the screen is wide.
  double open_from = 0, open_to = 0;
  bool open = false;
  const auto flush = [&] {
    if (open) painter->drawRect(QRectF(open_from, area.top(), std::max(1.0, open_to - open_from), area.height()));
  };
  for (const regsim::TimeBand& band : bands_) {
    double from = time->coordToPixel(band.begin);
    double to = time->coordToPixel(band.end);
    if (std::isnan(from) || std::isnan(to)) continue;
    if (from > to) std::swap(from, to);
    if (to < left || from > right) continue;
    from = std::max(from, left);
    to = std::min(to, right);
    if (open && from <= open_to + 1.0) {
      open_to = std::max(open_to, to);
      continue;
    }
    flush();
    open = true;
    open_from = from;
    open_to = to;
  }
  flush();
}
