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
  // A negative `more` makes the reference the shorter side: Link(-40000) sets 60,000 frames
  // against our 100,000. A `firstDifference` of -1 stands for shared samples that all agree, so
  // that only the lengths differ.
  LinkComparison c;
  c.ours = {0};
  c.oursLinkFrames = {100000};
  c.oursFrames = 100000;
  c.referenceFrames = 100000 + more;
  c.firstDifference = firstDifference;
  return c;
}

// The same, the longer one the other with its extra frames cut out at its
// start (`shifted`) or at the first difference.
LinkComparison Cut(int64_t more, int64_t firstDifference, bool shifted, bool atDifference) {
  // The sign of `more` says which side has the extra frames: -576 is a run that only ours has, 104
  // one that only the reference has. A pure shift in the table sets both flags with the first
  // difference at frame 0; a splice sets `atDifference` alone.
  LinkComparison c = Link(more, firstDifference);
  c.shifted = shifted;
  c.cutAtDifference = atDifference;
  return c;
}

// Both links carry one serial number in each test's pages, so the cases on clean pages also show
// that a shared serial number explains nothing while the comparison covers a single link.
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
  // This explains extra frames at the end of the last link only: 500 more pass, 5,000 do not.
  unflagged.oddities.eosMissing = 1;
  support::PageFacts flagged = Pages();
  flagged.oddities.eosFlagged = 1;
  flagged.oddities.pagesAfterEos = 3;
  // 60,000 is where Link(-40000) ends, 100,000 - 40,000, so the sizes agree and the case must
  // still get no explanation.
  flagged.oddities.granuleBeforeEos = 60000;
  support::PageFacts setupAudio = Pages();
  setupAudio.oddities.setupPageAudio = 1;
  // The window bounds the frames that may be put down to the setup page: 576 lies within 10,688,
  // 20,000 does not.
  setupAudio.oddities.framingWindow = 10688;
  support::PageFacts early = Pages();  // the first granule position 104 short of the audio's
  early.granuleKnown = true;
  // The size must match exactly: 8,000 - 7,896 = 104, so 104 frames kept are explained and 105 are
  // not.
  early.firstGranule = 7896;
  early.samplesBefore = 8000;
  support::PageFacts repeated = Pages();
  repeated.oddities.repeatedHeaders = 3;
  repeated.oddities.repeatedAt = 14;
  repeated.oddities.negativeGranules = 1;
  // The negative granule position gives the size of the cut, so -104 explains 104 frames missing
  // and not 448.
  repeated.oddities.negativeValue = -104;
  repeated.oddities.negativePage = 3;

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
      {"an end at an inner flag, which decode trims too", Link(-40000), true, &flagged, nullptr},
      {"the setup page's audio dropped, a pure shift", Cut(-576, 0, true, true), true, &setupAudio,
       "drops the first 576 frames, which the audio on the setup header's page"},
      {"the setup page's audio and a splice", Cut(-576, 10240, false, true), true, &setupAudio,
       nullptr},
      {"a shift on pages with no audio on the setup page", Cut(-576, 0, true, true), true, &clean,
       nullptr},
      {"more dropped than the setup page's window", Cut(-20000, 0, true, true), true, &setupAudio,
       nullptr},
      {"frames before the start kept, a pure shift", Cut(104, 0, true, true), true, &early,
       "keeps 104 frames before the start, which the first granule position, 7,896 where the "
       "audio gives 8,000"},
      {"frames kept, not the start's count", Cut(105, 0, true, true), true, &early, nullptr},
      {"frames kept, spliced", Cut(104, 6976, false, true), true, &early, nullptr},
      {"a cut after repeated headers", Cut(-104, 5312, false, true), true, &repeated,
       "cuts out 104 frames at frame 5,312: the headers repeated at packet 14"},
      {"a cut of another size there", Cut(-448, 6144, false, true), true, &repeated, nullptr},
      {"a cut with no repeated headers", Cut(-104, 5312, false, true), true, &clean, nullptr},
      {"no cut at the difference", Cut(-104, 5312, false, false), true, &repeated, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> note = ExplainPcm(c.link, c.last, *c.pages);
    if (c.explanation == nullptr) {
      EXPECT_FALSE(note.has_value()) << c.name << ": " << note.value_or("");
    } else {
      // An ASSERT here, since the next line dereferences the note; a missing one ends the test and
      // leaves the later cases unrun.
      ASSERT_TRUE(note.has_value()) << c.name;
      EXPECT_NE(note->find(c.explanation), std::string::npos) << c.name << ": " << *note;
    }
  }
}

TEST(ToolLimits, LinksThatShareASerialNumberAreOneToLibvorbisfile) {
  const support::PageFacts pages = Pages();
  LinkComparison joined = Link(-3000);
  joined.ours = {0, 1};
  // The two lengths must add up to the 100,000 frames that Link set. The join falls where the
  // first link ends, at frame 60,000.
  joined.oursLinkFrames = {60000, 40000};
  const std::optional<std::string> note = ExplainPcm(joined, true, pages);
  ASSERT_TRUE(note.has_value());
  // The note counts links from 1, while `ours` holds indices from 0.
  EXPECT_NE(note->find("links 1-2, which share serial number 0x00001234"), std::string::npos)
      << *note;
  EXPECT_NE(note->find("join at frame 60,000"), std::string::npos) << *note;
  // A difference well before the join is not the join's.
  joined.firstDifference = 1000;
  EXPECT_FALSE(ExplainPcm(joined, true, pages).has_value());
  // One entry for each of our links, giving the reference link it falls in: the second link starts
  // no new one, so both are 0.
  EXPECT_EQ(ogghost::ReferenceLinks(pages, 2), (std::vector<size_t>{0, 0}));
}

}  // namespace
