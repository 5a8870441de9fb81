// The codebook bound: what real setup headers declare, what crafted ones
// declare, where the bound lies, and headers cut short. libvorbis is the
// judge of what a header is: every real header the check passes, libvorbis
// accepts too.
#include "codebook_limits/codebook_limits.h"

#include <gtest/gtest.h>
#include <vorbis/codec.h>

#include <vector>

#include "testkit/named_cases.h"
#include "testkit/ogg_builder.h"

namespace {

using fixtures::operator<<;
using codebook_limits::CheckSetupHeader;
using codebook_limits::kMaxTotalEntries;
using codebook_limits::kMaxTotalLookupValues;
using codebook_limits::SetupVerdict;
using support::Bytes;
using support::CraftedCodebook;
using support::CraftedSetupHeader;

codebook_limits::SetupCheck Check(const Bytes& packet) {
  return CheckSetupHeader(packet.data(), packet.size());
}

// libvorbis's verdict on the three headers of `s`, the setup header replaced.
int LibvorbisSetupResult(const support::VorbisStream& s, const Bytes& setup) {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  const Bytes* packets[] = {&s.identification.bytes, &s.comment.bytes, &setup};
  int result = 0;
  for (int i = 0; i < 3 && result == 0; ++i) {
    ogg_packet op{};
    op.packet = const_cast<unsigned char*>(packets[i]->data());
    op.bytes = static_cast<long>(packets[i]->size());
    op.b_o_s = i == 0 ? 1 : 0;
    op.packetno = i;
    result = vorbis_synthesis_headerin(&info, &comment, &op);
  }
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return result;
}

struct RealCase {
  const char* name;
  support::VorbisParams params;
};

const RealCase kReal[] = {
    {"Mono8kLowest", {8000, 1, 0.2, -0.1f}},
    {"Stereo44kDefault", {44100, 2, 0.2, 0.3f}},
    {"Stereo48kHighest", {48000, 2, 0.2, 1.0f}},
    {"Stereo96kHighest", {96000, 2, 0.2, 1.0f}},
};

class RealSetupHeader : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealSetupHeader, IsReadWholeAndFarBelowTheBounds) {
  const support::VorbisStream s = support::EncodeVorbis(GetParam().params);
  const auto check = Check(s.setup.bytes);
  EXPECT_EQ(check.verdict, SetupVerdict::kWithinBounds);
  EXPECT_TRUE(check.demand.complete);
  EXPECT_EQ(check.demand.booksRead, check.demand.declaredBooks);
  EXPECT_GT(check.demand.totalEntries, 0);
  EXPECT_LT(check.demand.totalEntries * 20, kMaxTotalEntries);
  EXPECT_LT(check.demand.totalLookupValues * 20, kMaxTotalLookupValues);
  EXPECT_EQ(LibvorbisSetupResult(s, s.setup.bytes), 0);
}

INSTANTIATE_TEST_SUITE_P(CodebookLimits, RealSetupHeader, ::testing::ValuesIn(kReal),
                         fixtures::CaseName());

struct CraftedCase {
  const char* name;
  std::vector<CraftedCodebook> books;
  SetupVerdict verdict;
  int64_t totalEntries;  // as far as the check read
  int64_t totalLookupValues;
};

constexpr uint32_t kHugeBook = (1u << 23) - 1;
constexpr uint32_t kQuarter = static_cast<uint32_t>(kMaxTotalEntries / 4);

const CraftedCase kCrafted[] = {
    // 256 books of 2^23 - 1 entries in about 12 bytes each: libvorbis would
    // allocate 2 GB. The check stops at the first book past the bound.
    {"GigabyteOfOrderedLengths", std::vector<CraftedCodebook>(256, {1, kHugeBook, false}),
     SetupVerdict::kOverBounds, kHugeBook, 0},
    {"EntriesAtTheBound", std::vector<CraftedCodebook>(4, {1, kQuarter, false}),
     SetupVerdict::kWithinBounds, kMaxTotalEntries, 0},
    {"OneEntryOverTheBound",
     {{1, kQuarter, false}, {1, kQuarter, false}, {1, kQuarter, false}, {1, kQuarter + 1, false}},
     SetupVerdict::kOverBounds,
     kMaxTotalEntries + 1,
     0},
    // Few entries, many dimensions, one stored value: 16.7 M values to unpack.
    {"LookupOfManyDimensions", {{255, 65535, true}}, SetupVerdict::kOverBounds, 65535, 65535 * 255},
    {"LookupAtTheBound",
     {{64, static_cast<uint32_t>(kMaxTotalLookupValues / 64), true}},
     SetupVerdict::kWithinBounds,
     kMaxTotalLookupValues / 64,
     kMaxTotalLookupValues},
};

class CraftedSetupHeaderCheck : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedSetupHeaderCheck, CountsWhatTheBooksDeclare) {
  const CraftedCase& c = GetParam();
  const auto check = Check(CraftedSetupHeader(c.books).bytes);
  EXPECT_EQ(check.verdict, c.verdict);
  EXPECT_EQ(check.demand.declaredBooks, static_cast<int32_t>(c.books.size()));
  EXPECT_EQ(check.demand.totalEntries, c.totalEntries);
  EXPECT_EQ(check.demand.totalLookupValues, c.totalLookupValues);
  // Nothing follows the books, so a header within the bounds is read whole.
  EXPECT_EQ(check.demand.complete, c.verdict == SetupVerdict::kWithinBounds);
}

INSTANTIATE_TEST_SUITE_P(CodebookLimits, CraftedSetupHeaderCheck, ::testing::ValuesIn(kCrafted),
                         fixtures::CaseName());

// Cut anywhere, a header counts the books whose sizes it still holds: the
// bomb is refused as soon as the bytes of its first huge book are there, and
// never read past its end.
TEST(CodebookLimits, AHeaderCutShortCountsTheBooksItHolds) {
  const Bytes bomb = CraftedSetupHeader({{1, 1000, false}, {1, kHugeBook, false}}).bytes;
  const Bytes firstBook = CraftedSetupHeader({{1, 1000, false}}).bytes;
  for (size_t size = 0; size <= bomb.size(); ++size) {
    const auto check = CheckSetupHeader(bomb.data(), size);
    SCOPED_TRACE(size);
    if (size < 8) {
      EXPECT_EQ(check.demand.declaredBooks, 0);
      EXPECT_EQ(check.verdict,
                size < 7 ? SetupVerdict::kNotSetupHeader : SetupVerdict::kWithinBounds);
      continue;
    }
    EXPECT_EQ(check.demand.declaredBooks, 2);
    EXPECT_FALSE(check.demand.complete);
    if (check.verdict == SetupVerdict::kOverBounds) {
      EXPECT_EQ(check.demand.booksRead, 2);
      EXPECT_GT(size, firstBook.size() - 1);
    } else {
      EXPECT_EQ(check.verdict, SetupVerdict::kWithinBounds);
      EXPECT_LE(check.demand.totalEntries, 1000);
    }
  }
  EXPECT_EQ(Check(bomb).verdict, SetupVerdict::kOverBounds);
}

TEST(CodebookLimits, OtherPacketsAreNotChecked) {
  const support::VorbisStream s = support::EncodeVorbis({8000, 1, 0.2, 0.0f});
  Bytes notVorbis = CraftedSetupHeader({{1, kHugeBook, false}}).bytes;
  notVorbis[3] = 'X';
  const Bytes packets[] = {s.identification.bytes, s.comment.bytes, s.audio.front().bytes, Bytes(),
                           notVorbis};
  for (const Bytes& p : packets) {
    EXPECT_EQ(Check(p).verdict, SetupVerdict::kNotSetupHeader);
  }
  EXPECT_EQ(CheckSetupHeader(nullptr, 0).verdict, SetupVerdict::kNotSetupHeader);
}

}  // namespace
