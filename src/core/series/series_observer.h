#pragma once

#include <cstddef>

namespace regsim {

class RunSeries;
struct Sample;

// Told by a run series of every change to its samples, right when it
// happens, so that bookkeeping kept beside the series (what the plot needs
// to draw millions of samples quickly) never has to look at all of them
// again. A run records millions of samples a second: pushed() and
// dropping_front() must cost a few nanoseconds and allocate rarely.
class SeriesObserver {
 public:
  virtual ~SeriesObserver() = default;

  // `sample` has just been appended at the back.
  virtual void pushed(const Sample& sample) = 0;
  // The oldest sample of `series` is about to go; it is still there.
  virtual void dropping_front(const RunSeries& series) = 0;
  // Every sample has gone.
  virtual void cleared() = 0;
  // `series` holds other samples now, none of them seen before.
  virtual void replaced(const RunSeries& series) = 0;
  // Samples [from, series.size()) of `series` were filled in place and are
  // final now.
  virtual void settled(const RunSeries& series, std::size_t from) = 0;

 protected:
  SeriesObserver() = default;
  SeriesObserver(const SeriesObserver&) = default;
  SeriesObserver& operator=(const SeriesObserver&) = default;
};

}  // namespace regsim
