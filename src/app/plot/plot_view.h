#pragma once

#include <QPointer>
#include <QStringList>
#include <array>
#include <optional>
#include <qcustomplot.h>

#include "run/pid_parts.h"
#include "plot/plot_index.h"
#include "series/run_series.h"
#include "plot/series_graph.h"

// The stacked y / u / e panels. The lines read the run series when they are
// drawn, a few points per pixel column (SeriesGraph), so a tick only asks
// for a repaint and neither a tick nor a repaint grows with the samples kept.
class PlotView : public QCustomPlot {
  Q_OBJECT

 public:
  struct Switches {
    bool y = true;
    bool u = false;
    bool e = false;
    bool sp = true;
    // The PID's parts, thin lines in the u panel.
    bool p = false;
    bool i = false;
    bool d = false;
    bool operator==(const Switches&) const = default;
  };

  // Which data a line shows.
  enum class Line { Y, SP, U, E };

  // `index` is the series' plot index, kept up to date beside it.
  PlotView(const regsim::RunSeries& series, const regsim::PlotIndex& index, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {800, 500}; }

  static QStringList active_panels(const Switches& switches);
  // Builds the panels from scratch for these switches and the present series.
  void rebuild(const Switches& switches);
  // Shows the present series: asks for a repaint.
  void sync();

  // The panel ("y", "u", "e") under a widget position, or empty.
  QString panel_at(const QPointF& pos) const;
  QCPAxisRect* panel_rect(const QString& panel) const;
  SeriesGraph* graph(Line line) const;
  // A run to compare with, with its plot index, drawn under the lines of the
  // run as thin lighter lines of the same colours (nullptr: none). Both must
  // outlive their use here.
  void set_reference(const regsim::RunSeries* reference, const regsim::PlotIndex* index);
  SeriesGraph* reference_graph(Line line) const;
  // A model's response drawn dashed over y in the y panel, named in its
  // legend. It belongs to the samples it was fitted to: once the series is
  // emptied (Start, Reset, a load) it is gone.
  void set_model_curve(const QVector<double>& t, const QVector<double>& y, const QString& name);
  void clear_model_curve();
  // Where the PID's parts are kept (the run's), for the lines P, I, D.
  void set_pid_parts(const regsim::PidParts* parts) { pid_parts_ = parts; }
  // The line of the PID's proportional (0), integral (1) or derivative (2)
  // share of u, while it is drawn.
  QCPGraph* pid_part_graph(int part) const;
  QCPGraph* model_graph() const { return model_graph_.data(); }
  // Points held by all lines since their last drawing (for memory figures).
  qsizetype reserved_points() const;
  // Asks for one repaint when the event loop is idle, at most one per frame.
  void request_repaint();
  // A run at full speed ("Maks.") is shown 30 times a second, however
  // little of the time its repaints take; other runs at every frame while
  // repaints take at most a fifth of the time.
  void set_full_speed(bool full) { full_speed_ = full; }
  const Switches& switches() const { return switches_; }
  std::size_t rebuild_count() const { return rebuilds_; }

 signals:
  // The axes were just fitted to the data, before the lines pick their
  // points for the shown range: the place to put a view the user chose.
  void axes_fitted();

 private:
  QCPAxisRect* add_panel(int row, const QString& label);
  QCPGraph* add_line(QCPAxisRect* rect, Line line);
  void add_reference_line(QCPAxisRect* rect, Line line);
  void add_model_line(QCPAxisRect* rect);
  void add_pid_part_lines(QCPAxisRect* rect);
  std::optional<regsim::AxisBounds> refresh_pid_part_lines();
  bool model_outlived() const;
  void fit_axes();

  const regsim::RunSeries& series_;
  const regsim::PlotIndex& index_;
  Switches switches_;
  QStringList panels_;
  QList<QPointer<QCPAxisRect>> rects_;
  struct PlottedLine {
    Line line;
    QPointer<SeriesGraph> graph;
  };
  QList<PlottedLine> lines_;
  const regsim::RunSeries* reference_ = nullptr;
  const regsim::PlotIndex* reference_index_ = nullptr;
  QList<PlottedLine> reference_lines_;
  struct ModelCurve {
    QVector<double> t;
    QVector<double> y;
    QString name;
    std::uint64_t generation;  // of the series it was fitted to
  };
  std::optional<ModelCurve> model_curve_;
  const regsim::PidParts* pid_parts_ = nullptr;
  std::array<QPointer<QCPGraph>, 3> pid_part_graphs_{};
  QPointer<QCPGraph> model_graph_;
  QTimer repaint_timer_;
  QElapsedTimer since_repaint_;
  qint64 repaint_cost_ns_ = 0;
  bool full_speed_ = false;
  QPointer<QCPMarginGroup> margin_group_;
  std::size_t rebuilds_ = 0;
};
