#include "threads/worker_threads.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace regsim {

WorkerThreads::WorkerThreads(ThreadStarter start) : start_(std::move(start)) {
  if (!start_) start_ = [](std::function<void()> job) { return std::thread(std::move(job)); };
}

void WorkerThreads::run(std::size_t count, const std::function<void(std::size_t)>& work) const {
  std::vector<std::exception_ptr> failures(count);
  auto part = [&work, &failures](std::size_t k) {
    try {
      work(k);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  };
  // Everything a failure path needs is allocated before the first thread
  // starts: once one runs, nothing here may throw past its join.
  std::vector<std::size_t> here;  // parts left to this thread
  here.reserve(count);
  here.push_back(0);
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(count);
  } catch (const std::bad_alloc&) {
    // Without room for the handles every part runs here.
  }
  for (std::size_t k = 1; k < count; ++k) {
    std::thread helper;
    if (helpers.size() < helpers.capacity()) {
      try {
        helper = start_([&part, k] { part(k); });
      } catch (...) {
        // No thread (system_error, bad_alloc): the part runs here.
      }
    }
    if (helper.joinable()) {
      helpers.push_back(std::move(helper));
    } else {
      here.push_back(k);
    }
  }
  for (const std::size_t k : here) part(k);
  for (std::thread& h : helpers) {
    if (h.joinable()) h.join();
  }
  for (const std::exception_ptr& f : failures) {
    if (f) std::rethrow_exception(f);
  }
}

std::size_t WorkerThreads::parts_for(std::size_t work, std::size_t per_part) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(work / per_part, 1, std::min<std::size_t>(cores, 8));
}

}  // namespace regsim
