/*
 * Keeps the five value columns, the flag column and the cached size in step through every change
 * to a run. A change made here ends by telling the observer, if one is set, except that dropping
 * the front sample tells it first. Both assignments and replace go through take_samples, which
 * leaves the observer slot alone, so each caller sends its own notice.
 */
#include "series/run_series.h"

#include <utility>

namespace regsim {

RunSeries& RunSeries::operator=(const RunSeries& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves this series untouched; the move then notifies
    // the observer once.
    RunSeries copy(other);
    *this = std::move(copy);
  }
  return *this;
}

RunSeries& RunSeries::operator=(RunSeries&& other) {
  if (this == &other) return *this;
  take_samples(std::move(other));
  if (SeriesObserver* o = observer_.get()) o->replaced(*this);
  return *this;
}

void RunSeries::take_samples(RunSeries&& other) noexcept {
  t_ = std::move(other.t_);
  y_ = std::move(other.y_);
  u_ = std::move(other.u_);
  e_ = std::move(other.e_);
  sp_ = std::move(other.sp_);
  flags_ = std::move(other.flags_);
  size_ = std::exchange(other.size_, 0);
  // A moved-from deque has unspecified contents, so clearing makes the columns match the zero
  // size.
  other.t_.clear();
  other.y_.clear();
  other.u_.clear();
  other.e_.clear();
  other.sp_.clear();
  other.flags_.clear();
  generation_ = other.generation_;
  dropped_ = other.dropped_;
}

void RunSeries::push_columns(const Sample& s) {
  t_.push_back(s.t);
  y_.push_back(s.y);
  u_.push_back(s.u);
  e_.push_back(s.e);
  sp_.push_back(s.sp);
  flags_.push_back(s.whole_zero);
  ++size_;
}

void RunSeries::clear() {
  t_.clear();
  y_.clear();
  u_.clear();
  e_.clear();
  sp_.clear();
  flags_.clear();
  size_ = 0;
  ++generation_;
  dropped_ = 0;
  if (SeriesObserver* o = observer_.get()) o->cleared();
}

void RunSeries::replace(RunSeries&& other) {
  // Read before take_samples overwrites it: generation 4 taking over a series at 9 ends at 5.
  const std::uint64_t next_generation = generation_ + 1;
  take_samples(std::move(other));
  generation_ = next_generation;
  dropped_ = 0;
  if (SeriesObserver* o = observer_.get()) o->replaced(*this);
}

void RunSeries::pop_front() {
  if (SeriesObserver* o = observer_.get()) o->dropping_front(*this);
  t_.pop_front();
  y_.pop_front();
  u_.pop_front();
  e_.pop_front();
  sp_.pop_front();
  flags_.pop_front();
  --size_;
  ++dropped_;
}

void RunSeries::grow(std::size_t count) {
  const std::size_t n = t_.size() + count;
  t_.resize(n);
  y_.resize(n);
  u_.resize(n);
  e_.resize(n);
  sp_.resize(n);
  // New flags are 0, marking real values; set never touches them.
  flags_.resize(n);
  size_ = n;
}

void RunSeries::set(std::size_t i, const std::array<double, 5>& values) {
  t_[i] = values[0];
  y_[i] = values[1];
  u_[i] = values[2];
  e_[i] = values[3];
  sp_[i] = values[4];
}

// After growing 1000 samples by 500, settle(1000, 1400) cuts the last 100 and reports 1000 to
// 1399.
void RunSeries::settle(std::size_t from, std::size_t size) {
  t_.resize(size);
  y_.resize(size);
  u_.resize(size);
  e_.resize(size);
  sp_.resize(size);
  flags_.resize(size);
  size_ = size;
  if (SeriesObserver* o = observer_.get()) o->settled(*this, from);
}

const std::deque<double>& RunSeries::column(Sample::Column c) const {
  switch (c) {
    case Sample::T:
      return t_;
    case Sample::Y:
      return y_;
    case Sample::U:
      return u_;
    case Sample::E:
      return e_;
    // SP lands here, as does a combined mask such as ALL.
    default:
      return sp_;
  }
}

Sample RunSeries::at(std::size_t i) const {
  return {t_[i], y_[i], u_[i], e_[i], sp_[i], flags_[i]};
}

}  // namespace regsim
