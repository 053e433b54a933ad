#pragma once

#include <cstddef>
#include <functional>
#include <thread>

#include "threads/worker_team.h"

namespace regsim {

// Starts one helper thread running `job`. Replaceable so that tests can make
// starting fail as a system out of threads or memory would.
using ThreadStarter = std::function<std::thread(std::function<void()> job)>;

// Runs work split into parts side by side. A part whose thread cannot be
// started runs on the calling thread instead, and an exception thrown by any
// part reaches the caller after every part has ended, so neither ends the
// program the way a lost or unjoined std::thread would.
class WorkerThreads {
 public:
  explicit WorkerThreads(ThreadStarter start = {});

  // Calls work(k) for every k in [0, count), k = 0 on the calling thread,
  // and returns when all have ended; rethrows the first part's exception.
  void run(std::size_t count, const std::function<void(std::size_t)>& work) const;

  // Starts work(k) for every k in [0, count), each on a helper thread, and
  // returns at once, so that the calling thread can take what the parts
  // produce while they run. Unlike run(), a part whose thread cannot be
  // started is not run at all: the team says how many were, and the caller
  // decides (a sweep refuses rather than run slower than asked).
  WorkerTeam start(std::size_t count, std::function<void(std::size_t)> work) const;

  // How many parts `work` units are worth splitting into, `per_part` units
  // being the least that pays for a thread: 1 up to the cores (at most 8).
  static std::size_t parts_for(std::size_t work, std::size_t per_part);

 private:
  // A thread running `job`, or none (not joinable) when the system refused.
  std::thread try_start(std::function<void()> job) const;

  ThreadStarter start_;
};

}  // namespace regsim
