/*
 * Joins a team's helper threads, and on request rethrows the failure of the lowest-numbered part.
 */
#include "threads/worker_team.h"

namespace regsim {

WorkerTeam::~WorkerTeam() { wait(); }

void WorkerTeam::wait() {
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void WorkerTeam::join() {
  wait();
  // Null when start() ran out of memory.
  if (!shared_) return;
  for (const std::exception_ptr& f : shared_->failures) {
    if (f) std::rethrow_exception(f);
  }
}

}  // namespace regsim
