/*
 * Shows one analysed loop as a pole map beside a stack of three response views. Each new loop
 * redraws the pole map, Bode and Nyquist at once, while the locus is only marked stale and drawn
 * when its view is in front. For that later drawing the widget keeps its own copies of the loop
 * and of the PID closing it. A click on the locus is passed on as a signal, and changing the gains
 * is left to the receiver.
 */
#include "analysis/loop_plots.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <algorithm>
#include <cmath>

#include "analysis/bode_plot.h"
#include "analysis/delayed_loop.h"
#include "analysis/nyquist_plot.h"
#include "analysis/pole_map.h"
#include "analysis/robustness.h"
#include "analysis/root_locus.h"
#include "analysis/root_locus_plot.h"

LoopPlots::LoopPlots(QWidget* parent)
    : QWidget(parent),
      pole_map_(new PoleMap(this)),
      bode_(new BodePlot(this)),
      nyquist_(new NyquistPlot(this)),
      locus_(new RootLocusPlot(this)),
      views_(new QStackedWidget(this)) {
  // Pages must be added in the order of the enum View, whose values serve as page indices.
  for (QWidget* view : {static_cast<QWidget*>(bode_), static_cast<QWidget*>(nyquist_), static_cast<QWidget*>(locus_)}) {
    views_->addWidget(view);
  }
  connect(locus_, &RootLocusPlot::factor_chosen, this, &LoopPlots::factor_chosen);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(pole_map_, 2);
  row->addWidget(views_, 3);
}

void LoopPlots::show_loop(const regsim::ControlSystem& loop, bool closed, const regsim::LoopAnalysis& analysis,
                          const std::optional<regsim::SimulatedMargins>& simulated,
                          const std::optional<regsim::PIDController>& closed_pid) {
  // The third set maps each simulated pole to s = ln(λ)/dt, so it can be compared with the
  // continuous poles: λ = 0.9 at dt = 0.01 s gives about -10.5.
  pole_map_->show_poles({analysis.discrete_poles, analysis.exact_poles,
                         regsim::continuous_equivalents(analysis.discrete_poles, loop.dt), analysis.continuous_poles});
  show_bode(loop, closed, analysis);
  show_nyquist(loop, analysis, simulated);
  // Copied, because choose may draw the locus long after the caller's references have ended. All
  // three members must be set before show_locus, which reads them and clears the flag.
  loop_ = loop;
  closed_pid_ = closed_pid;
  locus_stale_ = true;
  if (views_->currentIndex() == Locus) show_locus();
}

void LoopPlots::choose(int view) {
  views_->setCurrentIndex(view);
  // Going back to an unchanged locus costs nothing, as the flag is then already down.
  if (view == Locus && locus_stale_) show_locus();
}

QCustomPlot& LoopPlots::shown_plot() const { return *static_cast<QCustomPlot*>(views_->currentWidget()); }

void LoopPlots::show_bode(const regsim::ControlSystem& loop, bool closed, const regsim::LoopAnalysis& analysis) {
  std::vector<regsim::BodePoint> simulated_response;
  // get_if gives null for another controller, so Bode then gets no simulated curve but still shows
  // the analysis or its note.
  const auto* pid = std::get_if<regsim::PIDController>(&loop.controller);
  if (closed && pid && analysis.transfer) {
    // Dense enough that the delay's turns between points stay below half a turn.
    const int points = static_cast<int>(std::min<std::size_t>(20'000, 2000 + 8 * loop.delay_ticks * 100));
    simulated_response = regsim::tick_bode_points(loop.params, loop.dt, *pid, loop.delay_ticks,
                                                  analysis.transfer->omega_low, analysis.transfer->omega_high, points);
  }
  bode_->show_loop(analysis, simulated_response);
}

void LoopPlots::show_nyquist(const regsim::ControlSystem& loop, const regsim::LoopAnalysis& analysis,
                             const std::optional<regsim::SimulatedMargins>& simulated) {
  // Past this check the controller is taken to be a PID: std::get below throws otherwise, so
  // callers may pass simulated margins only for such a loop.
  if (!simulated || !analysis.transfer) {
    nyquist_->show_loop(std::nullopt, analysis.scope == regsim::AnalysisScope::NonlinearController
                                          ? "Regulator nieliniowy:\ntransmitancja L nie istnieje"
                                          : "Brak zamkniętej pętli\nz regulatorem PID: nie ma L(jω)");
    return;
  }
  const regsim::LoopTransfer& transfer = *analysis.transfer;
  const auto& pid = std::get<regsim::PIDController>(loop.controller);
  // Dense enough that the delay's turns are drawn round, not cut across.
  const int points = static_cast<int>(std::min<std::size_t>(40'000, 4000 + 400 * loop.delay_ticks));
  NyquistPlot::Loop shown;
  shown.model = regsim::response_points([&](double w) { return regsim::loop_at(transfer, w); },
                                        transfer.omega_low / 10, transfer.omega_high * 10, points);
  shown.simulated = regsim::response_points(
      [&](double w) { return regsim::tick_loop_at(loop.params, loop.dt, pid, loop.delay_ticks, w); },
      transfer.omega_low / 10, 3.141592653589793 / loop.dt, points);
  // The simulated loop's peak takes precedence, with the model's as the fallback. With neither, ms
  // is left unset.
  if (simulated->sensitivity_peak) {
    shown.ms = simulated->sensitivity_peak->value;
  } else if (analysis.sensitivity_peak) {
    shown.ms = analysis.sensitivity_peak->value;
  }
  // A loop whose gains may grow by a factor of 4 before the limit crosses the real axis at -0.25.
  for (const regsim::GainCrossing& c : simulated->crossings) shown.crossings.push_back(-1.0 / c.factor);
  nyquist_->show_loop(shown);
}

void LoopPlots::show_locus() {
  locus_stale_ = false;
  if (!closed_pid_ || !loop_) {
    locus_->show_locus(std::nullopt, "Brak zamkniętej pętli\nz regulatorem PID");
    return;
  }
  const regsim::ControlSystem& loop = *loop_;
  // An eigen-solve per factor grows with the cube of the states: fewer
  // factors for a long dead time keep the click quick.
  const double states = 4.0 + static_cast<double>(loop.delay_ticks);
  // The square root of the cut is 20/states: 40 states get a quarter of the 400 factors, and the
  // floor of 40 is reached at 64.
  const int steps = static_cast<int>(std::clamp(400.0 * std::pow(20.0 / states, 2), 40.0, 400.0));
  locus_->show_locus(regsim::root_locus(loop.params, loop.dt, *closed_pid_, loop.delay_ticks, steps));
}
