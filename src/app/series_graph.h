#pragma once

#include <qcustomplot.h>
#include <vector>

#include "decimation.h"
#include "run_series.h"

// Fills `data` with the points that draw `column` of `series` over the keys
// `keys` spread on `pixels` pixel columns (see regsim::decimate). `scratch`
// is reused between calls to spare allocations.
void fill_decimated(QCPGraphDataContainer& data, const regsim::RunSeries& series, regsim::Sample::Column column,
                    const QCPRange& keys, int pixels, std::vector<regsim::PlotPoint>& scratch);

// A plotted line showing one column of a run series against its times. It
// holds no copy of the samples: each time it is drawn it picks a few points
// per pixel column for the key axis' present range and the panel's present
// width, so a repaint costs about the same with a thousand samples kept or
// with millions, and nothing needs mirroring on a tick.
class SeriesGraph : public QCPGraph {
  Q_OBJECT

 public:
  SeriesGraph(QCPAxis* key_axis, QCPAxis* value_axis, const regsim::RunSeries& series, regsim::Sample::Column column);

  // Picks the points for the present axis range and panel size now (a
  // repaint does it by itself).
  void refresh();
  regsim::Sample::Column column() const { return column_; }

 protected:
  void draw(QCPPainter* painter) override;

 private:
  const regsim::RunSeries& series_;
  const regsim::Sample::Column column_;
  std::vector<regsim::PlotPoint> scratch_;
};
