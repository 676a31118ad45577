// The background fault-in of fresh memory: pages become resident without
// the caller touching them, and what the area holds stays as it was.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "counters.h"
#include "huge_pages.h"
#include "memory_probe.h"
#include "node.h"
#include "run_state.h"
#include "vorn_run.h"

namespace {

constexpr size_t PAGE = 4096;
constexpr size_t AREA = 6 * HUGE_PAGE_BYTES + 5 * PAGE;

bool kernel_populates() {
  void* probe = mmap(nullptr, PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool ok = madvise(probe, PAGE, MADV_POPULATE_WRITE) == 0;
  munmap(probe, PAGE);
  return ok;
}

struct Area {
  uint8_t* base;
  Area() {
    void* a = mmap(nullptr, AREA, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base = a == MAP_FAILED ? nullptr : static_cast<uint8_t*>(a);
    // Small pages, so that residency is page by page.
    if (base) madvise(base, AREA, MADV_NOHUGEPAGE);
  }
  ~Area() {
    if (base) munmap(base, AREA);
  }
};

// Pages of [first, first + count) resident now.
size_t resident_pages(const uint8_t* base, size_t first, size_t count) {
  std::vector<unsigned char> in(AREA / PAGE);
  if (mincore(const_cast<uint8_t*>(base), AREA, in.data()) != 0) return 0;
  size_t n = 0;
  for (size_t i = first; i < first + count; i++) n += in[i] & 1;
  return n;
}

// Waits up to five seconds for the pages to arrive.
bool all_resident(const uint8_t* base, size_t first, size_t count) {
  for (int i = 0; i < 500; i++) {
    if (resident_pages(base, first, count) == count) return true;
    usleep(10000);
  }
  return false;
}

TEST(Prefault, PagesArriveAndKeepTheirContents) {
  if (!kernel_populates()) GTEST_SKIP() << "the kernel cannot populate pages on request";
  Area a;
  ASSERT_NE(a.base, nullptr);
  const size_t pages = AREA / PAGE;
  // A few pages written first: their bytes must survive the fault-in.
  for (size_t p : {size_t(0), size_t(7), pages / 2, pages - 1}) memset(a.base + p * PAGE, int(p % 251) + 1, PAGE);
  prefault_in_background(a.base, AREA);
  ASSERT_TRUE(all_resident(a.base, 0, pages));
  for (size_t p = 0; p < pages; p++) {
    const bool written = p == 0 || p == 7 || p == pages / 2 || p == pages - 1;
    const uint8_t expected = written ? uint8_t(p % 251 + 1) : 0;
    const uint8_t* page = a.base + p * PAGE;
    EXPECT_EQ(page[0], expected) << "page " << p;
    EXPECT_EQ(page[PAGE - 1], expected) << "page " << p;
  }
}

// An area that starts and ends inside pages: the whole pages inside it are
// faulted in, and the pages it only partly covers are left alone.
TEST(Prefault, UnalignedAreaCoversItsWholePagesOnly) {
  if (!kernel_populates()) GTEST_SKIP() << "the kernel cannot populate pages on request";
  Area a;
  ASSERT_NE(a.base, nullptr);
  const size_t pages = AREA / PAGE;
  prefault_in_background(a.base + 100, AREA - PAGE - 200);
  ASSERT_TRUE(all_resident(a.base, 1, pages - 3));
  EXPECT_EQ(resident_pages(a.base, 0, 1), 0u);
  EXPECT_EQ(resident_pages(a.base, pages - 2, 2), 0u);
  // Too small to hold a whole page: nothing is asked.
  prefault_in_background(a.base + pages * PAGE - PAGE - 10, 20);
  usleep(50000);
  EXPECT_EQ(resident_pages(a.base, pages - 2, 2), 0u);
}

// Requests made while held wait in the ring, untouched, and all of them
// start with the release.
TEST(Prefault, HeldRequestsWaitForTheRelease) {
  if (!kernel_populates()) GTEST_SKIP() << "the kernel cannot populate pages on request";
  Area first, second;
  ASSERT_NE(first.base, nullptr);
  ASSERT_NE(second.base, nullptr);
  const size_t pages = AREA / PAGE;
  hold_prefaults();
  prefault_in_background(first.base, AREA);
  prefault_in_background(second.base, AREA);
  usleep(100000);
  const size_t early = resident_pages(first.base, 0, pages) + resident_pages(second.base, 0, pages);
  release_prefaults();
  EXPECT_EQ(early, 0u);
  EXPECT_TRUE(all_resident(first.base, 0, pages));
  EXPECT_TRUE(all_resident(second.base, 0, pages));
}

// A child made by fork after the helpers were started gets helpers of its
// own. The fork comes at once, while the parent's helpers may still be
// starting up and working.
TEST(Prefault, ForkedChildFaultsInItsOwnAreas) {
  if (!kernel_populates()) GTEST_SKIP() << "the kernel cannot populate pages on request";
  Area started;
  ASSERT_NE(started.base, nullptr);
  prefault_in_background(started.base, AREA);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Area a;
    if (!a.base) _exit(2);
    prefault_in_background(a.base, AREA);
    _exit(all_resident(a.base, 0, AREA / PAGE) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(all_resident(started.base, 0, AREA / PAGE));
}

// Runs the body in a child made by fork, where the helpers start afresh;
// the child's exit status is the body's answer.
int in_child(const std::function<int()>& body) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A set-up that asks for nothing ahead starts no helper: holding and
// releasing the requests, and mapping the first node block, leave the
// process with its one thread.
TEST(Prefault, NoHelperStartsWithoutARequest) {
  EXPECT_EQ(in_child([] {
              hold_prefaults();
              map_first_node_block();
              release_prefaults();
              return thread_count();
            }),
            1);
}

// The first node block is filled on small pages by the search itself; the
// helpers start once the search has taken a quarter of the block.
TEST(Prefault, FirstNodeBlockCallsTheHelpersOnceTheSearchGrows) {
  if (!kernel_populates()) GTEST_SKIP() << "the kernel cannot populate pages on request";
  if (node_blocks != 0) GTEST_SKIP() << "an earlier test took the first node block";
  const int status = in_child([] {
    usable_memory = 1ull << 32;
    map_first_node_block();
    for (int i = 0; i < 1000; i++) alloc_node();
    if (thread_count() != 1) return 1;
    for (int i = 1000; i < NODE_BLOCK / 4; i++) alloc_node();
    return thread_count() > 1 ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "1: helpers before the search grew; 2: none after";
}

// The sanitizer build takes its areas from the heap, whose mappings other
// allocations share, and its shadow memory is resident as well: the tests
// of mappings and peak memory are for the plain build.
bool plain_build() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return true;
#endif
}

// Peak resident memory of one run of the program on an example, in kB:
// the largest of the waited-for children of a child made for the purpose.
long peak_kilobytes(const std::string& example) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return -1;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fd[0]);
    vorn_run::TempDir dir;
    const vorn_run::Result r = vorn_run::run(
        dir.path(), VORN_BINARY, {std::string(VORN_SOURCE_DIR) + "/examples/" + example});
    rusage usage;
    long peak = r.exited && r.status == 0 && getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : -1;
    if (write(pipe_fd[1], &peak, sizeof peak) != sizeof peak) _exit(1);
    _exit(0);
  }
  close(pipe_fd[1]);
  long peak = -1;
  if (read(pipe_fd[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(pipe_fd[0]);
  waitpid(pid, nullptr, 0);
  return peak;
}

// A small problem's memory is that of the program and its few pages of
// search: no table is faulted in whole before the search needs it.
TEST(StartUp, SmallProblemsStayUnderSixteenMegabytes) {
  if (!plain_build()) GTEST_SKIP() << "a sanitizer build";
  for (const char* example : {"mate1.txt", "mate3.txt", "helpmate3.txt", "helpstalemate3.txt"}) {
    SCOPED_TRACE(example);
    const long peak = peak_kilobytes(example);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 16 * 1024);
  }
}

// AnonHugePages of the mapping that holds the address, in kB.
long huge_kilobytes(const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  FILE* f = fopen("/proc/self/smaps", "r");
  if (!f) return -1;
  char line[512];
  bool inside = false;
  long kb = -1;
  while (fgets(line, sizeof line, f)) {
    unsigned long from, to;
    if (sscanf(line, "%lx-%lx ", &from, &to) == 2 && strchr(line, '-') < strchr(line, ' '))
      inside = a >= from && a < to;
    else if (inside && sscanf(line, "AnonHugePages: %ld kB", &kb) == 1)
      break;
  }
  fclose(f);
  return kb;
}

bool kernel_gathers() {
  uint8_t* probe = static_cast<uint8_t*>(map_aligned_area(HUGE_PAGE_BYTES, HUGE_PAGE_BYTES));
  if (!probe) return false;
  probe[0] = 1;
  const bool ok = madvise(probe, HUGE_PAGE_BYTES, MADV_HUGEPAGE) == 0 &&
                  madvise(probe, HUGE_PAGE_BYTES, 25 /* MADV_COLLAPSE */) == 0;
  munmap(probe, HUGE_PAGE_BYTES);
  return ok;
}

// A huge page begun on small pages is gathered by the helpers into a huge
// page with what it held, while the caller goes on writing beside it.
TEST(Prefault, GatheredPageBecomesHugeWithItsContents) {
  if (!plain_build()) GTEST_SKIP() << "a sanitizer build";
  if (!kernel_gathers()) GTEST_SKIP() << "the kernel cannot gather huge pages on request";
  uint8_t* area = static_cast<uint8_t*>(map_aligned_area(2 * HUGE_PAGE_BYTES, 2 * HUGE_PAGE_BYTES));
  ASSERT_NE(area, nullptr);
  for (size_t p = 0; p < 64; p++) area[p * PAGE + p] = uint8_t(p + 1);
  ASSERT_EQ(huge_kilobytes(area), 0);
  gather_in_background(area);
  bool huge = false;
  for (int i = 0; i < 500 && !huge; i++) {
    area[HUGE_PAGE_BYTES + (i % 256) * PAGE] = uint8_t(i);
    huge = huge_kilobytes(area) >= long(HUGE_PAGE_BYTES / 1024);
    if (!huge) usleep(10000);
  }
  EXPECT_TRUE(huge);
  for (size_t p = 0; p < HUGE_PAGE_BYTES / PAGE; p++)
    EXPECT_EQ(area[p * PAGE + p % 64], p < 64 ? uint8_t(p + 1) : 0) << "page " << p;
  munmap(area, 2 * HUGE_PAGE_BYTES);
}

}  // namespace
