#include "window/loop_quality_monitor.h"

#include <QStatusBar>
#include <QStringList>
#include <cmath>

#include "run/divergence_watch.h"

#include "plot/plot_view.h"
#include "window/quality_figures_frame.h"
#include "plot/saturation_shading.h"

LoopQualityMonitor::LoopQualityMonitor(const regsim::RunSeries& series, PlotView* plot, QualityFiguresFrame* frame,
                                       std::function<regsim::LoopContext()> context_now, QStatusBar* status)
    : QObject(plot),
      series_(series),
      plot_(plot),
      frame_(frame),
      context_now_(std::move(context_now)),
      status_(status) {
  // Panels and lines are complete by then, and a rebuild of the panels
  // (which deletes the bands with the u panel) is always followed by one.
  connect(plot, &QCustomPlot::beforeReplot, this, &LoopQualityMonitor::refresh);
  text_timer_.setSingleShot(true);
  connect(&text_timer_, &QTimer::timeout, this, &LoopQualityMonitor::show_texts);
  refresh();
}

QString LoopQualityMonitor::divergence_message() { return QString::fromStdString(regsim::divergence_notice()); }

QString LoopQualityMonitor::non_finite_message(const regsim::RunSeries& series) {
  if (series.empty()) return {};
  // Counted from the run's first sample, the one at its start.
  return QString::fromStdString(
      regsim::non_finite_notice(series.at(series.size() - 1), series.dropped() + series.size()));
}

bool LoopQualityMonitor::last_sample_finite(const regsim::Sample& newest) const {
  if (series_.empty()) return true;
  // Zero times a finite value is zero, times an infinite or undefined one
  // undefined: one test for all four, which no sum of large values fools.
  const double probe = 0.0 * newest.y + 0.0 * newest.u + 0.0 * newest.e + 0.0 * newest.sp;
  return std::isfinite(probe);
}

void LoopQualityMonitor::after_sample(const regsim::Sample& sample, bool closed_loop) {
  closed_at_tick_ = closed_loop;
  // Many ticks can come between two repaints ("Maks."): the figures take in
  // the samples before the window drops them, so the latest step stays.
  if (figures_.behind(series_)) figures_.follow(series_, context());
  // Once per run: the first such sample is where to look for the cause.
  if (non_finite_told_.isEmpty() && !last_sample_finite(sample)) {
    non_finite_told_ = non_finite_message(series_);
    if (!non_finite_told_.isEmpty()) {
      // An output past every range has diverged too; this says more.
      divergence_told_ = true;
      if (status_) status_->showMessage(non_finite_told_);
      return;
    }
  }
  if (divergence_told_ || !regsim::output_diverged(sample.y)) return;
  divergence_told_ = true;
  if (status_) status_->showMessage(divergence_message());
}

void LoopQualityMonitor::run_restarted() {
  divergence_told_ = false;
  // The notices spoke of the run that has just ended.
  if (status_ && (status_->currentMessage() == divergence_message() ||
                  (!non_finite_told_.isEmpty() && status_->currentMessage() == non_finite_told_))) {
    status_->clearMessage();
  }
  non_finite_told_.clear();
}

regsim::LoopContext LoopQualityMonitor::context() const {
  regsim::LoopContext context = context_now_();
  if (closed_at_tick_ && *closed_at_tick_ != context.closed) {
    context.closed = *closed_at_tick_;
    // The rest was that of the loop as the switch now stands, not as it ran.
    context.rest.reset();
  }
  return context;
}

regsim::FigureValues LoopQualityMonitor::values() {
  figures_.follow(series_, context());
  return figures_.values(series_);
}

void LoopQualityMonitor::adopt(regsim::LoopFigures figures) {
  figures_ = std::move(figures);
  figures_.moved_into(series_);
}

void LoopQualityMonitor::refresh() {
  figures_.follow(series_, context());
  place_shading();
  if (shading_) shading_->set_bands(figures_.saturation_bands(series_));
  if (text_timer_.isActive()) return;
  const qint64 since = since_texts_.isValid() ? since_texts_.elapsed() : kTextPeriodMs;
  if (since >= kTextPeriodMs) {
    show_texts();
  } else {
    text_timer_.start(static_cast<int>(kTextPeriodMs - since));
  }
}

void LoopQualityMonitor::show_texts() {
  // The series may have moved on since the last repaint.
  figures_.follow(series_, context());
  if (frame_) frame_->show_figures(figures_.values(series_));
  since_texts_.start();
}

void LoopQualityMonitor::place_shading() {
  QCPAxisRect* u_panel = plot_ ? plot_->panel_rect("u") : nullptr;
  if (shading_ && shading_->panel() == u_panel) return;
  delete shading_.data();
  if (u_panel) shading_ = new SaturationShading(plot_, u_panel);
}
