#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

#include "report/lab_report.h"

class QCPPainter;
class QCustomPlot;
class QPdfWriter;

// Paints a lab report on A4 pages with Qt's own PDF writer: real text in
// embedded fonts (searchable, copied as text), the figure of the run as
// "Eksportuj wykres" draws it, in vectors. Long texts wrap and go on over
// as many pages as they need; every page is numbered "strona N z M".
class ReportWriter {
 public:
  // Writes `report` to `path`, whole or not at all (as every file of this
  // program), with `figure` where the run belongs (nullptr: none). Returns
  // why it was not written, in Polish, or an empty text.
  static QString write(const QString& path, const LabReport& report, QCustomPlot* figure);

 private:
  struct Cell {
    QString text;
    QFont font;
    QColor colour;
  };
  using Row = std::vector<Cell>;

  ReportWriter(QPdfWriter& pdf, const LabReport& report, QCustomPlot* figure, int pages);
  // Lays the report out and, with a painter, paints it; returns the pages
  // it takes. A pass without a painter counts the pages for the footers.
  int paint(QCPPainter* painter);

  void draw_title();
  void draw_details();
  void draw_task();
  void draw_grading();
  void draw_figure();
  void draw_figures();
  void draw_analysis();
  void draw_settings();
  void draw_remarks();

  // A section's title, on the page of at least `keep` of what follows.
  void heading(const QString& text, double keep = 0);
  void paragraph(const QString& text, const QFont& font, const QColor& colour);
  // Rows of cells in columns of these shares of the width under `title`
  // (none: empty); a row never splits, a short table stays on one page and
  // a long one that goes on over a page repeats its header.
  void table(const QString& title, const std::vector<double>& shares, const Row& header, const std::vector<Row>& rows);
  void draw_row(const std::vector<double>& shares, const Row& row, double height, bool shaded);
  double row_height(const std::vector<double>& shares, const Row& row) const;
  // Starts a new page unless `height` fits below the present line.
  void make_room(double height);
  void next_page();
  void draw_footer();

  QFont font(double points, bool bold = false) const;
  Cell cell(const QString& text, double points = 8.5, bool bold = false, QColor colour = Qt::black) const;
  double pt(double points) const;  // in device units

  QPdfWriter& pdf_;
  const LabReport& report_;
  QCustomPlot* figure_;
  QCPPainter* painter_ = nullptr;
  int pages_;  // the total, known on the painting pass
  int page_ = 1;
  double y_ = 0;
  double width_ = 0;
  double bottom_ = 0;  // where the footer begins
  static constexpr double kPad = 2.5;  // points around the text of a cell
  double pad_ = kPad;
};
