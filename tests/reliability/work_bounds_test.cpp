// How many bytes opening and seeking read, against the file's size, on
// ordinary files and on the worst ones we can make: pages without granule
// positions, nominal bit rates far from the real one. Both the duration
// measurement and a seek step back one second per pass, and a pass reads at
// most to the end of the file, so the bound is (target seconds + 2) passes of
// the whole file; ordinary files must stay far below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/plugin_tables.h"
#include "tests/fixtures/ogg_builder.h"
#include "tests/fixtures/recording_host.h"
#include "tests/fixtures/recording_library.h"

extern "C" const DemuxerInfo* HOST_CALL GetDemuxInfoArray(void);

namespace {

using fixtures::Bytes;
using fixtures::RecordingHost;
using fixtures::VorbisStream;

struct Figures {
  int64_t fileSize = 0;
  int64_t openBytes = 0;
  size_t openSeeks = 0;
  int64_t worstSeekBytes = 0;
  size_t worstSeekPasses = 0;
  Time100ns duration = 0;
};

Figures Measure(const Bytes& file, const std::vector<Time100ns>& seekTargets) {
  fixtures::ResetLibrary();
  const DemuxerInfo& entry = *GetDemuxInfoArray();
  RecordingHost host(file);
  Figures f;
  f.fileSize = static_cast<int64_t>(file.size());
  DemuxerHandle d = entry.createDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
  f.openBytes = host.BytesRead();
  f.openSeeks = host.Count(fixtures::HostCall::kSeek);
  for (Time100ns target : seekTargets) {
    host.ClearLog();
    entry.seekTime(d, target, 0, 0);
    f.worstSeekBytes = std::max(f.worstSeekBytes, host.BytesRead());
    f.worstSeekPasses = std::max(f.worstSeekPasses, host.Count(fixtures::HostCall::kSeek));
  }
  entry.releaseDemuxer(d);
  EXPECT_EQ(fixtures::Library().Live(), 0);
  return f;
}

// The audio pages of `stream` with every granule position removed.
Bytes WithoutGranules(const VorbisStream& stream) {
  fixtures::OggFile file;
  fixtures::StreamWriter w(&file, 5);
  w.Add(stream.identification);
  w.Flush();
  w.Add(stream.comment);
  w.Add(stream.setup);
  w.Flush();
  int n = 0;
  for (fixtures::Packet p : stream.audio) {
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

void Print(const std::string& name, const Figures& f, double seconds) {
  const double size = static_cast<double>(f.fileSize);
  std::printf(
      "%-40s %8lld bytes %6.1f s  open %6.2fx (%zu seeks)  worst seek %6.2fx (%zu passes)\n",
      name.c_str(), static_cast<long long>(f.fileSize), seconds,
      static_cast<double>(f.openBytes) / size, f.openSeeks,
      static_cast<double>(f.worstSeekBytes) / size, f.worstSeekPasses);
  testing::Test::RecordProperty(name + " open ratio", std::to_string(f.openBytes / f.fileSize));
}

TEST(WorkBounds, BytesReadByOpeningAndSeeking) {
  const double seconds = 30.0;
  const VorbisStream plain = fixtures::EncodeVorbis({44100, 2, seconds, 0.0f});
  const int32_t real = static_cast<int32_t>(plain.nominalBitRate);
  std::vector<Time100ns> targets;
  for (int q = 0; q <= 4; ++q) targets.push_back(static_cast<Time100ns>(seconds * q / 4 * 1e7));

  struct Case {
    std::string name;
    Bytes file;
    double estimateSeconds;  // what the nominal bit rate makes of the size
    bool ordinary;
  };
  std::vector<Case> cases;
  const Bytes plainFile = fixtures::MakeVorbisFile(plain).bytes;
  const double plainEstimate = static_cast<double>(plainFile.size()) * 8 / real;
  cases.push_back({"ordinary", plainFile, plainEstimate, true});
  cases.push_back({"nominal bit rate x10",
                   fixtures::MakeVorbisFile(WithNominalBitRate(plain, real * 10)).bytes,
                   plainEstimate / 10, false});
  cases.push_back({"nominal bit rate /10",
                   fixtures::MakeVorbisFile(WithNominalBitRate(plain, real / 10)).bytes,
                   plainEstimate * 10, false});
  cases.push_back({"no granule positions", WithoutGranules(plain), plainEstimate, false});
  cases.push_back({"no granule positions, bit rate /4",
                   WithoutGranules(WithNominalBitRate(plain, real / 4)), plainEstimate * 4, false});
  cases.push_back({"no granule positions, bit rate /64",
                   WithoutGranules(WithNominalBitRate(plain, real / 64)), plainEstimate * 64,
                   false});

  double worst = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Figures f = Measure(c.file, targets);
    Print(c.name, f, seconds);
    // The design's bound: one pass per second of the target, plus two, each
    // at most the whole file, and the header window.
    const double passes = c.estimateSeconds + seconds + 4;
    const double bound = passes * static_cast<double>(f.fileSize) + 40960;
    EXPECT_LE(static_cast<double>(f.openBytes), bound);
    EXPECT_LE(static_cast<double>(f.worstSeekBytes),
              (seconds + 3) * static_cast<double>(f.fileSize));
    if (c.ordinary) {
      // Near the end and back: well under two readings of the file.
      EXPECT_LT(f.openBytes, 2 * f.fileSize);
      EXPECT_LT(f.worstSeekBytes, f.fileSize);
    }
    worst = std::max(worst, static_cast<double>(f.openBytes) / static_cast<double>(f.fileSize));
  }
  std::printf("worst opening ratio: %.1fx the file size\n", worst);
}

}  // namespace
