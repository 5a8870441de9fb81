#include "tools/ogghost/vorbis_decoder.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "tools/ogghost/error.h"
#include "tools/ogghost/platform.h"

namespace ogghost {

std::vector<Bytes> SplitXiphLacing(const Bytes& data) {
  if (data.empty()) throw Error("the codec private data is empty");
  const size_t count = static_cast<size_t>(data[0]) + 1;
  size_t at = 1;
  std::vector<size_t> lengths;
  size_t laced = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    size_t length = 0;
    for (;;) {
      if (at >= data.size()) throw Error("the codec private data's lacing runs past its end");
      const uint8_t byte = data[at++];
      length += byte;
      if (byte != 0xFF) break;
    }
    lengths.push_back(length);
    laced += length;
  }
  if (laced > data.size() - at) throw Error("the codec private data is shorter than its lacing");
  lengths.push_back(data.size() - at - laced);
  std::vector<Bytes> packets;
  for (size_t length : lengths) {
    packets.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                         data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return packets;
}

const char* PacketKind(const Bytes& packet) {
  // Vorbis header packets have an odd type byte and the word "vorbis";
  // audio packets start with a zero bit.
  if (packet.empty()) return "other";
  if ((packet[0] & 1) == 0) return "audio";
  if (packet.size() >= 7 && std::memcmp(packet.data() + 1, "vorbis", 6) == 0) return "header";
  return "other";
}

int16_t ToPcm16(float sample) {
  // ov_read scales by 32768 and rounds with libvorbis's vorbis_ftoi: on x86
  // (the x87 unit's fistl on 32-bit GCC builds, cvtsd2si where SSE2 does the
  // maths, as on every x86-64 build) that is round to nearest, ties to even,
  // and floor(x + 0.5) on other processors. The two differ on exact halves,
  // which real decodes produce.
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
  long value = std::lrint(static_cast<double>(sample * 32768.f));
#else
  long value = static_cast<long>(std::floor(static_cast<double>(sample * 32768.f) + .5));
#endif
  if (value > 32767) value = 32767;
  if (value < -32768) value = -32768;
  return static_cast<int16_t>(value);
}

VorbisDecoder::VorbisDecoder(const std::vector<Bytes>& headers) {
  vorbis_info_init(&info_);
  vorbis_comment_init(&comment_);
  if (headers.size() != 3) {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    throw Error("the codec private data holds " + std::to_string(headers.size()) +
                " packets, not the three Vorbis headers");
  }
  for (size_t i = 0; i < headers.size(); ++i) {
    ogg_packet packet{};
    // libvorbis reads packets through a non-const pointer and never writes.
    packet.packet = const_cast<unsigned char*>(headers[i].data());
    packet.bytes = static_cast<long>(headers[i].size());
    packet.b_o_s = i == 0 ? 1 : 0;
    packet.granulepos = i == 0 ? 0 : -1;
    packet.packetno = static_cast<ogg_int64_t>(i);
    const int result = vorbis_synthesis_headerin(&info_, &comment_, &packet);
    if (result < 0) {
      vorbis_comment_clear(&comment_);
      vorbis_info_clear(&info_);
      static const char* const kNames[] = {"identification", "comment", "setup"};
      throw Error(std::string("libvorbis rejects the ") + kNames[i] +
                  " header in the codec private data (" + std::to_string(result) + ")");
    }
  }
  if (vorbis_synthesis_init(&dsp_, &info_) != 0) {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    throw Error("libvorbis cannot start decoding these headers");
  }
  vorbis_block_init(&dsp_, &block_);
  synthesis_ = true;
}

VorbisDecoder::~VorbisDecoder() {
  if (synthesis_) {
    vorbis_block_clear(&block_);
    vorbis_dsp_clear(&dsp_);
  }
  vorbis_comment_clear(&comment_);
  vorbis_info_clear(&info_);
}

bool VorbisDecoder::Decode(const Bytes& bytes, std::vector<int16_t>* pcm) {
  ogg_packet packet{};
  packet.packet = const_cast<unsigned char*>(bytes.data());
  packet.bytes = static_cast<long>(bytes.size());
  packet.granulepos = -1;
  packet.packetno = packetno_++;
  if (vorbis_synthesis(&block_, &packet) != 0) return false;
  if (vorbis_synthesis_blockin(&dsp_, &block_) != 0) return false;
  float** channelsPcm = nullptr;
  int frames = 0;
  while ((frames = vorbis_synthesis_pcmout(&dsp_, &channelsPcm)) > 0) {
    const size_t start = pcm->size();
    const int channelCount = info_.channels;
    pcm->resize(start + static_cast<size_t>(frames) * static_cast<size_t>(channelCount));
    int16_t* out = pcm->data() + start;
    for (int f = 0; f < frames; ++f) {
      for (int c = 0; c < channelCount; ++c) *out++ = ToPcm16(channelsPcm[c][f]);
    }
    vorbis_synthesis_read(&dsp_, frames);
  }
  return true;
}

namespace {

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  return std::fread(buffer, size, count, static_cast<std::FILE*>(source));
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  return SeekFile(static_cast<std::FILE*>(source), offset, whence) ? 0 : -1;
}

long TellCallback(void* source) {
  const int64_t position = TellFile(static_cast<std::FILE*>(source));
  return position > LONG_MAX ? -1 : static_cast<long>(position);
}

bool HostIsBigEndian() {
  const uint16_t probe = 1;
  uint8_t first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}

}  // namespace

VorbisfileReader::VorbisfileReader(const std::string& path) : file_(OpenFile(path, "rb")) {
  if (file_ == nullptr) throw Error("cannot open " + path + ": " + std::strerror(errno));
  const ov_callbacks callbacks = {ReadCallback, SeekCallback, nullptr, TellCallback};
  openError_ = ov_open_callbacks(file_, &vf_, nullptr, 0, callbacks);
  if (openError_ != 0) return;
  opened_ = true;
  const vorbis_info* info = ov_info(&vf_, 0);
  if (info != nullptr) {
    rate_ = static_cast<int>(info->rate);
    channels_ = info->channels;
    nominalBitRate_ = info->bitrate_nominal;
  }
  timeTotal_ = ov_time_total(&vf_, -1);
  links_ = ov_streams(&vf_);
}

VorbisfileReader::~VorbisfileReader() {
  if (opened_) ov_clear(&vf_);  // closes nothing: the callbacks have no close
  std::fclose(file_);
}

size_t VorbisfileReader::Read(int16_t* out, size_t count) {
  if (!opened_ || failed_) return 0;
  const size_t frame = static_cast<size_t>(channels_ > 0 ? channels_ : 1);
  const size_t wanted = count - count % frame;
  const int bigEndian = HostIsBigEndian() ? 1 : 0;
  for (;;) {
    const size_t bytes = std::min<size_t>(wanted * 2, 1 << 20);
    int link = 0;
    const long got = ov_read(&vf_, reinterpret_cast<char*>(out), static_cast<int>(bytes), bigEndian,
                             2, 1, &link);
    if (got == OV_HOLE) {
      ++holes_;
      continue;
    }
    if (got < 0) {
      failed_ = true;
      return 0;
    }
    return static_cast<size_t>(got) / 2;
  }
}

WavWriter::WavWriter(const std::string& path, int rate, int channels)
    : path_(path), file_(OpenFile(path, "wb")), rate_(rate), channels_(channels) {
  if (file_ == nullptr) throw Error("cannot create " + path + ": " + std::strerror(errno));
  WriteHeader();
}

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void WavWriter::WriteHeader() {
  // A RIFF chunk larger than 4 GiB cannot be described; its sizes saturate.
  const auto data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFu - 36));
  const auto channels = static_cast<uint32_t>(channels_);
  const auto rate = static_cast<uint32_t>(rate_);
  uint8_t header[44];
  auto put32 = [&header](size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  auto put16 = [&header](size_t at, uint32_t value) {
    header[at] = static_cast<uint8_t>(value);
    header[at + 1] = static_cast<uint8_t>(value >> 8);
  };
  std::memcpy(header, "RIFF", 4);
  put32(4, 36 + data);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);  // PCM
  put16(22, channels);
  put32(24, rate);
  put32(28, rate * channels * 2);
  put16(32, channels * 2);
  put16(34, 16);
  std::memcpy(header + 36, "data", 4);
  put32(40, data);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) failed_ = true;
}

void WavWriter::Write(const std::vector<int16_t>& samples) {
  if (failed_ || samples.empty()) return;
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(value & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  dataBytes_ += bytes.size();
}

void WavWriter::Close() {
  if (file_ == nullptr) return;
  if (!failed_ && std::fseek(file_, 0, SEEK_SET) == 0) WriteHeader();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !closed) throw Error("cannot write " + path_ + ": " + std::strerror(errno));
}

}  // namespace ogghost
