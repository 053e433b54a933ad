/*
 * Keeps the per-block sums in a deque that grows at the back and drops from the front.
 */
#include "figures/interval_sums.h"

namespace regsim {

IntervalSums::Terms& IntervalSums::block_of(std::uint64_t interval) {
  const std::uint64_t block = interval / kBlock;
  // Numbering restarts here, or the loop would fill in every skipped block.
  if (blocks_.empty()) first_block_ = block;
  while (first_block_ + blocks_.size() <= block) blocks_.emplace_back();
  return blocks_.back();
}

void IntervalSums::drop_before(std::uint64_t first) {
  // With first = 255 block 0 stays; 256 drops it.
  while (!blocks_.empty() && (first_block_ + 1) * kBlock <= first) {
    blocks_.pop_front();
    ++first_block_;
  }
}

void IntervalSums::clear() {
  blocks_.clear();
  first_block_ = 0;
}

}  // namespace regsim
