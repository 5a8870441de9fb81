// One packet per call, straight from libogg's stream state into the host's
// buffer, stamped with a time derived from the granule position.
#include <cstring>

#include "demux/ogg_demuxer.h"
#include "host/checked_math.h"

namespace oggdemux {

namespace {

// The time of a granule position, or kNoTime when the packet has none of its
// own: only a positive granule position carries a time, and only once a
// sample rate is known (a demuxer whose opening found no headers has none,
// and its packets are delivered without times).
Time100ns GranuleTime(int64_t granulepos, int32_t sampleRate) noexcept {
  if (granulepos <= 0 || sampleRate <= 0) return kNoTime;
  return MulDivSmall(granulepos, kUnitsPerSecond, sampleRate);
}

}  // namespace

int32_t OGGDemuxer::ReadPacket(MediaSample* sample) noexcept {
  // Complete packets first, then buffered pages, and only then the host.
  while (ogg_stream_packetout(&streamState, &currentPacket) <= 0) {
    if (ogg_sync_pageout(&syncState, &currentPage) > 0) {
      SubmitPage();
      continue;
    }
    if (ReadBlock() != 0) continue;
    // The host has no more bytes. What libogg still holds behind a loss it
    // has just reported is delivered before the end is: a page behind
    // skipped bytes, a packet behind a gap in the page sequence.
    if (PageBehindSkippedBytes()) {
      SubmitPage();
      continue;
    }
    if (ogg_stream_packetout(&streamState, &currentPacket) > 0) break;
    return 0;
  }

  const Time100ns own = GranuleTime(currentPacket.granulepos, sampleRate);
  if (own != kNoTime) {
    pendingTime = own;
  } else if (sample->buffer == nullptr) {
    pendingTime = kNoTime;
  }

  // A packet longer than the host's buffer is cut to the buffer's size, and
  // the length reported is what was copied, so the host never reads past it.
  int32_t length = static_cast<int32_t>(currentPacket.bytes);
  if (sample->buffer != nullptr) {
    if (length > kSampleBufferSize) length = kSampleBufferSize;
    if (length > 0) std::memcpy(sample->buffer, currentPacket.packet, static_cast<size_t>(length));
  }
  sample->zero = 0;
  sample->length = length;
  sample->length2 = length;
  sample->time = pendingTime;
  sample->time2 = pendingTime;
  pendingTime = kNoTime;
  return 1;
}

}  // namespace oggdemux
