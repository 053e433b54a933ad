#include "plot/series_graph.h"

namespace {

// A line that climbs and falls more than this many pixels per pixel column on
// average fills its columns with upright strokes; smoothing their edges
// changes nothing one can see there, and costs a third of a repaint.
constexpr double kBandTravel = 4.0;

}  // namespace

SeriesGraph::SeriesGraph(QCPAxis* key_axis, QCPAxis* value_axis, const regsim::RunSeries& series,
                         const regsim::PlotIndex& index, regsim::Sample::Column column)
    : QCPGraph(key_axis, value_axis), series_(series), index_(index), column_(column) {
  // The points are already a few per pixel column; sampling them again
  // could only lose what they were picked to show.
  setAdaptiveSampling(false);
}

void SeriesGraph::refresh() {
  QCPAxis* keys = keyAxis();
  QCPAxis* values = valueAxis();
  if (!keys || !values) return;
  const QRect panel = keys->axisRect()->rect();
  const bool across = keys->orientation() == Qt::Horizontal;
  const int pixels = across ? panel.width() : panel.height();
  const QCPRange range = keys->range();
  const std::vector<regsim::PlotPoint>& picked =
      decimator_.points(series_, index_, column_, range.lower, range.upper, pixels);
  const double value_pixels = across ? panel.height() : panel.width();
  const double travel = regsim::value_travel(picked) / values->range().size() * value_pixels;
  band_ = pixels > 0 && travel > kBandTravel * pixels;
  // A band's strokes stand upright in the middle of their columns: a stroke
  // from a column's lowest sample to its highest, a fraction of a pixel
  // apart in time, would otherwise lean across two pixel columns and leave
  // each of them half drawn.
  const regsim::GridColumns& grid = decimator_.grid();
  const bool upright = band_ && grid.valid();
  points_.resize(static_cast<qsizetype>(picked.size()));
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const double key = upright ? (grid.index(picked[i].key) + 0.5) / grid.scale() : picked[i].key;
    points_[static_cast<qsizetype>(i)] = {key, picked[i].value};
  }
  data()->set(points_, true);
}

void SeriesGraph::draw(QCPPainter* painter) {
  // Drawing follows the layout of this repaint, so the columns match the
  // panel's pixels even right after a resize.
  refresh();
  QCPGraph::draw(painter);
}

void SeriesGraph::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  QCPGraph::applyDefaultAntialiasingHint(painter);
  if (band_) painter->setAntialiasing(false);
}
