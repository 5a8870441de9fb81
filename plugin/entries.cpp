// The six demuxer entries: argument checks, then the demuxer's operation.
#include "plugin/entries.h"

#include <new>

#include "demux/ogg_demuxer.h"

namespace oggdemux {

namespace {

// The cast is unchecked: the handle must be one CreateDemuxer returned and not yet released, and
// each entry tests it for null itself.
OGGDemuxer* AsDemuxer(DemuxerHandle demuxer) noexcept { return static_cast<OGGDemuxer*>(demuxer); }

}  // namespace

DemuxerHandle HOST_CALL CreateDemuxer(HostStreamCallbacks callbacks, FourCC format,
                                      int32_t creationValue, int32_t /*ignored*/) noexcept {
  // `callbacks` is this call's own copy, so its address is good only until the return and the
  // constructor must not keep it. The nothrow form gives the host null when the object's memory
  // cannot be had.
  return new (std::nothrow) OGGDemuxer(&callbacks, FileFormatTable(), format, creationValue);
}

int32_t HOST_CALL GetSampleBufferSize(DemuxerHandle demuxer) noexcept {
  if (demuxer == nullptr) return 0;
  return AsDemuxer(demuxer)->sampleBufferSize;
}

int32_t HOST_CALL ReadSample(DemuxerHandle demuxer, MediaSample* sample,
                             int32_t /*ignored*/) noexcept {
  if (demuxer == nullptr || sample == nullptr) return 0;
  OGGDemuxer* self = AsDemuxer(demuxer);
  // Opening stopped before it kept the host's callbacks: nothing to read.
  if (self->openState == OpenState::kNotOpened) return 0;
  return self->ReadPacket(sample);
}

int64_t HOST_CALL SeekTime(DemuxerHandle demuxer, int64_t time, int32_t /*ignored1*/,
                           int32_t /*ignored2*/) noexcept {
  if (demuxer == nullptr) return 0;
  OGGDemuxer* self = AsDemuxer(demuxer);
  // Asked first, so that SeekToTime runs only on a demuxer that can seek.
  if (!self->CanSeek()) return 0;
  return self->SeekToTime(time);
}

void HOST_CALL ReleaseDemuxer(DemuxerHandle demuxer) noexcept {
  if (demuxer == nullptr) return;
  // Deleting through the typed pointer is what runs OGGDemuxer's destructor; the bare handle is a
  // void pointer.
  delete AsDemuxer(demuxer);
}

ExtraData* HOST_CALL GetCodecPrivate(DemuxerHandle demuxer, int32_t /*ignored*/) noexcept {
  if (demuxer == nullptr) return nullptr;
  const OGGDemuxer* self = AsDemuxer(demuxer);
  // Without captured headers there is nothing to build a record from.
  if (self->capturedHeaders == nullptr) return nullptr;
  return self->BuildCodecPrivate();
}

}  // namespace oggdemux
