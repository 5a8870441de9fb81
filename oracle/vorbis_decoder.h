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

  // Decodes one audio packet and appends the PCM it completes to `pcm`,
  // interleaved in Vorbis channel order; false when libvorbis rejects the
  // packet. `granulepos` (-1: none) and `endOfStream` are what libogg gives
  // the packet from its page. The link starts where its first granule
  // position of 0 or more says (Vorbis I: the first page of audio that has
  // one): frames decoded past it by then are dropped from the link's
  // beginning, and only there, so the PCM is held until it comes. libvorbis
  // trims the end of each end-of-stream packet to its granule position.
  bool Decode(const Bytes& packet, int64_t granulepos, bool endOfStream, std::vector<int16_t>* pcm);
  // The end of the link: appends the PCM still held for want of a granule
  // position.
  void Finish(std::vector<int16_t>* pcm);

 private:
  // Moves the held PCM to `pcm`, less the first `drop` frames.
  void Release(int64_t drop, std::vector<int16_t>* pcm);

  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  bool synthesis_ = false;
  // Counts only the packets libvorbis takes: a gap in the count makes it
  // lose track of positions and trim the next one as if a link began there.
  int64_t packetno_ = 3;
  long previousBlock_ = 0;  // of the last packet taken; 0 before the first
  int64_t decoded_ = 0;     // frames libvorbis has given
  bool started_ = false;    // the link's start is known
  std::vector<int16_t> held_;
};

}  // namespace ogghost

#endif  // OGGDEMUX_ORACLE_VORBIS_DECODER_H
