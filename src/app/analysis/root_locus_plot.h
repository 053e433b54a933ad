#pragma once

#include <QPointer>
#include <qcustomplot.h>

#include "analysis/root_locus.h"

// The root locus of the tick map on the pole map's plane (z, with the unit
// circle): every pole as one factor scales Kp, Ki and Kd together, the
// present gains' poles marked. A click near a point of a branch chooses
// the factor that put a pole there.
class RootLocusPlot : public QCustomPlot {
  Q_OBJECT

 public:
  explicit RootLocusPlot(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {420, 300}; }

  // Draws the locus; without one, an empty plane and a note why.
  void show_locus(const std::optional<regsim::RootLocus>& locus, const QString& why_none = {});
  const std::optional<regsim::RootLocus>& locus() const { return locus_; }

  QCPGraph* locus_graph() const { return branches_; }
  QCPGraph* present_graph() const { return present_; }
  QString note() const;
  // The factor of the locus point nearest to the pixel `at`, if one lies
  // within a few pixels.
  std::optional<double> factor_at(const QPointF& at) const;

 signals:
  void factor_chosen(double factor);

 private:
  void keep_aspect();

  std::optional<regsim::RootLocus> locus_;
  QPointer<QCPGraph> branches_;
  QPointer<QCPGraph> critical_;
  QPointer<QCPGraph> present_;
  QPointer<QCPCurve> unit_circle_;
  QPointer<QCPItemText> note_;
};
