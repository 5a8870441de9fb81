// The codec private data a Vorbis decoder starts from: the three header
// packets joined with Xiph lacing. The first byte is the packet count less
// one; the lengths of the first two packets follow as runs of 0xFF closed by
// the remainder; the third packet takes the rest of the buffer.
#include <cstring>

#include "demux/ogg_demuxer.h"

namespace oggdemux {

namespace {

constexpr unsigned char kPacketsLessOne = 0x02;
constexpr int32_t kLaceUnit = 255;

// Writes the Xiph lacing of `length` at `out`; returns the byte after it.
unsigned char* WriteLacing(unsigned char* out, int32_t length) noexcept {
  for (int32_t i = 0; i < length / kLaceUnit; ++i) *out++ = 0xFF;
  *out++ = static_cast<unsigned char>(length % kLaceUnit);
  return out;
}

unsigned char* WritePacket(unsigned char* out, const void* packet, int32_t length) noexcept {
  if (length > 0) std::memcpy(out, packet, static_cast<size_t>(length));
  return out + length;
}

}  // namespace

ExtraData* OGGDemuxer::BuildCodecPrivate() const noexcept {
  const ExtraData& headers = *capturedHeaders;
  if (headers.data[2] == nullptr || headers.size[2] == 0) return nullptr;
  const int32_t s0 = headers.size[0], s1 = headers.size[1], s2 = headers.size[2];

  ExtraData* record = MallocExtraData();
  if (record == nullptr) return nullptr;
  // Each header lies within the 40,960-byte window, so the total fits.
  const int32_t total = s0 + s1 + s2 + s0 / kLaceUnit + s1 / kLaceUnit + 3;
  auto* buffer = static_cast<unsigned char*>(ZemoMalloc(total));
  if (buffer == nullptr) {
    ReleaseExtraData(record);
    return nullptr;
  }
  record->data[0] = buffer;
  record->size[0] = total;

  unsigned char* out = buffer;
  *out++ = kPacketsLessOne;
  out = WriteLacing(out, s0);
  out = WriteLacing(out, s1);
  out = WritePacket(out, headers.data[0], s0);
  out = WritePacket(out, headers.data[1], s1);
  WritePacket(out, headers.data[2], s2);
  return record;
}

}  // namespace oggdemux
