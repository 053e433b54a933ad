#pragma once

#include <QPointer>
#include <complex>
#include <qcustomplot.h>
#include <vector>

// The z-plane: the unit circle, the poles of one simulated tick as crosses,
// and the model's poles carried over exactly (exp(s·dt)) as circles. Both
// axes keep one scale so the circle stays round.
class PoleMap : public QCustomPlot {
  Q_OBJECT

 public:
  explicit PoleMap(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {300, 300}; }

  void show_poles(const std::vector<std::complex<double>>& simulated, const std::vector<std::complex<double>>& exact);

  QCPGraph* simulated_graph() const { return simulated_; }
  QCPGraph* exact_graph() const { return exact_; }

 private:
  void fit();

  QPointer<QCPGraph> simulated_;
  QPointer<QCPGraph> exact_;
  double reach_ = 1.2;
};
