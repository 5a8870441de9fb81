// What a host gets on files and hosts off the plain road, held against the
// file's own pages (the support library's page walk): pages behind bytes
// that are not Ogg at the end of the data.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "demux/ogg_demuxer.h"
#include "plugin/entries.h"
#include "testkit/memory_host.h"
#include "testkit/ogg_builder.h"
#include "tests/fixtures/crafted_files.h"
#include "tests/fixtures/file_packets.h"
#include "tests/fixtures/library_test.h"
#include "tests/fixtures/named_cases.h"

namespace {

using fixtures::operator<<;
using namespace fixtures;
using namespace support;
using oggdemux::OGGDemuxer;

constexpr size_t kBlock = 4096;
constexpr size_t kWindow = 40960;
constexpr int kSerial = 0x1234;

// What a host that opens the file and reads every packet with a buffer gets.
struct Delivered {
  bool described = false;
  bool codecPrivate = false;
  Time100ns duration = 0;
  std::vector<PacketRecord> packets;
};

Delivered ReadThrough(MemoryHost& host) {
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
  while (out.packets.size() < 100000 && oggdemux::ReadSample(d, &sample, 0) == 1) {
    out.packets.push_back({PacketHash(buffer.data(), static_cast<size_t>(sample.length)),
                           sample.length, sample.time});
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

}  // namespace
