#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QPointer>
#include <functional>
#include <optional>

#include "figures/loop_figures.h"
#include "series/run_series.h"
#include "plot/saturation_shading.h"

class PlotView;
class QStatusBar;
class QualityFiguresFrame;

// Keeps the quality figures, the saturation bands of the u panel, the
// divergence notice and the notice of the run's first sample that is not
// finite up to date with the run. Figures are followed just
// before each repaint of the plot, so their cost follows the repaint rate,
// not the tick rate; their texts change at most every kTextPeriodMs, as
// fast as anyone reads them, since repainting ten fields costs more than
// working the figures out.
class LoopQualityMonitor : public QObject {
  Q_OBJECT

 public:
  // `context_now` tells the controller the loop holds and the controller
  // switch as they stand; the switch read by the latest tick takes the
  // switch's place once a tick has run.
  LoopQualityMonitor(const regsim::RunSeries& series, PlotView* plot, QualityFiguresFrame* frame,
                     std::function<regsim::LoopContext()> context_now, QStatusBar* status);

  // Called for every sample recorded, with its values; costs a few
  // comparisons, as "Maks." records millions a second.
  void after_sample(const regsim::Sample& sample, bool closed_loop);
  // Called by Start and Reset: the divergence notice may be given again.
  void run_restarted();
  // Brings the figures and bands up to date; the texts now or, when they
  // changed less than kTextPeriodMs ago, at the end of that period.
  void refresh();
  // Takes over figures worked out for a series since moved into the one
  // this monitor follows.
  void adopt(regsim::LoopFigures figures);
  // The figures of the run shown, brought up to date now (the frame's texts
  // may lag behind by kTextPeriodMs).
  regsim::FigureValues values();
  // The loop the figures are worked out for.
  regsim::LoopContext context() const;
  // True while newer figures wait for their texts to be shown.
  bool texts_pending() const { return text_timer_.isActive(); }

  static constexpr int kTextPeriodMs = 200;

  static QString divergence_message();
  // Names the latest sample and its values that are not finite; "" when all are.
  static QString non_finite_message(const regsim::RunSeries& series);
  // Every sample asks; the message is only worked out when the answer is
  // no. `newest` is the latest sample recorded, as the series keeps it
  // unless its window dropped it at once.
  bool last_sample_finite(const regsim::Sample& newest) const;
  SaturationShading* shading() const { return shading_.data(); }

 private:
  void place_shading();
  void show_texts();

  const regsim::RunSeries& series_;
  QPointer<PlotView> plot_;
  QPointer<QualityFiguresFrame> frame_;
  std::function<regsim::LoopContext()> context_now_;
  QPointer<QStatusBar> status_;
  QPointer<SaturationShading> shading_;
  regsim::LoopFigures figures_;
  std::optional<bool> closed_at_tick_;
  QTimer text_timer_;
  QElapsedTimer since_texts_;
  bool divergence_told_ = false;
  QString non_finite_told_;  // the notice of this run's first sample that is not finite
};
