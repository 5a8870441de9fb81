// What the host hands the plug-in for one file, and the record a packet is
// delivered in. Both records belong to the host; their layout is the one the
// release ships to integrators (release/include/oggdemux_host.h), which
// checks it.
#ifndef OGGDEMUX_HOST_HOST_STREAM_H
#define OGGDEMUX_HOST_HOST_STREAM_H

#include <cstddef>
#include <cstdint>

#include "host/abi.h"
#include "release/include/oggdemux_host.h"

constexpr Time100ns kNoTime = OGGDEMUX_NO_TIME;
constexpr Time100ns kUnitsPerSecond = OGGDEMUX_UNITS_PER_SECOND;

constexpr FourCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<FourCC>(static_cast<unsigned char>(a)) |
         (static_cast<FourCC>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<FourCC>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<FourCC>(static_cast<unsigned char>(d)) << 24);
}

constexpr FourCC kOggFourCC = MakeFourCC('O', 'G', 'G', ' ');
constexpr FourCC kVorbisFourCC = MakeFourCC('V', 'B', 'I', 'S');

// The size of buffer the host supplies with each MediaSample.
constexpr int32_t kSampleBufferSize = OGGDEMUX_SAMPLE_BUFFER_SIZE;

#endif  // OGGDEMUX_HOST_HOST_STREAM_H
