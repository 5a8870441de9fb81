// ReadPacket: packets from the stream state into the host's buffer, stamped
// from their granule positions with the pending time, blocks read from the
// host only when nothing is buffered, every logical stream followed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demux/ogg_demuxer.h"
#include "testkit/crafted_files.h"
#include "testkit/demuxer_fixtures.h"
#include "testkit/host_calls.h"
#include "testkit/memory_host.h"
#include "testkit/ogg_builder.h"
#include "testkit/recording_library.h"

namespace {

using namespace fixtures;
using oggdemux::KnownStream;
using oggdemux::OGGDemuxer;
using namespace support;

constexpr uint8_t kUntouched = 0xEE;

// What a delivered packet must have left in the sample: the fields the
// reader writes, and none of the host's own bytes touched.
void ExpectDelivered(const MediaSample& sample, int32_t length, Time100ns time) {
  EXPECT_EQ(sample.time, time);
  EXPECT_EQ(sample.time2, time);
  EXPECT_EQ(sample.length, length);
  EXPECT_EQ(sample.length2, length);
  EXPECT_EQ(sample.zero, 0);
  for (uint8_t b : sample.host) ASSERT_EQ(b, 0xA5);
}

struct StampStep {
  int64_t granule;
  bool withBuffer;
  Time100ns expected;
};

struct StampCase {
  const char* name;
  int32_t sampleRate;
  Time100ns pendingBefore;
  std::vector<StampStep> steps;
};

TEST(PacketReader, StampsFromTheGranulePositionOrThePendingTime) {
  // Steps: {granule position, read with a buffer, time expected}.
  // clang-format off
  const StampCase cases[] = {
      {"own time, with or without a buffer", 48000, 777,
       {{48000, true, 10000000}, {1, true, 208}, {96000, false, 20000000},
        {922337203685, true, 192153584101041},    // the largest plain product
        {922337203686, false, 192153584101250},   // the first beyond it
        {1000000000000, true, 208333333333333}}},
      {"pending time stamps one timeless packet read with a buffer", 48000, 12345,
       {{0, true, 12345}, {-1, true, -1}, {48000, true, 10000000}, {0, true, -1}}},
      {"any granule position not above 0 is timeless", 44100, 5,
       {{-7, true, 5}, {-1, true, -1}, {44100, false, 10000000}}},
      {"a null buffer discards the pending time", 48000, 12345,
       {{0, false, -1}, {0, true, -1}, {-1, true, -1}}},
      {"-1 with a null buffer discards it too", 48000, 12345,
       {{-1, false, -1}, {-1, true, -1}}},
      {"own time replaces the pending time, which is then gone", 8000, 12345,
       {{8000, true, 10000000}, {0, true, -1}}},
      {"sample rate 0: no packet has a time of its own", 0, 0,
       {{48000, true, 0}, {96000, true, -1}, {48000, false, -1}}},
      {"a time beyond 64 bits saturates", 1, 0,
       {{INT64_MAX, true, INT64_MAX}}},
  };
  // clang-format on
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.name);
    OggFile file;
    std::vector<Packet> packets;
    {
      StreamWriter writer(&file, 77);
      // libogg writes granule position 0 on a stream's first page whatever
      // its packet says: a page of its own, read before the steps.
      WriteAudioPages(&writer, {0}, 1, 0xFF);
      for (size_t i = 0; i < c.steps.size(); ++i) {
        const auto page =
            WriteAudioPages(&writer, {c.steps[i].granule}, 1, static_cast<uint8_t>(i));
        packets.push_back(page[0]);
      }
    }
    MemoryHost host(file.bytes);
    const HostStreamCallbacks callbacks = host.Callbacks();
    auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{c.sampleRate, 0});
    MediaSample first = SentinelSample(nullptr);
    ASSERT_EQ(demuxer->ReadPacket(&first), 1);
    demuxer->pendingTime = c.pendingBefore;

    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      std::vector<uint8_t> buffer(kSampleBufferSize, kUntouched);
      MediaSample sample = SentinelSample(c.steps[i].withBuffer ? buffer.data() : nullptr);
      ASSERT_EQ(demuxer->ReadPacket(&sample), 1);
      ExpectDelivered(sample, 228, c.steps[i].expected);
      if (c.steps[i].withBuffer) {
        EXPECT_EQ(sample.buffer, buffer.data());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 228), packets[i].bytes);
        EXPECT_EQ(buffer[228], kUntouched);
      } else {
        EXPECT_EQ(sample.buffer, nullptr);
      }
      EXPECT_EQ(demuxer->pendingTime, -1);
    }
  }
}

TEST(PacketReader, NeverCopiesPastTheHostsBuffer) {
  struct Case {
    size_t size;
    bool withBuffer;
    int32_t expectedLength;
  };
  const Case cases[] = {
      {131071, true, 131071}, {131072, true, 131072},  {131073, true, 131072},
      {200000, true, 131072}, {200000, false, 200000}, {131073, false, 131073},
  };
  constexpr size_t kGuard = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.size << (c.withBuffer ? " with" : " without") << " buffer");
    Packet big;
    for (size_t i = 0; i < c.size; ++i) big.bytes.push_back(static_cast<uint8_t>(i % 251));
    big.granulepos = 8000;
    OggFile file;
    {
      StreamWriter writer(&file, 1);
      writer.Add(big);
      writer.Flush();
    }
    MemoryHost host(file.bytes);
    const HostStreamCallbacks callbacks = host.Callbacks();
    auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{8000, 0});
    std::vector<uint8_t> buffer(kSampleBufferSize + kGuard, kUntouched);
    MediaSample sample = SentinelSample(c.withBuffer ? buffer.data() : nullptr);
    ASSERT_EQ(demuxer->ReadPacket(&sample), 1);
    ExpectDelivered(sample, c.expectedLength, 10000000);
    if (c.withBuffer) {
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.expectedLength, big.bytes.begin()));
      for (size_t i = static_cast<size_t>(c.expectedLength); i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], kUntouched) << "byte " << i;
      }
    }
    MediaSample end = SentinelSample(nullptr);
    EXPECT_EQ(demuxer->ReadPacket(&end), 0);
  }
}

TEST(PacketReader, AsksTheHostForABlockOnlyWhenNoPageIsBuffered) {
  // 40 pages of 256 bytes: the blocks at 0, 4096 and 8192 (2048 bytes) each
  // complete 16 pages.
  OggFile file;
  std::vector<Packet> packets;
  {
    StreamWriter writer(&file, 3);
    packets = WriteAudioPages(&writer, Granules(40, 0, 1000));
  }
  ASSERT_EQ(file.bytes.size(), 10240u);
  MemoryHost host(file.bytes);
  const HostStreamCallbacks callbacks = host.Callbacks();
  auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{1000, 0});
  std::vector<uint8_t> buffer(kSampleBufferSize);
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE(i);
    host.ClearLog();
    MediaSample sample = SentinelSample(buffer.data());
    ASSERT_EQ(demuxer->ReadPacket(&sample), 1);
    // Page 0 has granule position 0: stamped with the pending time, 0.
    ExpectDelivered(sample, 228, static_cast<Time100ns>(i) * 10000000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 228), packets[i].bytes);
    CallLog expected;
    if (i == 0 || i == 16) expected = {ReadCall(4096)};
    if (i == 32) expected = {ReadCall(2048)};
    EXPECT_EQ(host.calls, expected);
  }
  host.ClearLog();
  MediaSample sample = SentinelSample(buffer.data());
  EXPECT_EQ(demuxer->ReadPacket(&sample), 0);
  EXPECT_EQ(host.calls, CallLog{ReadCall(0)});
}

TEST(PacketReader, EndOfDataLeavesEverythingAndReadingGoesOnWhenBytesArrive) {
  OggFile file;
  std::vector<Packet> packets;
  {
    StreamWriter writer(&file, 9);
    packets = WriteAudioPages(&writer, {1000, 2000, 3000, -1, 5000});
  }
  MemoryHost host(Bytes(file.bytes.begin(), file.bytes.begin() + 768));  // three pages
  const HostStreamCallbacks callbacks = host.Callbacks();
  auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{1000, 0});
  std::vector<uint8_t> buffer(kSampleBufferSize, kUntouched);
  for (int i = 0; i < 3; ++i) {
    MediaSample sample = SentinelSample(buffer.data());
    ASSERT_EQ(demuxer->ReadPacket(&sample), 1);
  }
  EXPECT_EQ(host.calls, CallLog{ReadCall(768)});

  // The pending time a seek leaves survives the end of the data, and so do
  // the sample and the buffer.
  demuxer->pendingTime = 4242;
  std::fill(buffer.begin(), buffer.end(), kUntouched);
  for (bool withBuffer : {true, false, true}) {
    host.ClearLog();
    MediaSample sample = SentinelSample(withBuffer ? buffer.data() : nullptr);
    const MediaSample before = sample;
    EXPECT_EQ(demuxer->ReadPacket(&sample), 0);
    EXPECT_EQ(std::memcmp(&sample, &before, sizeof sample), 0);
    EXPECT_EQ(demuxer->pendingTime, 4242);
    EXPECT_EQ(host.calls, CallLog{ReadCall(0)});
  }
  for (uint8_t b : buffer) ASSERT_EQ(b, kUntouched);

  // The host has more data now: reading continues where it stopped.
  host.file = file.bytes;
  host.ClearLog();
  MediaSample sample = SentinelSample(buffer.data());
  ASSERT_EQ(demuxer->ReadPacket(&sample), 1);
  ExpectDelivered(sample, 228, 4242);  // granule position -1
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 228), packets[3].bytes);
  EXPECT_EQ(host.calls, CallLog{ReadCall(512)});
  sample = SentinelSample(buffer.data());
  ASSERT_EQ(demuxer->ReadPacket(&sample), 1);
  ExpectDelivered(sample, 228, 50000000);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 228), packets[4].bytes);
  EXPECT_EQ(demuxer->ReadPacket(&sample), 0);
}

// libogg reports skipped bytes once, and the host then has no more: the
// pages behind them are delivered all the same, with no further host call.
TEST(PacketReader, SkippedBytesThenTheEndStillDeliverTheBufferedPages) {
  OggFile file;
  file.Append(NotOggBytes(100));
  std::vector<Packet> packets;
  {
    StreamWriter writer(&file, 4);
    packets = WriteAudioPages(&writer, {0, 2000, 3000});  // the first page gets 0 anyway
  }
  MemoryHost host(file.bytes);
  const HostStreamCallbacks callbacks = host.Callbacks();
  auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{1000, 0});
  std::vector<uint8_t> buffer(kSampleBufferSize);
  for (size_t i = 0; i < packets.size(); ++i) {
    MediaSample sample = SentinelSample(buffer.data());
    ASSERT_EQ(demuxer->ReadPacket(&sample), 1);
    ExpectDelivered(sample, 228, i == 0 ? 0 : static_cast<Time100ns>(i + 1) * 10000000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 228), packets[i].bytes);
  }
  EXPECT_EQ(host.calls, (CallLog{ReadCall(868), ReadCall(0)}));
  MediaSample sample = SentinelSample(buffer.data());
  EXPECT_EQ(demuxer->ReadPacket(&sample), 0);
}

TEST(PacketReader, DeliversThePacketsOfEveryLogicalStream) {
  // Stream A: a0, a1, then a 70,000-byte packet split over pages A2 and A3
  // (A3 also ends a3), then a4..a7 with page A5 missing. Stream B: b0, b1.
  // In the file, B0 follows A0 and B1 cuts in between A2 and A3, so the
  // re-targeting drops the part of the long packet already assembled and
  // the rest of it is skipped on A3. libogg gives the first page of each
  // stream granule position 0, so a0 takes the pending time 0 and b0 none.
  OggFile a, b;
  {
    StreamWriter wa(&a, 0xA);
    WriteAudioPages(&wa, {1000, 2000}, 1, 0x10);
    wa.Add(MakePacket(70000, 0x12, -1));
    wa.Add(MakePacket(228, 0x13, 4000));
    wa.Flush();
    WriteAudioPages(&wa, {5000, 6000, 7000, 8000}, 1, 0x14);
    StreamWriter wb(&b, 0xB);
    WriteAudioPages(&wb, {500, 700}, 1, 0x20);
  }
  ASSERT_EQ(a.pages.size(), 8u);
  ASSERT_TRUE(a.pages[3].continued);
  OggFile file;
  for (const Bytes& page :
       {PageBytes(a, 0), PageBytes(b, 0), PageBytes(a, 1), PageBytes(a, 2), PageBytes(b, 1),
        PageBytes(a, 3), PageBytes(a, 4), PageBytes(a, 6), PageBytes(a, 7)}) {
    file.Append(page);
  }
  struct Expected {
    uint8_t fill;
    Time100ns time;
  };
  const Expected expected[] = {{0x10, 0},        {0x20, -1},       {0x11, 20000000},
                               {0x21, 7000000},  {0x13, 40000000}, {0x14, 50000000},
                               {0x16, 70000000}, {0x17, 80000000}};
  MemoryHost host(file.bytes);
  const HostStreamCallbacks callbacks = host.Callbacks();
  auto demuxer = std::make_unique<OGGDemuxer>(&callbacks, KnownStream{1000, 0});
  std::vector<uint8_t> buffer(kSampleBufferSize);
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << "packet 0x" << std::hex << int{e.fill});
    MediaSample sample = SentinelSample(buffer.data());
    ASSERT_EQ(demuxer->ReadPacket(&sample), 1);
    ExpectDelivered(sample, 228, e.time);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 228), Bytes(228, e.fill));
  }
  MediaSample sample = SentinelSample(buffer.data());
  EXPECT_EQ(demuxer->ReadPacket(&sample), 0);
}

TEST(PacketReader, AfterARejectedOpeningReadsFromByteZeroWithoutTimes) {
  // An Ogg stream that is not Vorbis: opening rejects it, leaving the host's
  // stream at byte 0, the pending time 0 and no sample rate.
  OggFile file;
  {
    StreamWriter writer(&file, 21);
    WriteAudioPages(&writer, {0, 0, 48000, 96000}, 1, 0x30);
  }
  ResetLibrary();
  MemoryHost host(file.bytes);
  const HostStreamCallbacks cb = host.Callbacks();
  oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);
  ASSERT_EQ(demuxer.fileDescription, nullptr);
  ASSERT_EQ(demuxer.sampleRate, 0);
  host.ClearLog();
  std::vector<uint8_t> buffer(kSampleBufferSize);
  const Time100ns expected[] = {0, -1, -1, -1};
  for (size_t i = 0; i < 4; ++i) {
    MediaSample sample = SentinelSample(buffer.data());
    ASSERT_EQ(demuxer.ReadPacket(&sample), 1);
    ExpectDelivered(sample, 228, expected[i]);
    EXPECT_EQ(buffer[0], 0x30 + i);
  }
  MediaSample sample = SentinelSample(buffer.data());
  EXPECT_EQ(demuxer.ReadPacket(&sample), 0);
  EXPECT_EQ(host.calls, (CallLog{ReadCall(1024), ReadCall(0)}));
}

}  // namespace
