#pragma once

#include <cstddef>
#include <vector>

namespace regsim {

// The values of the last `length` pushes, handed out oldest first: a ring
// buffer whose every push and read costs O(1). Before `length` values have
// been pushed the value that far back is 0, as if zeros had been pushed
// first; the storage grows with the pushes up to `length`, so a dead time
// far longer than a run costs no more than the run.
class DelayLine {
 public:
  explicit DelayLine(std::size_t length = 0) : length_(length) {}

  // The longest line a loop may hold: as many values as a run keeps
  // samples, 160 MB. A dead time longer than any run that can be shown
  // would otherwise grow without bound for as long as the run went on.
  static constexpr std::size_t kMostLength = 20'000'000;

  std::size_t length() const { return length_; }

  // The value pushed `length` pushes ago (0 until that many were pushed).
  double oldest() const { return values_.size() < length_ ? 0.0 : values_[next_]; }

  // Takes the place of the oldest value.
  void push(double value) {
    if (values_.size() < length_) {
      values_.push_back(value);
      return;
    }
    values_[next_] = value;
    if (++next_ == length_) next_ = 0;
  }

 private:
  std::size_t length_;
  std::vector<double> values_;
  std::size_t next_ = 0;  // where the oldest value is, once the line is full
};

}  // namespace regsim
