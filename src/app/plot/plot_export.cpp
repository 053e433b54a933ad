#include "plot/plot_export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include "files/figure_file.h"
#include "files/file_saving.h"

namespace {

bool render_png(QCustomPlot& plot, QIODevice& out) {
  // Twice the pixels of the screen, drawn at twice the scale: the same
  // picture, sharp when printed or zoomed.
  const QPixmap pixmap = plot.toPixmap(plot.width(), plot.height(), 2.0);
  QImageWriter writer(&out, "png");
  return writer.write(pixmap.toImage());
}

// Text sizes given in points become device units by the device's
// resolution; at the screen's, text and legend keep their on-screen size
// against the lines and the page, one unit being one screen pixel.
int screen_dpi(const QCustomPlot& plot) { return plot.logicalDpiY(); }

bool render_svg(QCustomPlot& plot, QIODevice& out) {
  QSvgGenerator svg;
  svg.setOutputDevice(&out);
  svg.setResolution(screen_dpi(plot));
  svg.setSize(plot.size());
  svg.setViewBox(QRect(QPoint(0, 0), plot.size()));
  svg.setTitle("regsim");
  QCPPainter painter;
  if (!painter.begin(&svg)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  plot.toPainter(&painter, plot.width(), plot.height());
  return painter.end();
}

bool render_pdf(QCustomPlot& plot, QIODevice& out) {
  QPdfWriter pdf(&out);
  const int dpi = screen_dpi(plot);
  pdf.setResolution(dpi);
  // The page the size of the figure as the screen shows it.
  const QSizeF page = QSizeF(plot.size()) * 72.0 / dpi;
  pdf.setPageSize(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setCreator("regsim");
  QCPPainter painter;
  if (!painter.begin(&pdf)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  plot.toPainter(&painter, plot.width(), plot.height());
  return painter.end();
}

}  // namespace

std::optional<QString> export_plot(QCustomPlot& plot, const QString& path) {
  const QString type = QFileInfo(path).suffix().toLower();
  bool (*render)(QCustomPlot&, QIODevice&) = nullptr;
  if (type == "png") {
    render = render_png;
  } else if (type == "svg") {
    render = render_svg;
  } else if (type == "pdf") {
    render = render_pdf;
  } else {
    return QString("Nie zapisano wykresu do pliku %1:\n%2.").arg(path, figure_type_refusal());
  }
  // What the screen shows, ranges and lines up to date.
  plot.replot(QCustomPlot::rpImmediateRefresh);
  // Drawn in memory first: the painters and image writers say little of
  // what failed, and nothing of a write that failed in a buffer. The file
  // is then saved as a run file is, with the same reasons.
  QBuffer drawn;
  drawn.open(QIODevice::WriteOnly);
  if (!render(plot, drawn)) {
    return QString("Nie udało się zapisać wykresu do pliku %1:\nnie udało się narysować wykresu").arg(path);
  }
  const QByteArray& bytes = drawn.data();
  const QString failure = save_file(path, [&bytes](const FileSink& sink) {
    return sink(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
  if (!failure.isEmpty()) return QString("Nie udało się zapisać wykresu do pliku %1:\n%2").arg(path, failure);
  return std::nullopt;
}
