#include "run_series.h"

namespace regsim {

void RunSeries::push(const Sample& s) {
  if (!t_.empty() && !(s.t >= t_.back())) ++descents_;
  t_.push_back(s.t);
  y_.push_back(s.y);
  u_.push_back(s.u);
  e_.push_back(s.e);
  sp_.push_back(s.sp);
  flags_.push_back(s.whole_zero);
  t_bounds_.push(s.t);
  y_bounds_.push(s.y);
  u_bounds_.push(s.u);
  e_bounds_.push(s.e);
  sp_bounds_.push(s.sp);
}

void RunSeries::clear() {
  t_.clear();
  y_.clear();
  u_.clear();
  e_.clear();
  sp_.clear();
  flags_.clear();
  for (ColumnBounds* b : {&t_bounds_, &y_bounds_, &u_bounds_, &e_bounds_, &sp_bounds_}) b->clear();
  ++generation_;
  dropped_ = 0;
  descents_ = 0;
}

void RunSeries::replace(RunSeries&& other) {
  const std::uint64_t next_generation = generation_ + 1;
  *this = std::move(other);
  generation_ = next_generation;
  dropped_ = 0;
}

void RunSeries::pop_front() {
  if (t_.size() >= 2 && !(t_[1] >= t_[0])) --descents_;
  t_.pop_front();
  y_.pop_front();
  u_.pop_front();
  e_.pop_front();
  sp_.pop_front();
  flags_.pop_front();
  for (ColumnBounds* b : {&t_bounds_, &y_bounds_, &u_bounds_, &e_bounds_, &sp_bounds_}) b->pop_front();
  ++dropped_;
}

void RunSeries::trim_to_window(double window) {
  while (!t_.empty() && (t_.back() - t_.front()) > window) pop_front();
}

std::optional<AxisBounds> RunSeries::bounds(Sample::Column c) const {
  switch (c) {
    case Sample::T:
      return t_bounds_.bounds(t_);
    case Sample::Y:
      return y_bounds_.bounds(y_);
    case Sample::U:
      return u_bounds_.bounds(u_);
    case Sample::E:
      return e_bounds_.bounds(e_);
    default:
      return sp_bounds_.bounds(sp_);
  }
}

Sample RunSeries::at(std::size_t i) const {
  return {t_[i], y_[i], u_[i], e_[i], sp_[i], flags_[i]};
}

}  // namespace regsim
