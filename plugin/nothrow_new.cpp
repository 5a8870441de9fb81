// The nothrow operator new of the Windows DLL, in place of libstdc++'s.
//
// libstdc++'s calls the throwing operator new and catches its bad_alloc. That
// catch reaches the exception globals, which GCC's runtime keeps in emulated
// TLS: the first one takes a TLS index that is never given back when the DLL
// is freed, so a host that loads the plug-in again and again would lose one
// index at every load in which an allocation failed. This one asks malloc,
// as libstdc++'s operator new does, and gives null when it fails; the
// operator delete that frees it is libstdc++'s, which calls free.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
