// libvorbis's synthesis on the host's side of the plug-in: the three header
// packets, then one audio packet at a time, into 16-bit PCM.
#ifndef OGGDEMUX_ORACLE_VORBIS_DECODER_H
#define OGGDEMUX_ORACLE_VORBIS_DECODER_H

#include <vorbis/codec.h>

#include <cstdint>
#include <vector>

#include "oracle/xiph_lacing.h"

namespace ogghost {

using support::Bytes;

// A float sample as 16-bit PCM, rounded and clipped exactly as
// libvorbisfile's ov_read does on this platform.
int16_t ToPcm16(float sample);

// vorbis_synthesis over the three header packets, then one audio packet at
// a time.
class VorbisDecoder {
 public:
  // Throws Error when libvorbis rejects a header; `link` names the link in
  // the message (0: the codec private data).
  explicit VorbisDecoder(const std::vector<Bytes>& headers, size_t link = 0);
  ~VorbisDecoder();
  VorbisDecoder(const VorbisDecoder&) = delete;
  VorbisDecoder& operator=(const VorbisDecoder&) = delete;

  int rate() const { return static_cast<int>(info_.rate); }
  int channels() const { return info_.channels; }
  long nominalBitRate() const { return info_.bitrate_nominal; }

  // Decodes one audio packet and appends the PCM it completes to `pcm`,
  // interleaved in Vorbis channel order; false when libvorbis rejects the
  // packet. `granulepos` (-1: none) and `endOfStream` are what libogg would
  // have given the packet: libvorbis trims the start and the end of the
  // audio by them, as it does under libvorbisfile.
  bool Decode(const Bytes& packet, int64_t granulepos, bool endOfStream, std::vector<int16_t>* pcm);

 private:
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  bool synthesis_ = false;
  int64_t packetno_ = 3;
};

}  // namespace ogghost

#endif  // OGGDEMUX_ORACLE_VORBIS_DECODER_H
