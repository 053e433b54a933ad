#pragma once

#include <qcustomplot.h>

// The (t, value) pairs of one plotted line, kept close to their real size.
// A run appends at the back and drops at the front on every tick; the stock
// container would grow its storage geometrically and keep the dropped front
// as slack, well over twice the data at times. Here storage grows and the
// front is reclaimed in steps of 1/32 of the data, so each line costs about
// 16.5 bytes per kept sample, and every step stays amortised O(1).
class PlotLineData : public QCPGraphDataContainer {
 public:
  PlotLineData() { setAutoSqueeze(false); }

  void append(double key, double value) {
    if (mData.size() == mData.capacity()) mData.reserve(mData.size() + mData.size() / 32 + 64);
    add(QCPGraphData(key, value));
  }

  // Drops the points with keys below `key`.
  void drop_before(double key) {
    removeBefore(key);
    if (mPreallocSize > size() / 32 + 64) squeeze(true, false);
  }

  qsizetype reserved_points() const { return mData.capacity(); }
};
