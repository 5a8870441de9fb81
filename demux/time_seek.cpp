// Repositioning to a time. An Ogg file has no index, so each pass guesses a
// byte position in proportion to time, drops the framing state, has the host
// move there and walks packets forward (without copying them) until one lands
// less than kAcceptanceWindow before the target. A pass that lands past the
// target, or meets the end of the data without seeing a time, starts again
// one second earlier; the pass from time 0 goes back to byte 0 and reads
// nothing. The work of one seek is bounded (ogg_demuxer.cpp).
#include "demux/ogg_demuxer.h"
#include "host/checked_math.h"

namespace oggdemux {

namespace {

constexpr Time100ns kAcceptanceWindow = 2000000;  // 0.2 s
constexpr Time100ns kStepBack = kUnitsPerSecond;
constexpr int32_t kSeekMode = 0;

// The byte position of a pass: in proportion to time. probeTime <= target <=
// duration, so the quotient never exceeds the file size; only the product
// needs the wide arithmetic. Monotonic in probeTime.
int64_t PassPosition(Time100ns probeTime, int64_t fileSize, Time100ns duration) noexcept {
  return MulDiv(probeTime, fileSize, duration);
}

// The probe time of the next pass after one from `probeTime` at byte
// `position` failed: one second earlier, or 0 below one second.
//
// A pass from the same byte position as the failed one would read the same
// bytes and fail the same way, so such passes are skipped: where a second
// moves the position by less than a byte (a duration far beyond the file's
// bytes, as a corrupt granule position makes it), stepping one second at a
// time would take up to 10^12 identical passes. The positions of the one-second
// sequence are monotonic, so the first one that differs is found by bisection.
Time100ns NextProbeTime(Time100ns probeTime, int64_t position, int64_t fileSize,
                        Time100ns duration) noexcept {
  if (probeTime < kStepBack) return 0;
  const auto positionAfter = [&](int64_t steps) {
    return PassPosition(probeTime - steps * kStepBack, fileSize, duration);
  };
  if (positionAfter(1) != position) return probeTime - kStepBack;
  const int64_t lastStep = probeTime / kStepBack;  // leaves less than a second
  if (positionAfter(lastStep) == position) return 0;
  int64_t same = 1, differs = lastStep;
  while (differs - same > 1) {
    const int64_t middle = same + (differs - same) / 2;
    if (positionAfter(middle) == position) {
      same = middle;
    } else {
      differs = middle;
    }
  }
  return probeTime - differs * kStepBack;
}

}  // namespace

Time100ns OGGDemuxer::SeekToTime(Time100ns requested) noexcept {
  return Reposition(requested, false);
}

Time100ns OGGDemuxer::Reposition(Time100ns requested, bool stopAtPagelessTail) noexcept {
  // A seek made by the duration refinement is part of the opening's work;
  // any other is an operation of its own.
  const bool ownWork = !work_.active;
  if (ownWork) BeginBoundedWork();
  const int32_t savedMode = callbacks->ExchangeMode(callbacks->user, kSeekMode);
  const Time100ns target = requested > duration ? duration : requested;
  // A negative size is unknown, as 0 is: every pass then starts at byte 0.
  const int64_t reportedSize = callbacks->GetSize(callbacks->user);
  const int64_t fileSize = reportedSize < 0 ? 0 : reportedSize;
  // Once opening has found where the pages end, the guesses lie within them.
  const int64_t span = dataEnd >= 0 && dataEnd < fileSize ? dataEnd : fileSize;
  pendingTime = target;
  Time100ns probeTime = target;

  MediaSample scan;
  scan.buffer = nullptr;

  while (target >= 0) {
    // At the work bound no further pass is made: the seek settles where the
    // data ended for the last one (ogg_demuxer.cpp).
    if (!StartPass()) break;
    DiscardFramingState();
    const int64_t position = PassPosition(probeTime, span, duration);
    SeekHost(position);
    if (probeTime == 0) {
      // The host's stream is at byte 0, where the three header packets come
      // next, then the audio from its start: the seek has settled on time 0,
      // whatever time an earlier pass saw.
      pendingTime = 0;
      break;
    }
    // What a pass leaves pending depends on it alone: the time of its last
    // packet, or none.
    pendingTime = kNoTime;

    Time100ns firstTime = kNoTime;
    bool stepBack = false;
    scan.time = kNoTime;
    for (;;) {
      if (ReadPacket(&scan) == 0) {
        stepBack = firstTime == kNoTime;
        break;
      }
      if (scan.time == kNoTime) continue;
      const Time100ns t = scan.time;
      pendingTime = t;
      if (firstTime == kNoTime) {
        firstTime = t;
        if (t > target) {
          stepBack = true;  // landed too late
          break;
        }
      }
      scan.time = kNoTime;
      // t + window > target, written so that it cannot overflow (target >= 0).
      if (t > target - kAcceptanceWindow) break;
    }
    if (!stepBack) break;
    // A pass that read more than the largest page to the end of the data
    // and found no page at all has proved that the file's pages end before
    // `position`: a page the pass began inside ends within kMaxPageBytes of
    // its start, and any page after it would have been whole. Stepping back
    // one second at a time through such a tail would read it again on every
    // pass; each pass before the proof reads more of it than the one before,
    // so the proof costs about kMaxPageBytes^2 / 2 / the bytes of a second.
    if (stopAtPagelessTail && !pageSinceDiscard_ && passBytes_ > kMaxPageBytes &&
        !WorkBoundReached()) {
      pagelessFrom_ = position;
      break;
    }
    probeTime = NextProbeTime(probeTime, position, span, duration);
  }

  callbacks->ExchangeMode(callbacks->user, savedMode);
  if (ownWork) EndBoundedWork();
  return pendingTime;
}

}  // namespace oggdemux
