#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "sweep/tuning_map.h"

// A tuning map computed on a thread of its own (which spreads the points
// over one worker per core), so the window keeps answering. Whoever shows
// it asks for the progress and, once finished, takes the map; nothing is
// posted back to the window's thread. Destroying it cancels and waits.
class MapComputation {
 public:
  explicit MapComputation(const regsim::MapRequest& request);
  ~MapComputation();
  MapComputation(const MapComputation&) = delete;
  MapComputation& operator=(const MapComputation&) = delete;

  std::size_t done() const { return progress_.done; }
  std::size_t total() const { return total_; }
  bool finished() const { return finished_; }
  // Every worker stops after the point it is on.
  void cancel() { progress_.cancelled = true; }
  bool cancelled() const { return progress_.cancelled; }
  // Once finished: the map, or nothing when it was cancelled or failed (why
  // it failed, in Polish, is then in failure()).
  std::optional<regsim::TuningMap> take();
  const std::string& failure() const { return failure_; }

 private:
  void compute(const regsim::MapRequest& request);

  regsim::MapProgress progress_;
  std::size_t total_;
  std::atomic<bool> finished_{false};
  std::optional<regsim::TuningMap> map_;
  std::string failure_;
  std::thread thread_;
};
