// How far into a file the plug-in looks for the three Vorbis headers: a
// file whose headers end later is rejected. Public, so that a host-side
// tool can say why a file is rejected without the demuxer's internals.
#ifndef OGGDEMUX_DEMUX_HEADER_WINDOW_H
#define OGGDEMUX_DEMUX_HEADER_WINDOW_H

#include <cstdint>

namespace oggdemux {

// Header capture looks at this many blocks of kReadBlockSize bytes: that
// many reads from a host that fills each block, more from one whose reads
// return less (header_capture.cpp).
constexpr int kHeaderReads = 10;
constexpr int32_t kReadBlockSize = 4096;
// So the three headers must end within this many bytes of the start.
constexpr int32_t kHeaderWindowBytes = kHeaderReads * kReadBlockSize;

}  // namespace oggdemux

#endif  // OGGDEMUX_DEMUX_HEADER_WINDOW_H
