/*
 * Keeps the figures of a run in step with its series and shows them at two rates. Every
 * beforeReplot of the plot runs refresh(), which updates the figures and the saturation bands at
 * once, but the slower texts only when kTextPeriodMs has passed, leaving them to a single-shot
 * timer otherwise. after_tick() supplies the loop state that context() puts before the window's
 * own, and tells of divergence once until run_restarted() rearms it.
 */
#include "loop_quality_monitor.h"

#include <QStatusBar>

#include "plot_view.h"
#include "quality_figures_frame.h"
#include "saturation_shading.h"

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
  // This already calls context_now_, so the callback must be usable during construction.
  refresh();
}

QString LoopQualityMonitor::divergence_message() {
  return "Wyjście obiektu rośnie bez ograniczeń (niestabilny układ lub za duży krok dt).";
}

void LoopQualityMonitor::after_tick(double y, bool closed_loop) {
  closed_at_tick_ = closed_loop;
  if (divergence_told_ || !regsim::output_diverged(y)) return;
  divergence_told_ = true;
  if (status_) status_->showMessage(divergence_message());
}

void LoopQualityMonitor::run_restarted() {
  divergence_told_ = false;
  // The notice spoke of the run that has just ended.
  if (status_ && status_->currentMessage() == divergence_message()) status_->clearMessage();
}

regsim::LoopContext LoopQualityMonitor::context() const {
  regsim::LoopContext context = context_now_();
  if (closed_at_tick_) context.closed = *closed_at_tick_;
  return context;
}

void LoopQualityMonitor::adopt(regsim::LoopFigures figures) {
  figures_ = std::move(figures);
  figures_.moved_into(series_);
}

void LoopQualityMonitor::refresh() {
  figures_.follow(series_, context());
  place_shading();
  if (shading_) shading_->set_bands(figures_.saturation_bands(series_));
  // The pending timer will show the newest figures, so starting it again would only put the texts
  // off at each repaint.
  if (text_timer_.isActive()) return;
  // Before the first showing the clock is invalid; that counts as a full period, so the first
  // texts appear at once.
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
  // refresh() tests shading_ after the delete below, so it must be a pointer that turns null with
  // its object, also when there is no u panel.
  if (shading_ && shading_->panel() == u_panel) return;
  delete shading_.data();
  if (u_panel) shading_ = new SaturationShading(plot_, u_panel);
}
