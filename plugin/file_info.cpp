// The probe: opens the file exactly as a demuxer does, hands back a copy of
// the description opening built, and keeps nothing.
#include <new>

#include "demux/ogg_demuxer.h"
#include "plugin/entries.h"

namespace oggdemux {

FileDescription* HOST_CALL GetFileInfo(HostStreamCallbacks callbacks) noexcept {
  // Without IsAvailable the file cannot be asked about: it cannot be read.
  if (callbacks.IsAvailable == nullptr || callbacks.IsAvailable(callbacks.user) == 0) {
    return nullptr;
  }
  OGGDemuxer* demuxer = new (std::nothrow) OGGDemuxer(&callbacks, FileFormatTable(), kOggFourCC, 0);
  if (demuxer == nullptr) return nullptr;
  FileDescription* copy = nullptr;
  // The copy is taken before the demuxer releases its own description.
  if (demuxer->openState == OpenState::kDescribed) copy = MFIClone(demuxer->fileDescription);
  delete demuxer;
  return copy;
}

}  // namespace oggdemux
