#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

#include "plot/plot_index.h"
#include "series/run_series.h"

class PlotView;
class QCPAbstractItem;
class QLineEdit;
class QMouseEvent;

// The A and B cursors: a Shift click places A, a Ctrl click B, each at the
// sample nearest to the pointer's time, drawn as a vertical line through
// every shown panel. Two read-only fields show B − A: the time and the value
// of the panel last clicked. A cursor belongs to its sample: it goes when the
// window drops that sample or the series is replaced, not when a zoom or a
// pan hides it.
class PlotCursors : public QObject {
  Q_OBJECT

 public:
  enum class Which { A, B };

  PlotCursors(PlotView* plot, const regsim::RunSeries& series, const regsim::PlotIndex& index, QLineEdit* time_field,
              QLineEdit* value_field);

  // Places a cursor at the sample nearest to `time`; the value difference is
  // then read on `panel`.
  void place(Which which, double time, const QString& panel);
  void clear();
  // Index of the cursor's sample in the present series, if it is still there.
  std::optional<std::size_t> index(Which which) const;

 private:
  struct Mark {
    std::uint64_t generation;
    std::uint64_t position;  // dropped samples before it + index when placed
  };

  std::optional<Mark>& mark(Which which) { return which == Which::A ? a_ : b_; }
  const std::optional<Mark>& mark(Which which) const { return which == Which::A ? a_ : b_; }
  void on_press(QMouseEvent* event);
  void refresh();
  void forget_gone();
  void draw_lines();
  void show_difference();

  PlotView* plot_;
  const regsim::RunSeries& series_;
  const regsim::PlotIndex& index_;
  QLineEdit* time_field_;
  QLineEdit* value_field_;
  std::optional<Mark> a_;
  std::optional<Mark> b_;
  QString panel_ = "y";
  QList<QPointer<QCPAbstractItem>> items_;
};
