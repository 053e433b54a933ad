#pragma once

#include <cstddef>
#include <deque>

namespace regsim {

// The proportional, integral and derivative parts of a PID output, one
// triple per sample, for the newest samples of a run: drawn beside u as
// what the output is made of.
class PidParts {
 public:
  void push(double p, double i, double d) {
    p_.push_back(p);
    i_.push_back(i);
    d_.push_back(d);
  }
  // Keeps the newest `most` triples.
  void drop_oldest_beyond(std::size_t most) {
    while (p_.size() > most) {
      p_.pop_front();
      i_.pop_front();
      d_.pop_front();
    }
  }
  void clear() {
    p_.clear();
    i_.clear();
    d_.clear();
  }
  std::size_t size() const { return p_.size(); }
  const std::deque<double>& p() const { return p_; }
  const std::deque<double>& i() const { return i_; }
  const std::deque<double>& d() const { return d_; }

 private:
  std::deque<double> p_;
  std::deque<double> i_;
  std::deque<double> d_;
};

}  // namespace regsim
