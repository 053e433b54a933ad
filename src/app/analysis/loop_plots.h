#pragma once

#include <QWidget>
#include <optional>

#include "analysis/loop_analysis.h"
#include "analysis/simulated_margins.h"
#include "sim/systems.h"

class BodePlot;
class NyquistPlot;
class PoleMap;
class QCustomPlot;
class QStackedWidget;
class RootLocusPlot;

// The plots of the tab "Analiza": the pole map beside one view of the loop's
// response (Bode, Nyquist or the root locus), all drawn from the analysis
// the tab made. The locus costs an eigen-solve per factor, so it is drawn
// only while it is the view in front.
class LoopPlots : public QWidget {
  Q_OBJECT

 public:
  // The views in the order of the list "Wykres:".
  enum View { Bode, Nyquist, Locus };

  explicit LoopPlots(QWidget* parent = nullptr);

  // `closed_pid` is the PID closing the loop whose gains the locus scales,
  // none when no PID closes it linearly.
  void show_loop(const regsim::ControlSystem& loop, bool closed, const regsim::LoopAnalysis& analysis,
                 const std::optional<regsim::SimulatedMargins>& simulated,
                 const std::optional<regsim::PIDController>& closed_pid);
  void choose(int view);
  // The view in front, which "Eksportuj wykres" saves while the tab is.
  QCustomPlot& shown_plot() const;

  PoleMap* pole_map() const { return pole_map_; }
  BodePlot* bode() const { return bode_; }
  NyquistPlot* nyquist() const { return nyquist_; }
  RootLocusPlot* locus() const { return locus_; }

 signals:
  // A branch of the locus was clicked: the gains scaled by this factor.
  void factor_chosen(double factor);

 private:
  void show_bode(const regsim::ControlSystem& loop, bool closed, const regsim::LoopAnalysis& analysis);
  void show_nyquist(const regsim::ControlSystem& loop, const regsim::LoopAnalysis& analysis,
                    const std::optional<regsim::SimulatedMargins>& simulated);
  void show_locus();

  PoleMap* pole_map_;
  BodePlot* bode_;
  NyquistPlot* nyquist_;
  RootLocusPlot* locus_;
  QStackedWidget* views_;
  bool locus_stale_ = true;  // the loop changed since the locus was drawn
  std::optional<regsim::ControlSystem> loop_;
  std::optional<regsim::PIDController> closed_pid_;
};
