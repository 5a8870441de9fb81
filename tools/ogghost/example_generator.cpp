// The built-in example: four five-second sections of two steady tones, with a
// little fixed noise, encoded by libvorbisenc and paged by libogg in memory.
// Every input is a constant, so every build and target makes the same bytes.
#include "tools/ogghost/example_generator.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

#include "tools/ogghost/error.h"

namespace ogghost {

namespace {

constexpr long kRate = 44100;
constexpr int kChannels = 2;
constexpr double kSectionSeconds = 5.0;
constexpr double kFadeSeconds = 0.02;
constexpr int kSerial = 0x4F47;
constexpr float kNoiseLevel = 0.03f;  // fixed, so every build makes the same file

// One section per entry: the left and right tone, in Hz.
struct Section {
  double left, right;
};
constexpr Section kSections[] = {
    {440.0, 660.0}, {523.25, 784.0}, {659.25, 987.77}, {880.0, 1320.0}};

void AppendPage(const ogg_page& page, std::vector<uint8_t>* out) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

// Quiet noise under the tones, so the encoder spends about its nominal bit
// rate, as on music, and a duration estimated from the size comes out near
// the real one. A fixed linear congruential sequence: the same every build.
class Noise {
 public:
  float Next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<float>(static_cast<int32_t>(state_ >> 32)) / 2147483648.0f;
  }

 private:
  uint64_t state_ = 0x6F67676F7374ULL;
};

// One sample of channel `channel` at frame `frame`.
float Sample(long frame, int channel) {
  const double t = static_cast<double>(frame) / kRate;
  const auto section = static_cast<size_t>(t / kSectionSeconds);
  const Section& s = kSections[section];
  const double within = t - static_cast<double>(section) * kSectionSeconds;
  const double fade = std::fmin(1.0, std::fmin(within, kSectionSeconds - within) / kFadeSeconds);
  const double frequency = channel == 0 ? s.left : s.right;
  const double kTwoPi = 6.283185307179586;
  return static_cast<float>(0.3 * fade * std::sin(kTwoPi * frequency * within));
}

}  // namespace

std::vector<uint8_t> MakeExample() {
  const long totalFrames =
      static_cast<long>(kRate * kSectionSeconds * (sizeof kSections / sizeof kSections[0]));
  std::vector<uint8_t> out;

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, kChannels, kRate, 0.4f) != 0) {
    vorbis_info_clear(&info);
    throw Error("libvorbisenc refuses the example's settings");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", "ogghost example: four tones");
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, kSerial);

  ogg_packet identification, commentPacket, setup;
  vorbis_analysis_headerout(&dsp, &comment, &identification, &commentPacket, &setup);
  ogg_stream_packetin(&stream, &identification);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &setup);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, &out);

  constexpr long kChunk = 1024;
  Noise noise;
  long frame = 0;
  bool ended = false;
  while (!ended) {
    const long frames = std::min(kChunk, totalFrames - frame);
    if (frames > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(frames));
      for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < kChannels; ++c) {
          buffer[c][i] = Sample(frame + i, c) + kNoiseLevel * noise.Next();
        }
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(frames));
      frame += frames;
    } else {
      vorbis_analysis_wrote(&dsp, 0);  // the end of the input
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          AppendPage(page, &out);
          if (ogg_page_eos(&page) != 0) ended = true;
        }
      }
    }
  }

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace ogghost
