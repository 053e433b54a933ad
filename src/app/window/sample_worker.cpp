#include "window/sample_worker.h"

#include <system_error>
#include <utility>

SampleWorker::~SampleWorker() {
  {
    const std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  wake_.notify_one();
}

bool SampleWorker::begin(regsim::SampleStepper stepper, std::size_t count, double stop_at) {
  // Started at the first tick that asks; a system that refuses a thread
  // (its limit reached, no memory) leaves the tick to be recorded in place.
  if (!thread_.joinable()) {
    try {
      thread_ = std::jthread([this] { serve(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  stepper_.emplace(std::move(stepper));
  // Grown once to the largest tick; a sample is written before it is
  // counted ready, and read only after.
  if (samples_.size() < count) samples_.resize(count);
  ready_.store(0, std::memory_order_relaxed);
  finished_.store(false, std::memory_order_relaxed);
  failed_ = false;
  {
    // Handing the job over under the mutex publishes all of the above.
    const std::lock_guard lock(mutex_);
    job_count_ = count;
    job_stop_at_ = stop_at;
    has_job_ = true;
  }
  wake_.notify_one();
  return true;
}

void SampleWorker::serve() {
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return has_job_ || quitting_; });
    if (quitting_) return;
    has_job_ = false;
    const std::size_t count = job_count_;
    const double stop_at = job_stop_at_;
    lock.unlock();
    compute(count, stop_at);
  }
}

void SampleWorker::compute(std::size_t count, double stop_at) {
  std::size_t done = 0;
  while (done < count) {
    if (!stepper_->next(samples_[done])) {
      failed_ = true;
      break;
    }
    ++done;
    // The run pauses at this sample: a step beyond it would run the loop
    // ahead of the samples kept.
    if (samples_[done - 1].sample.t >= stop_at) break;
    // Told in blocks: a count told at every sample, and the sample read as
    // soon as written, would bounce their cache lines between the cores.
    if (done % publish_every == 0) ready_.store(done, std::memory_order_release);
  }
  ready_.store(done, std::memory_order_release);
  finished_.store(true, std::memory_order_release);
  finished_.notify_one();
}

regsim::SampleStepper& SampleWorker::finish() {
  // Its writes to the stepper come before it says it has finished.
  finished_.wait(false, std::memory_order_acquire);
  return *stepper_;
}
