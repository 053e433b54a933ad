#include "figures/interval_sums.h"

namespace regsim {

void IntervalSums::push(std::uint64_t interval, const Terms& terms) {
  const std::uint64_t block = interval / kBlock;
  if (blocks_.empty()) first_block_ = block;
  while (first_block_ + blocks_.size() <= block) blocks_.emplace_back();
  Terms& sums = blocks_.back();
  for (std::size_t c = 0; c < kColumns; ++c) sums[c] += terms[c];
}

void IntervalSums::drop_before(std::uint64_t first) {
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
