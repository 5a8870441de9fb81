// Live and peak heap bytes of the whole process, counted by replacing the C
// allocation functions (glibc only: they forward to __libc_malloc and
// friends). Linked into bench_counts alone, so no timed figure pays for it.
#ifndef OGGDEMUX_BENCH_HEAP_HOOK_H
#define OGGDEMUX_BENCH_HEAP_HOOK_H

#include <cstdint>

namespace bench {

int64_t HeapLive();
// Restarts the peak at the current live count.
void HeapResetPeak();
int64_t HeapPeak();

}  // namespace bench

#endif  // OGGDEMUX_BENCH_HEAP_HOOK_H
