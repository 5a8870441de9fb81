// Files that are broken or hostile: every byte of the header pages flipped
// in turn, the file cut at every page boundary and inside pages, pages
// duplicated, dropped or swapped, CRCs broken, granule positions at the ends
// of int64, a packet larger than the host's buffer. Read by an honest host:
// no crash, no hang, no broken promise, nothing left allocated, and no host
// call the work bound changed.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "testkit/recording_library.h"
#include "tests/reliability/alloc_hook.h"
#include "tests/reliability/bound_road.h"
#include "tests/reliability/guarded_plugin.h"

namespace reliability {
namespace {

using support::MemoryHost;
using support::OggFile;
using support::PageInfo;

struct Sweep {
  std::vector<std::string> faults;
  int runs = 0;
  int boundReached = 0;

  // One road over `bytes`; records what went wrong under `label`.
  Outcome Run(const std::string& label, const Bytes& bytes, const Road& road = Road()) {
    MemoryHost host(bytes);
    support::ResetLibrary();
    alloc_hook::Arm(0);
    const Outcome out = RunRoad(&host, road, {});
    alloc_hook::Disarm();
    ++runs;
    for (const auto& what : out.broken) faults.push_back(label + ": " + what);
    if (!out.created) faults.push_back(label + ": no demuxer");
    if (out.liveRecords != 0) faults.push_back(label + ": records left");
    if (out.liveAllocations != 0) faults.push_back(label + ": allocations left");
    // The work bound changes nothing where it is not reached.
    BoundRoad boundRoad;
    boundRoad.seekTargets = road.seekTargets;
    const BoundCheck check = CheckBound(bytes, boundRoad);
    if (check.reached) ++boundReached;
    if (!check.difference.empty())
      faults.push_back(label + ": the bound changed " + check.difference);
    return out;
  }

  void Report() {
    testing::Test::RecordProperty("runs", runs);
    testing::Test::RecordProperty("runs reaching the work bound", boundReached);
    for (size_t i = 0; i < faults.size() && i < 20; ++i) ADD_FAILURE() << faults[i];
    EXPECT_EQ(faults.size(), 0u) << "of " << runs << " runs";
    // These files are small: every road stays far below the work bound.
    EXPECT_EQ(boundReached, 0);
  }
};

// Recomputes the CRC of the page at `offset` (whose layout is intact).
void MendChecksum(Bytes* bytes, size_t offset) {
  uint8_t* p = bytes->data() + offset;
  const size_t segments = p[26];
  size_t body = 0;
  for (size_t s = 0; s < segments; ++s) body += p[27 + s];
  if (offset + 27 + segments + body > bytes->size()) return;
  ogg_page page;
  page.header = p;
  page.header_len = static_cast<long>(27 + segments);
  page.body = p + 27 + segments;
  page.body_len = static_cast<long>(body);
  ogg_page_checksum_set(&page);
}

Bytes PageBytes(const OggFile& file, size_t index) {
  const PageInfo& page = file.pages[index];
  return Bytes(file.bytes.begin() + static_cast<long>(page.offset),
               file.bytes.begin() + static_cast<long>(page.offset + page.size));
}

// The file rebuilt from its pages in the order given.
Bytes FromPages(const OggFile& file, const std::vector<size_t>& order) {
  Bytes out;
  for (size_t i : order) {
    const Bytes page = PageBytes(file, i);
    out.insert(out.end(), page.begin(), page.end());
  }
  return out;
}

std::vector<size_t> AllPages(const OggFile& file) {
  std::vector<size_t> order(file.pages.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  return order;
}

const OggFile& SmallFile() {
  static const OggFile file = [] {
    support::Paging paging;
    paging.audioPacketsPerPage = 4;
    return support::MakeVorbisFile(support::VorbisParams{8000, 1, 2.0, 0.0f}, paging);
  }();
  return file;
}

// The header pages are the pages before the first page with a granule
// position above 0.
size_t HeaderBytes(const OggFile& file) {
  size_t end = 0;
  for (const PageInfo& page : file.pages) {
    if (page.granulepos > 0) break;
    end = page.offset + page.size;
  }
  return end;
}

TEST(HostileFile, EveryHeaderByteFlippedInTurn) {
  const OggFile& file = SmallFile();
  const size_t headers = HeaderBytes(file);
  ASSERT_GT(headers, 0u);
  Sweep sweep;
  for (size_t at = 0; at < headers; ++at) {
    for (bool mend : {false, true}) {
      Bytes bytes = file.bytes;
      bytes[at] ^= 0xFF;
      if (mend) {
        for (const PageInfo& page : file.pages) {
          const auto offset = static_cast<size_t>(page.offset);
          if (at >= offset && at < offset + page.size) MendChecksum(&bytes, offset);
        }
      }
      sweep.Run("byte " + std::to_string(at) + (mend ? " flipped, CRC mended" : " flipped"), bytes);
    }
  }
  sweep.Report();
}

TEST(HostileFile, CutAtEveryPageBoundaryAndInsidePages) {
  const OggFile& file = SmallFile();
  Sweep sweep;
  for (const PageInfo& page : file.pages) {
    const auto offset = static_cast<size_t>(page.offset);
    for (size_t cut :
         {offset, offset + 1, offset + 27, offset + page.size / 2, offset + page.size - 1}) {
      Bytes bytes(file.bytes.begin(), file.bytes.begin() + static_cast<long>(cut));
      sweep.Run("cut at " + std::to_string(cut), bytes);
    }
  }
  sweep.Report();
}

TEST(HostileFile, PagesDuplicatedDroppedSwappedOrWithBrokenCrc) {
  const OggFile& file = SmallFile();
  Sweep sweep;
  for (size_t i = 0; i < file.pages.size(); ++i) {
    const std::string page = "page " + std::to_string(i);
    std::vector<size_t> order = AllPages(file);
    order.insert(order.begin() + static_cast<long>(i), i);
    sweep.Run(page + " twice", FromPages(file, order));

    order = AllPages(file);
    order.erase(order.begin() + static_cast<long>(i));
    sweep.Run(page + " dropped", FromPages(file, order));

    if (i + 1 < file.pages.size()) {
      order = AllPages(file);
      std::swap(order[i], order[i + 1]);
      sweep.Run(page + " swapped with the next", FromPages(file, order));
    }

    Bytes bytes = file.bytes;
    bytes[file.pages[i].offset + 22] ^= 0x5A;  // the CRC field
    sweep.Run(page + " with a broken CRC", bytes);
  }
  sweep.Report();
}

// A seek steps back one second per pass, so a duration near the end of int64
// would make a seek to it take that many passes; the road here seeks only
// early in the file.
TEST(HostileFile, GranulePositionsAtTheEndsOfInt64) {
  const OggFile& file = SmallFile();
  Road road;
  road.seekTargets = {15000000, 0, -5000000, 1};
  const int64_t extremes[] = {std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min(),
                              int64_t{1} << 62,
                              -2,
                              0,
                              std::numeric_limits<int64_t>::max() / 10000000};
  Sweep sweep;
  for (size_t i = 0; i < file.pages.size(); ++i) {
    for (int64_t granule : extremes) {
      Bytes bytes = file.bytes;
      const size_t at = file.pages[i].offset + 6;
      for (int b = 0; b < 8; ++b) {
        bytes[at + static_cast<size_t>(b)] =
            static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * b));
      }
      MendChecksum(&bytes, file.pages[i].offset);
      sweep.Run("page " + std::to_string(i) + " granule " + std::to_string(granule), bytes, road);
    }
  }
  // Every audio page at the largest granule position.
  Bytes bytes = file.bytes;
  for (const PageInfo& page : file.pages) {
    if (page.granulepos <= 0) continue;
    for (int b = 0; b < 7; ++b) bytes[page.offset + 6 + static_cast<size_t>(b)] = 0xFF;
    bytes[page.offset + 13] = 0x7F;
    MendChecksum(&bytes, page.offset);
  }
  const Outcome out = sweep.Run("every granule position the largest", bytes, road);
  EXPECT_EQ(out.duration, std::numeric_limits<int64_t>::max());
  sweep.Report();
}

TEST(HostileFile, APacketLargerThanTheHostBuffer) {
  const support::VorbisStream stream = support::EncodeVorbis({8000, 1, 0.5, 0.0f});
  OggFile file;
  support::StreamWriter writer(&file, 9);
  writer.WriteHeaders(stream);
  support::Packet big = support::MakePacket(200000, 0x3C, 4000);
  for (size_t i = 0; i < big.bytes.size(); ++i) big.bytes[i] = static_cast<uint8_t>(i * 7);
  writer.Add(stream.audio[0]);
  writer.Add(big);
  writer.Flush();
  writer.Add(support::MakePacket(100, 0x11, 8000));
  writer.Flush();

  Sweep sweep;
  const Outcome out = sweep.Run("a packet of 200,000 bytes", file.bytes);
  sweep.Report();
  EXPECT_TRUE(out.described);
  EXPECT_EQ(out.duration, 10000000);
  bool cut = false;
  for (const Bytes& p : out.packets) {
    if (p.size() == static_cast<size_t>(kSampleBufferSize)) {
      cut = true;
      EXPECT_TRUE(std::equal(p.begin(), p.end(), big.bytes.begin()));
    }
  }
  EXPECT_TRUE(cut) << "the large packet was delivered cut to the host's buffer";
}

}  // namespace
}  // namespace reliability
