#pragma once

#include <QPointer>
#include <complex>
#include <optional>
#include <qcustomplot.h>
#include <vector>

// L on the complex plane for positive frequencies and, mirrored, for the
// negative ones: the continuous model's L(jω) and the loop's as simulated,
// L(e^(jω·dt)) up to π/dt. Around them the point -1, the unit circle, the
// circle of radius 1/Ms around -1 that L keeps out of, and the crossings of
// the negative real axis where scaled gains put a pole on the unit circle.
class NyquistPlot : public QCustomPlot {
  Q_OBJECT

 public:
  explicit NyquistPlot(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {420, 300}; }

  struct Loop {
    std::vector<std::complex<double>> model;      // L(jω), ω rising
    std::vector<std::complex<double>> simulated;  // L(e^(jω·dt)), ω rising to π/dt
    std::optional<double> ms;                     // of the loop as simulated, else of the model
    std::vector<double> crossings;                // real parts of the negative-axis crossings
  };
  // Draws the loop; without one (open, on/off), empty axes and a note why.
  void show_loop(const std::optional<Loop>& loop, const QString& why_none = {});

  QCPCurve* model_curve() const { return model_; }
  QCPCurve* simulated_curve() const { return simulated_; }
  QCPCurve* ms_circle() const { return ms_circle_; }
  QCPGraph* crossings() const { return crossings_; }
  QString note() const;

 private:
  void keep_aspect();

  QPointer<QCPCurve> model_;
  QPointer<QCPCurve> model_mirror_;
  QPointer<QCPCurve> simulated_;
  QPointer<QCPCurve> simulated_mirror_;
  QPointer<QCPCurve> unit_circle_;
  QPointer<QCPCurve> ms_circle_;
  QPointer<QCPGraph> minus_one_;
  QPointer<QCPGraph> crossings_;
  QPointer<QCPItemText> note_;
};
