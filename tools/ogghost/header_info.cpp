/*
 * Feeds the first two header packets to libvorbis in order, copies what it parsed into a
 * HeaderInfo and releases libvorbis's structures whether or not parsing succeeded.
 */
#include "tools/ogghost/header_info.h"

#include <vorbis/codec.h>

namespace ogghost {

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
    // libvorbis takes an identification header only from a packet marked as the beginning of the
    // stream.
    op.b_o_s = i == 0 ? 1 : 0;
    op.packetno = static_cast<ogg_int64_t>(i);
    parsed = vorbis_synthesis_headerin(&info, &comment, &op) == 0;
  }
  std::optional<HeaderInfo> result;
  if (parsed) {
    HeaderInfo h;
    h.rate = static_cast<int>(info.rate);
    h.channels = info.channels;
    h.upperBitRate = info.bitrate_upper;
    h.nominalBitRate = info.bitrate_nominal;
    h.lowerBitRate = info.bitrate_lower;
    if (comment.vendor != nullptr) h.vendor = comment.vendor;
    for (int i = 0; i < comment.comments; ++i) {
      // Uses the stored length, because a comment may contain a zero byte that would end a C
      // string early.
      h.comments.emplace_back(comment.user_comments[i],
                              static_cast<size_t>(comment.comment_lengths[i]));
    }
    result = h;
  }
  // The strings were copied above, so nothing in the result points into these.
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return result;
}

}  // namespace ogghost
