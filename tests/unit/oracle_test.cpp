// The oracle's lacing and page-table reader, which the fuzzers and
// the end-to-end and interop checks judge the plug-in with: a fault here
// would pass a broken plug-in or fail a sound one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "oracle/page_scan.h"
#include "oracle/page_table.h"
#include "oracle/vorbis_decoder.h"
#include "oracle/xiph_lacing.h"
#include "testkit/ogg_builder.h"

namespace {

using support::Bytes;

TEST(OracleLacing, SplitGivesBackWhatWasJoined) {
  for (size_t first : {0u, 1u, 254u, 255u, 256u, 510u, 600u}) {
    for (size_t third : {0u, 1u, 300u}) {
      const Bytes a(first, 0xA1), b(255, 0xB2), c(third, 0xC3);
      const Bytes laced = support::XiphLacing(a, b, c);
      EXPECT_EQ(laced.size(), support::XiphLacedSize(a.size(), b.size(), c.size()));
      EXPECT_EQ(support::SplitXiphLacing(laced.data(), laced.size()), (std::vector<Bytes>{a, b, c}))
          << first << " " << third;
    }
  }
}

TEST(OracleLacing, SplitRefusesWhatIsNotThreePackets) {
  const Bytes good = support::XiphLacing(Bytes(300, 1), Bytes(10, 2), Bytes(5, 3));
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"two packets", {1, 3, 'a', 'b', 'c'}},
      {"lacing runs past the end", {2, 255, 255}},
      {"second size missing", {2, 3}},
      {"sizes past the end", {2, 3, 4, 'a', 'b'}},
      {"cut inside the second packet", Bytes(good.begin(), good.end() - 6)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(support::SplitXiphLacing(c.bytes.data(), c.bytes.size()).empty()) << c.name;
  }
}

void ExpectSamePages(const std::vector<support::PageInfo>& found,
                     const std::vector<support::PageInfo>& written, size_t shift) {
  ASSERT_EQ(found.size(), written.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].offset, written[i].offset + shift) << i;
    EXPECT_EQ(found[i].size, written[i].size) << i;
    EXPECT_EQ(found[i].serial, written[i].serial) << i;
    EXPECT_EQ(found[i].granulepos, written[i].granulepos) << i;
    EXPECT_EQ(found[i].bos, written[i].bos) << i;
    EXPECT_EQ(found[i].eos, written[i].eos) << i;
    EXPECT_EQ(found[i].continued, written[i].continued) << i;
  }
}

// The reader finds the pages the builder wrote, behind bytes that are not
// Ogg, whether the file comes whole or in small pieces.
TEST(OraclePageTable, FindsThePagesAsWrittenWholeOrInPieces) {
  const support::OggFile written = support::MakeVorbisFile({8000, 1, 2.0, 0.0f}, {0x77, 3});
  const Bytes junk = support::NotOggBytes(1000);
  Bytes file = junk;
  file.insert(file.end(), written.bytes.begin(), written.bytes.end());
  file.insert(file.end(), {'O', 'g', 'g', 'S', 0});  // the start of a page, cut

  ExpectSamePages(support::ReadPageTable(file), written.pages, junk.size());

  support::PageWalker walker;
  std::vector<support::PageInfo> found;
  support::PageInfo info;
  ogg_page page;
  for (size_t at = 0; at < file.size(); at += 100) {
    ASSERT_TRUE(walker.Feed(file.data() + at, std::min<size_t>(100, file.size() - at)));
    while (walker.Next(&info, &page)) found.push_back(info);
  }
  ExpectSamePages(found, written.pages, junk.size());
  EXPECT_EQ(walker.skippedBytes(), static_cast<int64_t>(junk.size()));
  EXPECT_EQ(walker.offset(), static_cast<int64_t>(file.size() - 5));
}

}  // namespace

namespace {

// The page walk lists every packet as the file holds it, stamped as the
// plug-in is documented to stamp it after opening: the first packet 0, a
// packet whose granule position is above 0 with granulepos x 10^7 / rate
// truncated, any other -1, and past the 64-bit product no fixed time. An
// identification header begins a link on a beginning-of-stream page only.
TEST(OraclePageScan, ListsThePacketsWithThePluginsStamps) {
  const support::VorbisStream stream = support::EncodeVorbis(support::VorbisParams{48000, 1, 0.1});
  support::OggFile file;
  support::StreamWriter writer(&file, 7);
  writer.WriteHeaders(stream);
  const struct {
    int64_t granule;
    bool pageEnd;
    int64_t time;
    bool fixed;
  } audio[] = {
      {1, true, 208, true},                         // truncated, not rounded
      {-1, false, -1, true},                        // not last on its page
      {48000, true, 10000000, true},                // one second
      {0, true, -1, true},                          // not above 0
      {-5, true, -1, true},                         // below -1
      {922337203686, true, -1, false},              // the product overflows
      {922337203685, true, 192153584101041, true},  // the largest that fits
  };
  for (const auto& a : audio) {
    writer.Add(support::MakePacket(20, 9, a.granule));
    if (a.pageEnd) writer.Flush();
  }
  writer.Add(stream.identification);  // the headers again, no beginning of stream
  writer.Flush();

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(file.bytes.data(), 1, file.bytes.size(), f);
  std::rewind(f);
  support::PageScan scan(true);
  std::vector<support::FilePacket> packets;
  for (support::FilePacket p; scan.TakePacket(f, &p);) packets.push_back(p);
  std::fclose(f);
  const support::PageFacts& facts = scan.facts();

  ASSERT_EQ(packets.size(), 3 + std::size(audio) + 1);
  EXPECT_EQ(facts.oddities.packetCount, static_cast<int64_t>(packets.size()));
  EXPECT_EQ(facts.oddities.linkStarts, std::vector<bool>({true, false}));
  EXPECT_EQ(packets[0].time, 0);  // the identification header, after opening
  EXPECT_TRUE(packets[0].startsLink);
  EXPECT_EQ(packets[1].time, -1);
  EXPECT_EQ(packets[2].time, -1);
  for (size_t i = 0; i < std::size(audio); ++i) {
    const support::FilePacket& p = packets[3 + i];
    EXPECT_EQ(p.bytes, 20);
    EXPECT_EQ(p.timeFixed, audio[i].fixed) << "granule " << audio[i].granule;
    if (audio[i].fixed) {
      EXPECT_EQ(p.time, audio[i].time) << "granule " << audio[i].granule;
    }
  }
  EXPECT_TRUE(packets.back().identification);
  EXPECT_FALSE(packets.back().startsLink);
  EXPECT_EQ(facts.oddities.repeatedHeaders, 1);
  EXPECT_EQ(facts.oddities.rate, 48000);
}

TEST(OracleDecoder, ToPcm16RoundsAndClipsAsLibvorbisfile) {
  struct Case {
    float sample;
    int16_t pcm;
  } cases[] = {
    {0.f, 0},
    {0.5f, 16384},
    {-0.5f, -16384},
    {1.f / 32768, 1},
    {0.4f / 32768, 0},
    {0.6f / 32768, 1},
    {-0.6f / 32768, -1},
    {32767.f / 32768, 32767},
    {1.f, 32767},  // 32768 clips
    {-1.f, -32768},
    {4.f, 32767},
    {-4.f, -32768},
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
    // On x86 ov_read rounds exact halves to even, as real decodes meet.
    {0.5f / 32768, 0},
    {1.5f / 32768, 2},
    {2.5f / 32768, 2},
    {-2.5f / 32768, -2},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(ogghost::ToPcm16(c.sample), c.pcm) << c.sample;
}

}  // namespace
