// The first phase of opening: find the three Vorbis header packets within
// the first kHeaderWindowBytes of the file and keep copies of them.
//
// The capture follows one stream state, re-targeted to whatever serial number
// the current page carries, and restarts at every beginning-of-stream packet.
// Every packet is offered to libvorbis; the file is accepted once three
// packets have been kept since the last beginning-of-stream packet and
// libvorbis has accepted a header with a sample rate above zero. A setup
// header whose codebooks ask for more than any real encoder writes never
// reaches libvorbis: the file is rejected at once.
#include <vorbis/codec.h>

#include <cstring>

#include "codebook_limits/codebook_limits.h"
#include "demux/ogg_demuxer.h"

namespace oggdemux {

namespace {

// Working values of one capture.
struct CaptureState {
  vorbis_info info;
  vorbis_comment comment;
  int32_t channels;
  int32_t sampleRate;
  int32_t nominalBitRate;
  int headerCount;      // packets held by the current record, 0 to 3
  bool captureStopped;  // no record, or no buffer for a packet, in this stream
  bool found;
  bool refused;  // a setup header over the codebook bounds
};

// Keeps a copy of `packet` in the next entry of `record`. Returns false when
// the library gives no buffer for a packet that has bytes.
bool KeepPacket(ExtraData* record, int index, const ogg_packet& packet) noexcept {
  const int32_t bytes = static_cast<int32_t>(packet.bytes);
  void* copy = ZemoMalloc(bytes);
  if (copy == nullptr && bytes > 0) return false;
  if (bytes > 0) std::memcpy(copy, packet.packet, static_cast<size_t>(bytes));
  record->data[index] = copy;
  record->size[index] = bytes;
  return true;
}

// The header window, counted in the bytes the host serves: kHeaderWindowBytes,
// asked for in blocks of kReadBlockSize, the last one only as large as the
// window has room for. A host that fills every block makes kHeaderReads
// reads. One that returns fewer bytes is asked again until the window is
// full, so it gets the same window.
//
// A Read that gives nothing (the end of the data, or a result not believed)
// counts as a whole block: once one has come, the reads stop when the blocks
// the bytes served take, rounded up, and those reads together reach
// kHeaderReads. So a file shorter than the window still sees kHeaderReads
// reads from a host that fills its blocks, as it always has, and a host
// that only ever gives 0 sees kHeaderReads. In all, at most
// kHeaderWindowBytes bytes in at most kHeaderWindowBytes + kHeaderReads
// reads, at most kHeaderReads of them giving nothing.
class HeaderWindow {
 public:
  bool MoreReads() const noexcept {
    if (served_ >= kHeaderWindowBytes) return false;
    if (emptyReads_ == 0) return true;
    const int32_t blocks = (served_ + kReadBlockSize - 1) / kReadBlockSize;
    return blocks + emptyReads_ < kHeaderReads;
  }
  int32_t NextRequest() const noexcept {
    const int32_t room = kHeaderWindowBytes - served_;
    return room < kReadBlockSize ? room : kReadBlockSize;
  }
  void Count(int32_t got) noexcept {
    if (got > 0) {
      served_ += got;
    } else {
      ++emptyReads_;
    }
  }

 private:
  int32_t served_ = 0;  // at most kHeaderWindowBytes: each read asks at most the room left
  int32_t emptyReads_ = 0;
};

}  // namespace

int32_t OGGDemuxer::CaptureHeaders(StreamInfo* result) noexcept {
  CaptureState state;
  state.channels = 0;
  state.sampleRate = 0;
  state.nominalBitRate = 0;
  state.headerCount = 0;
  state.captureStopped = false;
  state.found = false;
  state.refused = false;
  vorbis_info_init(&state.info);
  vorbis_comment_init(&state.comment);

  // One packet: a capture candidate, and offered to libvorbis.
  const auto handlePacket = [&]() noexcept {
    if (currentPacket.b_o_s != 0) {
      ReleaseCapturedHeaders();
      state.headerCount = 0;
      capturedHeaders = MallocExtraData();
      state.captureStopped = capturedHeaders == nullptr;
    }
    if (capturedHeaders != nullptr && !state.captureStopped && state.headerCount < kHeaderPackets) {
      if (KeepPacket(capturedHeaders, state.headerCount, currentPacket)) {
        ++state.headerCount;
      } else {
        // Without this packet the set is incomplete, and a later packet
        // must not take its place: wait for the next stream.
        state.captureStopped = true;
      }
    }
    // libvorbis allocates what a setup header's codebooks declare, not what
    // the packet holds: gigabytes for a few kilobytes of a crafted file.
    // Checked on every packet that claims to be a setup header.
    if (codebook_limits::SetupHeaderOverBounds(currentPacket.packet,
                                               static_cast<size_t>(currentPacket.bytes))) {
      state.refused = true;
      return;
    }
    if (vorbis_synthesis_headerin(&state.info, &state.comment, &currentPacket) >= 0) {
      state.channels = state.info.channels;
      state.sampleRate = static_cast<int32_t>(state.info.rate);
      state.nominalBitRate = static_cast<int32_t>(state.info.bitrate_nominal);
    }
    if (state.headerCount == kHeaderPackets && state.sampleRate > 0) state.found = true;
  };

  HeaderWindow window;
  while (!state.found && !state.refused && window.MoreReads()) {
    window.Count(ReadBlock(window.NextRequest()));
    // A loss libogg reports (bytes skipped before a page, a gap before a
    // packet) is otherwise left for the next read to get past; after the
    // last read nothing would, so the pages and packets behind it are
    // taken at once.
    const bool lastRead = !window.MoreReads();
    while (!state.found && !state.refused) {
      if (ogg_sync_pageout(&syncState, &currentPage) <= 0 &&
          !(lastRead && PageBehindSkippedBytes())) {
        break;
      }
      SubmitPage();
      int got;
      while (!state.refused && (got = ogg_stream_packetout(&streamState, &currentPacket)) != 0) {
        if (got > 0) {
          handlePacket();
        } else if (!lastRead) {
          break;
        }
      }
      // The flag is looked at once the whole page has been handled; pages
      // still buffered behind it are dropped with the framing state.
    }
  }

  vorbis_info_clear(&state.info);
  vorbis_comment_clear(&state.comment);
  DiscardFramingState();
  SeekHost(0);
  // A refused header set is not handed on as codec private data either: the
  // host's decoder would allocate for it what the check kept from libvorbis.
  if (state.refused) ReleaseCapturedHeaders();
  if (!state.found) return 0;
  result->channels = state.channels;
  result->sampleRate = state.sampleRate;
  result->nominalBitRate = state.nominalBitRate;
  return 1;
}

}  // namespace oggdemux
