#include "oracle/vorbis_headers.h"

#include <vorbis/codec.h>

#include <cstring>
#include <iterator>
#include <string>

#include "hostkit/error.h"
#include "oracle/utf8.h"

namespace ogghost {

const char* PacketKind(const Bytes& packet) {
  // Vorbis header packets have an odd type byte and the word "vorbis";
  // audio packets start with a zero bit.
  if (packet.empty()) return "other";
  // Another codec's header, as a multiplexed file delivers them: Theora's
  // (0x80 to 0x82, "theora") and Skeleton's begin with an even byte.
  if (packet.size() >= 7 && (packet[0] & 0x80) != 0 &&
      std::memcmp(packet.data() + 1, "theora", 6) == 0) {
    return "other";
  }
  if (packet.size() >= 8 && (std::memcmp(packet.data(), "fishead", 8) == 0 ||
                             std::memcmp(packet.data(), "fisbone", 8) == 0)) {
    return "other";
  }
  if ((packet[0] & 1) == 0) return "audio";
  if (packet.size() >= 7 && std::memcmp(packet.data() + 1, "vorbis", 6) == 0) return "header";
  return "other";
}

bool IsVorbisHeader(const Bytes& packet) { return std::strcmp(PacketKind(packet), "header") == 0; }

std::vector<Bytes> SplitCodecPrivate(const Bytes& data) {
  if (data.empty()) throw support::Error("the codec private data is empty");
  std::vector<Bytes> packets = support::SplitXiphLacing(data.data(), data.size());
  if (packets.empty()) {
    throw support::Error("the codec private data is not three packets in Xiph lacing");
  }
  return packets;
}

std::vector<Bytes> HeadersOf(const std::optional<Bytes>& codecPrivate) {
  if (!codecPrivate) return {};
  try {
    return SplitCodecPrivate(*codecPrivate);
  } catch (const support::Error&) {
    return {};
  }
}

const char* HeadersCodec(const std::vector<Bytes>& headers) {
  // The three Vorbis headers in order: identification, comment, setup.
  bool vorbis = headers.size() == 3;
  for (size_t i = 0; vorbis && i < 3; ++i) {
    vorbis = IsVorbisHeader(headers[i]) && headers[i][0] == static_cast<uint8_t>(2 * i + 1);
  }
  return vorbis ? "Vorbis" : "unknown";
}

const char* ChannelLayout(int channels) {
  // Vorbis I's channel order for 1 to 8 channels: mono; L R; L C R; FL FR
  // RL RR; FL C FR RL RR; the same and LFE; FL C FR SL SR RC LFE; FL C FR
  // SL SR RL RR LFE.
  static constexpr const char* kLayouts[] = {"mono", "stereo", "3.0", "quad",
                                             "5.0",  "5.1",    "6.1", "7.1"};
  if (channels < 1 || channels > static_cast<int>(std::size(kLayouts))) return nullptr;
  return kLayouts[channels - 1];
}

HeaderInfo WellFormedText(HeaderInfo headers) {
  // Well-formed, as the JSON output shows it: a Windows console is written
  // in UTF-16, which needs well-formed text.
  headers.vendor = support::WellFormedUtf8(headers.vendor);
  for (std::string& c : headers.comments) c = support::WellFormedUtf8(c);
  return headers;
}

std::optional<HeaderInfo> ReadHeaderInfo(const std::vector<Bytes>& headers) {
  if (headers.size() < 2) return std::nullopt;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  bool parsed = true;
  for (size_t i = 0; i < 2 && parsed; ++i) {
    ogg_packet op{};
    // libvorbis reads the packet and never writes it.
    op.packet = const_cast<unsigned char*>(headers[i].data());
    op.bytes = static_cast<long>(headers[i].size());
    op.b_o_s = i == 0 ? 1 : 0;
    op.packetno = static_cast<ogg_int64_t>(i);
    parsed = vorbis_synthesis_headerin(&info, &comment, &op) == 0;
  }
  std::optional<HeaderInfo> result;
  if (parsed) result = WellFormedText(support::HeaderInfoOf(info, comment));
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return result;
}

}  // namespace ogghost
