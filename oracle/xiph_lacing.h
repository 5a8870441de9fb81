// Xiph lacing of three packets, as codec private data carries the three
// Vorbis headers: a byte holding the count less one (2), the sizes of the
// first two packets in steps of 255, then the three packets. Written from the
// format, apart from the demuxer's own lacing, so that it can check it.
#ifndef OGGDEMUX_ORACLE_XIPH_LACING_H
#define OGGDEMUX_ORACLE_XIPH_LACING_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

using Bytes = std::vector<uint8_t>;

// The three packets joined.
Bytes XiphLacing(const Bytes& first, const Bytes& second, const Bytes& third);
// The size XiphLacing gives packets of these sizes.
size_t XiphLacedSize(size_t first, size_t second, size_t third);
// The three packets of `size` bytes of lacing; the third may be empty. Empty
// when the bytes are not three packets in Xiph lacing: another count, or sizes
// that run past the end.
std::vector<Bytes> SplitXiphLacing(const uint8_t* data, size_t size);

}  // namespace support

#endif  // OGGDEMUX_ORACLE_XIPH_LACING_H
