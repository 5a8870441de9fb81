#include "tests/reliability/alloc_hook.h"

#include <cstdint>
#include <cstring>

#if defined(__GLIBC__) && !defined(OGGDEMUX_SANITIZED_BUILD)
#define OGGDEMUX_ALLOC_HOOK 1
#include <dlfcn.h>
#endif

namespace alloc_hook {

namespace {

// Plain globals only: this code runs inside malloc.
bool g_armed = false;
int g_depth = 0;  // Counted scopes subtract one, Suppress scopes add one
long g_count = 0;
long g_failAt = 0;
bool g_failed = false;
long g_live = 0;

constexpr long kCallers = 1 << 16;
void* g_callers[kCallers];

// The live counted allocations: open addressing with linear probing and
// backward-shift deletion, so it never allocates and never fills with
// tombstones.
constexpr size_t kSlots = size_t{1} << 16;
uintptr_t g_slots[kSlots];

size_t SlotOf(uintptr_t p) { return (p >> 4) * 0x9E3779B97F4A7C15ull >> 48 & (kSlots - 1); }

[[maybe_unused]] void Track(void* pointer) {
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  size_t i = SlotOf(p);
  while (g_slots[i] != 0) i = (i + 1) & (kSlots - 1);
  g_slots[i] = p;
  ++g_live;
}

// Forgets `pointer` if it is tracked.
[[maybe_unused]] void Untrack(void* pointer) {
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  if (p == 0 || g_live == 0) return;
  size_t i = SlotOf(p);
  while (g_slots[i] != p) {
    if (g_slots[i] == 0) return;
    i = (i + 1) & (kSlots - 1);
  }
  g_slots[i] = 0;
  --g_live;
  // Move later entries of the run back into the hole.
  for (size_t j = (i + 1) & (kSlots - 1); g_slots[j] != 0; j = (j + 1) & (kSlots - 1)) {
    const size_t home = SlotOf(g_slots[j]);
    const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (!between) {
      g_slots[i] = g_slots[j];
      g_slots[j] = 0;
      i = j;
    }
  }
}

// Whether this allocation is counted, and if so whether it must fail.
[[maybe_unused]] bool CountedCall(void* caller, bool* fail) {
  *fail = false;
  if (!g_armed || g_depth != 0) return false;
  ++g_count;
  if (g_count <= kCallers) g_callers[g_count - 1] = caller;
  if (g_count == g_failAt) {
    g_failed = true;
    *fail = true;
  }
  return true;
}

}  // namespace

#if OGGDEMUX_ALLOC_HOOK
bool Available() { return true; }
#else
bool Available() { return false; }
#endif

void Arm(long failAt) {
  std::memset(g_slots, 0, sizeof g_slots);
  g_live = 0;
  g_count = 0;
  g_failAt = failAt;
  g_failed = false;
  g_depth = 1;  // the test's own code is not counted
  g_armed = true;
}

long Disarm() {
  g_armed = false;
  g_depth = 0;
  return g_count;
}

bool Failed() { return g_failed; }
long Live() { return g_live; }

std::string Caller(long index) {
  if (index < 1 || index > kCallers || index > g_count) return "?";
#if OGGDEMUX_ALLOC_HOOK
  Dl_info info;
  if (dladdr(g_callers[index - 1], &info) != 0 && info.dli_fname != nullptr) {
    const char* name = std::strrchr(info.dli_fname, '/');
    return name != nullptr ? name + 1 : info.dli_fname;
  }
#endif
  return "?";
}

Counted::Counted() { --g_depth; }
Counted::~Counted() { ++g_depth; }
void BeginSuppress() { ++g_depth; }
void EndSuppress() { --g_depth; }
Suppress::Suppress() { BeginSuppress(); }
Suppress::~Suppress() { EndSuppress(); }

}  // namespace alloc_hook

#if OGGDEMUX_ALLOC_HOOK
// The C allocator of this program, in front of glibc's.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) {
  bool fail = false;
  const bool counted = alloc_hook::CountedCall(__builtin_return_address(0), &fail);
  if (fail) return nullptr;
  void* p = __libc_malloc(size);
  if (counted && p != nullptr) alloc_hook::Track(p);
  return p;
}

void* calloc(size_t count, size_t size) {
  bool fail = false;
  const bool counted = alloc_hook::CountedCall(__builtin_return_address(0), &fail);
  if (fail) return nullptr;
  void* p = __libc_calloc(count, size);
  if (counted && p != nullptr) alloc_hook::Track(p);
  return p;
}

void* realloc(void* pointer, size_t size) {
  bool fail = false;
  const bool counted = alloc_hook::CountedCall(__builtin_return_address(0), &fail);
  if (fail) return nullptr;  // the old block stays as it was
  void* p = __libc_realloc(pointer, size);
  if (p != nullptr || size == 0) alloc_hook::Untrack(pointer);
  if (counted && p != nullptr) alloc_hook::Track(p);
  return p;
}

void free(void* pointer) {
  alloc_hook::Untrack(pointer);
  __libc_free(pointer);
}
}  // extern "C"
#endif
