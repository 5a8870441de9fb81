// The text the tool fits to a terminal: a name shortened in its middle,
// text wrapped at spaces, verify's notes column, and the progress line that
// must never wrap.
#include "tools/ogghost/text/text.h"

#include <gtest/gtest.h>

#include <string>

#include "oracle/utf8.h"
#include "tools/ogghost/batch/report.h"
#include "tools/ogghost/render/progress.h"

namespace {

using ogghost::ProgressLine;
using ogghost::ShortenMiddle;
using ogghost::TextColumns;
using ogghost::WrapText;

TEST(ToolText, ShortenMiddleKeepsTheStartAndMoreOfTheEnd) {
  const std::string path = "/music/albums/a long album name/07 the track's own name.ogg";
  EXPECT_EQ(ShortenMiddle(path, path.size()), path);
  EXPECT_EQ(ShortenMiddle(path, 100), path);
  for (size_t width : {4u, 10u, 20u, 33u, 58u}) {
    const std::string shown = ShortenMiddle(path, width);
    EXPECT_EQ(TextColumns(shown), width) << shown;
    const size_t dots = shown.find("...");
    ASSERT_NE(dots, std::string::npos) << shown;
    const std::string head = shown.substr(0, dots), tail = shown.substr(dots + 3);
    EXPECT_EQ(path.compare(0, head.size(), head), 0) << shown;
    EXPECT_EQ(path.compare(path.size() - tail.size(), tail.size(), tail), 0) << shown;
    EXPECT_GE(tail.size(), head.size()) << shown;
  }
  // The file's own name whole, where it fits beside a little of the start.
  EXPECT_EQ(ShortenMiddle(path, 40), "/music/al.../07 the track's own name.ogg");
  EXPECT_EQ(ShortenMiddle("C:\\music\\a long album\\track21.ogg", 20), "C:\\mu...\\track21.ogg");
  EXPECT_EQ(ShortenMiddle(path, 3), "...");
  EXPECT_EQ(ShortenMiddle(path, 0), "");
}

TEST(ToolText, ShortenMiddleCutsBetweenCharactersNeverInsideOne) {
  // Two-, three- and four-byte characters: a cut inside one would leave
  // bytes that are not UTF-8 on the terminal.
  const std::string name = "Ünïcödé — 東京の夜 🎵 Ǆungla — último.ogg";
  for (size_t width = 4; width < TextColumns(name); ++width) {
    const std::string shown = ShortenMiddle(name, width);
    // A character two columns wide that does not fit leaves one free.
    EXPECT_LE(TextColumns(shown), width) << shown;
    EXPECT_GE(TextColumns(shown), width - 1) << shown;
    EXPECT_EQ(support::WellFormedUtf8(shown), shown) << width;
  }
}

TEST(ToolText, TextColumnsCountsWhatATerminalShows) {
  const std::pair<const char*, size_t> cases[] = {
      {"track21.ogg", 11},
      {"caf\xc3\xa9", 4},               // é, one code point
      {"cafe\xcc\x81", 4},              // e and a combining acute accent
      {"\xe6\x9d\xb1\xe4\xba\xac", 4},  // 東京: wide
      {"\xe3\x81\xae", 2},              // の
      {"\xea\xb0\x80", 2},              // 가, Hangul
      {"\xef\xbc\xa1", 2},              // Ａ, fullwidth
      {"\xef\xbd\xb1", 1},              // ｱ, halfwidth katakana
      {"\xf0\x9f\x8e\xb5", 2},          // 🎵
      {"\xf0\xa0\x80\x80", 2},          // U+20000, CJK extension B
      {"a\xe2\x80\x8b"
       "b",
       2},              // a zero-width space between
      {"\xff\xfe", 2},  // bytes that are not UTF-8: U+FFFD each
  };
  for (const auto& [text, columns] : cases) EXPECT_EQ(TextColumns(text), columns) << text;
}

TEST(ToolText, WrapTextBreaksAtSpacesWithinTheWidth) {
  const std::string text =
      "the plug-in stamps a packet whose granule position is above zero with that position in "
      "units of 100 ns";
  const std::string wrapped = WrapText(text, 40, "  note: ", "        ");
  std::string words;
  size_t lines = 0;
  for (size_t from = 0; from < wrapped.size(); ++lines) {
    const size_t end = wrapped.find('\n', from);
    ASSERT_NE(end, std::string::npos);
    const std::string line = wrapped.substr(from, end - from);
    EXPECT_LE(line.size(), 40u) << line;
    EXPECT_EQ(line.compare(0, 8, lines == 0 ? "  note: " : "        "), 0) << line;
    words += (words.empty() ? "" : " ") + line.substr(8);
    from = end + 1;
  }
  EXPECT_EQ(words, text);  // nothing lost, nothing broken inside a word
  EXPECT_GT(lines, 2u);
}

TEST(ToolText, WrapTextBreaksAWordLongerThanALine) {
  const std::string word(70, 'x');
  const std::string wrapped = WrapText("a " + word + " b", 30, "", "");
  // Lines are 20 columns at the least and 30 here: the word on lines of its
  // own, each full, its rest then shared with what follows.
  EXPECT_EQ(wrapped, "a\n" + std::string(30, 'x') + "\n" + std::string(30, 'x') + "\n" +
                         std::string(10, 'x') + " b\n");
}

TEST(ToolText, ProgressLineFitsAndShowsTheEndOfTheName) {
  const std::string detail = "/a/rather/long/folder/of/music/that/goes/on/track-21.ogg";
  for (size_t width : {20u, 40u, 60u, 80u, 200u}) {
    for (int percent : {0, 7, 50, 100}) {
      const std::string line =
          ProgressLine("verify", percent, detail, width, "1.5 MB/s, 0:07 left");
      SCOPED_TRACE(line);
      // The last column stays free, and room for Ctrl-C's "^C" echo.
      EXPECT_LE(TextColumns(line) + 3, width);
      EXPECT_EQ(line.compare(0, 8, "verify ["), 0);
      const size_t close = line.find(']');
      ASSERT_NE(close, std::string::npos);
      const std::string bar = line.substr(8, close - 8);
      const size_t filled = bar.find_first_not_of('#');
      const size_t hashes = filled == std::string::npos ? bar.size() : filled;
      EXPECT_EQ(bar.find('#', hashes), std::string::npos);  // filled from the left
      const size_t expected = percent == 100 ? bar.size() : percent == 50 ? bar.size() / 2 : 0;
      if (percent != 7) {
        EXPECT_EQ(hashes, expected);
      }
      EXPECT_NE(line.find(std::to_string(percent) + "%"), std::string::npos);
      if (width >= 80) {
        EXPECT_NE(line.find("track-21.ogg"), std::string::npos);
        EXPECT_NE(line.find("% 1.5 MB/s, 0:07 left "), std::string::npos);
      }
    }
  }
  // A name that fits is shown whole, and control characters in it are
  // escaped rather than sent to the terminal.
  EXPECT_NE(ProgressLine("verify", 50, "a\x1b[2Jb.ogg", 80).find("a\\x1b[2Jb.ogg"),
            std::string::npos);
}

TEST(ToolText, RateTextGivesTheSpeedAndTheTimeLeft) {
  struct Case {
    int64_t done, total;
    double seconds;
    const char* text;
  } cases[] = {
      {1000000, 2000000, 0.4, ""},  // too soon to tell
      {0, 2000000, 3.0, ""},
      {3000000, 10000000, 2.0, "1.5 MB/s, 0:05 left"},
      {1000000, 1000000, 2.0, "0.5 MB/s, 0:00 left"},
      {1000, 4000000000, 1.0, "0.0 MB/s, 1111:06:39 left"},
      {50000000, 1000000000, 10.0, "5.0 MB/s, 3:10 left"},
      {1000000, 7000000, 1.0, "1.0 MB/s, 0:06 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ogghost::RateText(c.done, c.total, c.seconds), c.text) << c.done << " " << c.seconds;
  }
}

TEST(ToolText, NotesCellShowsWholeKindsAndCountsTheRest) {
  const std::string kinds = "chained,multiplexed,granule,vorbisfile_limit";
  struct Case {
    size_t width;
    const char* cell;
  } cases[] = {
      {80, "chained,multiplexed,granule,vorbisfile_limit"},
      {44, "chained,multiplexed,granule,vorbisfile_limit"},
      {43, "chained,multiplexed,granule,+1"},
      {27, "chained,multiplexed,+2"},
      {20, "chained,+3"},
      {10, "chained,+3"},
      {9, "4 notes"},  // not one kind fits with its count: no kind cut short
      {7, "4 notes"},
      {6, "c...it"},
  };
  for (const Case& c : cases) {
    const std::string cell = ogghost::NotesCell(kinds, c.width);
    EXPECT_EQ(cell, c.cell) << c.width;
    EXPECT_LE(TextColumns(cell), c.width);
  }
  EXPECT_EQ(ogghost::NotesCell("vorbisfile_limit", 12), "1 note");
}

}  // namespace
