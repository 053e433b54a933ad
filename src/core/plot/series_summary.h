#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "series/run_series.h"

namespace regsim {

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
  static constexpr int kFanOutBits = 4;
  static constexpr std::size_t kFanOut = std::size_t{1} << kFanOutBits;
  static constexpr int kLevels = 5;  // blocks of 16, 256, 4096, 65536 and 1048576 samples
  static constexpr std::size_t kColumns = 5;  // t, y, u, e, sp

  // One column of one block. A sample counts as a gap when its value or its
  // time cannot be drawn; the extremes are those of the other samples
  // (+inf / -inf when there are none), with the times of the samples that
  // hold them (the first one on a tie), so a plot can place them without
  // looking the samples up.
  struct Node {
    double lower;
    double upper;
    double lower_time;
    double upper_time;
    std::uint64_t gaps;
  };

  // Position of a column in t, y, u, e, sp order: the numbering of
  // block(level, first, column).
  static std::size_t column_index(Sample::Column c);

  // Powers of two, so that finding blocks takes shifts, not divisions.
  static constexpr std::uint64_t block_size(int level) { return std::uint64_t{1} << (kFanOutBits * level); }

  void push(const Sample& s);
  void pop_front();
  void clear();

  // Number of the oldest kept sample, and one past the newest.
  std::uint64_t begin() const { return begin_; }
  std::uint64_t end() const { return end_; }
  // True when block `first / block_size(level)` starts at `first`, is
  // complete and wholly kept.
  bool has_block(int level, std::uint64_t first) const {
    const std::uint64_t size = block_size(level);
    if ((first & (size - 1)) != 0 || first < begin_ || first + size > end_) return false;
    const std::size_t l = static_cast<std::size_t>(level - 1);
    const std::uint64_t index = first >> (kFanOutBits * level);
    return index >= first_[l] && index - first_[l] < levels_[l][0].size();
  }
  // The summary of `column` (0 = t ... 4 = sp) over the block starting at
  // sample `first`; has_block(level, first) must hold.
  const Node& block(int level, std::uint64_t first, std::size_t column) const {
    const std::size_t l = static_cast<std::size_t>(level - 1);
    return levels_[l][column][static_cast<std::size_t>((first >> (kFanOutBits * level)) - first_[l])];
  }

 private:
  void close_block(int level, std::uint64_t index);

  // levels_[L - 1][c]: the blocks of level L for column c, the first one
  // numbered first_[L - 1].
  std::array<std::array<std::deque<Node>, kColumns>, kLevels> levels_;
  std::array<std::uint64_t, kLevels> first_{};
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;
};

}  // namespace regsim
