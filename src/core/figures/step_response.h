#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace regsim {

// The output after one event (a setpoint step or a load step), kept apart
// from the run series: the figures of the latest step hold for as long as no
// newer step comes, also after its samples have left the time window.
//
// It answers, for any final value known only later, when the output first
// reached a level and which was the last sample outside a band around it,
// in O(log n) after amortised O(1) work per sample. The samples that can be
// the first to reach a level are the running records (a new highest or a new
// lowest value); those that can be the last outside a band are the values
// greater (or smaller) than every later one. Both lists are monotone, so a
// binary search finds the answer. They cost up to 56 bytes per sample since
// the event when the output moves one way only, nothing like that when it
// swings back and forth.
class StepResponse {
 public:
  struct Moment {
    std::uint64_t index;  // samples since the event: 0 is the sample before it
    double t;
  };

  // The event's samples start after the sample at `t0`, whose output was `y0`.
  void start(double t0, double y0);
  // The next sample after the event.
  void push(double t, double y);

  double t0() const { return t0_; }
  double y0() const { return y0_; }
  // Samples pushed since the event.
  std::uint64_t count() const { return count_; }
  double last_t() const { return last_t_; }
  double last_y() const { return last_y_; }
  // The extremes of the numbers after the event (nan before any).
  double highest() const { return highest_; }
  double lowest() const { return lowest_; }

  // When the output first reached `level` going up (rising) or down,
  // interpolated between the two samples around the crossing; the event's
  // own time when the output was there already. Nothing before it got there.
  std::optional<double> first_reached(double level, bool rising) const;
  // The last sample, the one before the event included, that was outside
  // [reference - band, reference + band] or not a number; nothing when even
  // the sample before the event lies inside.
  std::optional<Moment> last_outside(double reference, double band) const;

 private:
  // A running record and the sample just before it, for the interpolation.
  struct Record {
    double t_before;
    double y_before;
    double t;
    double y;
  };
  struct Entry {
    std::uint64_t index;
    double y;
    double t;
  };

  double t0_ = 0.0;
  double y0_ = 0.0;
  std::uint64_t count_ = 0;
  double last_t_ = 0.0;
  double last_y_ = 0.0;
  double highest_ = 0.0;
  double lowest_ = 0.0;
  // A stack whose storage stays: a push or a pop at every sample is a store
  // and a count, and a new event reuses what the last one grew.
  class Stack {
   public:
    bool empty() const { return size_ == 0; }
    const Entry& back() const { return items_[size_ - 1]; }
    void pop() { --size_; }
    void push(const Entry& e) {
      if (size_ == items_.size()) [[unlikely]] grow();
      items_[size_++] = e;
    }
    void clear() { size_ = 0; }
    const Entry* begin() const { return items_.data(); }
    const Entry* end() const { return items_.data() + size_; }

   private:
    void grow();
    std::vector<Entry> items_;
    std::size_t size_ = 0;
  };

  std::vector<Record> rises_;  // y strictly increasing
  std::vector<Record> falls_;  // y strictly decreasing
  Stack highs_;                // each above every later value; y strictly decreasing
  Stack lows_;                 // each below every later value; y strictly increasing
  std::optional<Moment> last_nan_;
};

}  // namespace regsim
