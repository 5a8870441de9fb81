// The demuxer object: construction, opening, Reset and destruction, and the
// small steps every operation shares (one block from the host, one page into
// the stream state, emptying the framing state).
#include "demux/ogg_demuxer.h"

#include <cstdlib>
#include <cstring>

namespace oggdemux {

namespace {

// The format entry whose code is `format`, or null when the walk reaches the
// closing entry, whose code 0 never matches.
const FileFormatInfo* FindFormat(const FileFormatInfo* formats, FourCC format) noexcept {
  for (const FileFormatInfo* entry = formats; entry->fourcc != 0; ++entry) {
    if (entry->fourcc == format) return entry;
  }
  return nullptr;
}

}  // namespace

OGGDemuxer::OGGDemuxer(int32_t creation, const WorkLimits& limits) noexcept
    : callbacks(nullptr),
      fileDescription(nullptr),
      creationValue(creation),
      sampleBufferSize(0),
      duration(0),
      pendingTime(0),
      capturedHeaders(nullptr),
      sampleRate(0),
      openState(OpenState::kNotOpened),
      workLimits(limits),
      workBoundsReached(0),
      hostPosition(0),
      servedEnd(0),
      dataEnd(-1),
      work_{false, false, 0, 0},
      pageSinceDiscard_(false),
      passBytes_(0),
      bytesSincePage_(0),
      lastPageEnd_(0),
      pagelessFrom_(-1),
      pagelessTail_(false) {
  ogg_sync_init(&syncState);
  ogg_stream_init(&streamState, 0);
  std::memset(&currentPage, 0, sizeof currentPage);
  std::memset(&currentPacket, 0, sizeof currentPacket);
}

OGGDemuxer::OGGDemuxer(const HostStreamCallbacks* hostCallbacks, const FileFormatInfo* formats,
                       FourCC format, int32_t creation, const WorkLimits& limits) noexcept
    : OGGDemuxer(creation, limits) {
  // What opening reached is kept in the members; its result is not needed.
  Open(hostCallbacks, formats, format);
}

OGGDemuxer::OGGDemuxer(const HostStreamCallbacks* hostCallbacks, const KnownStream& stream,
                       const WorkLimits& limits) noexcept
    : OGGDemuxer(0, limits) {
  if (hostCallbacks == nullptr || !KeepCallbacks(hostCallbacks)) return;
  sampleRate = stream.sampleRate;
  duration = stream.duration;
  openState = OpenState::kAccepted;
}

OGGDemuxer::~OGGDemuxer() {
  ReleaseOwnedRecords();
  ogg_sync_clear(&syncState);
  ogg_stream_clear(&streamState);
}

void OGGDemuxer::Reset() noexcept {
  ReleaseOwnedRecords();
  DiscardFramingState();
  openState = OpenState::kNotOpened;
}

bool OGGDemuxer::KeepCallbacks(const HostStreamCallbacks* hostCallbacks) noexcept {
  // A record without one of the calls opening makes is a file that cannot
  // be read: nothing is called through it, and nothing is kept.
  if (hostCallbacks->Read == nullptr || hostCallbacks->Seek == nullptr ||
      hostCallbacks->GetSize == nullptr || hostCallbacks->ExchangeMode == nullptr) {
    return false;
  }
  callbacks = static_cast<HostStreamCallbacks*>(std::malloc(sizeof(HostStreamCallbacks)));
  if (callbacks == nullptr) return false;
  *callbacks = *hostCallbacks;
  sampleBufferSize = kSampleBufferSize;
  return true;
}

int32_t OGGDemuxer::Open(const HostStreamCallbacks* hostCallbacks, const FileFormatInfo* formats,
                         FourCC format) noexcept {
  if (hostCallbacks == nullptr) return 0;
  Reset();
  const FileFormatInfo* entry = FindFormat(formats, format);
  if (entry == nullptr || !KeepCallbacks(hostCallbacks)) return 0;
  openState = OpenState::kRejected;
  pendingTime = 0;
  // The header capture reads from where the host's stream is: its start.
  hostPosition = 0;
  servedEnd = 0;
  dataEnd = -1;
  pagelessFrom_ = -1;
  pagelessTail_ = false;

  StreamInfo info{0, 0, 0};
  if (CaptureHeaders(&info) == 0) return 0;
  sampleRate = info.sampleRate;
  openState = OpenState::kAccepted;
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
  pageSinceDiscard_ = false;
  passBytes_ = 0;
  bytesSincePage_ = 0;
}

int32_t OGGDemuxer::ReadBlock(int32_t count) noexcept {
  // In a file whose pages are known to end before its bytes do, a seek or
  // the duration measurement takes so long a span without a page as the
  // end of the data, rather than reading on through the tail.
  if (work_.active && pagelessTail_ && bytesSincePage_ >= kPagelessSpan) return 0;
  if (!WorkAllowsRead()) return 0;
  char* space = ogg_sync_buffer(&syncState, count);
  // No space (libogg's allocation failed): never hand null to the host.
  if (space == nullptr) return 0;
  int32_t got = callbacks->Read(callbacks->user, space, count);
  // A negative count would shrink libogg's fill level and one above the space
  // asked for cannot be true; neither is trusted.
  if (got < 0 || got > count) got = 0;
  ogg_sync_wrote(&syncState, got);
  if (work_.active) work_.bytes += got;
  passBytes_ += got;
  bytesSincePage_ += got;
  if (got > 0) {
    hostPosition = hostPosition > INT64_MAX - got ? INT64_MAX : hostPosition + got;
    if (hostPosition > servedEnd) servedEnd = hostPosition;
  }
  return got;
}

void OGGDemuxer::SeekHost(int64_t position) noexcept {
  callbacks->Seek(callbacks->user, position, 0);
  hostPosition = position;
}

// ---- The work bound ---------------------------------------------------------
//
// Each one-second step back of a seek, and each attempt of the duration
// refinement, reads again from its position to the end of the data. On a
// file whose pages carry no time that makes the work of one call grow with
// the square of the file's size, and a host whose GetSize overstates its data
// makes one pass that reads nothing per second of the overstated duration.
// So one opening (its duration refinement) and one seek each stop at a bound
// set by the bytes the host has actually served, whatever the file holds and
// whatever GetSize answers:
//
//   bytes read  <= 8 x servedEnd + 1 MiB     checked before each Read
//   passes      <= 16384 + bytes read / 4096  checked before each pass
//
// servedEnd is the highest byte position the host has served in the
// demuxer's life (the position of the last Seek plus what was read since),
// at most the file's size for a host that honours Seek; a host that ignores
// Seek never serves a byte twice. Opening reads to the end of the data, so
// from then on every seek is bounded by the file's whole size. A pass counts
// whether or not it reads, so passes from beyond the data are bounded too.
// Ordinary files stay far below the bound: opening reads at most a few times
// the file and a seek a fraction of it.
//
// A budget rather than remembering where a pass already read to the end
// without a time: until it runs out, every host call stays what the
// step-back rules make it. Skipping what an earlier pass read would not be
// exact: a pass from an earlier position can see what the failed one did
// not, through a page straddling that position, other page boundaries, or a
// page of another serial number re-targeting the stream state.
//
// When the bound is reached, the next Read is not made and the data is taken
// to end there, and no further pass is made: the seek settles as at the end
// of the data (the time of the last packet delivered if it had one, else -1;
// the host's stream stays where the pass stopped), and opening keeps the
// estimate, as when its attempts run out.

void OGGDemuxer::BeginBoundedWork() noexcept { work_ = WorkCount{true, false, 0, 0}; }

void OGGDemuxer::EndBoundedWork() noexcept {
  if (work_.reached && workBoundsReached < INT32_MAX) ++workBoundsReached;
  work_ = WorkCount{false, false, 0, 0};
}

bool OGGDemuxer::WorkAllowsRead() noexcept {
  if (!work_.active) return true;
  const WorkLimits& l = workLimits;
  const int64_t limit = l.bytesPerServedByte == 0 ? l.bytes
                        : servedEnd > (INT64_MAX - l.bytes) / l.bytesPerServedByte
                            ? INT64_MAX
                            : l.bytesPerServedByte * servedEnd + l.bytes;
  if (work_.bytes > limit) work_.reached = true;
  return !work_.reached;
}

bool OGGDemuxer::StartPass() noexcept {
  if (!work_.active) return true;
  ++work_.passes;
  // passes > limit + bytes / block, without the sum's overflow.
  if (work_.passes - work_.bytes / kReadBlockSize > workLimits.passes) {
    work_.reached = true;
  }
  return !work_.reached;
}

bool OGGDemuxer::PageBehindSkippedBytes() noexcept {
  // Within a seek or the duration measurement, only a loss of sync after a
  // page counts. Bytes skipped before a pass's first page are the rest of a
  // page the repositioning landed in; a pass that meets the end there
  // steps back as it always has, so ordinary files keep every host call.
  // (A host's own reading makes no call more or fewer either way: libogg
  // reports a loss once, and the next call finds the pages behind it.)
  if (work_.active && !pageSinceDiscard_) return false;
  // Each -1 means libogg skipped bytes up to the next capture pattern, so
  // asking again makes progress; 0 means no whole page is buffered.
  int result;
  while ((result = ogg_sync_pageout(&syncState, &currentPage)) < 0) {
  }
  return result > 0;
}

void OGGDemuxer::SubmitPage() noexcept {
  const int serial = ogg_page_serialno(&currentPage);
  if (serial != streamState.serialno) ogg_stream_reset_serialno(&streamState, serial);
  ogg_stream_pagein(&streamState, &currentPage);
  pageSinceDiscard_ = true;
  bytesSincePage_ = 0;
  // The bytes libogg holds behind the page are the ones just before the
  // host's position.
  lastPageEnd_ = hostPosition - (syncState.fill - syncState.returned);
}

}  // namespace oggdemux
