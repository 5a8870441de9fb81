// A hook on the C allocator of the test program (glibc only): while a
// scenario is armed it counts the allocations the plug-in, libogg and
// libvorbis make, can make the Nth of them fail, and tracks which of them
// are still live.
//
// Only allocations made inside a Counted scope (an entry call) and outside
// any Suppress scope (a host callback, a call of the media-description
// library, the test's own work) are counted.
#ifndef OGGDEMUX_TESTS_RELIABILITY_ALLOC_HOOK_H
#define OGGDEMUX_TESTS_RELIABILITY_ALLOC_HOOK_H

#include <cstddef>
#include <string>

namespace alloc_hook {

// False where the hook is not built in (sanitizer builds, other C libraries).
bool Available();

// Starts counting; the allocation numbered `failAt` (1-based) returns null,
// 0 for none. Forgets what an earlier scenario left.
void Arm(long failAt);
// Stops counting; returns how many allocations were counted.
long Disarm();
// Whether the allocation chosen to fail was reached.
bool Failed();
// Counted allocations not yet freed.
long Live();
// Where counted allocation `index` (1-based) was made from: the file name of
// the caller's object ("libogg.so.0", ...), for allocations of the last
// armed scenario, up to a limit.
std::string Caller(long index);

class Counted {
 public:
  Counted();
  ~Counted();
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

// A Suppress scope as two calls, for a host's hooks around its callbacks.
void BeginSuppress();
void EndSuppress();

class Suppress {
 public:
  Suppress();
  ~Suppress();
  Suppress(const Suppress&) = delete;
  Suppress& operator=(const Suppress&) = delete;
};

}  // namespace alloc_hook

#endif  // OGGDEMUX_TESTS_RELIABILITY_ALLOC_HOOK_H
