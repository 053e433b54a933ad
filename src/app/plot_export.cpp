#include "plot_export.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <qcustomplot.h>

namespace {

bool write_png(QCustomPlot& plot, QSaveFile& file) {
  // Twice the pixels of the screen, drawn at twice the scale: the same
  // picture, sharp when printed or zoomed.
  const QPixmap pixmap = plot.toPixmap(plot.width(), plot.height(), 2.0);
  QImageWriter writer(&file, "png");
  return writer.write(pixmap.toImage());
}

bool write_svg(QCustomPlot& plot, QSaveFile& file) {
  QSvgGenerator svg;
  svg.setOutputDevice(&file);
  svg.setSize(plot.size());
  svg.setViewBox(QRect(QPoint(0, 0), plot.size()));
  svg.setTitle("regsim");
  QCPPainter painter;
  if (!painter.begin(&svg)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  plot.toPainter(&painter, plot.width(), plot.height());
  return painter.end();
}

bool write_pdf(QCustomPlot& plot, QSaveFile& file) {
  QPdfWriter pdf(&file);
  // One point per screen pixel, the page the size of the figure.
  pdf.setResolution(72);
  pdf.setPageSize(QPageSize(plot.size(), QPageSize::Point, QString(), QPageSize::ExactMatch));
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
  bool (*write)(QCustomPlot&, QSaveFile&) = nullptr;
  if (type == "png") {
    write = write_png;
  } else if (type == "svg") {
    write = write_svg;
  } else if (type == "pdf") {
    write = write_pdf;
  } else {
    return QString("Nie zapisano wykresu do pliku %1:\nnieznany typ pliku; wybierz PNG, SVG lub PDF.").arg(path);
  }
  // What the screen shows, ranges and lines up to date.
  plot.replot(QCustomPlot::rpImmediateRefresh);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !write(plot, file) || !file.commit()) {
    const QString reason = file.errorString().isEmpty() ? QString("błąd zapisu") : file.errorString();
    file.cancelWriting();
    return QString("Nie udało się zapisać wykresu do pliku %1:\n%2").arg(path, reason);
  }
  return std::nullopt;
}
