#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "threads/worker_threads.h"

namespace regsim {
namespace {

// Starts real threads until `most` have started, then refuses as a system
// out of threads does; counts every attempt.
struct RefusingStarter {
  std::size_t most;
  std::shared_ptr<std::atomic<std::size_t>> attempts = std::make_shared<std::atomic<std::size_t>>(0);

  std::thread operator()(std::function<void()> job) const {
    if ((*attempts)++ >= most) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(job));
  }
};

// The caller goes on while the parts run: here it releases them, which a
// blocking run() could never do (the parts would wait for ever).
TEST(WorkerTeam, PartsRunWhileTheCallerGoesOn) {
  std::latch release(1);
  std::mutex mutex;
  std::set<std::size_t> done;
  std::set<std::thread::id> threads;
  WorkerTeam team = WorkerThreads().start(4, [&](std::size_t k) {
    release.wait();
    const std::lock_guard lock(mutex);
    done.insert(k);
    threads.insert(std::this_thread::get_id());
  });
  ASSERT_EQ(team.started(), 4u);
  release.count_down();
  team.join();
  EXPECT_EQ(done, (std::set<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(threads.size(), 4u) << "each part on a thread of its own";
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << "none on the calling thread";
}

// A sweep refuses when it cannot have the threads it was asked for: the
// team says how many started, runs no part on the caller and stops trying.
TEST(WorkerTeam, ARefusedThreadEndsTheStartingAndIsCounted) {
  const RefusingStarter starter{2};
  std::atomic<int> ran{0};
  std::atomic<bool> on_caller{false};
  const auto caller = std::this_thread::get_id();
  WorkerTeam team = WorkerThreads(starter).start(5, [&](std::size_t) {
    ++ran;
    if (std::this_thread::get_id() == caller) on_caller = true;
  });
  EXPECT_EQ(team.started(), 2u);
  team.join();
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(on_caller);
  EXPECT_EQ(*starter.attempts, 3u) << "no thread tried after the refused one";
}

TEST(WorkerTeam, NoThreadAtAllStartsNothing) {
  std::atomic<int> ran{0};
  WorkerTeam team = WorkerThreads(RefusingStarter{0}).start(3, [&](std::size_t) { ++ran; });
  EXPECT_EQ(team.started(), 0u);
  team.join();
  EXPECT_EQ(ran, 0);
}

// An exception escaping a std::thread ends the program; a part's reaches
// join(), once every part has ended.
TEST(WorkerTeam, APartsExceptionReachesJoinAfterAllHaveEnded) {
  std::atomic<int> ended{0};
  WorkerTeam team = WorkerThreads().start(3, [&](std::size_t k) {
    if (k == 1) {
      ++ended;
      throw std::runtime_error("część 1");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++ended;
  });
  try {
    team.join();
    ADD_FAILURE() << "no exception reached join()";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "część 1");
  }
  EXPECT_EQ(ended, 3);
}

// Destroying a team that was never joined waits for its parts instead of
// ending the program over a joinable std::thread.
TEST(WorkerTeam, DestroyedUnjoinedWaitsForItsParts) {
  std::atomic<int> ended{0};
  {
    WorkerTeam team = WorkerThreads().start(2, [&](std::size_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++ended;
    });
  }
  EXPECT_EQ(ended, 2);
}

// run() still runs every part: those whose threads were refused run on the
// calling thread.
TEST(WorkerThreads, RunRunsRefusedPartsOnTheCallingThread) {
  std::mutex mutex;
  std::vector<std::size_t> here;
  std::atomic<int> ran{0};
  const auto caller = std::this_thread::get_id();
  WorkerThreads(RefusingStarter{1}).run(4, [&](std::size_t k) {
    ++ran;
    if (std::this_thread::get_id() != caller) return;
    const std::lock_guard lock(mutex);
    here.push_back(k);
  });
  EXPECT_EQ(ran, 4);
  EXPECT_EQ(here, (std::vector<std::size_t>{0, 2, 3}));
}

}  // namespace
}  // namespace regsim
