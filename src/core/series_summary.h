#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace regsim {

struct Sample;

// Extremes of the five run columns kept per block of samples, blocks of
// blocks above them (a min/max pyramid), so that the plot can draw a window
// of millions of samples from a few numbers per pixel column, and fit its
// axes, without looking at every sample.
//
// Samples are numbered from the last clear() on; a block of level L (1 to
// kLevels) holds the samples [k * block_size(L), (k + 1) * block_size(L)).
// Only complete blocks whose samples are all still kept may be asked for.
class SeriesSummary {
 public:
  static constexpr std::size_t kFanOut = 32;
  static constexpr int kLevels = 4;  // blocks of 32, 1024, 32768 and 1048576 samples
  static constexpr std::size_t kColumns = 5;  // t, y, u, e, sp

  // One column of one block. A sample counts as a gap when its value or its
  // time cannot be drawn; the extremes are those of the other samples
  // (+inf / -inf when there are none) and their offsets in the block, the
  // first one on a tie.
  struct Node {
    double lower;
    double upper;
    std::uint32_t lower_at;
    std::uint32_t upper_at;
    std::uint32_t gaps;
  };

  static constexpr std::uint64_t block_size(int level) {
    std::uint64_t n = 1;
    for (int i = 0; i < level; ++i) n *= kFanOut;
    return n;
  }

  void push(const Sample& s);
  void pop_front();
  void clear();

  // Number of the oldest kept sample, and one past the newest.
  std::uint64_t begin() const { return begin_; }
  std::uint64_t end() const { return end_; }
  // True when block `first / block_size(level)` starts at `first`, is
  // complete and wholly kept.
  bool has_block(int level, std::uint64_t first) const;
  // The summary of `column` (0 = t ... 4 = sp) over the block starting at
  // sample `first`; has_block(level, first) must hold.
  const Node& block(int level, std::uint64_t first, std::size_t column) const;

 private:
  using Block = std::array<Node, kColumns>;
  void close_block(int level, std::uint64_t index);

  // levels_[L - 1]: the blocks of level L, the first one numbered first_[L - 1].
  std::array<std::deque<Block>, kLevels> levels_;
  std::array<std::uint64_t, kLevels> first_{};
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;
};

}  // namespace regsim
