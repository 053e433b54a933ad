#pragma once

#include <qcustomplot.h>

#include "plot/line_decimator.h"
#include "plot/plot_index.h"
#include "series/run_series.h"

// A plotted line showing one column of a run series against its times. It
// holds no copy of the samples: each time it is drawn it picks a few points
// per pixel column for the key axis' present range and the panel's present
// width, keeping what it picked for the columns whose samples did not change
// since the last repaint, so a repaint costs about the same with a thousand
// samples kept or with millions, and nothing needs mirroring on a tick.
class SeriesGraph : public QCPGraph {
  Q_OBJECT

 public:
  SeriesGraph(QCPAxis* key_axis, QCPAxis* value_axis, const regsim::RunSeries& series, const regsim::PlotIndex& index,
              regsim::Sample::Column column);

  // Picks the points for the present axis range and panel size now (a
  // repaint does it by itself).
  void refresh();
  regsim::Sample::Column column() const { return column_; }
  // True when the line was last drawn as a band of upright strokes, without
  // smoothing.
  bool drawn_as_band() const { return band_; }

 protected:
  void draw(QCPPainter* painter) override;
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;

 private:
  const regsim::RunSeries& series_;
  const regsim::PlotIndex& index_;
  const regsim::Sample::Column column_;
  regsim::LineDecimator decimator_;
  QVector<QCPGraphData> points_;
  bool band_ = false;
};
