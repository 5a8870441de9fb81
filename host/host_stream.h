// What the host hands the plug-in for one file, and the record a packet is
// delivered in. Both records belong to the host; their byte layout is fixed
// for 32-bit code and checked below.
#ifndef OGGDEMUX_HOST_HOST_STREAM_H
#define OGGDEMUX_HOST_HOST_STREAM_H

#include <cstddef>
#include <cstdint>

#include "host/abi.h"

// A count of 100-nanosecond units; -1 means "no time".
typedef int64_t Time100ns;

constexpr Time100ns kNoTime = -1;
constexpr Time100ns kUnitsPerSecond = 10000000;

// Four ASCII characters in memory order, read as a little-endian 32-bit value.
typedef uint32_t FourCC;

constexpr FourCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<FourCC>(static_cast<unsigned char>(a)) |
         (static_cast<FourCC>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<FourCC>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<FourCC>(static_cast<unsigned char>(d)) << 24);
}

constexpr FourCC kOggFourCC = MakeFourCC('O', 'G', 'G', ' ');
constexpr FourCC kVorbisFourCC = MakeFourCC('V', 'B', 'I', 'S');

extern "C" {

// Stores up to `count` bytes at `buffer`; returns how many, 0 at the end.
typedef int32_t(HOST_CALL* HostReadFn)(void* user, void* buffer, int32_t count);
// Moves the stream so that the next read starts at `position` (origin 0 is
// the start of the file). The plug-in ignores the result.
typedef int32_t(HOST_CALL* HostSeekFn)(void* user, int64_t position, int32_t origin);
// The total size of the file in bytes.
typedef int64_t(HOST_CALL* HostGetSizeFn)(void* user);
// Sets the host's mode value and returns the previous one.
typedef int32_t(HOST_CALL* HostExchangeModeFn)(void* user, int32_t value);
// 0 when the file cannot be used at all.
typedef int32_t(HOST_CALL* HostIsAvailableFn)(void* user);

struct HostStreamCallbacks {
  void* user;
  HostReadFn Read;
  HostSeekFn Seek;
  void* unused1;  // never called
  HostGetSizeFn GetSize;
  HostExchangeModeFn ExchangeMode;
  HostIsAvailableFn IsAvailable;
  void* unused2;  // never called
};

struct MediaSample {
  uint8_t host[16];  // the host's own bytes, never touched
  Time100ns time;
  Time100ns time2;
  void* buffer;  // where the packet is copied, or null for no copy
  int32_t length;
  int32_t zero;
  int32_t length2;
};

}  // extern "C"

// The size of buffer the host supplies with each MediaSample.
constexpr int32_t kSampleBufferSize = 131072;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostStreamCallbacks) == 32, "HostStreamCallbacks is 32 bytes");
static_assert(offsetof(HostStreamCallbacks, user) == 0, "user at 0");
static_assert(offsetof(HostStreamCallbacks, Read) == 4, "Read at 4");
static_assert(offsetof(HostStreamCallbacks, Seek) == 8, "Seek at 8");
static_assert(offsetof(HostStreamCallbacks, unused1) == 12, "slot 3 at 12");
static_assert(offsetof(HostStreamCallbacks, GetSize) == 16, "GetSize at 16");
static_assert(offsetof(HostStreamCallbacks, ExchangeMode) == 20, "ExchangeMode at 20");
static_assert(offsetof(HostStreamCallbacks, IsAvailable) == 24, "IsAvailable at 24");
static_assert(offsetof(HostStreamCallbacks, unused2) == 28, "slot 7 at 28");
static_assert(sizeof(MediaSample) == 48, "MediaSample is 48 bytes");
static_assert(offsetof(MediaSample, buffer) == 32, "buffer at 32");
static_assert(offsetof(MediaSample, length) == 36, "length at 36");
static_assert(offsetof(MediaSample, zero) == 40, "zero at 40");
static_assert(offsetof(MediaSample, length2) == 44, "length2 at 44");
#endif
static_assert(offsetof(MediaSample, time) == 16, "time at 16");
static_assert(offsetof(MediaSample, time2) == 24, "time2 at 24");

#endif  // OGGDEMUX_HOST_HOST_STREAM_H
