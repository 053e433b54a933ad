// The plots of the "Analiza" tab: the pole map beside the view "Wykres:"
// chooses (Bode, Nyquist or the root locus), and what they are drawn from.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>

#include "analysis/analysis_tab.h"
#include "analysis/bode_plot.h"
#include "analysis/delayed_loop.h"
#include "figures/loop_figures.h"
#include "analysis/nyquist_plot.h"
#include "analysis/pid_tuning.h"
#include "analysis/pole_map.h"
#include "analysis/robustness.h"
#include "analysis/root_locus.h"
#include "analysis/root_locus_plot.h"
#include "analysis/simulated_margins.h"

namespace {

// A gain as the fields write it.
QString written_text(double value) { return QString::fromStdString(regsim::figure_text(value)); }

}  // namespace

// Puts the plots side by side and wires the controls to them. The plot widgets and controls
// already exist when this runs; only the stack is created here, so choose_plot and shown_plot
// can't be called before it.
QLayout* AnalysisTab::build_plots() {
  s_plane->setAccessibleName(s_plane->text());
  s_plane->setToolTip("Bieguny kroku symulacji jako s = ln(λ)/dt obok biegunów modelu ciągłego. Przy małym dt "
                      "wszystkie λ skupiają się przy 1; na płaszczyźnie s dają się odróżnić i porównać z modelem.");
  connect(s_plane, &QCheckBox::toggled, this,
          [this](bool on) { pole_map->set_plane(on ? PoleMap::Plane::S : PoleMap::Plane::Z); });
  plots_stack_ = new QStackedWidget;
  // The order fixes the page numbers: 0 Bode, 1 Nyquist, 2 locus. choose_plot passes the combo box
  // index on unchanged and tests for 2, so the entries of plot_choice have to keep the same order.
  for (QWidget* plot : {static_cast<QWidget*>(bode), static_cast<QWidget*>(nyquist), static_cast<QWidget*>(locus_plot)}) {
    plots_stack_->addWidget(plot);
  }
  connect(plot_choice, &QComboBox::currentIndexChanged, this, &AnalysisTab::choose_plot);
  connect(locus_plot, &RootLocusPlot::factor_chosen, this, &AnalysisTab::write_scaled_gains);
  auto* plots = new QHBoxLayout;
  plots->addWidget(pole_map, 2);
  plots->addWidget(plots_stack_, 3);
  return plots;
}

bool AnalysisTab::closed_pid_candidate(const regsim::ControlSystem& loop, bool closed) {
  return closed && std::holds_alternative<regsim::PIDController>(loop.controller);
}

// The cast is not checked at run time: it holds as long as each page put in the stack is a
// QCustomPlot.
QCustomPlot& AnalysisTab::shown_plot() const { return *static_cast<QCustomPlot*>(plots_stack_->currentWidget()); }

void AnalysisTab::choose_plot(int index) {
  plots_stack_->setCurrentIndex(index);
  // The locus costs an eigen-solve per factor: drawn when it is looked at.
  if (index == 2 && locus_stale_) show_locus();
}

void AnalysisTab::show_nyquist(const regsim::ControlSystem& loop) {
  if (!simulated_ || !analysis_.transfer) {
    nyquist->show_loop(std::nullopt, analysis_.scope == regsim::AnalysisScope::NonlinearController
                                         ? "Regulator nieliniowy:\ntransmitancja L nie istnieje"
                                         : "Brak zamkniętej pętli\nz regulatorem PID: nie ma L(jω)");
    return;
  }
  const regsim::LoopTransfer& transfer = *analysis_.transfer;
  // std::get throws for any other controller, so this relies on simulated_ and the transfer being
  // set for a PID loop alone.
  const auto& pid = std::get<regsim::PIDController>(loop.controller);
  // Dense enough that the delay's turns are drawn round, not cut across.
  const int points = static_cast<int>(std::min<std::size_t>(40'000, 4000 + 400 * loop.delay_ticks));
  NyquistPlot::Loop shown;
  shown.model = regsim::response_points([&](double w) { return regsim::loop_at(transfer, w); },
                                        transfer.omega_low / 10, transfer.omega_high * 10, points);
  // The simulated loop is sampled, so its curve ends at π/dt, where a sampled response starts to
  // repeat itself: about 314 rad/s for dt = 0.01 s. The model's curve has no such end and runs a
  // decade past its span on both sides.
  shown.simulated = regsim::response_points(
      [&](double w) { return regsim::tick_loop_at(loop.params, loop.dt, pid, loop.delay_ticks, w); },
      transfer.omega_low / 10, 3.141592653589793 / loop.dt, points);
  if (simulated_->sensitivity_peak) {
    shown.ms = simulated_->sensitivity_peak->value;
  } else if (analysis_.sensitivity_peak) {
    shown.ms = analysis_.sensitivity_peak->value;
  }
  // Gains scaled by k reach the stability limit where 1 + k·L = 0, so L crosses the real axis at
  // -1/k: a factor of 2 is drawn at -0.5.
  for (const regsim::GainCrossing& c : simulated_->crossings) shown.crossings.push_back(-1.0 / c.factor);
  nyquist->show_loop(shown);
}

void AnalysisTab::show_locus() {
  // Cleared before the early return as well, so the note is not set again each time the view is
  // chosen.
  locus_stale_ = false;
  if (!closed_pid_ || !shown_loop_) {
    locus_plot->show_locus(std::nullopt, "Brak zamkniętej pętli\nz regulatorem PID");
    return;
  }
  const regsim::ControlSystem& loop = *shown_loop_;
  // An eigen-solve per factor grows with the cube of the states: fewer
  // factors for a long dead time keep the click quick.
  const double states = 4.0 + static_cast<double>(loop.delay_ticks);
  // Up to 16 ticks (20 states) the full 400 factors are used, 36 ticks (40 states) get 100, and
  // from 60 ticks the floor of 40 holds. In between, the cubic cost times the squared cut grows
  // only linearly with the states.
  const int steps = static_cast<int>(std::clamp(400.0 * std::pow(20.0 / states, 2), 40.0, 400.0));
  locus_plot->show_locus(regsim::root_locus(loop.params, loop.dt, *closed_pid_, loop.delay_ticks, steps));
}

void AnalysisTab::write_scaled_gains(double factor) {
  if (!closed_pid_) return;
  // Scaling starts from the gains closing the loop, not from the fields, so a second click
  // replaces the first instead of compounding it. One common factor changes the size of L but
  // leaves its zeros alone, which is what the locus varies.
  const regsim::PidGains gains =
      regsim::written_gains({factor * closed_pid_->kp, factor * closed_pid_->ki, factor * closed_pid_->kd});
  fields_.kp->edit->setText(written_text(gains.kp));
  fields_.ki->edit->setText(written_text(gains.ki));
  fields_.kd->edit->setText(written_text(gains.kd));
  mark_figures_of_applied_gains(true);
  emit status_message(QString("Wpisano nastawy z linii pierwiastkowych (czynnik ×%1): Kp = %2, Ki = %3, Kd = %4; "
                              "zatwierdza je „Zastosuj regulator”.")
                          .arg(written_text(factor), written_text(gains.kp), written_text(gains.ki), written_text(gains.kd)));
}

