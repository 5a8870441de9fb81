// The support library's lacing and page-table reader, which the fuzzers and
// the end-to-end and interop checks judge the plug-in with: a fault here
// would pass a broken plug-in or fail a sound one.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/ogg_builder.h"
#include "support/page_table.h"
#include "support/xiph_lacing.h"

namespace {

using support::Bytes;

TEST(SupportLacing, SplitGivesBackWhatWasJoined) {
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

TEST(SupportLacing, SplitRefusesWhatIsNotThreePackets) {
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
TEST(SupportPageTable, FindsThePagesAsWrittenWholeOrInPieces) {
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
