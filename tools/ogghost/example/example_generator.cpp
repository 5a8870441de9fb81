// The built-in example: four five-second sections of two steady tones, with a
// little fixed noise, encoded by libvorbisenc and paged by libogg in memory.
// Every input is a constant, so every build and target makes the same bytes.
#include "tools/ogghost/example/example_generator.h"

#include <cmath>

#include "testkit/ogg_builder.h"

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
  support::VorbisEncoding encoding;
  encoding.rate = kRate;
  encoding.channels = kChannels;
  encoding.quality = 0.4f;
  encoding.tags = {{"TITLE", "ogghost example: four tones"}};
  Noise noise;
  const support::VorbisStream stream = support::EncodeVorbis(
      encoding, totalFrames, [&noise](long first, long frames, float** buffer) {
        for (long i = 0; i < frames; ++i) {
          for (int c = 0; c < kChannels; ++c) {
            buffer[c][i] = Sample(first + i, c) + kNoiseLevel * noise.Next();
          }
        }
      });

  // The three headers flushed together, then the audio on full pages.
  support::OggFile file;
  support::StreamWriter writer(&file, kSerial);
  writer.Add(stream.identification);
  writer.Add(stream.comment);
  writer.Add(stream.setup);
  writer.Flush();
  for (const support::Packet& packet : stream.audio) {
    writer.Add(packet);
    writer.PageOut();
  }
  writer.Flush();
  return file.bytes;
}

}  // namespace ogghost
