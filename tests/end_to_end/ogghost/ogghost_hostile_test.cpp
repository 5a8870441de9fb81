// ogghost on files made to attack its own reading of the pages: chains
// whose flags or granule positions lead libvorbisfile astray, and the
// resources each command spends on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/end_to_end/ogghost/tool_runner.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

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

// libvorbisfile's opening reads a long stretch that holds no page over and
// over: it is given the file up to its last page and without such a
// stretch between pages, and the note says so; a short one is left to it as
// it is.
TEST_F(ToolTest, VerifyGivesLibvorbisfileTheFileUpToItsLastPage) {
  const Bytes audio = support::MakeVorbisFile(VorbisParams{8000, 1, 1.0}).bytes;
  for (const size_t tail : {size_t{1000}, size_t{4} << 20}) {
    SCOPED_TRACE(tail);
    Bytes bytes = audio;
    bytes.resize(bytes.size() + tail);
    const fs::path file = dir_ / "tail.ogg";
    WriteFile(file, bytes);
    const json row = RunTool({"--json", "verify", file.string()}).Json()["files"][0];
    EXPECT_EQ(row["vorbisfile"]["opened"], true) << row.dump(1);
    EXPECT_EQ(row["vorbisfile"]["frames"], row["plugin"]["frames"]) << row.dump(1);
    const std::string note =
        "libvorbisfile was given the file up to the end of its last page, byte " +
        std::to_string(audio.size()) + ": the " + std::to_string(tail) +
        " bytes after it hold no page";
    EXPECT_EQ(row["notes"].dump().find(note) != std::string::npos, tail > 65536)
        << row["notes"].dump(1);
  }
  // A hole before a second link, which libvorbisfile's opening reads back
  // across over and over: it is given the file without it.
  support::Paging paging;
  paging.serial = 0x4444;
  const Bytes second = support::MakeVorbisFile(VorbisParams{8000, 1, 1.0}, paging).bytes;
  for (const size_t hole : {size_t{1000}, size_t{4} << 20}) {
    SCOPED_TRACE(hole);
    Bytes bytes = audio;
    bytes.resize(bytes.size() + hole);
    bytes.insert(bytes.end(), second.begin(), second.end());
    const fs::path file = dir_ / "hole.ogg";
    WriteFile(file, bytes);
    const json row = RunTool({"--json", "verify", file.string()}).Json()["files"][0];
    EXPECT_EQ(row["status"], "pass") << row.dump(1);
    EXPECT_EQ(row["vorbisfile"]["links"], 2) << row.dump(1);
    EXPECT_EQ(row["vorbisfile"]["frames"], row["plugin"]["frames"]) << row.dump(1);
    const std::string note =
        "libvorbisfile was given the file without the stretches between its "
        "pages that hold no page (1 of them, " +
        std::to_string(hole) + " bytes in all, the first from byte " +
        std::to_string(audio.size()) + " to byte " + std::to_string(audio.size() + hole) + ")";
    EXPECT_EQ(row["notes"].dump().find(note) != std::string::npos, hole > 65536)
        << row["notes"].dump(1);
  }
}

// libvorbisfile fails to open a chain whose second link's setup header
// libvorbis refuses, and leaks what it took: under a leak checker that leak
// alone is left out, and verify's verdict stands.
TEST_F(ToolTest, VerifyOfAChainLibvorbisfileFailsToOpen) {
  support::OggFile chain = support::MakeVorbisFile(VorbisParams{8000, 1, 0.5});
  VorbisStream second = support::EncodeVorbis(VorbisParams{11025, 1, 0.5});
  std::fill(second.setup.bytes.begin() + 20, second.setup.bytes.end(), 0xFF);
  support::Paging paging;
  paging.serial = 0x4444;
  support::AppendFile(&chain, support::MakeVorbisFile(second, paging));
  const fs::path file = dir_ / "chain.ogg";
  WriteFile(file, chain.bytes);
  const ToolRun run = RunTool({"--json", "verify", file.string()});
  EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err;
  const json row = run.Json()["files"][0];
  EXPECT_EQ(row["vorbisfile"]["opened"], false) << row.dump(1);
  EXPECT_EQ(row["status"], "fail") << row.dump(1);
}

#if !defined(_WIN32) && !defined(OGGDEMUX_SANITIZED_BUILD)

// ogghost's arguments quoted for sh.
std::string ShellWords(const std::vector<std::string>& arguments) {
  std::string words = "'" + BesideTests(OGGHOST_NAME) + "'";
  for (const std::string& a : arguments) words += " '" + a + "'";
  return words;
}

// The tool run under the shell's `limits` (ulimit commands).
ToolRun RunLimited(const std::string& limits, const std::vector<std::string>& arguments,
                   const fs::path& dir) {
  const fs::path out = dir / "run.out", err = dir / "run.err";
  const std::string command = limits + "; exec " + ShellWords(arguments) + " >'" + out.string() +
                              "' 2>'" + err.string() + "' </dev/null";
  const int status = std::system(("sh -c \"" + command + "\"").c_str());
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes o = ReadFile(out), e = ReadFile(err);
  run.out.assign(o.begin(), o.end());
  run.err.assign(e.begin(), e.end());
  fs::remove(out);
  fs::remove(err);
  return run;
}

// The tool run with its address space limited to `megabytes`: what a file
// holds, not what it claims, bounds the memory a command may take.
ToolRun RunWithin(int megabytes, const std::vector<std::string>& arguments, const fs::path& dir) {
  return RunLimited("ulimit -v " + std::to_string(megabytes * 1024), arguments, dir);
}

// Threads the system will not start (here, as their 256 MB stacks do not
// fit in 600 MB) leave verify on those it started; -j past 4 per core is
// capped, and both are said. Every file still has its row.
TEST_F(ToolTest, VerifyRunsOnTheThreadsTheSystemStarts) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t most = 4 * cores, count = most + 1;
  for (size_t i = 0; i < count; ++i) {
    WriteFile(dir_ / "lib" / ("f" + std::to_string(i) + ".ogg"), support::NotOggBytes(100));
  }
  const std::string limits = "ulimit -s 262144; ulimit -v 614400";
  for (const std::string& jobs : {std::to_string(most), std::string("100000")}) {
    SCOPED_TRACE(jobs);
    const ToolRun run =
        RunLimited(limits, {"--json", "verify", "-j", jobs, (dir_ / "lib").string()}, dir_);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["files"].size(), count);
    const std::string capped =
        "ogghost: verify: -j " + jobs + " capped at " + std::to_string(most) + ", 4 per core\n";
    EXPECT_EQ(run.err.find(capped) != std::string::npos, std::stoul(jobs) > most) << run.err;
    EXPECT_NE(run.err.find("ogghost: verify: the system started "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" of " + std::to_string(most) + " threads; verifying "),
              std::string::npos)
        << run.err;
  }
}

// A file whose setup header (in link `link` of two) declares 256 codebooks
// of 2^23 - 1 entries each: 8 KB that libvorbis would make gigabytes.
Bytes CodebookBomb(size_t link) {
  support::OggFile chain;
  for (size_t i = 0; i < 2; ++i) {
    VorbisStream stream = support::EncodeVorbis(VorbisParams{8000, 1, 0.5});
    if (i == link) {
      stream.setup = support::CraftedSetupHeader(
          std::vector<support::CraftedCodebook>(256, support::CraftedCodebook{1, (1u << 23) - 1}));
    }
    support::Paging paging;
    paging.serial = 0x300 + static_cast<int>(i);
    support::AppendFile(&chain, support::MakeVorbisFile(stream, paging));
  }
  return chain.bytes;
}

// libvorbis is never handed the header, by the walk, the decoder or
// libvorbisfile: every command ends at once, in little memory, with why.
TEST_F(ToolTest, ACodebookBombReachesNoDecoder) {
  for (const size_t link : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(link);
    const fs::path file = dir_ / "bomb.ogg";
    WriteFile(file, CodebookBomb(link));
    const std::string why = "declares codebooks of";

    const ToolRun info = RunWithin(300, {"--json", "info", file.string()}, dir_);
    const json i = info.Json();
    EXPECT_EQ(i["links"].size(), 2u) << info.err;
    EXPECT_EQ(i["rejected"].dump().find(why) != std::string::npos, link == 0) << i["rejected"];

    const ToolRun verify = RunWithin(300, {"--json", "verify", file.string()}, dir_);
    const json row = verify.Json()["files"][0];
    EXPECT_EQ(row["vorbisfile"]["opened"], false) << row.dump(1);
    EXPECT_NE(row.dump().find(why), std::string::npos) << row.dump(1);
    EXPECT_EQ(row["status"], "fail") << row.dump(1);

    const ToolRun decode =
        RunWithin(300, {"decode", file.string(), "-o", (dir_ / "out.wav").string()}, dir_);
    EXPECT_EQ(decode.status, 1);
    EXPECT_NE(decode.err.find(link == 0 ? "rejects" : why), std::string::npos) << decode.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
  }
}

// A libogg stream state is some 28 KB: one per serial number to the end of
// the walk made 100,000 empty streams cost over a gigabyte.
TEST_F(ToolTest, ManyStreamsCostWhatTheirPagesHold) {
  const fs::path file = dir_ / "streams.ogg";
  Bytes bytes = support::EmptyStreams(100000);
  const Bytes vorbis = support::MakeVorbisFile(VorbisParams{8000, 1, 0.5}).bytes;
  bytes.insert(bytes.end(), vorbis.begin(), vorbis.end());
  WriteFile(file, bytes);

  const ToolRun info = RunWithin(300, {"--json", "info", file.string()}, dir_);
  EXPECT_EQ(info.err.find("bad_alloc"), std::string::npos) << info.err;
  EXPECT_EQ(info.Json()["streams"].size(), 100001u);
  const ToolRun decode =
      RunWithin(300, {"decode", file.string(), "-o", (dir_ / "o.wav").string()}, dir_);
  EXPECT_EQ(decode.err.find("bad_alloc"), std::string::npos) << decode.err;
  const ToolRun verify = RunWithin(600, {"--json", "verify", file.string()}, dir_);
  EXPECT_EQ(verify.err.find("bad_alloc"), std::string::npos) << verify.err;
  EXPECT_EQ(verify.Json()["files"][0]["problems"].dump().find("memory"), std::string::npos)
      << verify.out;
}

#endif  // !_WIN32 && !OGGDEMUX_SANITIZED_BUILD

}  // namespace
}  // namespace ogghost_test
