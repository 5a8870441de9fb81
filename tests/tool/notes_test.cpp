// The notes' texts from the pages' facts and the plug-in's, called
// directly: what a note says the host gets, where no small file shows it.
#include "tools/ogghost/notes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "oracle/page_scan.h"
#include "testkit/ogg_builder.h"

namespace {

// The text of the file's note of `kind`, or "" for none.
std::string NoteText(const support::PageFacts& pages, const ogghost::PluginFacts& plugin,
                     const std::string& kind) {
  for (const ogghost::FileNote& note : ogghost::FileNotes(pages, plugin)) {
    if (note.kind == kind) return note.text;
  }
  return {};
}

// A minute at 44.1 kHz whose pages end audio packets with granule position
// -1 but for the last: where opening's seeks found no time, the host is
// told the estimate, and the note says so beside what the last page gives.
TEST(ToolNotes, UntimedPagesSayWhichDurationTheHostIsTold) {
  support::PageFacts pages;
  pages.linkList.resize(1);
  pages.linkList[0].frames = 60 * 44100;
  pages.linkList[0].vorbis = support::VorbisHeaderInfo{};
  pages.linkList[0].vorbis->rate = 44100;
  pages.oddities.audioPages = 59;
  pages.oddities.untimedAudioPages = 58;
  const char* told = "; the host is told 46.830 s, where the last page gives 60.000 s";

  const std::string estimate = NoteText(pages, {true, 128000, 46.83}, "granule");
  EXPECT_NE(estimate.find("58 of the 59 pages that end audio packets have granule position -1"),
            std::string::npos)
      << estimate;
  EXPECT_NE(estimate.find(told), std::string::npos) << estimate;
  const std::string measured = NoteText(pages, {true, 128000, 60.0}, "granule");
  EXPECT_EQ(measured.find("the host is told"), std::string::npos) << measured;
  EXPECT_FALSE(measured.empty());
}

// Page sequence numbers are 32 bits unsigned: past 2^31 (a long's limit on
// 32-bit targets) they are counted and shown as the pages hold them, and
// from 2^32 - 1 they wrap to 0 without a gap.
TEST(ToolNotes, SequenceNumbersPast2To31AreTheirOwnValues) {
  support::Paging paging;
  paging.audioPacketsPerPage = 4;
  support::OggFile file = support::MakeVorbisFile(support::VorbisParams{8000, 1, 1.0}, paging);
  ASSERT_GE(file.pages.size(), 6u);
  // The identification page at 2^31 - 1; the gap after 2^31; then a wrap.
  const uint32_t sequence[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0u};
  for (size_t i = 0; i < file.pages.size(); ++i) {
    const uint32_t number = i < 5 ? sequence[i] : static_cast<uint32_t>(i - 4);
    support::EditPageHeader(&file, i, [number](uint8_t* header) {
      for (int b = 0; b < 4; ++b) header[18 + b] = static_cast<uint8_t>(number >> (8 * b));
    });
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> bytes(std::tmpfile(), std::fclose);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(std::fwrite(file.bytes.data(), 1, file.bytes.size(), bytes.get()), file.bytes.size());
  std::rewind(bytes.get());
  const support::PageFacts pages = support::ScanPages(bytes.get());
  EXPECT_EQ(pages.oddities.sequenceGaps, 1);
  const std::string gap = NoteText(pages, {true, 0, 2.0}, "sequence_gap");
  EXPECT_NE(gap.find("goes from page 2147483648 to page 4294967294 (1 gap)"), std::string::npos)
      << gap;
}

}  // namespace
