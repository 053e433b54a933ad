#pragma once

#include <QPointer>
#include <optional>
#include <qcustomplot.h>
#include <vector>

#include "sweep/tuning_map.h"

// A tuning map drawn: the figure as colours with its scale, the unstable
// points greyed over, the border ρ = 1 as lines, the present gains as a
// cross and the best point as a dot with its value. On a log axis the map
// is drawn over the decimal logarithm of the gain, where its grid is even,
// with the gains themselves written at the ticks. It shows the map it is
// given; it keeps none.
class TuningMapPlot : public QCustomPlot {
  Q_OBJECT

 public:
  explicit TuningMapPlot(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {500, 400}; }

  void show_map(const regsim::TuningMap& map);
  // The present gains on the axes of the map shown; nothing hides the cross.
  void show_present(std::optional<regsim::GainPoint> gains);

  // The grid point under a pixel of the map shown, if any.
  std::optional<std::pair<int, int>> point_at(const QPointF& pixel) const;
  // Where a grid point is drawn, in pixels.
  QPointF pixel_of(int ix, int iy) const;

  QCPColorMap* figure_map() const { return figure_; }
  QCPColorMap* unstable_map() const { return unstable_; }
  QCPColorScale* colour_scale() const { return scale_; }
  QCPGraph* present_graph() const { return present_; }
  QCPGraph* best_graph() const { return best_; }
  const std::vector<QPointer<QCPCurve>>& border_curves() const { return border_; }

 private:
  void draw_colours(const regsim::TuningMap& map);
  void draw_border(const regsim::TuningMap& map);
  void draw_best(const regsim::TuningMap& map);
  void set_axes(const regsim::TuningMap& map);
  QPointF place_of(regsim::GainPoint gains) const;

  QPointer<QCPColorMap> figure_;
  QPointer<QCPColorMap> unstable_;
  QPointer<QCPColorScale> scale_;
  QPointer<QCPGraph> present_;
  QPointer<QCPGraph> best_;
  QPointer<QCPItemText> best_label_;
  std::vector<QPointer<QCPCurve>> border_;
  // The axes of the map shown, for placing points on them.
  regsim::MapAxis x_;
  regsim::MapAxis y_{.gain = regsim::Gain::Ki};
};
