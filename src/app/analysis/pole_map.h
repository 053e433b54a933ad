#pragma once

#include <QPointer>
#include <complex>
#include <qcustomplot.h>
#include <vector>

// The poles of the loop on one of two planes. The z-plane: the unit
// circle, the poles of one simulated tick (λ) as crosses, and the model's
// poles carried over exactly (exp(s·dt)) as circles. The s-plane: the same
// tick poles as continuous equivalents ln(λ)/dt beside the model's own
// poles s, with the imaginary axis as the boundary; at a small dt, where
// every λ crowds around 1, this is where they can be told apart. Both axes
// keep one scale so the circle stays round and angles stay true.
class PoleMap : public QCustomPlot {
  Q_OBJECT

 public:
  enum class Plane { Z, S };

  struct Poles {
    std::vector<std::complex<double>> simulated;    // λ of the tick map
    std::vector<std::complex<double>> exact;        // exp(s·dt) of the model's poles
    std::vector<std::complex<double>> simulated_s;  // ln(λ)/dt
    std::vector<std::complex<double>> continuous;   // s of the model
  };

  explicit PoleMap(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {300, 300}; }

  void show_poles(const Poles& poles);
  void set_plane(Plane plane);
  Plane plane() const { return plane_; }

  QCPGraph* simulated_graph() const { return simulated_; }
  QCPGraph* exact_graph() const { return exact_; }

 private:
  void draw();
  void fit();

  QPointer<QCPGraph> simulated_;
  QPointer<QCPGraph> exact_;
  QPointer<QCPCurve> unit_circle_;
  QPointer<QCPItemStraightLine> imaginary_axis_;
  Poles poles_;
  Plane plane_ = Plane::Z;
};
