#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "run/computed_sample.h"
#include "run/sample_stepper.h"

// The samples of one tick of "Maks." computed on a thread of their own while
// the window keeps, indexes and weighs those already computed: the two
// halves of a sample's cost overlap on two cores. The thread lives for one
// tick at a time: between ticks (pause, Reset, a change of settings,
// closing the window) it waits and the run's loop is the window's alone, as
// without it. One thread serves every tick, so it keeps its core and its
// caches warm rather than starting cold on another core each tick.
class SampleWorker {
 public:
  SampleWorker() = default;
  SampleWorker(const SampleWorker&) = delete;
  SampleWorker& operator=(const SampleWorker&) = delete;
  ~SampleWorker();  // the thread, if any, is told to end and joined

  // Up to `count` samples from `stepper`; the thread stops after a failed
  // step or the first sample at or after `stop_at`, where the run pauses;
  // false, with nothing begun, when no thread could be started.
  [[nodiscard]] bool begin(regsim::SampleStepper stepper, std::size_t count, double stop_at);
  // Samples computed so far; each one below is complete and stays put.
  std::size_t ready() const { return ready_.load(std::memory_order_acquire); }
  // The thread computes no more: ready() is final once this is true.
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  const regsim::ComputedSample& at(std::size_t i) const { return samples_[i]; }
  // Waits for the thread; the stepper as it left off, and whether its last
  // step failed (the reason is its failure()).
  regsim::SampleStepper& finish();
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t publish_every = 512;

  void serve();
  void compute(std::size_t count, double stop_at);

  // A cache line each for what the thread writes at every sample (the
  // stepper), what both read at every sample (where the samples are) and the
  // count told in blocks: sharing one, each write would bounce it between
  // the cores.
  static constexpr std::size_t cache_line = 64;
  alignas(cache_line) std::optional<regsim::SampleStepper> stepper_;
  alignas(cache_line) std::vector<regsim::ComputedSample> samples_;
  alignas(cache_line) std::atomic<std::size_t> ready_{0};
  std::atomic<bool> finished_{true};
  bool failed_ = false;
  // The next tick's job, handed over under the mutex.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t job_count_ = 0;
  double job_stop_at_ = 0.0;
  bool has_job_ = false;
  bool quitting_ = false;
  std::jthread thread_;  // last: joined before the rest is destroyed
};
