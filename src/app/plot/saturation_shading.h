#pragma once

#include <QPointer>
#include <qcustomplot.h>
#include <vector>

#include "figures/loop_figures.h"

// Light bands behind the lines of one panel over the spans during which a
// PID output sat at one of its limits, so windup can be seen.
class SaturationShading : public QCPLayerable {
  Q_OBJECT

 public:
  // Drawn on the panel's background layer, under its grid and lines.
  SaturationShading(QCustomPlot* plot, QCPAxisRect* panel);

  void set_bands(std::vector<regsim::TimeBand> bands) { bands_ = std::move(bands); }
  const std::vector<regsim::TimeBand>& bands() const { return bands_; }
  QCPAxisRect* panel() const { return panel_.data(); }
  static QColor colour();

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;
  QRect clipRect() const override;

 private:
  QPointer<QCPAxisRect> panel_;
  std::vector<regsim::TimeBand> bands_;
};
