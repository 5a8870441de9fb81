// verify's summary counted directly: a folder that cannot be read is not a
// file, and the JSON document says whether a signal cut the run short.
#include "tools/ogghost/batch/tally.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ogghost::Verdict;
using ogghost::VerifyResult;

VerifyResult Row(Verdict verdict) {
  VerifyResult r;
  r.verdict = verdict;
  return r;
}

TEST(ToolTally, CountsAnUnreadableFolderApartFromTheFiles) {
  ogghost::VerifyTally tally;
  tally.Count(Row(Verdict::kPass), false);
  tally.Count(Row(Verdict::kPass), false);
  EXPECT_TRUE(tally.Ok());
  tally.Count(Row(Verdict::kError), true);
  EXPECT_EQ(tally.files, 2);
  EXPECT_EQ(tally.errors, 0);
  EXPECT_EQ(tally.unreadableFolders, 1);
  EXPECT_FALSE(tally.Ok());  // exit 1, as for a file that cannot be read

  const ogghost::Json done = ogghost::VerifyDocument(ogghost::Json::array(), tally, false);
  EXPECT_EQ(done["summary"]["files"], 2);
  EXPECT_EQ(done["summary"]["unreadable_folders"], 1);
  EXPECT_EQ(done["interrupted"], false);
  EXPECT_EQ(ogghost::VerifyDocument(ogghost::Json::array(), tally, true)["interrupted"], true);

  // The summary, on a file or a pipe: unbroken lines.
  EXPECT_EQ(ogghost::SummaryText(tally, 0),
            "verified 2 files: 2 passed, 0 failed, 0 not Ogg Vorbis, 0 unreadable; 1 folder could "
            "not be read\n");
}

}  // namespace
