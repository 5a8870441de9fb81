// Audio on the host's side of the plug-in: the codec private data and the
// packets the demuxer delivers decoded with libvorbis, link by link, and the
// same file decoded by libvorbisfile for comparison.
#ifndef OGGHOST_VORBIS_DECODER_H
#define OGGHOST_VORBIS_DECODER_H

#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ogghost {

using Bytes = std::vector<uint8_t>;

// The three header packets of Xiph-laced codec private data; throws Error
// when the data is not three packets in Xiph lacing.
std::vector<Bytes> SplitXiphLacing(const Bytes& data);

// What a delivered packet is: "header" (a Vorbis header packet), "audio"
// (a Vorbis audio packet) or "other".
const char* PacketKind(const Bytes& packet);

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

// The granule position a packet's time was made from, or -1. The plug-in
// stamps a packet whose granule position is above 0 with granulepos x 10^7
// / rate, truncated; below 10^7 Hz distinct granule positions give distinct
// times, so the smallest granule position with that time is the one.
int64_t GranuleOfTime(int64_t time, int64_t rate);

// The packets a demuxer delivers from byte 0, decoded link by link: the
// first link with the headers of the codec private data, and each later
// link of a chained file with the three headers the plug-in delivers ahead
// of its audio. Each audio packet is decoded once the next packet shows
// whether it ends its link, so that libvorbis trims the link's end to its
// final granule position.
class ChainDecoder {
 public:
  // PCM as it is completed: the link's number (0 the first), the decoder
  // of that link, the samples interleaved in Vorbis channel order.
  using Sink =
      std::function<void(size_t link, const VorbisDecoder& decoder, const std::vector<int16_t>&)>;

  // `headers` from the codec private data; `timeRate`, the sample rate the
  // plug-in's times are in (the description's). Throws Error when libvorbis
  // rejects the headers.
  ChainDecoder(const std::vector<Bytes>& headers, int64_t timeRate, Sink sink);

  // One delivered packet and its time (-1: none). Throws Error when a later
  // link's headers are incomplete or rejected.
  void Add(const Bytes& packet, int64_t time);
  // The end of the data: the last packet held is decoded as the end of its
  // link.
  void Finish();

  const VorbisDecoder& first() const { return *first_; }
  size_t links() const { return link_ + 1; }
  int64_t packets() const { return packets_; }
  int64_t headerPackets() const { return headerPackets_; }
  int64_t audioPackets() const { return audioPackets_; }
  int64_t rejectedPackets() const { return rejectedPackets_; }

 private:
  void DecodeHeld(bool endOfLink);
  void StartLink();

  int64_t timeRate_;
  Sink sink_;
  std::unique_ptr<VorbisDecoder> first_;
  std::unique_ptr<VorbisDecoder> later_;  // the current link's, from link 1 on
  VorbisDecoder* current_ = nullptr;
  size_t link_ = 0;
  int linkHeaders_ = 0;  // header packets delivered for the current link
  bool linkAudio_ = false;
  std::vector<Bytes> nextHeaders_;  // the next link's, while they come
  bool held_ = false;
  Bytes heldPacket_;
  int64_t heldGranule_ = -1;
  std::vector<int16_t> pcm_;
  int64_t packets_ = 0, headerPackets_ = 0, audioPackets_ = 0, rejectedPackets_ = 0;
};

// libvorbisfile's own reading of a file (ov_open_callbacks, ov_info,
// ov_time_total, ov_read), link by link.
class VorbisfileReader {
 public:
  explicit VorbisfileReader(const std::string& path);
  ~VorbisfileReader();
  VorbisfileReader(const VorbisfileReader&) = delete;
  VorbisfileReader& operator=(const VorbisfileReader&) = delete;

  bool opened() const { return opened_; }
  int openError() const { return openError_; }  // ov_open_callbacks' result
  int rate() const { return rate_; }            // of the first link
  int channels() const { return channels_; }
  // Of link `link`; 0 for a link the file does not have.
  int rate(long link) const;
  int channels(long link) const;
  double timeTotal(long link) const;  // ov_time_total of one link
  long nominalBitRate() const { return nominalBitRate_; }
  double timeTotal() const { return timeTotal_; }  // OV_EINVAL when unknown
  long links() const { return links_; }
  int holes() const { return holes_; }

  // Up to `count` interleaved samples (a whole number of frames) of one
  // link into `out`, and that link's number into `link`; 0 at the end, or
  // when libvorbisfile fails, which `failed()` then tells.
  size_t Read(int16_t* out, size_t count, long* link);
  bool failed() const { return failed_; }

 private:
  std::FILE* file_ = nullptr;
  OggVorbis_File vf_{};
  bool opened_ = false;
  int openError_ = 0;
  int rate_ = 0;
  int channels_ = 0;
  long nominalBitRate_ = 0;
  double timeTotal_ = 0;
  long links_ = 0;
  int holes_ = 0;
  bool failed_ = false;
  bool started_ = false;
  struct Link {
    int rate, channels;
    double seconds;  // ov_time_total
  };
  std::vector<Link> linkFormats_;
};

}  // namespace ogghost

#endif  // OGGHOST_VORBIS_DECODER_H
