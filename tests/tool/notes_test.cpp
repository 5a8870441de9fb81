// The notes' texts from the pages' facts and the plug-in's, called
// directly: what a note says the host gets, where no small file shows it.
#include "tools/ogghost/notes.h"

#include <gtest/gtest.h>

#include <string>

#include "oracle/page_scan.h"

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

}  // namespace
