#include "report/report_writer.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <qcustomplot.h>

#include "files/file_saving.h"

namespace {

// What the PDF's units are: the plot's own resolution, so that the figure,
// drawn in its on-screen proportions of lines and text, keeps them on the
// page as "Eksportuj wykres" keeps them in a PDF of its own.
constexpr int kDefaultDpi = 96;

const QColor kGrey(0x55, 0x55, 0x55);
const QColor kRule(0xbb, 0xbb, 0xbb);
const QColor kShade(0xf2, 0xf2, 0xf2);
// The marks of the tab "Zadanie": told apart by sign and word as much as by
// colour, and blue against orange stays apart in the common colour blindness.
const QColor kPassed(0x1f, 0x5f, 0xbf);
const QColor kFailed(0xd9, 0x73, 0x0d);

// Text laid out in lines of one width with the PDF's metrics; a word too
// long for a line (a hash, a path) is broken where it must be.
struct LaidText {
  std::vector<std::unique_ptr<QTextLayout>> blocks;
  double height = 0;
};

LaidText lay_out(const QString& text, const QFont& font, QPaintDevice* device, double width) {
  LaidText laid;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (const QString& block : text.split('\n')) {
    auto layout = std::make_unique<QTextLayout>(block, font, device);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, laid.height));
      laid.height += line.height();
    }
    layout->endLayout();
    laid.blocks.push_back(std::move(layout));
  }
  return laid;
}

QString mark_text(LabReport::Mark mark) {
  switch (mark) {
    case LabReport::Mark::Passed:
      return "✔ tak";
    case LabReport::Mark::Failed:
      return "✘ nie";
    case LabReport::Mark::Missing:
      break;
  }
  return "— brak wartości";
}

QColor mark_colour(LabReport::Mark mark) {
  switch (mark) {
    case LabReport::Mark::Passed:
      return kPassed;
    case LabReport::Mark::Failed:
      return kFailed;
    case LabReport::Mark::Missing:
      break;
  }
  return kGrey;
}

}  // namespace

QString ReportWriter::write(const QString& path, const LabReport& report, QCustomPlot* figure) {
  // Drawn in memory first, as an exported figure is: the PDF writer tells
  // nothing of a write that failed, the file saving names the reason.
  QBuffer drawn;
  drawn.open(QIODevice::WriteOnly);
  // What the screen shows, ranges and lines up to date, as an export has it.
  if (figure) figure->replot(QCustomPlot::rpImmediateRefresh);
  {
    QPdfWriter pdf(&drawn);
    pdf.setResolution(figure ? figure->logicalDpiY() : kDefaultDpi);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Portrait);
    pdf.setPageMargins(QMarginsF(18, 14, 18, 12), QPageLayout::Millimeter);
    pdf.setTitle(report.title);
    pdf.setCreator(report.program);
    const int pages = ReportWriter(pdf, report, figure, 0).paint(nullptr);
    QCPPainter painter;
    if (!painter.begin(&pdf)) return "nie udało się narysować raportu";
    painter.setMode(QCPPainter::pmVectorized);
    painter.setRenderHint(QPainter::Antialiasing);
    ReportWriter(pdf, report, figure, pages).paint(&painter);
    if (!painter.end()) return "nie udało się narysować raportu";
  }
  const QByteArray& bytes = drawn.data();
  return save_file(path, [&bytes](const FileSink& sink) {
    return sink(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
}

ReportWriter::ReportWriter(QPdfWriter& pdf, const LabReport& report, QCustomPlot* figure, int pages)
    : pdf_(pdf), report_(report), figure_(figure), pages_(pages) {
  width_ = pdf.width();
  bottom_ = pdf.height() - pt(16);
}

int ReportWriter::paint(QCPPainter* painter) {
  painter_ = painter;
  page_ = 1;
  y_ = 0;
  draw_title();
  draw_details();
  draw_task();
  draw_grading();
  // What changed the settings read bears on the marks: next to them.
  draw_remarks();
  if (report_.not_graded_reason.isEmpty()) {
    draw_figure();
    draw_figures();
    draw_analysis();
    draw_settings();
  }
  draw_footer();
  return page_;
}

double ReportWriter::pt(double points) const { return points * pdf_.logicalDpiY() / 72.0; }

QFont ReportWriter::font(double points, bool bold) const {
  // DejaVu holds every letter of Polish and the signs the figures use
  // (ρ, ζ, ω, ∞, ✔, ✘).
  QFont f("DejaVu Sans");
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

ReportWriter::Cell ReportWriter::cell(const QString& text, double points, bool bold, QColor colour) const {
  return {text, font(points, bold), colour};
}

void ReportWriter::make_room(double height) {
  if (y_ > 0 && y_ + height > bottom_) next_page();
}

void ReportWriter::next_page() {
  draw_footer();
  if (painter_) pdf_.newPage();
  ++page_;
  y_ = 0;
}

void ReportWriter::draw_footer() {
  if (!painter_) return;
  const QFont f = font(7);
  painter_->setFont(f);
  painter_->setPen(kGrey);
  const QRectF line(0, bottom_ + pt(6), width_, pt(10));
  const QString number = QString("strona %1 z %2").arg(page_).arg(pages_);
  const QFontMetricsF metrics(f, &pdf_);
  // A long title gives way to the page's number.
  const QString left = metrics.elidedText(report_.program + " · " + report_.title, Qt::ElideRight,
                                          width_ - metrics.horizontalAdvance(number) - pt(12));
  painter_->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, left);
  painter_->drawText(line, Qt::AlignRight | Qt::AlignVCenter, number);
  painter_->setPen(QPen(kRule, 0));
  painter_->drawLine(QPointF(0, bottom_ + pt(4)), QPointF(width_, bottom_ + pt(4)));
}

void ReportWriter::paragraph(const QString& text, const QFont& f, const QColor& colour) {
  const LaidText laid = lay_out(text, f, &pdf_, width_);
  // Line by line: a long text goes on over the next page.
  for (const auto& block : laid.blocks) {
    for (int i = 0; i < block->lineCount(); ++i) {
      const QTextLine line = block->lineAt(i);
      make_room(line.height());
      if (painter_) {
        painter_->setPen(colour);
        line.draw(painter_, QPointF(0, y_ - line.y()));
      }
      y_ += line.height();
    }
  }
}

void ReportWriter::heading(const QString& text, double keep) {
  // Kept on one page with what it heads, at least its first lines.
  const double height = pt(13) + lay_out(text, font(11.5, true), &pdf_, width_).height;
  make_room(height + std::max(keep, pt(40)));
  y_ += pt(9);
  paragraph(text, font(11.5, true), Qt::black);
  if (painter_) {
    painter_->setPen(QPen(kRule, 0));
    painter_->drawLine(QPointF(0, y_ + pt(1.5)), QPointF(width_, y_ + pt(1.5)));
  }
  y_ += pt(4);
}

double ReportWriter::row_height(const std::vector<double>& shares, const Row& row) const {
  const double pad = pt(pad_);
  double height = 0;
  for (std::size_t i = 0; i < row.size() && i < shares.size(); ++i) {
    const double w = shares[i] * width_ - 2 * pad;
    height = std::max(height, lay_out(row[i].text, row[i].font, &pdf_, w).height);
  }
  return height + 2 * pad;
}

void ReportWriter::draw_row(const std::vector<double>& shares, const Row& row, double height, bool shaded) {
  if (!painter_) return;
  const double pad = pt(pad_);
  if (shaded) painter_->fillRect(QRectF(0, y_, width_, height), kShade);
  double x = 0;
  for (std::size_t i = 0; i < row.size() && i < shares.size(); ++i) {
    const double w = shares[i] * width_;
    const LaidText laid = lay_out(row[i].text, row[i].font, &pdf_, w - 2 * pad);
    painter_->setPen(row[i].colour);
    for (const auto& block : laid.blocks) block->draw(painter_, QPointF(x + pad, y_ + pad));
    x += w;
  }
}

void ReportWriter::table(const QString& title, const std::vector<double>& shares, const Row& header,
                         const std::vector<Row>& rows) {
  const double header_height = header.empty() ? 0 : row_height(shares, header);
  const auto put_header = [&] {
    if (header.empty()) return;
    draw_row(shares, header, header_height, false);
    y_ += header_height;
    if (painter_) {
      painter_->setPen(QPen(kRule, 0));
      painter_->drawLine(QPointF(0, y_), QPointF(width_, y_));
    }
  };
  // A short table stays whole on one page; a long one starts where it can.
  double whole = header_height;
  for (const Row& row : rows) whole += row_height(shares, row);
  const double start =
      whole < 0.4 * bottom_ ? whole : header_height + (rows.empty() ? 0 : row_height(shares, rows.front()));
  if (!title.isEmpty()) heading(title, start);
  make_room(start);
  put_header();
  // The last rows go over together: a page never holds one row alone.
  constexpr std::size_t kLastTogether = 3;
  double last_rows = 0;
  for (std::size_t r = rows.size() - std::min(rows.size(), kLastTogether); r < rows.size(); ++r) {
    last_rows += row_height(shares, rows[r]);
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const double height = row_height(shares, rows[r]);
    const bool last_start = r > 0 && r + kLastTogether == rows.size();
    if (y_ + height > bottom_ || (last_start && y_ + last_rows > bottom_)) {
      next_page();
      put_header();
    }
    draw_row(shares, rows[r], height, r % 2 == 1);
    y_ += height;
  }
}

void ReportWriter::draw_title() {
  paragraph("regsim — raport z ćwiczenia", font(8), kGrey);
  y_ += pt(4);
  paragraph(report_.title, font(16, true), Qt::black);
  y_ += pt(6);
}

void ReportWriter::draw_details() {
  std::vector<Row> rows;
  for (const LabReport::Line& line : report_.details) {
    Cell value = cell(line.text, 9);
    if (line.fixed_width) {
      value.font.setFamily("DejaVu Sans Mono");
      value.font.setPointSizeF(8);
    }
    rows.push_back({cell(line.label, 9, true), value});
  }
  table({}, {0.25, 0.75}, {}, rows);
}

void ReportWriter::draw_task() {
  if (report_.task_text.isEmpty()) return;
  heading("Zadanie");
  paragraph(report_.task_text, font(9.5), Qt::black);
}

void ReportWriter::draw_grading() {
  if (report_.points.isEmpty()) return;
  heading("Ocena");
  if (!report_.not_graded_reason.isEmpty()) {
    paragraph(report_.not_graded_reason, font(10, true), kFailed);
    y_ += pt(4);
  }
  if (!report_.grading.isEmpty()) {
    paragraph(report_.grading, font(8), kGrey);
    y_ += pt(3);
  }
  std::vector<Row> rows;
  for (const LabReport::Criterion& c : report_.criteria) {
    rows.push_back({cell(c.bound, 9), cell(c.value, 9), cell(mark_text(c.mark), 9, true, mark_colour(c.mark)),
                    cell(QString::number(c.points), 9)});
  }
  table({}, {0.45, 0.22, 0.22, 0.11},
        {cell("Kryterium", 8.5, true), cell("Wartość", 8.5, true), cell("Spełnione", 8.5, true),
         cell("Pkt", 8.5, true)},
        rows);
  y_ += pt(5);
  paragraph(report_.points, font(12, true), Qt::black);
}

void ReportWriter::draw_figure() {
  if (!figure_ || figure_->width() <= 0) return;
  // The figure as wide as the text, in its own proportions, but never more
  // than half a page high; its title and caption go with it.
  double scale = width_ / figure_->width();
  scale = std::min(scale, 0.5 * bottom_ / figure_->height());
  const QSizeF size(figure_->width() * scale, figure_->height() * scale);
  heading("Przebieg", size.height() + pt(3) + lay_out(report_.run, font(8.5), &pdf_, width_).height);
  paragraph(report_.run, font(8.5), kGrey);
  y_ += pt(3);
  make_room(size.height());
  if (painter_) {
    painter_->save();
    painter_->translate((width_ - size.width()) / 2, y_);
    painter_->scale(scale, scale);
    painter_->setClipRect(QRectF(0, 0, figure_->width(), figure_->height()));
    figure_->toPainter(painter_, figure_->width(), figure_->height());
    painter_->restore();
  }
  y_ += size.height();
}

void ReportWriter::draw_figures() {
  // Two figures a row: twelve short lines.
  std::vector<Row> rows;
  const std::vector<LabReport::Line>& lines = report_.figures;
  const std::size_t half = (lines.size() + 1) / 2;
  for (std::size_t i = 0; i < half; ++i) {
    Row row{cell(lines[i].label, 9, true), cell(lines[i].text, 9)};
    if (i + half < lines.size()) {
      row.push_back(cell(lines[i + half].label, 9, true));
      row.push_back(cell(lines[i + half].text, 9));
    }
    rows.push_back(row);
  }
  table("Wskaźniki jakości", {0.22, 0.28, 0.22, 0.28}, {}, rows);
}

void ReportWriter::draw_analysis() {
  std::vector<Row> rows;
  for (const LabReport::Line& line : report_.analysis) rows.push_back({cell(line.label, 9, true), cell(line.text, 9)});
  table("Analiza", {0.3, 0.7}, {}, rows);
}

void ReportWriter::draw_settings() {
  // Forty short rows: closer together than the other tables.
  pad_ = 1.2;
  std::vector<Row> rows;
  for (const LabReport::Setting& s : report_.settings) {
    rows.push_back({cell(s.label, 8.5), cell(s.key, 8, false, kGrey), cell(s.value, 8.5),
                    cell(s.locked ? "zablokowane w zadaniu" : "", 8, false, kGrey)});
  }
  table("Ustawienia", {0.3, 0.27, 0.2, 0.23},
        {cell("Ustawienie", 8.5, true), cell("Klucz", 8.5, true), cell("Wartość", 8.5, true), cell("", 8.5, true)},
        rows);
  pad_ = kPad;
}

void ReportWriter::draw_remarks() {
  if (report_.remarks.isEmpty()) return;
  heading("Uwagi");
  for (const QString& remark : report_.remarks) paragraph("• " + remark, font(9), Qt::black);
}
