// What the process holds: its threads and the resident pages of an area.
#pragma once

#include <dirent.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Threads of this process, from /proc/self/task.
inline int thread_count() {
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// Resident pages of the small pages that [area, area + bytes) touches,
// from mincore; SIZE_MAX when it fails.
inline size_t resident_pages(const void* area, size_t bytes) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(area) & ~uintptr_t(4095);
  const size_t pages = (reinterpret_cast<uintptr_t>(area) + bytes - start + 4095) / 4096;
  std::vector<unsigned char> in(pages);
  if (mincore(reinterpret_cast<void*>(start), pages * 4096, in.data()) != 0) return SIZE_MAX;
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}
