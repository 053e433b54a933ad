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
    // Without a thread the part runs here.
    if (helpers.size() < helpers.capacity()) helper = try_start([&part, k] { part(k); });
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

WorkerTeam WorkerThreads::start(std::size_t count, std::function<void(std::size_t)> work) const {
  WorkerTeam team;
  // As in run(): all a failure needs is there before the first thread runs.
  try {
    team.shared_ = std::make_unique<WorkerTeam::Shared>(
        WorkerTeam::Shared{std::move(work), std::vector<std::exception_ptr>(count)});
    team.threads_.reserve(count);
  } catch (const std::bad_alloc&) {
    team.shared_.reset();
    return team;  // no part started
  }
  WorkerTeam::Shared* shared = team.shared_.get();
  for (std::size_t k = 0; k < count; ++k) {
    std::thread helper = try_start([shared, k] {
      try {
        shared->work(k);
      } catch (...) {
        shared->failures[k] = std::current_exception();
      }
    });
    // A system that refused one thread would refuse the next as well.
    if (!helper.joinable()) break;
    team.threads_.push_back(std::move(helper));
  }
  return team;
}

std::thread WorkerThreads::try_start(std::function<void()> job) const {
  try {
    return start_(std::move(job));
  } catch (...) {
    // No thread: system_error, or bad_alloc for its stack or its job.
    return {};
  }
}

std::size_t WorkerThreads::parts_for(std::size_t work, std::size_t per_part) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(work / per_part, 1, std::min<std::size_t>(cores, 8));
}

}  // namespace regsim
