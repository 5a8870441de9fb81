// The second phase of opening: the duration, which the media description
// (description.cpp) then gives.
//
// An Ogg file states no duration. It is estimated from the file size and the
// nominal bit rate, then replaced by the time of the last packet, found by
// seeking near the estimated end and reading to the end of the data; each
// attempt that finds no timed packet starts one second earlier. The work of
// the whole refinement is bounded (ogg_demuxer.cpp). A file whose pages end
// long before its bytes is measured by a bounded search instead
// (MeasurePagelessTail).
#include <cstring>

#include "demux/ogg_demuxer.h"
#include "host/checked_math.h"

namespace oggdemux {

namespace {

// 8 bits per byte times kUnitsPerSecond.
constexpr int64_t kBitsTimesUnits = 80000000;
// How far a probe of the search for the end of the pages reads for a page:
// a few of the pages encoders write.
constexpr int64_t kProbeSpan = 4 * kReadBlockSize;

// The duration the bit rate suggests. A nominal bit rate of 0 or below gives
// no divisor (or a negative duration), and a host that cannot tell the size
// answers -1 (or 0): such files get 0, unknown, with which the refinement
// reads the whole file from byte 0. No estimate is ever negative.
Time100ns EstimateDuration(int64_t fileSize, int32_t nominalBitRate) noexcept {
  if (nominalBitRate <= 0 || fileSize <= 0) return 0;
  return MulDiv(fileSize, kBitsTimesUnits, nominalBitRate);
}

}  // namespace

void OGGDemuxer::MeasureDuration(int32_t nominalBitRate) noexcept {
  duration = EstimateDuration(callbacks->GetSize(callbacks->user), nominalBitRate);
  BeginBoundedWork();
  RefineDuration();
  EndBoundedWork();
}

// Returning early keeps the estimate in duration; so does reaching the work
// bound (ogg_demuxer.cpp), whose cut-short reading proves nothing.
void OGGDemuxer::RefineDuration() noexcept {
  Time100ns probeTime = 0;
  if (duration != 0) {
    probeTime = Reposition(duration, true);
    if (pagelessFrom_ >= 0) {
      MeasurePagelessTail();
      return;
    }
    if (probeTime < 0 || WorkBoundReached()) return;
  }

  MediaSample scan;
  scan.buffer = nullptr;
  for (;;) {
    // duration still holds the estimate: with an estimate of 0 nothing is
    // repositioned and the reading starts at byte 0, where the header
    // capture left the host's stream.
    Time100ns settled = kNoTime;
    if (duration != 0) settled = SeekToTime(probeTime);
    scan.time = kNoTime;
    bool timed = false;
    while (ReadPacket(&scan) != 0) {
      if (scan.time != kNoTime) timed = true;
    }
    if (WorkBoundReached()) return;
    if (scan.time != kNoTime) {
      duration = scan.time;
      return;
    }
    // The seek can settle on the last timed packet of the file, the stream
    // just after it: then nothing read after it has a time, and that packet's
    // time is the duration. Stepping back would find it again only from a
    // second earlier, and a short file has no second to step back into.
    if (!timed && settled > 0) {
      duration = settled;
      return;
    }
    probeTime -= kUnitsPerSecond;
    // The seek clamps its target to the duration, which still holds the
    // estimate, so an attempt from at or above the estimate repeats the one
    // just made. The seek can settle past its target (on a pass that accepts
    // a later packet), up to the largest time a corrupt granule position
    // gives, which would make up to 10^12 identical attempts: go on from the
    // first one-second step below the estimate.
    if (probeTime >= duration) {
      probeTime -= ((probeTime - duration) / kUnitsPerSecond + 1) * kUnitsPerSecond;
    }
    if (probeTime < 0) return;  // keep the estimate
  }
}

// A file whose pages end long before its bytes (zeros after them, as a
// preallocated or partly downloaded file has): the estimate from its size is
// far too long, and each one-second step back would read the whole tail
// again. A pass from pagelessFrom_ has proved that no page starts after it.
//
// Bisection between byte 0, where the headers are, and there finds where the
// pages end: each probe reads at most kProbeSpan bytes looking for a page,
// and the search stops once less than kPagelessSpan separates a position
// with a page from one without. Then the packets are read from the last
// position with a page, up to kPagelessSpan bytes without one, which ends
// the data (ReadBlock); the last packet's time is the duration. A probe that
// misses a page (pages far larger than usual) only moves the search
// earlier, so the last reading reads more: its result stays the pages' own.
// From then on a seek's guesses lie within the pages (time_seek.cpp).
void OGGDemuxer::MeasurePagelessTail() noexcept {
  int64_t low = 0;
  int64_t high = pagelessFrom_;
  while (high - low > kPagelessSpan) {
    if (!StartPass()) return;
    const int64_t middle = low + (high - low) / 2;
    DiscardFramingState();
    SeekHost(middle);
    if (FindsPage(kProbeSpan)) {
      low = middle;
    } else {
      high = middle;
    }
    if (WorkBoundReached()) return;
  }

  if (!StartPass()) return;
  DiscardFramingState();
  SeekHost(low);
  pagelessTail_ = true;
  MediaSample scan;
  scan.buffer = nullptr;
  Time100ns last = kNoTime;
  while (ReadPacket(&scan) != 0) {
    if (scan.time != kNoTime) last = scan.time;
  }
  // Nothing timed found, or the bound cut the reading short: the estimate
  // stays, as when the attempts run out.
  if (last == kNoTime || WorkBoundReached()) {
    pagelessTail_ = false;
    return;
  }
  duration = last;
  dataEnd = lastPageEnd_;
}

bool OGGDemuxer::FindsPage(int64_t span) noexcept {
  int64_t read = 0;
  for (;;) {
    const int result = ogg_sync_pageout(&syncState, &currentPage);
    if (result > 0) return true;
    if (result < 0) continue;  // bytes skipped: ask again
    if (read >= span) return false;
    const int32_t got = ReadBlock();
    if (got == 0) return false;
    read += got;
  }
}

}  // namespace oggdemux
