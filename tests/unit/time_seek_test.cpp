// SeekToTime over a file whose page table is known to the byte: the guessed
// positions, the passes and their step back, the acceptance window, the mode
// held at 0, and the value left pending for the next packet.
//
// The file: 64 pages of 256 bytes at 1,000 Hz. Page 0 holds one packet
// (228 bytes, filled 0, granule position 0: no time). Page i > 0 starts at
// 256 i and holds packet A (100 bytes, filled 2i, no granule position) then
// packet B (127 bytes, filled 2i + 1, granule position 1000 i, so time i
// seconds). The file is 16,384 bytes; with a duration of 64 s a probe time p
// maps to byte p x 256 / 10^7.
// Reads are 4096 bytes, so from a page start one read brings 16 pages; from
// inside a page libogg first reports the skipped bytes, which costs one
// more read before any page comes out, and ends the pass at once when that
// read finds the end of the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "demux/ogg_demuxer.h"
#include "host/host_stream.h"
#include "testkit/crafted_files.h"
#include "testkit/demuxer_fixtures.h"
#include "testkit/host_calls.h"
#include "testkit/memory_host.h"

namespace {

using namespace fixtures;
using oggdemux::KnownStream;
using oggdemux::OGGDemuxer;
using namespace support;

constexpr Time100ns kSecond = kUnitsPerSecond;
constexpr int32_t kRate = 1000;
constexpr int32_t kHostMode = 7;

// The file above; with `untimedTail` a 65th page whose packets have no
// granule position (16,640 bytes).
Bytes SeekFile(bool untimedTail) {
  OggFile file;
  StreamWriter writer(&file, 0x51);
  WriteAudioPages(&writer, {0}, 1, 0);
  WriteAudioPages(&writer, Granules(63, kRate, kRate), 2, 2);
  if (untimedTail) WriteAudioPages(&writer, {-1}, 2, 128);
  return file.bytes;
}

struct SeekCase {
  const char* name;
  bool untimedTail;
  Time100ns duration;
  Time100ns request;
  Time100ns expected;
  CallLog passes;  // between GetSize and the closing ExchangeMode
  int nextFill;    // the packet read next with a buffer; -1 for the end of the data
  Time100ns nextTime;
  CallLog nextReads;
};

TEST(TimeSeek, SettlesWhereTheWorkedOutPassesSay) {
  const Time100ns k20 = 20 * kSecond;
  // clang-format off
  const SeekCase cases[] = {
      {"request 0: byte 0, no packet read",
       false, 64 * kSecond, 0, 0,
       {SeekCall(0)},
       0, 0, {ReadCall(4096)}},
      {"negative request: no Seek, framing state kept, the request pending",
       false, 64 * kSecond, -5000000, -5000000,
       {},
       2, -5000000, {}},
      {"first timed packet exactly at the target is accepted",
       false, 64 * kSecond, k20, k20,
       {SeekCall(5120), ReadCall(4096)},
       42, k20, {}},
      {"first timed packet one unit past the target: one second back",
       false, 64 * kSecond, k20 - 1, k20,
       {SeekCall(5119), ReadCall(4096), ReadCall(4096),
        SeekCall(4863), ReadCall(4096), ReadCall(4096)},
       42, k20, {}},
      {"target - 2,000,000 is outside the window: the next packet is taken",
       false, 64 * kSecond, k20 + 2000000, 21 * kSecond,
       {SeekCall(5171), ReadCall(4096), ReadCall(4096),
        SeekCall(4915), ReadCall(4096), ReadCall(4096)},
       44, 21 * kSecond, {}},
      {"target - 1,999,999 is inside the window",
       false, 64 * kSecond, k20 + 1999999, k20,
       {SeekCall(5171), ReadCall(4096), ReadCall(4096),
        SeekCall(4915), ReadCall(4096), ReadCall(4096)},
       42, k20, {}},
      {"late below one second: the pass at byte 0 settles on 0, not the late time",
       false, 64 * kSecond, 5000000, 0,
       {SeekCall(128), ReadCall(4096), ReadCall(4096), SeekCall(0)},
       0, 0, {ReadCall(4096)}},
      // Duration 16 s: p maps to byte p x 1024 / 10^7.
      {"late three times, then early enough; a packet past the target is accepted",
       false, 16 * kSecond, 35000000, 4 * kSecond,
       {SeekCall(3584), ReadCall(4096), SeekCall(2560), ReadCall(4096),
        SeekCall(1536), ReadCall(4096), SeekCall(512), ReadCall(4096)},
       10, 4 * kSecond, {}},
      // Duration 8 s: p maps to byte p x 2048 / 10^7.
      {"every pass late: whole seconds + 2 passes, the last at byte 0 settles on 0",
       false, 8 * kSecond, 25000000, 0,
       {SeekCall(5120), ReadCall(4096), SeekCall(3072), ReadCall(4096),
        SeekCall(1024), ReadCall(4096), SeekCall(0)},
       0, 0, {ReadCall(4096)}},
      {"request of the duration: the end, one second back, the end after a time",
       false, 64 * kSecond, 64 * kSecond, 63 * kSecond,
       {SeekCall(16384), ReadCall(0), SeekCall(16128), ReadCall(256), ReadCall(0)},
       -1, 0, {ReadCall(0)}},
      {"request above the duration: as a request of the duration",
       false, 64 * kSecond, 70 * kSecond, 63 * kSecond,
       {SeekCall(16384), ReadCall(0), SeekCall(16128), ReadCall(256), ReadCall(0)},
       -1, 0, {ReadCall(0)}},
      {"largest request: as a request of the duration",
       false, 64 * kSecond, INT64_MAX, 63 * kSecond,
       {SeekCall(16384), ReadCall(0), SeekCall(16128), ReadCall(256), ReadCall(0)},
       -1, 0, {ReadCall(0)}},
      // 65 pages, duration 65 s: p still maps to byte p x 256 / 10^7.
      {"end of the data after a timeless packet returns -1",
       true, 65 * kSecond, 65 * kSecond, -1,
       {SeekCall(16640), ReadCall(0), SeekCall(16384), ReadCall(256), ReadCall(0),
        SeekCall(16128), ReadCall(512), ReadCall(0)},
       -1, 0, {ReadCall(0)}},
      // Duration 1 s: p maps to byte p x 16384 / 10^7.
      {"a pass without any packet, then byte 0: 0, not the target",
       false, kSecond, 9000000, 0,
       {SeekCall(14745), ReadCall(1639), ReadCall(0), SeekCall(0)},
       0, 0, {ReadCall(4096)}},
      // 5 x 10^17 x 16384 does not fit in 64 bits; the position does.
      {"probe time x file size beyond 64 bits",
       false, 1000000000000000000, 500000000000000000, 63 * kSecond,
       {SeekCall(8192), ReadCall(4096), ReadCall(4096), ReadCall(0)},
       -1, 0, {ReadCall(0)}},
  };
  // clang-format on
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = SeekFile(c.untimedTail);
    const auto size = static_cast<int64_t>(file.size());
    MemoryHost host(file);
    host.mode = kHostMode;
    bool seeking = false;
    int readsOutsideMode0 = 0;
    host.readResult = [&](size_t, int32_t honest) {
      if (seeking && host.mode != 0) ++readsOutsideMode0;
      return honest;
    };
    const HostStreamCallbacks callbacks = host.Callbacks();
    auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{kRate, c.duration});
    std::vector<uint8_t> buffer(kSampleBufferSize);
    MediaSample sample = SentinelSample(buffer.data());
    ASSERT_EQ(demuxer->ReadPacket(&sample), 1);  // page 0, leaving pages 1 to 15 buffered

    host.ClearLog();
    seeking = true;
    EXPECT_EQ(demuxer->SeekToTime(c.request), c.expected);
    seeking = false;
    EXPECT_EQ(demuxer->pendingTime, c.expected);
    EXPECT_EQ(
        host.calls,
        Concat({{ModeCall(0, kHostMode), SizeCall(size)}, c.passes, {ModeCall(kHostMode, 0)}}));
    EXPECT_EQ(host.mode, kHostMode);
    EXPECT_EQ(readsOutsideMode0, 0);

    host.ClearLog();
    sample = SentinelSample(buffer.data());
    if (c.nextFill < 0) {
      EXPECT_EQ(demuxer->ReadPacket(&sample), 0);
    } else {
      ASSERT_EQ(demuxer->ReadPacket(&sample), 1);
      const int32_t length = c.nextFill == 0 ? 228 : c.nextFill % 2 == 0 ? 100 : 127;
      EXPECT_EQ(sample.length, length);
      EXPECT_EQ(buffer[0], c.nextFill);
      EXPECT_EQ(buffer[static_cast<size_t>(length) - 1], c.nextFill);
      EXPECT_EQ(sample.time, c.nextTime);
      EXPECT_EQ(sample.time2, c.nextTime);
    }
    EXPECT_EQ(host.calls, c.nextReads);
  }
}

// A duration far beyond the file's bytes (a corrupt last granule position)
// makes a second of probe time less than a byte of position. Each byte
// position is tried once, as one-second steps would reach it, not 10^10
// times: the seek steps back from the end a byte at a time until the last
// page starts at the position, then settles on that page's time.
TEST(TimeSeek, PassesFromTheSameBytePositionAreNotRepeated) {
  MemoryHost host(SeekFile(false));
  const Time100ns duration = 100000000000000000;  // about 317 years
  const HostStreamCallbacks callbacks = host.Callbacks();
  auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{kRate, duration});
  EXPECT_EQ(demuxer->SeekToTime(duration), 63 * kSecond);

  std::vector<int64_t> expected;
  for (int64_t position = 16384; position >= 16128; --position) expected.push_back(position);
  EXPECT_EQ(host.SeekPositions(), expected);
  EXPECT_EQ(host.Count(HostCall::kExchangeMode), 2u);
}

// The work bound (demux/ogg_demuxer.cpp): bytes read <= 8 x servedEnd +
// 1 MiB, checked before each Read, and passes <= 16384 + bytes / 4096,
// checked before each pass. At the bound the Read is not made, no further
// pass follows, the mode is given back and the seek settles as at the end of
// the data.
TEST(TimeSeek, StopsAtTheBoundOnBytesRead) {
  // 64 pages without a time and a duration far beyond the bytes: each pass,
  // one byte earlier, reads from inside the last page to the end and finds
  // nothing. The pass from 16384 - k reads k bytes; once 1 + 2 + ... + 1536
  // bytes are read, more than 8 x 16,384 + 1 MiB, the next Read is not made.
  OggFile file;
  StreamWriter writer(&file, 0x51);
  WriteAudioPages(&writer, {0}, 1, 0);
  WriteAudioPages(&writer, std::vector<int64_t>(63, -1), 2, 2);
  ASSERT_EQ(file.bytes.size(), 16384u);
  MemoryHost host(file.bytes);
  const Time100ns duration = 100000000000000000;
  const HostStreamCallbacks callbacks = host.Callbacks();
  auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{kRate, duration});
  EXPECT_EQ(demuxer->SeekToTime(duration), -1);
  EXPECT_EQ(demuxer->workBoundsReached, 1);

  std::vector<int64_t> positions;
  for (int64_t position = 16384; position >= 16384 - 1536; --position) {
    positions.push_back(position);
  }
  EXPECT_EQ(host.SeekPositions(), positions);
  EXPECT_EQ(host.BytesRead(), 1536 * 1537 / 2);
  ASSERT_GE(host.calls.size(), 3u);
  EXPECT_EQ(CallLog(host.calls.end() - 3, host.calls.end()),
            (CallLog{SeekCall(16384 - 1536), ReadCall(1536), ModeCall(5, 0)}));
}

TEST(TimeSeek, StopsAtTheBoundOnPasses) {
  // GetSize 2^40 for a file of 16,384 bytes, a duration of 10^6 s: every pass
  // starts far beyond the data and reads nothing. The 16,384th is the last.
  MemoryHost host(SeekFile(false));
  host.reportedSize = int64_t{1} << 40;
  const Time100ns duration = 10000000000000;
  const HostStreamCallbacks callbacks = host.Callbacks();
  auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{kRate, duration});
  demuxer->pendingTime = 12345;
  EXPECT_EQ(demuxer->SeekToTime(duration), -1);
  EXPECT_EQ(demuxer->pendingTime, -1);
  EXPECT_EQ(demuxer->workBoundsReached, 1);

  CallLog passes;
  for (int64_t k = 0; k < 16384; ++k) {
    // (10^13 - k x 10^7) x 2^40 / 10^13, truncated
    passes.push_back(SeekCall((int64_t{1} << 40) - (k * 1099511627776 + 999999) / 1000000));
    passes.push_back(ReadCall(0));
  }
  EXPECT_EQ(host.calls,
            Concat({{ModeCall(0, 5), SizeCall(int64_t{1} << 40)}, passes, {ModeCall(5, 0)}}));

  // A seek is an operation of its own: the next one has the whole bound.
  host.ClearLog();
  host.reportedSize.reset();
  EXPECT_EQ(demuxer->SeekToTime(20 * kSecond), 20 * kSecond);
  EXPECT_EQ(demuxer->workBoundsReached, 1);
}

}  // namespace
