#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace regsim {

// Parts of a work running on helper threads while the thread that started
// them does something else, such as writing in order what they produce.
// Made by WorkerThreads::start. The threads started are joined by join()
// or, at the latest, when the team is destroyed; an exception thrown by a
// part is kept for join(), so it never ends the program the way one
// escaping a std::thread would.
class WorkerTeam {
 public:
  WorkerTeam(WorkerTeam&&) noexcept = default;
  WorkerTeam& operator=(WorkerTeam&&) = delete;
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;
  ~WorkerTeam();

  // Helper threads started, one per piece of the work, numbered from zero:
  // fewer than asked for when the system refused a thread, and then no
  // more were tried.
  std::size_t started() const { return threads_.size(); }
  // Waits for every part started; rethrows the exception of the first part
  // that threw one.
  void join();

 private:
  friend class WorkerThreads;
  // Where the threads find their work and leave their failures: it stays
  // in place however the team is moved.
  struct Shared {
    std::function<void(std::size_t)> work;
    std::vector<std::exception_ptr> failures;
  };

  WorkerTeam() = default;
  void wait();

  std::unique_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace regsim
