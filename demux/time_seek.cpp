// Repositioning to a time. An Ogg file has no index, so each pass guesses a
// byte position in proportion to time, drops the framing state, has the host
// move there and walks packets forward (without copying them) until one lands
// less than kAcceptanceWindow before the target. A pass that lands past the
// target, or meets the end of the data without seeing a time, starts again
// one second earlier.
#include "demux/checked_math.h"
#include "demux/ogg_demuxer.h"

namespace oggdemux {

namespace {

constexpr Time100ns kAcceptanceWindow = 2000000;  // 0.2 s
constexpr Time100ns kStepBack = kUnitsPerSecond;
constexpr int32_t kSeekMode = 0;

}  // namespace

Time100ns OGGDemuxer::SeekToTime(Time100ns requested) noexcept {
  const int32_t savedMode = callbacks->ExchangeMode(callbacks->user, kSeekMode);
  const Time100ns target = requested > duration ? duration : requested;
  const int64_t fileSize = callbacks->GetSize(callbacks->user);
  pendingTime = target;
  Time100ns probeTime = target;

  MediaSample scan;
  scan.buffer = nullptr;

  while (target >= 0) {
    DiscardFramingState();
    // probeTime <= target <= duration, so the quotient never exceeds the
    // file size; only the product needs the wide arithmetic.
    callbacks->Seek(callbacks->user, MulDiv(probeTime, fileSize, duration), 0);
    if (probeTime == 0) break;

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
    probeTime = probeTime < kStepBack ? 0 : probeTime - kStepBack;
  }

  callbacks->ExchangeMode(callbacks->user, savedMode);
  return pendingTime;
}

}  // namespace oggdemux
