// Each crafted file of the limit-case table has the property it is named
// for, as readers other than ours judge it: ogginfo prints the warnings the
// case names and no others, libogg's reading of the pages finds the case's
// links, and libvorbisfile the links and frames the case says it does.
#include "testkit/limit_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "oracle/vorbisfile_reader.h"
#include "tests/interop/interop.h"

namespace interop {
namespace {

using fixtures::LimitCase;
using fixtures::LimitFile;

// Writes the case's file into the test's temporary folder; returns its path.
std::string WriteCaseFile(const LimitCase& c, const LimitFile& made) {
  const std::string path = testing::TempDir() + "limit_case_" + c.name + ".ogg";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(made.file.bytes.data()),
            static_cast<std::streamsize>(made.file.bytes.size()));
  return path;
}

// ogginfo's WARNING lines on the file at `path`.
std::vector<std::string> OgginfoWarnings(const std::string& path) {
  int status = 0;
  const std::string text = RunProgram({OGGDEMUX_OGGINFO, path}, &status);
  std::vector<std::string> warnings;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.rfind("WARNING", 0) == 0) warnings.push_back(line);
    start = end + 1;
  }
  return warnings;
}

class LimitCaseFile : public testing::TestWithParam<LimitCase> {};

TEST_P(LimitCaseFile, OgginfoWarnsOfItsPropertyAlone) {
  if (std::string(OGGDEMUX_OGGINFO).empty())
    GTEST_SKIP() << "ogginfo: run scripts/install.sh interop";
  const LimitCase& c = GetParam();
  const std::vector<std::string> warnings = OgginfoWarnings(WriteCaseFile(c, c.make()));
  for (const std::string& expected : c.ogginfoWarnings) {
    bool found = false;
    for (const std::string& w : warnings) found = found || w.find(expected) != std::string::npos;
    EXPECT_TRUE(found) << c.name << ": ogginfo gives no warning with \"" << expected << "\"";
  }
  for (const std::string& w : warnings) {
    bool named = false;
    for (const std::string& expected : c.ogginfoWarnings) {
      named = named || w.find(expected) != std::string::npos;
    }
    EXPECT_TRUE(named) << c.name << ": the file holds more than " << c.holds
                       << "; ogginfo also says: " << w;
  }
}

// The frames of `pcm`, its links one after another.
int64_t Frames(const std::vector<std::vector<int16_t>>& pcm, int channels) {
  int64_t samples = 0;
  for (const auto& link : pcm) samples += static_cast<int64_t>(link.size());
  return samples / channels;
}

// The first frame where `a` and `b` (links one after another) differ, within
// the frames both have; -1 where they never do.
int64_t FirstDifference(const std::vector<std::vector<int16_t>>& a,
                        const std::vector<std::vector<int16_t>>& b, int channels) {
  std::vector<int16_t> x, y;
  for (const auto& link : a) x.insert(x.end(), link.begin(), link.end());
  for (const auto& link : b) y.insert(y.end(), link.begin(), link.end());
  const size_t common = std::min(x.size(), y.size());
  const auto at =
      std::mismatch(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(common), y.begin());
  if (at.first == x.begin() + static_cast<std::ptrdiff_t>(common)) return -1;
  return (at.first - x.begin()) / channels;
}

const char* CountName(fixtures::VorbisfileCount count) {
  switch (count) {
    case fixtures::VorbisfileCount::kGranules:
      return "the granule positions' count";
    case fixtures::VorbisfileCount::kUntrimmed:
      return "every frame of every packet";
    case fixtures::VorbisfileCount::kFewer:
      return "fewer than the granule positions give";
    case fixtures::VorbisfileCount::kMore:
      return "more than the granule positions give";
  }
  return "?";
}

TEST_P(LimitCaseFile, ReadersFindTheCasesLinksAndFrames) {
  const LimitCase& c = GetParam();
  const LimitFile made = c.make();
  const Reference ref = ReadReference(made.file.bytes);
  EXPECT_EQ(ref.links, made.links) << c.name << ": beginning-of-stream runs in the pages (libogg)";
  const support::ReferencePcm vf = support::ReadReferencePcm(WriteCaseFile(c, made));
  ASSERT_TRUE(vf.opened) << c.name << ": libvorbisfile does not open the file";
  EXPECT_EQ(vf.links, made.vorbisfileLinks) << c.name << ": links libvorbisfile finds";

  // The plain decode of the file's own packets: a new part at each
  // identification header, as a player fed packet by packet restarts.
  std::vector<Bytes> packets;
  std::vector<int64_t> partEnds;  // the frames each part's granule positions give
  int64_t streamStart = 0, lastGranule = 0;
  for (const RefPacket& p : ref.packets) {
    if (!p.vorbis) continue;
    if (p.bytes.size() >= 7 && p.bytes[0] == 1 &&
        std::equal(p.bytes.begin() + 1, p.bytes.begin() + 7, "vorbis")) {
      // Within one logical stream the granule positions go on across parts.
      streamStart = p.bos ? 0 : lastGranule;
      partEnds.push_back(0);
    }
    if (!p.header && p.granulepos >= 0 && !partEnds.empty()) {
      lastGranule = p.granulepos;
      partEnds.back() = p.granulepos - streamStart;
    }
    packets.push_back(p.bytes);
  }
  auto plain = DecodePackets(packets);
  const int64_t untrimmed = Frames(plain, vf.channels);
  const int64_t got = Frames(vf.pcm, vf.channels);
  int64_t expected = made.frames;
  bool exact = true;
  switch (made.vorbisfileCount) {
    case fixtures::VorbisfileCount::kGranules:
      break;
    case fixtures::VorbisfileCount::kUntrimmed:
      expected = untrimmed;
      break;
    case fixtures::VorbisfileCount::kFewer:
      exact = false;
      EXPECT_LT(got, made.frames);
      break;
    case fixtures::VorbisfileCount::kMore:
      exact = false;
      EXPECT_GT(got, made.frames);
      break;
  }
  if (exact) {
    EXPECT_EQ(got, expected);
  }
  // Each part trimmed to its granule positions, as libvorbisfile trims a link.
  for (size_t i = 0; i < plain.size() && i < partEnds.size(); ++i) {
    const size_t keep = static_cast<size_t>(partEnds[i]) * static_cast<size_t>(vf.channels);
    if (plain[i].size() > keep) plain[i].resize(keep);
  }
  EXPECT_EQ(FirstDifference(vf.pcm, plain, vf.channels), made.vorbisfileDeparts)
      << c.name << ": the first frame where libvorbisfile's PCM differs from the packets' decode";
  if (HasFailure()) {
    ADD_FAILURE() << c.name << ": libvorbisfile gives " << got << " frames, expected "
                  << CountName(made.vorbisfileCount) << "; the granule positions give "
                  << made.frames << ", the packets " << untrimmed;
  }
}

INSTANTIATE_TEST_SUITE_P(Crafted, LimitCaseFile, testing::ValuesIn(fixtures::LimitCases()),
                         fixtures::CaseName());

}  // namespace
}  // namespace interop
