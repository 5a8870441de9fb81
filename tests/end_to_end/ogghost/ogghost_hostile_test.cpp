// ogghost on files made to attack its own reading of the pages: chains
// whose flags or granule positions lead libvorbisfile astray, and the
// resources each command spends on them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/end_to_end/ogghost/tool_runner.h"

namespace ogghost_test {
namespace {

// Two encoded files, one after the other, each page's header then edited by
// `edit` (the first page's index 0), the CRCs set again.
Bytes EditedChain(const std::function<void(size_t, uint8_t*)>& edit) {
  VorbisParams a, b;
  a.seconds = 3.0;
  b.seconds = 2.0;
  b.rate = 32000;
  support::OggFile chain = support::MakeVorbisFile(a);
  support::Paging second;
  second.serial = 0x5678;
  support::AppendFile(&chain, support::MakeVorbisFile(b, second));
  for (size_t i = 0; i < chain.pages.size(); ++i) {
    support::EditPageHeader(&chain, i, [&](uint8_t* header) { edit(i, header); });
  }
  return chain.bytes;
}

// libvorbisfile meets such a chain's links in another order than the page
// walk: verify gives a verdict and never reads memory it has let go.
TEST_F(ToolTest, VerifyJudgesChainsLibvorbisfileReadsOutOfStep) {
  const struct {
    const char* name;
    std::function<void(size_t, uint8_t*)> edit;
  } cases[] = {
      {"every page but the first flagged end of stream",
       [](size_t i, uint8_t* h) {
         if (i > 0) h[5] |= 4;
       }},
      {"every granule position 0", [](size_t, uint8_t* h) { std::memset(h + 6, 0, 8); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / "chain.ogg";
    WriteFile(file, EditedChain(c.edit));
    const ToolRun run = RunTool({"verify", "--json", file.string()});
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    const json row = run.Json()["files"][0];
    EXPECT_TRUE(row["status"] == "pass" || row["status"] == "fail") << row.dump(1);
    EXPECT_EQ(row["plugin"]["links"], 2) << row.dump(1);
  }
}

}  // namespace
}  // namespace ogghost_test
