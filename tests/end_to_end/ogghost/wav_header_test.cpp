// decode's WAV headers read by other programs: a plain RIFF header up to
// 4 GiB, RF64 past it. The samples of a file of 5 GiB are a sparse file's
// hole, so that the header alone is written and the readers take its word.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/error.h"
#include "tests/end_to_end/ogghost/tool_runner.h"
#include "tools/ogghost/wav/wav_writer.h"

namespace ogghost_test {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

std::string Tag(const std::vector<uint8_t>& header, size_t at) {
  return std::string(header.begin() + static_cast<std::ptrdiff_t>(at),
                     header.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

uint64_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<size_t>(i)];
  return value;
}

// What a program prints for `command`, its last newline dropped; empty when
// it fails.
std::string Output(const std::string& command) {
#if defined(_WIN32)
  (void)command;
  return "";
#else
  std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pclose(pipe) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
#endif
}

class OgghostWavHeader : public ToolTest {};

TEST_F(OgghostWavHeader, IsRiffUpTo4GiBAndRf64PastIt) {
  struct Case {
    int channels;
    uint64_t frames;
    bool roomFor64;
    const char* riff;   // the first chunk's tag
    const char* after;  // the chunk after "WAVE"
  };
  const Case cases[] = {
      {2, 1000, false, "RIFF", "fmt "},
      {6, 1000, false, "RIFF", "fmt "},
      {2, 1000, true, "RIFF", "JUNK"},
      {2, 5 * kGiB / 4, true, "RF64", "ds64"},
      {6, 5 * kGiB / 12, true, "RF64", "ds64"},
      // The last frames whose file a RIFF header still describes.
      {2, (0xFFFFFFFFu - 80 + 8) / 4, true, "RIFF", "JUNK"},
      {2, (0xFFFFFFFFu - 80 + 8) / 4 + 1, true, "RF64", "ds64"},
  };
  const bool haveSoxi = !Output("soxi -v").empty();
  const bool haveFfprobe = !Output("ffprobe -version").empty();
  for (const Case& c : cases) {
    const uint64_t data = c.frames * 2 * static_cast<uint64_t>(c.channels);
    const std::vector<uint8_t> h = ogghost::WavHeader(48000, c.channels, data, c.roomFor64);
    const std::string what = std::to_string(c.channels) + " channels, " + std::to_string(data);
    const size_t plain = c.channels > 2 ? 68 : 44;
    ASSERT_EQ(h.size(), plain + (c.roomFor64 ? 36 : 0)) << what;
    EXPECT_EQ(Tag(h, 0), c.riff) << what;
    EXPECT_EQ(Tag(h, 8), "WAVE") << what;
    EXPECT_EQ(Tag(h, 12), c.after) << what;
    EXPECT_EQ(Tag(h, h.size() - 8), "data") << what;
    const bool rf64 = std::string(c.riff) == "RF64";
    const uint64_t file = h.size() + data;
    EXPECT_EQ(Le(h, 4, 4), rf64 ? 0xFFFFFFFFu : file - 8) << what;
    EXPECT_EQ(Le(h, h.size() - 4, 4), rf64 ? 0xFFFFFFFFu : data) << what;
    if (rf64) {
      EXPECT_EQ(Le(h, 16, 4), 28u) << what;
      EXPECT_EQ(Le(h, 20, 8), file - 8) << what;
      EXPECT_EQ(Le(h, 28, 8), data) << what;
      EXPECT_EQ(Le(h, 36, 8), c.frames) << what;
    }

    // The readers' count of frames, from the header and the file's size.
    if (!haveSoxi && !haveFfprobe) continue;
    const fs::path path = dir_ / "out.wav";
    {
      std::FILE* out = std::fopen(path.string().c_str(), "wb");
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(std::fwrite(h.data(), 1, h.size(), out), h.size());
      ASSERT_EQ(std::fclose(out), 0);
    }
    fs::resize_file(path, file);
    const std::string quoted = ShellQuote(path.string());
    if (haveSoxi) {
      EXPECT_EQ(Output("soxi -s " + quoted), std::to_string(c.frames)) << what;
    }
    if (haveFfprobe) {
      EXPECT_EQ(Output("ffprobe -v error -show_entries stream=channels,sample_rate -of csv=p=0 " +
                       quoted),
                "48000," + std::to_string(c.channels))
          << what;
      // Its duration in seconds, which it prints to the microsecond.
      const std::string duration =
          Output("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted);
      EXPECT_NEAR(std::atof(duration.c_str()), static_cast<double>(c.frames) / 48000, 2e-6)
          << what << ": " << duration;
    }
    fs::remove(path);
  }
#if defined(_WIN32)
  GTEST_SKIP() << "soxi and ffprobe are Linux programs: the Linux builds' tests read the headers "
                  "with them";
#else
  if (!haveSoxi && !haveFfprobe) GTEST_SKIP() << "neither soxi nor ffprobe is installed";
#endif
}

TEST_F(OgghostWavHeader, RefusesSizesPast32BitsWithoutRoomForRf64) {
  EXPECT_THROW(ogghost::WavHeader(44100, 2, 5 * kGiB, false), support::Error);
  EXPECT_NO_THROW(ogghost::WavHeader(44100, 2, 0xFFFFFFFFu - 36, false));
}

}  // namespace
}  // namespace ogghost_test
