// The Vorbis headers as the host sees them: what kind a delivered packet
// is, the three headers in Xiph-laced codec private data, and what the
// identification and comment headers say (parsed with libvorbis): the
// stream's layout, its three bit rates, the encoder's vendor string and the
// user comments (TITLE=..., ARTIST=...).
#ifndef OGGDEMUX_ORACLE_VORBIS_HEADERS_H
#define OGGDEMUX_ORACLE_VORBIS_HEADERS_H

#include <optional>
#include <string>
#include <vector>

#include "oracle/page_scan.h"
#include "oracle/xiph_lacing.h"

namespace ogghost {

using support::Bytes;

// What a delivered packet is: "header" (a Vorbis header packet), "audio"
// (a Vorbis audio packet) or "other".
const char* PacketKind(const Bytes& packet);

// Whether `packet` is a Vorbis header packet (PacketKind "header").
bool IsVorbisHeader(const Bytes& packet);

// The three header packets of Xiph-laced codec private data; throws Error
// when the data is empty or not three packets in Xiph lacing.
std::vector<Bytes> SplitCodecPrivate(const Bytes& data);

// The packets of codec private data, or none when there is none or it is
// not Xiph-laced.
std::vector<Bytes> HeadersOf(const std::optional<Bytes>& codecPrivate);

// The codec the headers in codec private data are for: "Vorbis" or
// "unknown".
const char* HeadersCodec(const std::vector<Bytes>& headers);

using HeaderInfo = support::VorbisHeaderInfo;

// The name of the speaker layout Vorbis I fixes for `channels` channels, as
// ffprobe names it: "mono", "stereo", "3.0" (L C R), "quad", "5.0", "5.1",
// "6.1", "7.1"; null for none (0, or above 8, where the application
// decides).
const char* ChannelLayout(int channels);

// `headers` with its vendor string and comments as valid UTF-8, each
// ill-formed byte as U+FFFD, as every output shows them: a Windows console
// is written in UTF-16, which needs well-formed text.
HeaderInfo WellFormedText(HeaderInfo headers);

// The identification and comment headers (the first two of `headers`),
// or nothing when libvorbis rejects either.
std::optional<HeaderInfo> ReadHeaderInfo(const std::vector<Bytes>& headers);

}  // namespace ogghost

#endif  // OGGDEMUX_ORACLE_VORBIS_HEADERS_H
