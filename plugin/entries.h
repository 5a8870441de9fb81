// The entry points the descriptor tables carry. Each checks its arguments
// and forwards to the demuxer; none lets an exception out.
#ifndef OGGDEMUX_PLUGIN_ENTRIES_H
#define OGGDEMUX_PLUGIN_ENTRIES_H

#include "host/plugin_tables.h"

namespace oggdemux {

// A new demuxer over the file, whether or not opening accepted it; null only
// when no memory could be had for it.
DemuxerHandle HOST_CALL CreateDemuxer(HostStreamCallbacks callbacks, FourCC format,
                                      int32_t creationValue, int32_t ignored) noexcept;
// 0 for a null demuxer, else its sample-buffer size.
int32_t HOST_CALL GetSampleBufferSize(DemuxerHandle demuxer) noexcept;
// 1 when a packet was delivered into `sample`; 0 at the end of the data, for
// a null demuxer or sample, or for a demuxer that has no stream to read.
int32_t HOST_CALL ReadSample(DemuxerHandle demuxer, MediaSample* sample, int32_t ignored) noexcept;
// The time the seek settled on; 0 for a null demuxer or a duration of 0.
int64_t HOST_CALL SeekTime(DemuxerHandle demuxer, int64_t time, int32_t ignored1,
                           int32_t ignored2) noexcept;
// Destroys the demuxer with everything it owns; null does nothing.
void HOST_CALL ReleaseDemuxer(DemuxerHandle demuxer) noexcept;
// A new record with the Xiph-laced headers, owned by the caller, or null.
ExtraData* HOST_CALL GetCodecPrivate(DemuxerHandle demuxer, int32_t ignored) noexcept;

// The plug-in's constant format table (defined with the exports), from which
// every demuxer selects its format entry; it ends with an entry whose fourcc
// is 0.
const FileFormatInfo* FileFormatTable() noexcept;

// The probe: a copy of the file's description, owned by the caller, or null.
FileDescription* HOST_CALL GetFileInfo(HostStreamCallbacks callbacks) noexcept;

}  // namespace oggdemux

#endif  // OGGDEMUX_PLUGIN_ENTRIES_H
