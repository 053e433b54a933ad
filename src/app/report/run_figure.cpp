/*
 * Builds the plot of one run off screen. The constructor sizes the view, shows the panels the
 * exercise switches on, and shades the saturation bands if a u panel came of that. A title is
 * optional and has to be set before saving to appear in the file.
 */
#include "report/run_figure.h"

#include <QFontMetrics>

#include "analysis/point_run.h"
#include "plot/plot_export.h"
#include "plot/saturation_shading.h"

namespace {

PlotView::Switches switches_of(const Exercise& e) {
  PlotView::Switches s;
  s.y = e.show_y;
  s.u = e.show_u;
  s.e = e.show_e;
  s.sp = e.show_sp;
  return s;
}

// The items joined by " · " in lines no wider than `width`.
QString wrapped(const QStringList& items, const QFontMetrics& metrics, int width) {
  QStringList lines;
  QString line;
  for (const QString& item : items) {
    // Tried with the item added: past `width`, the line closes without it and the item opens the
    // next. An item wider than `width` by itself is kept whole on its own line.
    const QString longer = line.isEmpty() ? item : line + " · " + item;
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      lines << line;
      line = item;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines.join('\n');
}

}  // namespace

RunFigure::RunFigure(const regsim::Run& run, const Exercise& exercise)
    : index_(run.series()), plot_(std::make_unique<PlotView>(run.series(), index_)) {
  plot_->resize(kSize);
  plot_->rebuild(switches_of(exercise));
  if (QCPAxisRect* u_panel = plot_->panel_rect("u")) {
    // Owned by the plot, as the window's shading is.
    auto* shading = new SaturationShading(plot_.get(), u_panel);
    shading->set_bands(regsim::saturation_bands_of(run));
  }
}

void RunFigure::set_title(const QStringList& items) {
  if (items.isEmpty()) return;
  auto* title = new QCPTextElement(plot_.get());
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  title->setFont(font);
  title->setText(wrapped(items, QFontMetrics(font, plot_.get()), kSize.width() - 20));
  // Moves the existing rows down, leaving cell (0, 0) free for the title.
  plot_->plotLayout()->insertRow(0);
  plot_->plotLayout()->addElement(0, 0, title);
}

QString RunFigure::save(const QString& path) { return export_plot(*plot_, path).value_or(QString()); }
