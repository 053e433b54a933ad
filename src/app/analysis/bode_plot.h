#pragma once

#include <QPointer>
#include <vector>
#include <qcustomplot.h>

#include "analysis/loop_analysis.h"

// |L(jω)| in dB above its phase in degrees, over a logarithmic ω axis, with
// the gain and phase margins marked at their crossover frequencies.
class BodePlot : public QCustomPlot {
  Q_OBJECT

 public:
  explicit BodePlot(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {420, 300}; }

  // Draws L of a closed PID loop, the continuous model's and, dashed, the
  // loop's as simulated (`simulated`, up to π/dt); without a loop, empty
  // panels and a note why.
  void show_loop(const regsim::LoopAnalysis& analysis, const std::vector<regsim::BodePoint>& simulated = {});
  // |S(jω)| = |1/(1 + L)| and |T(jω)| = |L/(1 + L)| of the model in the
  // magnitude panel, Ms marked on |S|.
  void show_sensitivities(bool sensitivity, bool complementary);

  QCPGraph* magnitude_graph() const { return magnitude_; }
  QCPGraph* phase_graph() const { return phase_; }
  QCPGraph* simulated_magnitude_graph() const { return simulated_magnitude_; }
  QCPGraph* simulated_phase_graph() const { return simulated_phase_; }
  QCPGraph* sensitivity_graph() const { return sensitivity_; }
  QCPGraph* complementary_graph() const { return complementary_; }
  QString ms_label() const { return ms_label_ && ms_label_->visible() ? ms_label_->text() : QString(); }
  // The margin labels as drawn ("" when not drawn), for the tests.
  QString gain_margin_label() const;
  QString phase_margin_label() const;
  QString note() const;

 private:
  void clear_marks();
  void mark_gain_margin(const regsim::Margin& margin);
  void mark_phase_margin(const regsim::Margin& margin, double phase_at_crossover);
  QCPItemText* add_label(QCPAxisRect* rect, double omega, double y_ratio, const QString& text, const QColor& colour,
                         const QString& short_text = {});
  // Puts each margin label on the side of its line with room for it, the
  // number alone where the whole text fits on neither: after every layout,
  // since the room depends on the panels' size.
  void place_labels();
  QCPItemLine* add_segment(QCPAxisRect* rect, double omega, double from, double to, const QColor& colour);
  QCPItemStraightLine* add_level(QCPAxisRect* rect, double value);

  QPointer<QCPAxisRect> magnitude_rect_;
  QPointer<QCPAxisRect> phase_rect_;
  QPointer<QCPGraph> magnitude_;
  QPointer<QCPGraph> phase_;
  QPointer<QCPItemText> gain_label_;
  QPointer<QCPItemText> phase_label_;
  QPointer<QCPItemText> note_;
  QPointer<QCPGraph> simulated_magnitude_;
  QPointer<QCPGraph> simulated_phase_;
  QPointer<QCPGraph> sensitivity_;
  QPointer<QCPGraph> complementary_;
  QPointer<QCPItemText> ms_label_;
  QPointer<QCPLegend> legend_;
  QPointer<QCPItemTracer> ms_mark_;
  bool show_sensitivity_ = false;
  bool show_complementary_ = false;
  void fill_sensitivities(const regsim::LoopAnalysis& analysis, const QVector<double>& omega);
  void mark_ms(const regsim::LoopAnalysis& analysis);
  struct LabelText {
    QPointer<QCPItemText> label;
    QPointer<QCPAxisRect> rect;
    double omega;
    QString full;
    QString number;
  };
  std::vector<LabelText> label_texts_;
};
