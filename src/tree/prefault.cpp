// Fresh memory that the search is about to fill is faulted in by helper
// threads, so that the kernel zeroes its pages on other cores instead of
// inside the search; the first huge page of an area that the search began
// on small pages is gathered into a huge page by them as well. The helpers
// only ask the kernel to populate or gather the pages (their contents do not
// change), so they never race with the search's own reads and writes; where
// the kernel lacks the request, nothing happens.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "huge_pages.h"

namespace {

struct Range {
  uintptr_t start;
  size_t bytes;
  bool gather;
};

// Requests wait in a small ring; a request that finds it full is dropped,
// as the pages are then simply faulted in by their first use. A few workers
// share the requests a huge page at a time, so that a large area is ready
// sooner than the search reaches its pages at random.
constexpr int PENDING_MAX = 16;
constexpr int WORKERS_MAX = 8;
constexpr int MADV_GATHER = 25;  // MADV_COLLAPSE, which older headers lack
constexpr int GATHER_ATTEMPTS = 8;
constexpr size_t WORKER_STACK = 64 * 1024;

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
Range pending[PENDING_MAX];
int pending_first = 0;
int pending_count = 0;
bool unavailable = false;
// While held, requests only wait in the ring (see hold_prefaults).
bool held = false;
// Workers created and workers that have reached their loop; a fork waits
// for the second to catch up with the first (see before_fork).
int workers_created = 0;
int workers_running = 0;
pthread_cond_t running = PTHREAD_COND_INITIALIZER;

// The next piece of the oldest request, at most a huge page; the request
// leaves the ring with its last piece. Called with the lock held.
Range take_piece() {
  Range& r = pending[pending_first];
  const size_t bytes = r.bytes < HUGE_PAGE_BYTES ? r.bytes : HUGE_PAGE_BYTES;
  const Range piece = {r.start, bytes, r.gather};
  r.start += bytes;
  r.bytes -= bytes;
  if (r.bytes == 0) {
    pending_first = (pending_first + 1) % PENDING_MAX;
    pending_count--;
  }
  return piece;
}

void* worker(void*) {
  pthread_mutex_lock(&lock);
  workers_running++;
  pthread_cond_broadcast(&running);
  for (;;) {
    while (pending_count == 0) pthread_cond_wait(&wake, &lock);
    const Range piece = take_piece();
    pthread_mutex_unlock(&lock);
    void* const start = reinterpret_cast<void*>(piece.start);
    if (piece.gather) {
      madvise(start, piece.bytes, MADV_HUGEPAGE);
      // A page the search is writing at the time makes the kernel give up
      // for the moment; it is asked again a few times.
      for (int attempt = 0; attempt < GATHER_ATTEMPTS; attempt++)
        if (madvise(start, piece.bytes, MADV_GATHER) == 0 || errno != EAGAIN) break;
    } else {
      madvise(start, piece.bytes, MADV_POPULATE_WRITE);
    }
    pthread_mutex_lock(&lock);
  }
  return nullptr;
}

// A child made by fork has no worker and its own copy of the ring: it
// starts afresh, with the lock taken across the fork so that it is free.
// The fork also waits until every worker has started: a thread still
// starting may hold a lock of the run-time's allocator (the sanitizer
// build's does not guard its own across fork), which the child would then
// never see released. The condition variables are made anew in the child,
// as the parent's waiters do not exist there.
void before_fork() {
  pthread_mutex_lock(&lock);
  while (workers_running < workers_created) pthread_cond_wait(&running, &lock);
}
void after_fork_parent() { pthread_mutex_unlock(&lock); }
void after_fork_child() {
  pending_first = pending_count = 0;
  workers_created = workers_running = 0;
  pthread_cond_init(&wake, nullptr);
  pthread_cond_init(&running, nullptr);
  pthread_mutex_unlock(&lock);
}

// The workers run detached with small stacks, one fewer than the processors
// (at least one, at most WORKERS_MAX); false when none could be started, and
// requests are ignored from then on.
bool start_workers() {
  static bool fork_handlers = false;
  if (!fork_handlers && pthread_atfork(before_fork, after_fork_parent, after_fork_child) != 0)
    return false;
  fork_handlers = true;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  const int wanted = processors > WORKERS_MAX ? WORKERS_MAX : processors > 2 ? (int)processors - 1 : 1;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // The workers take no signals: the handlers of the terminal, the stop and
  // the interrupt all run in the thread of the run.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  int started = 0;
  if (pthread_attr_setstacksize(&attr, WORKER_STACK) == 0 &&
      pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0) {
    pthread_t thread;
    while (started < wanted && pthread_create(&thread, &attr, worker, nullptr) == 0) started++;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attr);
  workers_created = started;
  return started > 0;
}

// Whole pages only: the kernel refuses a range that does not start on one.
Range page_range(void* area, size_t bytes) {
  const uintptr_t page = 4096;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(area) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(area) + bytes) & ~(page - 1);
  return {start, end > start ? end - start : 0, false};
}

// The waiting requests go to the workers, which the first request starts:
// a search that never asks for memory ahead never starts them. Where none
// could be started, the requests are dropped.
void hand_over_pending() {
  if (!pending_count) return;
  if (!workers_created && !unavailable) unavailable = !start_workers();
  if (workers_created)
    pthread_cond_broadcast(&wake);
  else
    pending_first = pending_count = 0;
}

void ask(const Range& r) {
  pthread_mutex_lock(&lock);
  if (pending_count < PENDING_MAX) {
    pending[(pending_first + pending_count) % PENDING_MAX] = r;
    pending_count++;
  }
  if (!held) hand_over_pending();
  pthread_mutex_unlock(&lock);
}

}  // namespace

void prefault_in_background(void* area, size_t bytes) {
  const Range r = page_range(area, bytes);
  if (r.bytes) ask(r);
}

void gather_in_background(void* area) {
  ask({reinterpret_cast<uintptr_t>(area), HUGE_PAGE_BYTES, true});
}

void hold_prefaults() {
  pthread_mutex_lock(&lock);
  held = true;
  pthread_mutex_unlock(&lock);
}

void release_prefaults() {
  pthread_mutex_lock(&lock);
  held = false;
  hand_over_pending();
  pthread_mutex_unlock(&lock);
}
