// What a host gets on files and hosts off the plain road, held against the
// file's own pages (the support library's page walk): pages behind bytes
// that are not Ogg at the end of the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "demux/ogg_demuxer.h"
#include "plugin/entries.h"
#include "testkit/crafted_files.h"
#include "testkit/file_packets.h"
#include "testkit/host_calls.h"
#include "testkit/library_test.h"
#include "testkit/memory_host.h"
#include "testkit/named_cases.h"
#include "testkit/ogg_builder.h"

namespace {

using fixtures::operator<<;
using namespace fixtures;
using namespace support;
using oggdemux::OGGDemuxer;

constexpr int kSerial = 0x1234;

// What a host gets that opens the file, reads every packet with a buffer,
// then seeks to each of `seeks` and reads the packet after it.
struct Delivered {
  bool described = false;
  bool codecPrivate = false;
  Time100ns duration = 0;
  std::vector<PacketRecord> packets;
  std::vector<Time100ns> seekResults;
  std::vector<PacketRecord> afterSeeks;

  bool operator==(const Delivered& o) const {
    return described == o.described && codecPrivate == o.codecPrivate && duration == o.duration &&
           packets == o.packets && seekResults == o.seekResults && afterSeeks == o.afterSeeks;
  }
};

std::ostream& operator<<(std::ostream& os, const Delivered& d) {
  os << "duration " << d.duration << ", " << d.packets.size() << " packets, seeks to";
  for (const Time100ns t : d.seekResults) os << " " << t;
  return os;
}

Delivered ReadThrough(MemoryHost& host, const std::vector<Time100ns>& seeks = {}) {
  Delivered out;
  auto* d = static_cast<OGGDemuxer*>(oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, 0, 0));
  if (d == nullptr) return out;
  out.described = d->fileDescription != nullptr;
  out.duration = d->duration;
  if (ExtraData* codec = oggdemux::GetCodecPrivate(d, 0)) {
    out.codecPrivate = true;
    ReleaseExtraData(codec);
  }
  std::vector<uint8_t> buffer(kSampleBufferSize);
  MediaSample sample{};
  sample.buffer = buffer.data();
  const auto record = [&] {
    return PacketRecord{PacketHash(buffer.data(), static_cast<size_t>(sample.length)),
                        sample.length, sample.time};
  };
  while (out.packets.size() < 100000 && oggdemux::ReadSample(d, &sample, 0) == 1) {
    out.packets.push_back(record());
  }
  for (const Time100ns target : seeks) {
    out.seekResults.push_back(oggdemux::SeekTime(d, target, 0, 0));
    if (oggdemux::ReadSample(d, &sample, 0) == 1) out.afterSeeks.push_back(record());
  }
  oggdemux::ReleaseDemuxer(d);
  return out;
}

const VorbisStream& SmallStream() {  // 8 kHz mono: a small setup header
  static const VorbisStream stream = EncodeVorbis(VorbisParams{8000, 1, 2.0, -0.1f});
  return stream;
}

const VorbisStream& ThreeSeconds() {
  static const VorbisStream stream = EncodeVorbis(VorbisParams{44100, 2, 3.0, 0.3f});
  return stream;
}

// The stream on libogg's own pages, except that its last audio packet is on
// a page of its own, as the pages before it are made whole by a flush.
OggFile LastPacketOnItsOwnPage(const VorbisStream& stream) {
  OggFile file;
  StreamWriter writer(&file, kSerial);
  writer.WriteHeaders(stream);
  for (size_t i = 0; i + 1 < stream.audio.size(); ++i) {
    writer.Add(stream.audio[i]);
    writer.PageOut();
  }
  writer.Flush();
  writer.Add(stream.audio.back());
  writer.Flush();
  return file;
}

void Insert(OggFile* file, size_t offset, const Bytes& bytes) {
  file->bytes.insert(file->bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin(),
                     bytes.end());
}

// --- Pages behind skipped bytes at the end of the data -------------------------

// When libogg has just skipped bytes and the host's next Read gives 0, whole
// pages may still be buffered behind them: they are delivered before the end
// is reported, by the reader, the duration measurement and the header
// capture alike.
struct SkippedCase {
  const char* name;
  Bytes (*make)();
};

const SkippedCase kSkipped[] = {
    {"JunkBeforeTheLastPage",
     [] {
       OggFile file = LastPacketOnItsOwnPage(ThreeSeconds());
       Insert(&file, file.pages.back().offset, NotOggBytes(100));
       return file.bytes;
     }},
    {"BrokenCrcBeforeTheLastPage",
     [] {
       OggFile file = LastPacketOnItsOwnPage(ThreeSeconds());
       const PageInfo& before = file.pages[file.pages.size() - 2];
       file.bytes[before.offset + before.size - 10] ^= 0x55;
       return file.bytes;
     }},
    // The setup header's page behind bytes that are not Ogg, all within the
    // last of the ten blocks the capture reads: libogg reports the loss of
    // sync only there.
    {"JunkInsideTheHeaderWindow",
     [] {
       const VorbisStream& stream = SmallStream();
       const auto make = [&stream](size_t commentBytes) {
         OggFile file;
         StreamWriter writer(&file, kSerial);
         writer.Add(stream.identification);
         writer.Flush();
         writer.Add(CommentHeader(commentBytes));
         writer.Flush();
         const size_t junkAt = file.bytes.size();
         file.Append(NotOggBytes(100));
         writer.Add(stream.setup);
         writer.Flush();
         for (const Packet& p : stream.audio) {
           writer.Add(p);
           writer.PageOut();
         }
         writer.Flush();
         return std::make_pair(file, junkAt);
       };
       // The comment's pages end 100 bytes into the tenth block.
       const size_t guess = 9 * kBlock;
       const size_t commentBytes = guess + (9 * kBlock + 100) - make(guess).second;
       const auto [file, junkAt] = make(commentBytes);
       EXPECT_GT(junkAt, 9 * kBlock);
       EXPECT_LE(PageEndOfPacket(file, kSerial, 2), kWindow);
       return file.bytes;
     }},
};

class PagesBehindSkippedBytes : public LibraryTest,
                                public ::testing::WithParamInterface<SkippedCase> {};

TEST_P(PagesBehindSkippedBytes, AreDeliveredBeforeTheEnd) {
  const Bytes file = GetParam().make();
  const std::vector<PacketRecord> expected = FilePackets(file);
  MemoryHost host(file);
  const Delivered got = ReadThrough(host);
  EXPECT_TRUE(got.described);
  EXPECT_TRUE(got.codecPrivate);
  EXPECT_EQ(got.duration, LastTime(expected));
  EXPECT_EQ(got.packets, expected);
}

INSTANTIATE_TEST_SUITE_P(FilePages, PagesBehindSkippedBytes, ::testing::ValuesIn(kSkipped),
                         fixtures::CaseName());

// --- A size the host cannot tell --------------------------------------------------

// GetSize answers -1, or any negative value: the size is unknown, as a size
// of 0 is. The duration is the last packet's, read from byte 0, and packets
// are stamped from 0, never with a negative estimate.
TEST(FilePages, ANegativeSizeIsUnknownAsZeroIs) {
  const Bytes file = MakeVorbisFile(ThreeSeconds()).bytes;
  const std::vector<PacketRecord> expected = FilePackets(file);
  const std::vector<Time100ns> seeks = {10000000, 25000000, 0};
  MemoryHost zero(file);
  zero.reportedSize = 0;
  const Delivered unknown = ReadThrough(zero, seeks);
  EXPECT_EQ(unknown.duration, LastTime(expected));
  EXPECT_EQ(unknown.packets, expected);
  // Every pass starts at byte 0 and reads forward: each seek settles on a
  // time of the file.
  ASSERT_EQ(unknown.seekResults.size(), seeks.size());
  for (const Time100ns t : unknown.seekResults) {
    EXPECT_GE(t, 0);
    EXPECT_LE(t, unknown.duration);
  }
  for (const int64_t size : {int64_t{-1}, int64_t{-2}, INT64_MIN}) {
    SCOPED_TRACE(size);
    MemoryHost host(file);
    host.reportedSize = size;
    EXPECT_EQ(ReadThrough(host, seeks), unknown);
  }
}

// --- A tail without pages -----------------------------------------------------------

// Bytes without a page after the last page (a preallocated or partly
// downloaded file): the duration is still the last packet's, and the host
// gets what it gets from the file without them, every packet and every
// seek alike. The demuxer knows where the pages end.
TEST(FilePages, ATailWithoutPagesChangesNothingTheHostGets) {
  const Bytes plain = MakeVorbisFile(ThreeSeconds()).bytes;
  const std::vector<Time100ns> seeks = {7500000, 15000000, 22500000, 0, 30000000};
  MemoryHost plainHost(plain);
  const Delivered expected = ReadThrough(plainHost, seeks);
  EXPECT_EQ(expected.duration, LastTime(FilePackets(plain)));
  const struct {
    const char* name;
    Bytes tail;
  } tails[] = {{"zeros", Bytes(4 << 20, 0)}, {"bytes that are not Ogg", NotOggBytes(1 << 20)}};
  for (const auto& tail : tails) {
    SCOPED_TRACE(tail.name);
    Bytes file = plain;
    file.insert(file.end(), tail.tail.begin(), tail.tail.end());
    MemoryHost host(file);
    EXPECT_EQ(ReadThrough(host, seeks), expected);
    MemoryHost again(file);
    auto* opened =
        static_cast<OGGDemuxer*>(oggdemux::CreateDemuxer(again.Callbacks(), kOggFourCC, 0, 0));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->dataEnd, static_cast<int64_t>(plain.size()));
    oggdemux::ReleaseDemuxer(opened);
  }
}

// --- Reads that return less than asked ---------------------------------------------

// The header window is counted in bytes: a host whose reads return 1,460 or
// 100 bytes gets the file accepted, with the description, codec private data,
// times, packets and seeks a host that fills each block gets.
TEST(FilePages, ShortReadsGetWhatFullReadsGet) {
  VorbisStream stream = ThreeSeconds();
  stream.comment = CommentHeader(15000);  // the headers end near 19 KB
  const Bytes file = MakeVorbisFile(stream).bytes;
  const std::vector<Time100ns> seeks = {15000000, 0, 29000000};
  MemoryHost full(file);
  const Delivered expected = ReadThrough(full, seeks);
  ASSERT_TRUE(expected.described);
  EXPECT_EQ(expected.packets, FilePackets(file));
  for (const int32_t cap : {1460, 100}) {
    SCOPED_TRACE(cap);
    MemoryHost host(file);
    host.readResult = [cap](size_t, int32_t honest) { return std::min(honest, cap); };
    EXPECT_EQ(ReadThrough(host, seeks), expected);
  }
}

}  // namespace
