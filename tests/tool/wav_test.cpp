// The WAV layout decode writes: Vorbis I's channel order against WAV's
// speaker order, and the speaker mask of WAVE_FORMAT_EXTENSIBLE.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <vector>

#include "tools/ogghost/wav/wav_writer.h"

namespace {

using ogghost::VorbisChannelOfWav;
using ogghost::WavChannelMask;

// WAV's speaker bits.
constexpr uint32_t kFL = 0x1, kFR = 0x2, kFC = 0x4, kLFE = 0x8, kBL = 0x10, kBR = 0x20, kBC = 0x100,
                   kSL = 0x200, kSR = 0x400;

TEST(ToolWav, EachVorbisLayoutMapsToItsSpeakers) {
  // Vorbis I's orders, and the speakers WAV names for them.
  struct Case {
    int channels;
    uint32_t mask;
    std::vector<int> vorbisOfWav;  // the Vorbis channel each WAV channel holds
  } cases[] = {
      {3, kFL | kFR | kFC, {0, 2, 1}},                              // L C R
      {4, kFL | kFR | kBL | kBR, {0, 1, 2, 3}},                     // FL FR RL RR
      {5, kFL | kFR | kFC | kBL | kBR, {0, 2, 1, 3, 4}},            // FL C FR RL RR
      {6, kFL | kFR | kFC | kLFE | kBL | kBR, {0, 2, 1, 5, 3, 4}},  // 5.1: ... LFE last
      {7, kFL | kFR | kFC | kLFE | kBC | kSL | kSR, {0, 2, 1, 6, 5, 3, 4}},
      {8, kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR, {0, 2, 1, 7, 5, 6, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WavChannelMask(c.channels), c.mask) << c.channels;
    EXPECT_EQ(std::bitset<32>(c.mask).count(), static_cast<size_t>(c.channels));
    std::vector<int> order;
    for (int i = 0; i < c.channels; ++i) order.push_back(VorbisChannelOfWav(c.channels, i));
    EXPECT_EQ(order, c.vorbisOfWav) << c.channels;
  }
}

TEST(ToolWav, LayoutsWithoutSpeakersKeepTheOrder) {
  // Mono and stereo need no mask; above 8 channels Vorbis I leaves the
  // layout to the application, so none is claimed.
  for (int channels : {1, 2, 9, 16, 255}) {
    EXPECT_EQ(WavChannelMask(channels), 0u) << channels;
    for (int i = 0; i < channels; ++i) EXPECT_EQ(VorbisChannelOfWav(channels, i), i);
  }
}

}  // namespace
