// Audio on the host's side of the plug-in: the codec private data and the
// packets the demuxer delivers decoded with libvorbis, the same file decoded
// by libvorbisfile for comparison, and 16-bit PCM written as a WAV file.
#ifndef OGGHOST_VORBIS_DECODER_H
#define OGGHOST_VORBIS_DECODER_H

#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ogghost {

using Bytes = std::vector<uint8_t>;

// The packets of Xiph-laced codec private data (a count less one, the laced
// lengths of all but the last, then the packets); throws Error when the
// lacing does not fit the data.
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
  // Throws Error when libvorbis rejects a header.
  explicit VorbisDecoder(const std::vector<Bytes>& headers);
  ~VorbisDecoder();
  VorbisDecoder(const VorbisDecoder&) = delete;
  VorbisDecoder& operator=(const VorbisDecoder&) = delete;

  int rate() const { return static_cast<int>(info_.rate); }
  int channels() const { return info_.channels; }
  long nominalBitRate() const { return info_.bitrate_nominal; }

  // Decodes one audio packet and appends the PCM it completes to `pcm`,
  // interleaved; false when libvorbis rejects the packet.
  bool Decode(const Bytes& packet, std::vector<int16_t>* pcm);

 private:
  vorbis_info info_;
  vorbis_comment comment_;
  vorbis_dsp_state dsp_;
  vorbis_block block_;
  bool synthesis_ = false;
  int64_t packetno_ = 3;
};

// libvorbisfile's own reading of a file (ov_open_callbacks, ov_info,
// ov_time_total, ov_read), over the first link's layout.
class VorbisfileReader {
 public:
  explicit VorbisfileReader(const std::string& path);
  ~VorbisfileReader();
  VorbisfileReader(const VorbisfileReader&) = delete;
  VorbisfileReader& operator=(const VorbisfileReader&) = delete;

  bool opened() const { return opened_; }
  int openError() const { return openError_; }  // ov_open_callbacks' result
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  long nominalBitRate() const { return nominalBitRate_; }
  double timeTotal() const { return timeTotal_; }  // OV_EINVAL when unknown
  long links() const { return links_; }
  int holes() const { return holes_; }

  // Up to `count` interleaved samples (a whole number of frames) into `out`;
  // 0 at the end, or when libvorbisfile fails, which `failed()` then tells.
  size_t Read(int16_t* out, size_t count);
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
};

// A 16-bit PCM WAV file written as the samples come.
class WavWriter {
 public:
  // Throws Error when the file cannot be created.
  WavWriter(const std::string& path, int rate, int channels);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void Write(const std::vector<int16_t>& samples);
  // Completes the header; throws Error when writing failed.
  void Close();
  uint64_t bytes() const { return 44 + dataBytes_; }

 private:
  void WriteHeader();
  std::string path_;
  std::FILE* file_ = nullptr;
  int rate_;
  int channels_;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
};

}  // namespace ogghost

#endif  // OGGHOST_VORBIS_DECODER_H
