#pragma once

#include <QPointer>
#include <qcustomplot.h>

// A legend in one row just above its panel, in the panel's top margin, so it
// never covers the data (the setpoint's step at t = 0, the first peaks) the
// way a legend inside the panel's corner does. It sits in the panel's inset
// layout like any legend; only its place is its own.
class PanelLegend : public QCPLegend {
  Q_OBJECT

 public:
  explicit PanelLegend(QCPAxisRect* panel);

  // Room the panel must keep above its data for the legend.
  int height_needed() const;
  void update(UpdatePhase phase) override;

 private:
  static constexpr int kGap = 3;
  QPointer<QCPAxisRect> panel_;
};
