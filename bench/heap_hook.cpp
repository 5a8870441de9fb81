/*
 * Counts the usable size of live heap blocks and keeps its high-water mark by standing in for the
 * C allocation functions. An allocation goes to glibc first and is then added; a release is
 * subtracted first, while the block's size can still be read. Both counters are atomic because
 * threads may allocate concurrently.
 */
#include "bench/heap_hook.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};

void Added(void* p) {
  if (p == nullptr) return;
  const int64_t now = live += static_cast<int64_t>(malloc_usable_size(p));
  int64_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once another thread has stored a peak of at
  // least now.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

void Removed(void* p) {
  if (p != nullptr) live -= static_cast<int64_t>(malloc_usable_size(p));
}

}  // namespace

namespace bench {

int64_t HeapLive() { return live.load(); }
void HeapResetPeak() { peak = live.load(); }
int64_t HeapPeak() { return peak.load(); }

}  // namespace bench

extern "C" {

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  Added(p);
  return p;
}

void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  Added(p);
  return p;
}

// With size 0 glibc frees a non-null old and returns null, so nothing is added back.
void* realloc(void* old, size_t size) {
  Removed(old);
  void* p = __libc_realloc(old, size);
  // A failed realloc keeps the old block.
  Added(p != nullptr || size == 0 ? p : old);
  return p;
}

void free(void* p) {
  Removed(p);
  __libc_free(p);
}

void* memalign(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  Added(p);
  return p;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
