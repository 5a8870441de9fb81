#include "oracle/vorbis_decoder.h"

#include <cmath>
#include <string>

#include "hostkit/error.h"

namespace ogghost {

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

namespace {

// "the codec private data" for link 0, "link N's headers" (counting from 1)
// for a later link of a chained file.
std::string HeadersName(size_t link) {
  return link == 0 ? "the codec private data" : "link " + std::to_string(link + 1) + "'s headers";
}

}  // namespace

VorbisDecoder::VorbisDecoder(const std::vector<Bytes>& headers, size_t link) {
  vorbis_info_init(&info_);
  vorbis_comment_init(&comment_);
  if (headers.size() != 3) {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    throw support::Error(HeadersName(link) + " hold " + std::to_string(headers.size()) +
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
      throw support::Error(std::string("libvorbis rejects the ") + kNames[i] + " header in " +
                           HeadersName(link) + " (" + std::to_string(result) + ")");
    }
  }
  if (vorbis_synthesis_init(&dsp_, &info_) != 0) {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    throw support::Error("libvorbis cannot start decoding " + HeadersName(link));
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

bool VorbisDecoder::Decode(const Bytes& bytes, int64_t granulepos, bool endOfStream,
                           std::vector<int16_t>* pcm) {
  ogg_packet packet{};
  packet.packet = const_cast<unsigned char*>(bytes.data());
  packet.bytes = static_cast<long>(bytes.size());
  packet.granulepos = granulepos;
  packet.e_o_s = endOfStream ? 1 : 0;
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

}  // namespace ogghost
