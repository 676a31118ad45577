// Large zero-filled areas that the search reads at random (hash tables,
// node blocks, escape tables) are asked to live on transparent huge pages:
// far fewer page faults and TLB misses. Where the system does not offer
// them, the advice changes nothing.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

constexpr uintptr_t HUGE_PAGE_BYTES = uintptr_t(1) << 21;

// Only the whole huge pages inside the area are advised.
inline void advise_huge_pages(void* area, size_t bytes) {
  const uintptr_t start = (reinterpret_cast<uintptr_t>(area) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(area) + bytes) & ~(HUGE_PAGE_BYTES - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
