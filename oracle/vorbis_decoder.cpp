#include "oracle/vorbis_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "codebook_limits/codebook_limits.h"
#include "hostkit/error.h"
#include "oracle/page_scan.h"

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
    // libvorbis allocates what the codebooks declare, not what the header
    // holds: a header over the bounds never reaches it.
    if (i == 2) {
      const codebook_limits::SetupCheck check =
          codebook_limits::CheckSetupHeader(headers[i].data(), headers[i].size());
      if (check.verdict == codebook_limits::SetupVerdict::kOverBounds) {
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
        throw support::Error("the setup header in " + HeadersName(link) + " " +
                             support::CodebookDemandText(check.demand));
      }
    }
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

namespace {

// PCM held before a link's first granule position, at most: past it the
// link is taken to start at frame 0 (a link with no granule position).
constexpr int64_t kMostHeldFrames = int64_t{1} << 20;

}  // namespace

bool VorbisDecoder::Decode(const Bytes& bytes, int64_t granulepos, bool endOfStream,
                           std::vector<int16_t>* pcm) {
  ogg_packet packet{};
  packet.packet = const_cast<unsigned char*>(bytes.data());
  packet.bytes = static_cast<long>(bytes.size());
  packet.e_o_s = endOfStream ? 1 : 0;
  packet.packetno = packetno_;
  const long block = vorbis_packet_blocksize(&info_, &packet);
  // libvorbis takes the first granule position it is given as the end of
  // the frames so far and trims any excess from that packet's PCM alone,
  // which is the middle of the link once earlier packets gave PCM. So it
  // is given none before the start, and at the start one that leaves
  // nothing to trim; the start's excess is dropped here from the held PCM.
  // A link whose first granule position ends it is trimmed at its end.
  bool starts = false;
  int64_t drop = 0;
  packet.granulepos = granulepos;
  if (!started_) {
    packet.granulepos = -1;
    if (granulepos >= 0) {
      starts = true;
      packet.granulepos = granulepos;
      const int64_t after =
          decoded_ + (previousBlock_ > 0 && block > 0 ? previousBlock_ / 4 + block / 4 : 0);
      if (!endOfStream && granulepos < after) {
        drop = after - granulepos;
        packet.granulepos = after;
      }
    }
  }
  if (vorbis_synthesis(&block_, &packet) != 0) return false;
  if (vorbis_synthesis_blockin(&dsp_, &block_) != 0) return false;
  ++packetno_;
  if (block > 0) previousBlock_ = block;
  std::vector<int16_t>* out = started_ ? pcm : &held_;
  float** channelsPcm = nullptr;
  int frames = 0;
  while ((frames = vorbis_synthesis_pcmout(&dsp_, &channelsPcm)) > 0) {
    const size_t start = out->size();
    const int channelCount = info_.channels;
    out->resize(start + static_cast<size_t>(frames) * static_cast<size_t>(channelCount));
    int16_t* to = out->data() + start;
    for (int f = 0; f < frames; ++f) {
      for (int c = 0; c < channelCount; ++c) *to++ = ToPcm16(channelsPcm[c][f]);
    }
    vorbis_synthesis_read(&dsp_, frames);
    decoded_ += frames;
  }
  if (starts || (!started_ && decoded_ > kMostHeldFrames)) Release(drop, pcm);
  return true;
}

void VorbisDecoder::Finish(std::vector<int16_t>* pcm) {
  if (!started_) Release(0, pcm);
}

void VorbisDecoder::Release(int64_t drop, std::vector<int16_t>* pcm) {
  started_ = true;
  const auto skip =
      std::min(held_.size(), static_cast<size_t>(drop) * static_cast<size_t>(info_.channels));
  pcm->insert(pcm->end(), held_.begin() + static_cast<std::ptrdiff_t>(skip), held_.end());
  held_.clear();
  held_.shrink_to_fit();
}

}  // namespace ogghost
