// How much opening and seeking read and how many passes they make, against
// the file's size, on ordinary files and on the worst we can make: pages
// without granule positions, nominal bit rates far from the real one, hosts
// whose GetSize answers far more than the file holds. One opening and one
// seek each stop at a bound set by the bytes the host serves
// (demux/ogg_demuxer.cpp):
//   bytes read <= 8 x file size + 1 MiB, passes <= 16384 + bytes read / 4096,
// plus, for an opening, the header window before it and the rewind after.
// Ordinary files stay far below it, and there the bound changes no host
// call; where it is reached, opening keeps the estimate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/file_host.h"
#include "plugin/entries.h"
#include "testkit/file_packets.h"
#include "testkit/ogg_builder.h"
#include "tests/reliability/bound_road.h"

namespace reliability {
namespace {

using support::VorbisStream;

constexpr int64_t kBoundBytesPerByte = 8;
constexpr int64_t kBoundBytes = int64_t{1} << 20;
constexpr int64_t kBoundPasses = 16384;
constexpr int64_t kHeaderWindow = 40960;
constexpr int64_t kBlock = 4096;

// The audio pages of `stream` with every granule position removed.
Bytes WithoutGranules(const VorbisStream& stream) {
  support::OggFile file;
  support::StreamWriter w(&file, 5);
  w.WriteHeaders(stream);
  int n = 0;
  for (support::Packet p : stream.audio) {
    p.granulepos = -1;
    w.Add(p);
    if (++n % 8 == 0) w.Flush();
  }
  w.Flush();
  return file.bytes;
}

VorbisStream WithNominalBitRate(VorbisStream s, int32_t bitRate) {
  for (int i = 0; i < 4; ++i) {
    s.identification.bytes[20 + static_cast<size_t>(i)] =
        static_cast<uint8_t>(static_cast<uint32_t>(bitRate) >> (8 * i));
  }
  s.nominalBitRate = bitRate;
  return s;
}

struct Row {
  std::string name;
  Bytes file;
  int32_t nominalBitRate;
  int64_t reportedSize = -1;  // GetSize's answer; -1 for the file's size
  bool ordinary = false;      // must stay below the bound
  support::HostQuirks quirks = {};
};

// Quarters of the audio, the end of the duration and, where GetSize
// answers more than the file holds, the middle of the duration that gives.
std::vector<Time100ns> Targets(double seconds, Time100ns estimate) {
  std::vector<Time100ns> targets;
  for (int q = 0; q <= 4; ++q) targets.push_back(static_cast<Time100ns>(seconds * q / 4 * 1e7));
  targets.push_back(INT64_MAX);
  if (estimate > static_cast<Time100ns>(seconds * 2e7)) targets.push_back(estimate / 2);
  return targets;
}

double Ratio(int64_t bytes, int64_t size) {
  return static_cast<double>(bytes) / static_cast<double>(size);
}

TEST(WorkBounds, BytesAndPassesOfOpeningAndSeeking) {
  const double seconds = 30.0;
  const VorbisStream plain = support::EncodeVorbis({44100, 2, seconds, 0.0f});
  const auto real = static_cast<int32_t>(plain.nominalBitRate);
  const double longSeconds = 240.0;
  const VorbisStream longStream = support::EncodeVorbis({44100, 2, longSeconds, 0.9f});
  const auto longReal = static_cast<int32_t>(longStream.nominalBitRate);
  const Bytes plainFile = support::MakeVorbisFile(plain).bytes;

  std::vector<Row> rows = {
      {"ordinary", plainFile, real, -1, true},
      {"nominal bit rate x10", support::MakeVorbisFile(WithNominalBitRate(plain, real * 10)).bytes,
       real * 10, -1, true},
      {"nominal bit rate /10", support::MakeVorbisFile(WithNominalBitRate(plain, real / 10)).bytes,
       real / 10, -1, true},
      {"no granule positions", WithoutGranules(plain), real},
      {"no granule positions, bit rate /4", WithoutGranules(WithNominalBitRate(plain, real / 4)),
       real / 4},
      {"no granule positions, bit rate /64", WithoutGranules(WithNominalBitRate(plain, real / 64)),
       real / 64},
      {"4 min, no granule positions, bit rate /64",
       WithoutGranules(WithNominalBitRate(longStream, longReal / 64)), longReal / 64},
      {"GetSize 2^40", plainFile, real, int64_t{1} << 40},
      {"GetSize INT64_MAX", plainFile, real, INT64_MAX},
      // The highest position served is then far beyond the data, but such a
      // host serves each byte once: only the passes need bounding.
      {"GetSize 2^40, Seek ignored", plainFile, real, int64_t{1} << 40, false,
       support::HostQuirks{true, std::nullopt}},
  };

  std::printf("%-42s %9s %8s %7s %8s %7s %9s %9s\n", "file", "bytes", "open", "passes", "seek",
              "passes", "open ms", "seek ms");
  double worstOpen = 0, worstSeek = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto size = static_cast<int64_t>(row.file.size());
    const int64_t reported = row.reportedSize < 0 ? size : row.reportedSize;
    const Time100ns estimate =
        reported / row.nominalBitRate > INT64_MAX / 80000000
            ? INT64_MAX
            : reported / row.nominalBitRate * 80000000 +
                  reported % row.nominalBitRate * 80000000 / row.nominalBitRate;
    const double rowSeconds = row.file.size() > plainFile.size() * 2 ? longSeconds : seconds;
    BoundRoad road;
    road.seekTargets = Targets(rowSeconds, estimate);
    HostBend bend;
    if (row.reportedSize >= 0) {
      bend = [&row](support::MemoryHost* h) { h->reportedSize = row.reportedSize; };
    }

    const BoundCheck check = CheckBound(row.file, road, bend, row.quirks);
    const BoundRun& run = check.run;
    EXPECT_EQ(check.difference, "");

    // The bound, with the header window before the opening and its rewind.
    const int64_t byteBound = kBoundBytesPerByte * size + kBoundBytes + kBlock;
    EXPECT_LE(run.opening.bytes, byteBound + kHeaderWindow);
    EXPECT_LE(static_cast<int64_t>(run.opening.passes), kBoundPasses + byteBound / kBlock + 2);
    OperationCost worst;
    for (const OperationCost& seek : run.seeks) {
      EXPECT_LE(seek.bytes, byteBound);
      EXPECT_LE(static_cast<int64_t>(seek.passes), kBoundPasses + byteBound / kBlock + 1);
      if (seek.bytes > worst.bytes) worst.bytes = seek.bytes;
      if (seek.passes > worst.passes) worst.passes = seek.passes;
      worst.milliseconds = std::max(worst.milliseconds, seek.milliseconds);
    }
    // At the bound, opening keeps the estimate.
    if (run.opening.boundReached) {
      EXPECT_EQ(run.duration, estimate);
    }
    if (row.ordinary) {
      EXPECT_FALSE(check.reached);
      // Near the end and back: well under two readings of the file.
      EXPECT_LT(run.opening.bytes, 2 * size);
      EXPECT_LT(worst.bytes, size);
    }

    std::printf("%-42s %9lld %7.2fx %7zu %7.2fx %7zu %9.1f %9.1f%s\n", row.name.c_str(),
                static_cast<long long>(size), Ratio(run.opening.bytes, size), run.opening.passes,
                Ratio(worst.bytes, size), worst.passes, run.opening.milliseconds,
                worst.milliseconds, check.reached ? "  (bound reached)" : "");
    worstOpen = std::max(worstOpen, Ratio(run.opening.bytes, size));
    worstSeek = std::max(worstSeek, Ratio(worst.bytes, size));
  }
  std::printf("worst: opening %.2fx, seek %.2fx the file size\n", worstOpen, worstSeek);
}

// Files whose pages end long before their bytes: a preallocated or partly
// downloaded file, zeros after the last page. Made on disk by the test, the
// 3 GiB one sparse. Opening finds the duration the pages give with a bounded
// search instead of stepping back one second at a time through the tail,
// and seeks land where they land on the file without its tail.
TEST(WorkBounds, PagelessTails) {
  namespace fs = std::filesystem;
  // 185 s at 8 kHz mono, its identification header claiming 128 kb/s as
  // a 44.1 kHz stereo file would: 20 MB then make an estimate of 1,310.72 s.
  const VorbisStream stream =
      WithNominalBitRate(support::EncodeVorbis({8000, 1, 185.0, 0.0f}), 128000);
  const support::OggFile ogg = support::MakeVorbisFile(stream);
  const std::vector<fixtures::PacketRecord> packets = fixtures::FilePackets(ogg.bytes);
  const Time100ns duration = fixtures::LastTime(packets);
  ASSERT_EQ(duration, 1850000000);
  Time100ns longestPage = 0;
  for (size_t i = 1; i < ogg.pages.size(); ++i) {
    const int64_t gap = ogg.pages[i].granulepos - ogg.pages[i - 1].granulepos;
    longestPage = std::max(longestPage, gap * 10000000 / stream.rate);
  }

  const fs::path dir =
      fs::temp_directory_path() / ("oggdemux_pageless_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path plain = dir / "plain.ogg";
  {
    std::ofstream out(plain, std::ios::binary);
    out.write(reinterpret_cast<const char*>(ogg.bytes.data()),
              static_cast<std::streamsize>(ogg.bytes.size()));
  }
  const std::vector<Time100ns> quarters = {duration / 4, duration / 2, duration * 3 / 4};
  // Where the seeks land on the file as written.
  std::vector<Time100ns> plainLandings;
  {
    support::FileHost host(plain.string());
    DemuxerHandle d = oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
    for (const Time100ns t : quarters) plainLandings.push_back(oggdemux::SeekTime(d, t, 0, 0));
    oggdemux::ReleaseDemuxer(d);
  }

  const struct {
    const char* name;
    uint64_t size;
    int64_t bytes, seeks;  // opening's bound
  } tails[] = {
      {"20 MB", 20 << 20, 3 << 20, 1000},
      {"3 GiB sparse", uint64_t{3} << 30, 4 << 20, 100},
  };
  for (const auto& tail : tails) {
    SCOPED_TRACE(tail.name);
    const fs::path path = dir / "padded.ogg";
    fs::copy_file(plain, path, fs::copy_options::overwrite_existing);
    fs::resize_file(path, tail.size);
    support::FileHost host(path.string());
    host.TakeCounters();
    FileDescription* description = oggdemux::GetFileInfo(host.Callbacks());
    const support::HostCounters probe = host.TakeCounters();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->duration, 185.0);
    MFIRelease(description);
    DemuxerHandle d = oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
    const support::HostCounters opening = host.TakeCounters();
    for (const support::HostCounters& c : {probe, opening}) {
      EXPECT_LE(c.bytes, tail.bytes);
      EXPECT_LE(c.seeks, tail.seeks);
    }
    std::printf("%-14s opening: %lld reads, %lld bytes, %lld seeks\n", tail.name,
                static_cast<long long>(opening.reads), static_cast<long long>(opening.bytes),
                static_cast<long long>(opening.seeks));
    for (size_t i = 0; i < quarters.size(); ++i) {
      const Time100ns landed = oggdemux::SeekTime(d, quarters[i], 0, 0);
      const support::HostCounters seek = host.TakeCounters();
      EXPECT_EQ(landed, plainLandings[i]);
      EXPECT_GT(landed, quarters[i] - 2000000);
      EXPECT_LE(landed, quarters[i] + longestPage);
      EXPECT_LE(seek.bytes, 256 << 10);
    }
    oggdemux::ReleaseDemuxer(d);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace reliability
