/*
 * Turns Vorbis audio into interleaved 16-bit PCM along two routes. On one, ChainDecoder::Add sorts
 * packets with PacketKind, holds one audio packet back, and passes it to the current link's
 * VorbisDecoder, whose floats go through ToPcm16 before the sink gets them. The caller must end
 * with Finish, or the packet still held is not decoded. On the other, VorbisfileReader gives
 * libvorbisfile stdio callbacks and leaves decoding and rounding to ov_read. Bad headers throw
 * Error, whereas a rejected audio packet only adds to a count, and a file libvorbisfile cannot
 * open leaves opened() false.
 */
#include "tools/ogghost/vorbis_decoder.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "support/xiph_lacing.h"
#include "tools/ogghost/support_names.h"

namespace ogghost {

std::vector<Bytes> SplitXiphLacing(const Bytes& data) {
  if (data.empty()) throw Error("the codec private data is empty");
  std::vector<Bytes> packets = support::SplitXiphLacing(data.data(), data.size());
  if (packets.empty()) throw Error("the codec private data is not three packets in Xiph lacing");
  return packets;
}

const char* PacketKind(const Bytes& packet) {
  // Vorbis header packets have an odd type byte and the word "vorbis";
  // audio packets start with a zero bit.
  if (packet.empty()) return "other";
  if ((packet[0] & 1) == 0) return "audio";
  // The size test comes first so that memcmp stays inside the packet: one type byte and six
  // letters.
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
  // A scaled value of 2.5 becomes 3 here, where lrint in its default rounding mode gives 2.
  long value = static_cast<long>(std::floor(static_cast<double>(sample * 32768.f) + .5));
#endif
  // Full scale needs this: 1.0f scales to 32768, one more than int16_t holds, while -1.0f fits
  // exactly.
  if (value > 32767) value = 32767;
  if (value < -32768) value = -32768;
  return static_cast<int16_t>(value);
}

namespace {

// "the codec private data" for link 0, "link N's headers" (counting from 1)
// for a later link of a chained file.
std::string HeadersName(size_t link) {
  return link == 0 ? "the codec private data" : "link " + std::to_string(link + 1) + "'s headers";
}

}  // namespace

// The destructor does not run when a constructor throws, so each failing path below clears
// comment_ and info_ itself before throwing.
VorbisDecoder::VorbisDecoder(const std::vector<Bytes>& headers, size_t link) {
  vorbis_info_init(&info_);
  vorbis_comment_init(&comment_);
  if (headers.size() != 3) {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    throw Error(HeadersName(link) + " hold " + std::to_string(headers.size()) +
                " packets, not the three Vorbis headers");
  }
  for (size_t i = 0; i < headers.size(); ++i) {
    ogg_packet packet{};
    // libvorbis reads packets through a non-const pointer and never writes.
    packet.packet = const_cast<unsigned char*>(headers[i].data());
    packet.bytes = static_cast<long>(headers[i].size());
    // libvorbis takes an identification header only from a packet marked as the beginning of its
    // stream.
    packet.b_o_s = i == 0 ? 1 : 0;
    packet.granulepos = i == 0 ? 0 : -1;
    packet.packetno = static_cast<ogg_int64_t>(i);
    const int result = vorbis_synthesis_headerin(&info_, &comment_, &packet);
    if (result < 0) {
      vorbis_comment_clear(&comment_);
      vorbis_info_clear(&info_);
      static const char* const kNames[] = {"identification", "comment", "setup"};
      throw Error(std::string("libvorbis rejects the ") + kNames[i] + " header in " +
                  HeadersName(link) + " (" + std::to_string(result) + ")");
    }
  }
  if (vorbis_synthesis_init(&dsp_, &info_) != 0) {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    throw Error("libvorbis cannot start decoding " + HeadersName(link));
  }
  vorbis_block_init(&dsp_, &block_);
  // Set last, so that the destructor clears block_ and dsp_ only after both were initialised.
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

// A true result can come with no PCM: the first audio packet of a link only primes the overlap
// with the next one. Samples are appended, so the caller clears pcm when it wants this packet's
// alone.
bool VorbisDecoder::Decode(const Bytes& bytes, int64_t granulepos, bool endOfStream,
                           std::vector<int16_t>* pcm) {
  ogg_packet packet{};
  packet.packet = const_cast<unsigned char*>(bytes.data());
  packet.bytes = static_cast<long>(bytes.size());
  packet.granulepos = granulepos;
  packet.e_o_s = endOfStream ? 1 : 0;
  // Numbering goes on from the three headers, 0 to 2. A rejected packet uses up its number too, so
  // libvorbis sees a gap in the sequence.
  packet.packetno = packetno_++;
  if (vorbis_synthesis(&block_, &packet) != 0) return false;
  if (vorbis_synthesis_blockin(&dsp_, &block_) != 0) return false;
  float** channelsPcm = nullptr;
  int frames = 0;
  while ((frames = vorbis_synthesis_pcmout(&dsp_, &channelsPcm)) > 0) {
    const size_t start = pcm->size();
    const int channelCount = info_.channels;
    pcm->resize(start + static_cast<size_t>(frames) * static_cast<size_t>(channelCount));
    // Taken after the resize, which may move the samples.
    int16_t* out = pcm->data() + start;
    for (int f = 0; f < frames; ++f) {
      for (int c = 0; c < channelCount; ++c) *out++ = ToPcm16(channelsPcm[c][f]);
    }
    // Tells libvorbis the frames are consumed; without it pcmout would return the same ones again
    // and the loop would not end.
    vorbis_synthesis_read(&dsp_, frames);
  }
  return true;
}

int64_t GranuleOfTime(int64_t time, int64_t rate) {
  constexpr int64_t kUnits = 10000000;
  if (time < 0 || rate <= 0 || rate >= kUnits) return -1;
  // Whole seconds and the remainder are multiplied apart, so part * rate stays below 10^14 and
  // cannot overflow.
  const int64_t whole = time / kUnits, part = time % kUnits;
  if (whole > (INT64_MAX - rate) / rate) return -1;  // not a product that fitted
  // Rounding up undoes the truncation. At 44100 Hz granule position 1000 has time 226757; 226757 *
  // 44100 is 9999983700, which rounds up to 1000 units of 10^7, where plain division would give
  // 999.
  return whole * rate + (part * rate + kUnits - 1) / kUnits;
}

ChainDecoder::ChainDecoder(const std::vector<Bytes>& headers, int64_t timeRate, Sink sink)
    : timeRate_(timeRate),
      sink_(std::move(sink)),
      first_(std::make_unique<VorbisDecoder>(headers)),
      current_(first_.get()) {}

void ChainDecoder::Add(const Bytes& packet, int64_t time) {
  ++packets_;
  // Only headers are told apart here. A packet of kind "other" goes on as audio, for libvorbis to
  // reject and DecodeHeld to count.
  if (std::strcmp(PacketKind(packet), "header") == 0) {
    ++headerPackets_;
    // An identification header after the current link's own headers or
    // audio begins the next link of a chained file.
    const bool identification = packet[0] == 1;
    // The first link's own three headers arrive here as well, but current_ is already set, so they
    // are only counted. The next identification header then finds linkHeaders_ at 3 and opens link
    // 1.
    if (identification && (linkAudio_ || linkHeaders_ >= 3)) {
      // Must come before the lines below, because DecodeHeld uses the old link's current_ and
      // link_.
      if (held_) DecodeHeld(true);
      ++link_;
      linkHeaders_ = 0;
      linkAudio_ = false;
      current_ = nullptr;
      later_.reset();
      nextHeaders_.clear();
    }
    ++linkHeaders_;
    // A null current_ means that the link's headers are still being gathered.
    if (current_ == nullptr) {
      nextHeaders_.push_back(packet);
      if (nextHeaders_.size() == 3) StartLink();
    }
    return;
  }
  ++audioPackets_;
  if (current_ == nullptr) {
    throw Error("link " + std::to_string(link_ + 1) + " has " +
                std::to_string(nextHeaders_.size()) + " of its three headers before its audio");
  }
  linkAudio_ = true;
  // Another audio packet in the same link shows that the held one was not its last.
  if (held_) DecodeHeld(false);
  heldPacket_ = packet;
  heldGranule_ = GranuleOfTime(time, timeRate_);
  held_ = true;
}

void ChainDecoder::Finish() {
  if (held_) DecodeHeld(true);
}

void ChainDecoder::StartLink() {
  // If this throws, current_ stays null, so audio that follows makes Add throw too.
  later_ = std::make_unique<VorbisDecoder>(nextHeaders_, link_);
  current_ = later_.get();
  nextHeaders_.clear();
}

void ChainDecoder::DecodeHeld(bool endOfLink) {
  held_ = false;
  pcm_.clear();
  if (!current_->Decode(heldPacket_, heldGranule_, endOfLink, &pcm_)) ++rejectedPackets_;
  // The sink is not called for a packet that completes no PCM. pcm_ is reused for the next packet,
  // so a sink that needs the samples later must copy them.
  if (!pcm_.empty()) sink_(link_, *current_, pcm_);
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
  // Where long has 32 bits, a position past 2 GiB does not fit and is reported as a failure.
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
  // Not thrown: the object stays usable, with opened() false, Read returning 0 and the formats
  // left at 0.
  if (openError_ != 0) return;
  opened_ = true;
  const vorbis_info* info = ov_info(&vf_, 0);
  if (info != nullptr) {
    rate_ = static_cast<int>(info->rate);
    channels_ = info->channels;
    nominalBitRate_ = info->bitrate_nominal;
  }
  // Link -1 asks for the whole file; the loop below asks for each link by itself.
  timeTotal_ = ov_time_total(&vf_, -1);
  links_ = ov_streams(&vf_);
  for (long link = 0; link < links_; ++link) {
    const vorbis_info* linkInfo = ov_info(&vf_, static_cast<int>(link));
    linkFormats_.push_back({linkInfo != nullptr ? static_cast<int>(linkInfo->rate) : 0,
                            linkInfo != nullptr ? linkInfo->channels : 0,
                            ov_time_total(&vf_, static_cast<int>(link))});
  }
}

VorbisfileReader::~VorbisfileReader() {
  if (opened_) ov_clear(&vf_);  // closes nothing: the callbacks have no close
  std::fclose(file_);
}

int VorbisfileReader::rate(long link) const {
  return link >= 0 && static_cast<size_t>(link) < linkFormats_.size()
             ? linkFormats_[static_cast<size_t>(link)].rate
             : 0;
}

int VorbisfileReader::channels(long link) const {
  return link >= 0 && static_cast<size_t>(link) < linkFormats_.size()
             ? linkFormats_[static_cast<size_t>(link)].channels
             : 0;
}

double VorbisfileReader::timeTotal(long link) const {
  return link >= 0 && static_cast<size_t>(link) < linkFormats_.size()
             ? linkFormats_[static_cast<size_t>(link)].seconds
             : 0;
}

size_t VorbisfileReader::Read(int16_t* out, size_t count, long* link) {
  if (!opened_ || failed_) return 0;
  const int bigEndian = HostIsBigEndian() ? 1 : 0;
  // ov_read takes its size in bytes as an int: 65536 samples ask for 131072 bytes, and the cap
  // holds a request to 1 MiB.
  const int bytes = static_cast<int>(std::min<size_t>(count, 1 << 19) * 2);
  for (;;) {
    int section = 0;
    const long got = ov_read(&vf_, reinterpret_cast<char*>(out), bytes, bigEndian, 2, 1, &section);
    if (got == OV_HOLE) {
      // A gap in the data is not the end, so it is counted and reading goes on.
      ++holes_;
      continue;
    }
    if (got < 0) {
      failed_ = true;
      return 0;
    }
    // Setting started_ before the seek limits this to one time. The PCM just read is dropped,
    // since reading resumes at frame 0.
    if (!started_ && got > 0 && section > 0) {
      // Opening a chained file whose first link has all its audio on one
      // page leaves libvorbisfile past that link; a seek to the start of
      // the chain brings it back.
      started_ = true;
      if (ov_pcm_seek(&vf_, 0) != 0) {
        failed_ = true;
        return 0;
      }
      continue;
    }
    started_ = true;
    *link = section;
    // ov_read counts bytes, and each sample has two.
    return static_cast<size_t>(got) / 2;
  }
}

}  // namespace ogghost
