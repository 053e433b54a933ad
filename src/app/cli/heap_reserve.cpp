#include "cli/heap_reserve.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

void reserve_heap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
  constexpr std::size_t kWorthIt = std::size_t{8} << 20;
  const auto memory = static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  bytes = std::min({bytes, memory / 4, static_cast<std::size_t>(INT_MAX)});
  if (bytes < kWorthIt) return;
  // The block must come from the heap itself, where the samples' small
  // allocations will find it, and stay there once freed.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  void* block = std::malloc(bytes);
  if (!block) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const auto round_up = [](std::uintptr_t p, std::uintptr_t to) { return (p + to - 1) / to * to; };
  const auto round_down = [](std::uintptr_t p, std::uintptr_t to) { return p / to * to; };
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t huge_begin = round_up(start, kHuge), huge_end = round_down(start + bytes, kHuge);
  // Both are requests: where the system refuses, the pages come one by one.
  if (huge_end > huge_begin) madvise(reinterpret_cast<void*>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
  const std::uintptr_t page_begin = round_up(start, kPage), page_end = round_down(start + bytes, kPage);
  madvise(reinterpret_cast<void*>(page_begin), page_end - page_begin, MADV_POPULATE_WRITE);
  std::free(block);
#else
  (void)bytes;
#endif
}
