// verify's explanations of libvorbisfile's known limits: a PCM difference is
// put down to libvorbisfile only where the file's pages show the limit, and
// within its size; any other difference stays the plug-in's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "oracle/page_scan.h"
#include "tools/ogghost/verify/vorbisfile_limits.h"

namespace {

using ogghost::ExplainPcm;
using ogghost::LinkComparison;

// One link of ours against libvorbisfile's, `more` frames longer there.
LinkComparison Link(int64_t more, int64_t firstDifference = -1) {
  LinkComparison c;
  c.ours = {0};
  c.oursLinkFrames = {100000};
  c.oursFrames = 100000;
  c.referenceFrames = 100000 + more;
  c.firstDifference = firstDifference;
  c.lastDifference = firstDifference;
  return c;
}

support::PageFacts Pages() {
  support::PageFacts pages;
  pages.linkList.resize(2);
  pages.linkList[0].serial = 0x1234;
  pages.linkList[1].serial = 0x1234;
  pages.linkList[1].serialOfPrevious = true;
  return pages;
}

TEST(ToolLimits, ExplainsADifferenceOnlyWhereThePagesShowTheLimit) {
  support::PageFacts clean = Pages();
  support::PageFacts unflagged = Pages();
  unflagged.oddities.eosMissing = 1;
  support::PageFacts flagged = Pages();
  flagged.oddities.eosFlagged = 1;
  flagged.oddities.pagesAfterEos = 3;
  flagged.oddities.granuleBeforeEos = 60000;

  struct Case {
    const char* name;
    LinkComparison link;
    bool last;
    const support::PageFacts* pages;
    const char* explanation;  // a part of it; null: none
  } cases[] = {
      {"no difference", Link(0), true, &unflagged, nullptr},
      {"a difference on clean pages", Link(500), true, &clean, nullptr},
      {"an end not trimmed without the flag", Link(500), true, &unflagged,
       "500 frames more at the end: with no end-of-stream flag"},
      {"not the last link", Link(500), false, &unflagged, nullptr},
      {"more than a packet", Link(5000), true, &unflagged, nullptr},
      {"samples that differ too", Link(500, 99000), true, &unflagged, nullptr},
      {"an end at an inner flag", Link(-40000), true, &flagged,
       "40,000 frames fewer from frame 60,000; the 3 pages after the first flag"},
      {"a difference before that flag", Link(-40000, 59999), true, &flagged, nullptr},
      {"an early end on pages with no flag", Link(-40000), true, &clean, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> note = ExplainPcm(c.link, c.last, *c.pages);
    if (c.explanation == nullptr) {
      EXPECT_FALSE(note.has_value()) << c.name << ": " << note.value_or("");
    } else {
      ASSERT_TRUE(note.has_value()) << c.name;
      EXPECT_NE(note->find(c.explanation), std::string::npos) << c.name << ": " << *note;
    }
  }
}

TEST(ToolLimits, LinksThatShareASerialNumberAreOneToLibvorbisfile) {
  const support::PageFacts pages = Pages();
  LinkComparison joined = Link(-3000);
  joined.ours = {0, 1};
  joined.oursLinkFrames = {60000, 40000};
  const std::optional<std::string> note = ExplainPcm(joined, true, pages);
  ASSERT_TRUE(note.has_value());
  EXPECT_NE(note->find("links 1-2, which share serial number 0x1234"), std::string::npos) << *note;
  EXPECT_NE(note->find("join at frame 60,000"), std::string::npos) << *note;
  // A difference well before the join is not the join's.
  joined.firstDifference = joined.lastDifference = 1000;
  EXPECT_FALSE(ExplainPcm(joined, true, pages).has_value());
  EXPECT_EQ(ogghost::ReferenceLinks(pages, 2), (std::vector<size_t>{0, 0}));
}

}  // namespace
