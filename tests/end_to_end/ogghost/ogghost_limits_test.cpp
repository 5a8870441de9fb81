// verify and decode on each crafted file of the limit-case table: the file
// passes, with the note of its property; where libvorbisfile reads it
// otherwise than its packets say (other frames, links or PCM), the pass
// carries the note that names that limit, and where it does not, no such
// note; decode finds the links and frames verify finds.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "testkit/limit_cases.h"
#include "tests/end_to_end/ogghost/tool_runner.h"

namespace ogghost_test {
namespace {

using fixtures::LimitCase;
using fixtures::LimitFile;

std::set<std::string> NoteKinds(const json& row) {
  std::set<std::string> kinds;
  for (const json& note : row["notes"]) kinds.insert(note["kind"].get<std::string>());
  return kinds;
}

// Whether libvorbisfile's reading of the case differs from verify's of its
// packets. Headers repeated inside a stream are decoded on, as libvorbisfile
// decodes them, where the case's plain decode starts again; and each page
// flagged end of stream ends its audio at its granule position, as
// libvorbisfile (and FFmpeg) end it, where the plain decode plays on.
bool VorbisfileDiffers(const LimitCase& c, const LimitFile& made) {
  const std::string name = c.name;
  if (name == "repeated_headers" || name == "eos_on_several_pages") return false;
  return made.vorbisfileCount != fixtures::VorbisfileCount::kGranules ||
         made.vorbisfileDeparts >= 0 || made.vorbisfileLinks != made.links;
}

class OgghostLimitCase : public ToolTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(OgghostLimitCase, VerifyPassesWithTheNotesOfWhatTheFileHolds) {
  const LimitCase& c = GetParam();
  const LimitFile made = c.make();
  const fs::path file = dir_ / (std::string(c.name) + ".ogg");
  WriteFile(file, made.file.bytes);

  const ToolRun verify = RunTool({"verify", file.string(), "--json"});
  const json row = verify.Json()["files"][0];
  EXPECT_EQ(verify.status, 0) << row.dump(1);
  EXPECT_EQ(row["status"], "pass") << row["problems"].dump(1);
  EXPECT_EQ(row["checks"]["packets"], true) << row["problems"].dump(1);
  const std::set<std::string> kinds = NoteKinds(row);
  if (*c.note != '\0') {
    EXPECT_EQ(kinds.count(c.note), 1u) << c.holds << ": " << row["notes"].dump(1);
  }
  EXPECT_EQ(kinds.count("vorbisfile_limit"), VorbisfileDiffers(c, made) ? 1u : 0u)
      << c.holds << ": " << row["notes"].dump(1);
  if (c.ogginfoWarnings.empty() && (*c.note == '\0' || std::string(c.note) == "chained")) {
    // Nothing odd in the pages, for ogginfo or libogg: no note beyond the kind.
    EXPECT_EQ(kinds.size(), *c.note == '\0' ? 0u : 1u) << row["notes"].dump(1);
  }
  EXPECT_EQ(row["plugin"]["links"], made.links);

  // The table's row names the notes by whole kinds (the rest counted as
  // +N), or only counts them where not one kind fits: never a kind cut.
  const ToolRun text = RunTool({"verify", file.string()});
  std::istringstream lines(text.out);
  std::string line;
  std::getline(lines, line);  // the titles
  std::getline(lines, line);
  const bool counted = line.size() > 5 && (line.compare(line.size() - 5, 5, " note") == 0 ||
                                           line.compare(line.size() - 6, 6, " notes") == 0);
  if (!counted) {
    std::istringstream cell(line.substr(line.rfind(' ') + 1));
    for (std::string kind; std::getline(cell, kind, ',');) {
      EXPECT_TRUE(kinds.count(kind) == 1 || kind == "-" || kind[0] == '+') << line;
    }
  }

  const ToolRun decode =
      RunTool({"decode", file.string(), "-o", (dir_ / "out.wav").string(), "--json"});
  ASSERT_EQ(decode.status, 0) << decode.err;
  const json d = decode.Json();
  EXPECT_EQ(d["links"].size(), static_cast<size_t>(made.links));
  int64_t frames = 0;
  for (const json& link : d["links"]) frames += link["frames"].get<int64_t>();
  EXPECT_EQ(frames, row["plugin"]["frames"]) << "decode and verify decode the packets alike";
}

// Two encodings in one logical stream, as some encoders write a file: the
// second's headers repeated with no beginning-of-stream page, its first
// audio packet on their page at granule position -104, its granule
// positions counting from there. The headers break libvorbisfile's count
// of packets and it takes -104 as a new start, cutting 104 frames out at
// the join; the plug-in's packets, and decode, go on through it.
TEST_F(ToolTest, VerifyExplainsLibvorbisfilesCutAfterRepeatedHeaders) {
  const VorbisStream first = support::EncodeVorbis(VorbisParams{44100, 2, 0.5});
  const VorbisStream second = support::EncodeVorbis(VorbisParams{44100, 2, 1.0});
  support::OggFile file;
  {
    support::StreamWriter writer(&file, 0x5e71);
    writer.WriteHeaders(first);
    for (size_t i = 0; i < first.audio.size(); ++i) {
      support::Packet p = first.audio[i];
      p.eos = false;
      writer.Add(p);
      if (i % 8 == 7) writer.Flush();
    }
    writer.Flush();
    writer.Add(second.identification);
    writer.Add(second.comment);
    writer.Add(second.setup);
    support::Packet start = second.audio[0];
    start.granulepos = -104;
    writer.Add(start);
    writer.Flush();
    for (size_t i = 1; i < second.audio.size(); ++i) {
      support::Packet p = second.audio[i];
      if (p.granulepos >= 0) p.granulepos -= 104;
      writer.Add(p);
      if (i % 8 == 0) writer.Flush();
    }
    writer.Flush();
  }
  const fs::path path = dir_ / "two_encodings.ogg";
  WriteFile(path, file.bytes);

  const ToolRun verify = RunTool({"verify", path.string(), "--json"});
  const json row = verify.Json()["files"][0];
  EXPECT_EQ(row["status"], "pass") << row.dump(1);
  EXPECT_NE(row["notes"].dump().find("libvorbisfile cuts out 104 frames at frame"),
            std::string::npos)
      << row["notes"].dump(1);
  EXPECT_EQ(row["plugin"]["frames"].get<int64_t>() - row["vorbisfile"]["frames"].get<int64_t>(),
            104);
}

INSTANTIATE_TEST_SUITE_P(Crafted, OgghostLimitCase, testing::ValuesIn(fixtures::LimitCases()),
                         fixtures::CaseName());

}  // namespace
}  // namespace ogghost_test
