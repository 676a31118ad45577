// Large zero-filled areas that the search reads at random (hash tables,
// node blocks, escape tables) are asked to live on transparent huge pages:
// far fewer page faults and TLB misses. Where the system does not offer
// them, the advice changes nothing.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr uintptr_t HUGE_PAGE_BYTES = uintptr_t(1) << 21;

// Only the whole huge pages inside the area are advised.
inline void advise_huge_pages(void* area, size_t bytes) {
  const uintptr_t start = (reinterpret_cast<uintptr_t>(area) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(area) + bytes) & ~(HUGE_PAGE_BYTES - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// A zero-filled area that starts on a huge-page boundary, so that records
// of a cache line's size never straddle two lines and every whole huge page
// of the area can be advised; null when the system refuses it. The first
// small_bytes of the area, rounded up to whole huge pages, are left on small
// pages: the first write to a huge page makes the kernel clear all of it,
// as long as hundreds of small pages take, and a search that stays small
// writes a few small pages only. Under AddressSanitizer the area comes from
// the heap, so that an access past its end is still reported.
inline void* map_aligned_area(size_t bytes, size_t small_bytes = 0) {
#if defined(__SANITIZE_ADDRESS__)
  (void)small_bytes;
  void* area = nullptr;
  if (posix_memalign(&area, HUGE_PAGE_BYTES, bytes) != 0) return nullptr;
  memset(area, 0, bytes);
  return area;
#else
  const size_t span = bytes + HUGE_PAGE_BYTES;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (base + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  const uintptr_t end = base + span;
  const uintptr_t used_end = (start + bytes + 4095) & ~uintptr_t(4095);
  if (start > base) munmap(raw, start - base);
  if (end > used_end) munmap(reinterpret_cast<void*>(used_end), end - used_end);
  const size_t small = (small_bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  if (small < bytes) advise_huge_pages(reinterpret_cast<void*>(start + small), bytes - small);
  return reinterpret_cast<void*>(start);
#endif
}

// The same for a large area that needs no alignment of its records, which
// under AddressSanitizer comes from calloc: zeroed without being written.
inline void* map_zeroed_area(size_t bytes, size_t small_bytes) {
#if defined(__SANITIZE_ADDRESS__)
  (void)small_bytes;
  return calloc(1, bytes);
#else
  return map_aligned_area(bytes, small_bytes);
#endif
}

// Asks the helper threads to fault in the whole pages of an area that the
// search will fill soon; the contents stay as they are.
void prefault_in_background(void* area, size_t bytes);
// Asks them to gather the small pages of the huge page at `area` (on a
// huge-page boundary) into a huge page, advised from then on: for the first
// huge page of an area that the search began on small pages. The contents
// stay as they are; a kernel without the request leaves the pages small.
void gather_in_background(void* area);

// Between the two, requests wait instead of starting: a mapping made while
// pages are being faulted in waits on the kernel's lock of the address
// space, so a set-up that maps several areas asks for them only when all
// are mapped.
void hold_prefaults();
void release_prefaults();
