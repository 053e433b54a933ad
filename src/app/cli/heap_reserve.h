#pragma once

#include <cstddef>

// Gives the heap `bytes` at once before a long batch run fills it. On a
// virtual machine the first write to each fresh 4 KiB page traps to the
// host for several microseconds, more than a loop step takes, and a run of
// a million kept samples writes some 12,000 fresh pages. Taken in one call,
// in huge pages where the system allows them, the same memory costs a small
// part of that. Small amounts, or more than a quarter of the memory, are
// left to the allocator as usual; so is everything where the C library is
// not glibc.
void reserve_heap(std::size_t bytes);
