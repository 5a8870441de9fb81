// The demuxer object: construction, opening, Reset and destruction, and the
// small steps every operation shares (one block from the host, one page into
// the stream state, emptying the framing state).
#include "demux/ogg_demuxer.h"

#include <cstdlib>
#include <cstring>

#include "demux/format_table.h"

namespace oggdemux {

namespace {

// The format entry whose code is `format`, or null when the walk reaches the
// closing entry, whose code 0 never matches.
const FileFormatInfo* FindFormat(FourCC format) noexcept {
  for (const FileFormatInfo* entry = FileFormatTable(); entry->fourcc != 0; ++entry) {
    if (entry->fourcc == format) return entry;
  }
  return nullptr;
}

}  // namespace

OGGDemuxer::OGGDemuxer(const HostStreamCallbacks* hostCallbacks, FourCC format,
                       int32_t creation) noexcept
    : callbacks(nullptr),
      fileDescription(nullptr),
      creationValue(creation),
      sampleBufferSize(0),
      duration(0),
      pendingTime(0),
      capturedHeaders(nullptr),
      sampleRate(0) {
  ogg_sync_init(&syncState);
  ogg_stream_init(&streamState, 0);
  std::memset(&currentPage, 0, sizeof currentPage);
  std::memset(&currentPacket, 0, sizeof currentPacket);
  // What opening reached is kept in the members; its result is not needed.
  Open(hostCallbacks, format);
}

OGGDemuxer::~OGGDemuxer() {
  ReleaseOwnedRecords();
  ogg_sync_clear(&syncState);
  ogg_stream_clear(&streamState);
}

void OGGDemuxer::Reset() noexcept {
  ReleaseOwnedRecords();
  DiscardFramingState();
}

int32_t OGGDemuxer::Open(const HostStreamCallbacks* hostCallbacks, FourCC format) noexcept {
  if (hostCallbacks == nullptr) return 0;
  Reset();
  const FileFormatInfo* entry = FindFormat(format);
  if (entry == nullptr) return 0;
  callbacks = static_cast<HostStreamCallbacks*>(std::malloc(sizeof(HostStreamCallbacks)));
  if (callbacks == nullptr) return 0;
  *callbacks = *hostCallbacks;
  sampleBufferSize = kSampleBufferSize;
  pendingTime = 0;

  StreamInfo info{0, 0, 0};
  if (CaptureHeaders(&info) == 0) return 0;
  sampleRate = info.sampleRate;
  return DescribeFile(*entry, info);
}

void OGGDemuxer::ReleaseOwnedRecords() noexcept {
  std::free(callbacks);
  callbacks = nullptr;
  if (fileDescription != nullptr) MFIRelease(fileDescription);
  fileDescription = nullptr;
  ReleaseCapturedHeaders();
}

void OGGDemuxer::ReleaseCapturedHeaders() noexcept {
  if (capturedHeaders != nullptr) ReleaseExtraData(capturedHeaders);
  capturedHeaders = nullptr;
}

void OGGDemuxer::DiscardFramingState() noexcept {
  // ogg_sync_clear leaves the state as ogg_sync_init makes it, so it takes
  // new bytes at once. A failed ogg_stream_init leaves a state that every
  // libogg call rejects, which reads as "no packet".
  ogg_sync_clear(&syncState);
  ogg_stream_clear(&streamState);
  ogg_stream_init(&streamState, 0);
}

int32_t OGGDemuxer::ReadBlock() noexcept {
  char* space = ogg_sync_buffer(&syncState, kReadBlockSize);
  // No space (libogg's allocation failed): never hand null to the host.
  if (space == nullptr) return 0;
  int32_t got = callbacks->Read(callbacks->user, space, kReadBlockSize);
  // A negative count would shrink libogg's fill level and one above the space
  // given cannot be true; neither is trusted.
  if (got < 0 || got > kReadBlockSize) got = 0;
  ogg_sync_wrote(&syncState, got);
  return got;
}

void OGGDemuxer::SubmitPage() noexcept {
  const int serial = ogg_page_serialno(&currentPage);
  if (serial != streamState.serialno) ogg_stream_reset_serialno(&streamState, serial);
  ogg_stream_pagein(&streamState, &currentPage);
}

}  // namespace oggdemux
