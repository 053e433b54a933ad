#include "window/sample_worker.h"

#include <utility>

void SampleWorker::begin(regsim::SampleStepper stepper, std::size_t count, double stop_at) {
  stepper_.emplace(std::move(stepper));
  // Grown once to the largest tick; a sample is written before it is
  // counted ready, and read only after.
  if (samples_.size() < count) samples_.resize(count);
  ready_.store(0, std::memory_order_relaxed);
  finished_.store(false, std::memory_order_relaxed);
  failed_ = false;
  // Starting the thread publishes all of the above to it.
  thread_ = std::jthread([this, count, stop_at] { compute(count, stop_at); });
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
}

regsim::SampleStepper& SampleWorker::finish() {
  if (thread_.joinable()) thread_.join();
  return *stepper_;
}
