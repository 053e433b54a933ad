#pragma once

#include <QMap>
#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <optional>
#include <qcustomplot.h>

#include "series/run_series.h"

class PlotView;
class QMouseEvent;
class QWheelEvent;

// Zoom and pan of the plot panels. By default the view follows the data:
// every repaint fits the axes to what is plotted. Once the user zooms or pans,
// the view holds the ranges the user gave it until follow_live() or until the
// series is replaced (Start, Reset, a load). The time axes of all panels
// always show the same range.
class PlotNavigation : public QObject {
  Q_OBJECT

 public:
  PlotNavigation(PlotView* plot, const regsim::RunSeries& series);

  bool following() const { return !held_; }
  // Back to fitting the axes to the data at every repaint.
  void follow_live();
  // Scales the time range of every panel around `center` (factor < 1 zooms in).
  void zoom_time(double factor, double center);
  // Scales the value range of one panel around `center`.
  void zoom_value(const QString& panel, double factor, double center);
  // Moves the time range of every panel by `dt` and the value range of `panel` by `dv`.
  void pan(const QString& panel, double dt, double dv);

 signals:
  void following_changed(bool following);

 private:
  struct HeldView {
    QCPRange time;
    QMap<QString, QCPRange> values;  // by panel name
    std::uint64_t generation;        // of the series the view was chosen on
  };
  struct Drag {
    QPoint start;
    QString panel;
    QCPRange time;
    QCPRange value;
    bool moved = false;
  };

  HeldView& hold();
  void apply_held();
  void show_changes();
  void on_press(QMouseEvent* event);
  void on_move(QMouseEvent* event);
  void on_release(QMouseEvent* event);
  void on_wheel(QWheelEvent* event);

  PlotView* plot_;
  const regsim::RunSeries& series_;
  std::optional<HeldView> held_;
  std::optional<Drag> drag_;
};
