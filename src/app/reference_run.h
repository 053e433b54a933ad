#pragma once

#include <optional>

#include "run_series.h"

// An earlier run kept for comparison: a copy of the series at the moment
// the user kept it, or a run file read as "Wczytaj CSV" reads it (by the
// window's one loader). It is only drawn; the run series, the saved file and
// the readout never see it.
class ReferenceRun {
 public:
  // Keeps a copy of `series`. False when memory ran out: the reference
  // there was stays.
  bool keep(const regsim::RunSeries& series);
  // Takes over a series read from a file.
  void adopt(regsim::RunSeries&& series) { series_ = std::move(series); }
  void clear() { series_.reset(); }
  // The kept series, or nullptr when there is none.
  const regsim::RunSeries* series() const { return series_ ? &*series_ : nullptr; }

 private:
  std::optional<regsim::RunSeries> series_;
};
