#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace regsim {

// Running sums of per-interval terms over a sliding window of samples.
// Interval i lies between samples i-1 and i (absolute sample indices, counted
// from the first sample ever pushed into the series). Sums are kept per block
// of kBlock intervals, so dropping old intervals needs no subtraction (which
// would drift, and turn inf - inf into nan for good); the partly dropped first
// block is summed again from the kept samples when the total is asked for.
class IntervalSums {
 public:
  static constexpr std::size_t kColumns = 4;
  static constexpr std::uint64_t kBlock = 256;
  using Terms = std::array<double, kColumns>;

  // Intervals are pushed in increasing order, each at most once, by adding
  // their terms, oldest first, to the sums of the block they belong in
  // (which this adds if it is newer than the newest): the caller adds up a
  // block's terms in registers and stores them once.
  Terms& block_of(std::uint64_t interval);
  // One past the last interval of the block that `interval` belongs in.
  static std::uint64_t block_end(std::uint64_t interval) { return (interval / kBlock + 1) * kBlock; }
  // Forgets the blocks that hold only intervals below `first`.
  void drop_before(std::uint64_t first);
  // The sums of block `b`, which must be kept.
  const Terms& block(std::uint64_t b) const { return blocks_[static_cast<std::size_t>(b - first_block_)]; }
  void clear();

  // Sums over the intervals first..last (inclusive), oldest first.
  // `head_sum(from, to)` gives the terms of the kept intervals from..to
  // (inclusive, at most kBlock of them) added up again, oldest first, from
  // zero: the first block may have been partly dropped.
  template <class HeadSum>
  Terms sum(std::uint64_t first, std::uint64_t last, HeadSum head_sum) const;

 private:
  std::deque<Terms> blocks_;
  std::uint64_t first_block_ = 0;  // block number of blocks_.front()
};

template <class HeadSum>
IntervalSums::Terms IntervalSums::sum(std::uint64_t first, std::uint64_t last, HeadSum head_sum) const {
  if (first > last) return Terms{};
  const std::uint64_t head_block = first / kBlock;
  const std::uint64_t head_last = std::min(last, (head_block + 1) * kBlock - 1);
  Terms total = head_sum(first, head_last);
  for (std::uint64_t b = head_block + 1; b <= last / kBlock; ++b) {
    const Terms& t = blocks_[static_cast<std::size_t>(b - first_block_)];
    for (std::size_t c = 0; c < kColumns; ++c) total[c] += t[c];
  }
  return total;
}

}  // namespace regsim
