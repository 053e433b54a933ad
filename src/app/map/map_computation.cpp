/*
 * Computes a tuning map on a worker thread. compute fills map_ or failure_ and sets finished_
 * last; take gives nothing before that, then joins the thread and moves the map out, so it serves
 * one call.
 */
#include "map/map_computation.h"

#include <exception>
#include <new>
#include <system_error>

MapComputation::MapComputation(const regsim::MapRequest& request) : total_(request.points()) {
  try {
    // The request is copied, as the caller's may not outlive the constructor.
    thread_ = std::thread([this, request] { compute(request); });
  } catch (const std::system_error&) {
    failure_ = "nie udało się uruchomić wątku obliczeń";
    // With no thread to set it, the flag is set here, or whoever polls would wait for ever.
    finished_ = true;
  }
}

MapComputation::~MapComputation() {
  cancel();
  if (thread_.joinable()) thread_.join();
}

void MapComputation::compute(const regsim::MapRequest& request) {
  try {
    map_ = regsim::compute_tuning_map(request, progress_);
  } catch (const std::bad_alloc&) {
    failure_ = "za mało pamięci na mapę tej rozdzielczości";
  } catch (const std::exception& e) {
    failure_ = e.what();
  }
  // Last: the window reads the map only after seeing this.
  finished_ = true;
}

std::optional<regsim::TuningMap> MapComputation::take() {
  if (!finished_) return std::nullopt;
  if (thread_.joinable()) thread_.join();
  return std::move(map_);
}
