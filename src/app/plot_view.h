#pragma once

#include <QPointer>
#include <QStringList>
#include <optional>
#include <qcustomplot.h>

#include "plot_line_data.h"
#include "run_series.h"

// The stacked y / u / e panels. The plotted lines mirror the run series:
// after every sync() they hold exactly what a rebuild from the present series
// would, but a tick only appends its new sample and drops what the window
// dropped, so its cost does not grow with the number of samples kept.
class PlotView : public QCustomPlot {
  Q_OBJECT

 public:
  struct Switches {
    bool y = true;
    bool u = false;
    bool e = false;
    bool sp = true;
    bool operator==(const Switches&) const = default;
  };

  // Which data a line shows.
  enum class Line { Y, SP, U, E };

  explicit PlotView(const regsim::RunSeries& series, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {800, 500}; }

  static QStringList active_panels(const Switches& switches);
  // Builds the panels from scratch for these switches and the present series.
  void rebuild(const Switches& switches);
  // Brings the lines up to date with the series; rebuilds when it must.
  void sync();

  // The panel ("y", "u", "e") under a widget position, or empty.
  QString panel_at(const QPointF& pos) const;
  QCPAxisRect* panel_rect(const QString& panel) const;
  QCPGraph* graph(Line line) const;
  // Points of storage held by all lines (for memory figures).
  qsizetype reserved_points() const;
  // Asks for one repaint when the event loop is idle, at most one per frame.
  void request_repaint();
  const Switches& switches() const { return switches_; }
  std::size_t rebuild_count() const { return rebuilds_; }

 private:
  QCPAxisRect* add_panel(int row, const QString& label);
  QCPGraph* add_line(QCPAxisRect* rect, Line line);
  const std::deque<double>& data_of(Line line) const;
  void fill_all();
  void append_from(std::size_t first);
  void fit_axes();

  const regsim::RunSeries& series_;
  Switches switches_;
  QStringList panels_;
  QList<QPointer<QCPAxisRect>> rects_;
  struct PlottedLine {
    Line line;
    QPointer<QCPGraph> graph;
    QSharedPointer<PlotLineData> data;
  };
  QList<PlottedLine> lines_;
  QTimer repaint_timer_;
  QElapsedTimer since_repaint_;
  qint64 repaint_cost_ns_ = 0;
  QPointer<QCPMarginGroup> margin_group_;
  // Which state of the series the lines show.
  std::uint64_t synced_generation_ = 0;
  std::uint64_t synced_dropped_ = 0;
  std::size_t synced_count_ = 0;
  std::size_t rebuilds_ = 0;
};
