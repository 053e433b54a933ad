#include "series_graph.h"

void fill_decimated(QCPGraphDataContainer& data, const regsim::RunSeries& series, regsim::Sample::Column column,
                    const QCPRange& keys, int pixels, std::vector<regsim::PlotPoint>& scratch) {
  regsim::decimate(series, column, regsim::PixelColumns(keys.lower, keys.upper, pixels), scratch);
  QVector<QCPGraphData> points;
  points.reserve(static_cast<qsizetype>(scratch.size()));
  for (const regsim::PlotPoint& p : scratch) points.append(QCPGraphData(p.key, p.value));
  data.set(points, true);
}

SeriesGraph::SeriesGraph(QCPAxis* key_axis, QCPAxis* value_axis, const regsim::RunSeries& series,
                         regsim::Sample::Column column)
    : QCPGraph(key_axis, value_axis), series_(series), column_(column) {
  // The points are already a few per pixel column; sampling them again
  // could only lose what they were picked to show.
  setAdaptiveSampling(false);
}

void SeriesGraph::refresh() {
  QCPAxis* keys = keyAxis();
  if (!keys) return;
  const QRect panel = keys->axisRect()->rect();
  const int pixels = keys->orientation() == Qt::Horizontal ? panel.width() : panel.height();
  fill_decimated(*data(), series_, column_, keys->range(), pixels, scratch_);
}

void SeriesGraph::draw(QCPPainter* painter) {
  // Drawing follows the layout of this repaint, so the columns match the
  // panel's pixels even right after a resize.
  refresh();
  QCPGraph::draw(painter);
}
