// Codec private data: the three captured header packets joined with Xiph
// lacing, in a new record the caller owns. The packets come from files made
// here: crafted streams of chosen packet sizes (rejected as not Vorbis, yet
// their first three packets are captured) and real libvorbisenc streams.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "demux/ogg_demuxer.h"
#include "plugin/entries.h"
#include "testkit/library_test.h"
#include "testkit/memory_host.h"
#include "testkit/named_cases.h"
#include "testkit/ogg_builder.h"
#include "testkit/recording_library.h"

namespace {

using fixtures::operator<<;

using namespace support;
using oggdemux::OGGDemuxer;

// Packet i of a crafted stream: its bytes count up from a start of its own,
// so that a packet copied from the wrong place or in the wrong order shows.
Bytes CraftedPacket(size_t i, size_t size) {
  Bytes bytes(size);
  // The cast wraps modulo 256: packet 1 starts at 0x40, packet 2 at 0x80, and byte 128 of packet 2
  // is 0x00 again.
  for (size_t j = 0; j < size; ++j) bytes[j] = static_cast<uint8_t>(0x40 * i + j);
  return bytes;
}

// A stream that is not Vorbis, one packet a page.
Bytes CraftedFile(const std::vector<size_t>& sizes) {
  OggFile file;
  StreamWriter writer(&file, 0x77);
  for (size_t i = 0; i < sizes.size(); ++i) {
    Packet p;
    p.bytes = CraftedPacket(i, sizes[i]);
    writer.Add(p);
    // Flushing after every packet is what puts each one on a page of its own.
    writer.Flush();
  }
  return file.bytes;
}

// Copies entry 0 into a vector, so the result can still be compared after the record is released.
// The record must not be null; the tests assert that first.
Bytes BufferOf(const ExtraData* record) {
  const auto* p = static_cast<const uint8_t*>(record->data[0]);
  return Bytes(p, p + record->size[0]);
}

// The joined data is one buffer in entry 0, so every later entry must stay null with size 0.
void ExpectOnlyEntryZero(const ExtraData* record) {
  for (int i = 1; i < kExtraDataEntries; ++i) {
    EXPECT_EQ(record->data[i], nullptr) << "entry " << i;
    EXPECT_EQ(record->size[i], 0) << "entry " << i;
  }
}

// Every test derived from this fixture must release its records and its demuxer before it returns,
// since the teardown expects no live library objects. A test that leaves early through a failed
// ASSERT can therefore report a second failure here.
class CodecPrivate : public fixtures::LibraryTest {
 protected:
  void TearDown() override { EXPECT_EQ(Library().Live(), 0) << "a record outlived its owner"; }

  // The host is replaced before its callbacks are taken. A second Open in the same test would
  // overwrite the host that the first handle was opened with.
  DemuxerHandle Open(const Bytes& file) {
    host_ = MemoryHost(file);
    return oggdemux::CreateDemuxer(host_.Callbacks(), kOggFourCC, 0, 0);
  }

  // The library calls made since `mark` calls were logged.
  static std::vector<std::string> CallsSince(size_t mark) {
    // The mark is the log's size taken before the call under test, which makes it the index of the
    // first new entry.
    const auto& calls = Library().calls;
    return std::vector<std::string>(calls.begin() + static_cast<ptrdiff_t>(mark), calls.end());
  }

  // A member rather than a local of Open, so that it is still there while the test uses the
  // handle.
  MemoryHost host_;
};

// --- CodecPrivateLacing -------------------------------------------------------------------

struct LacingCase {
  const char* name;
  size_t s0, s1, s2;
  Bytes lacing;  // after the leading 0x02
  // One leading byte, the lacing bytes and the three packets: 1 + 2 + 30 + 100 + 3000 = 3133 in
  // the first case.
  size_t total;
};

// A length is written as 0xFF for each full 255 and then a last byte below 255, even when that
// byte is 0: 254 is FE, 255 is FF 00 and 510 is FF FF 00. The third length is not written, since
// it is whatever remains of the buffer.
const LacingCase kLacing[] = {
    {"Lengths30_100_3000", 30, 100, 3000, {0x1E, 0x64}, 3133},
    {"First255", 255, 10, 5, {0xFF, 0x00, 0x0A}, 274},
    {"Second255", 10, 255, 5, {0x0A, 0xFF, 0x00}, 274},
    {"Both510", 510, 510, 1, {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00}, 1028},
    {"Both254", 254, 254, 1, {0xFE, 0xFE}, 512},
    {"SecondEmpty", 30, 0, 40, {0x1E, 0x00}, 73},
    {"FirstEmpty", 0, 30, 40, {0x00, 0x1E}, 73},
    {"ThirdNeverLaced", 1, 1, 20000, {0x01, 0x01}, 20005},
};

class CodecPrivateLacing : public CodecPrivate, public ::testing::WithParamInterface<LacingCase> {};

TEST_P(CodecPrivateLacing, LengthsOfTheFirstTwoThenThePackets) {
  const LacingCase& c = GetParam();
  // Two more packets behind the three: they must not be part of the data.
  DemuxerHandle d = Open(CraftedFile({c.s0, c.s1, c.s2, 7, 9}));
  // A stream rejected as not Vorbis still yields a handle, and its captured packets can be asked
  // for.
  ASSERT_NE(d, nullptr);
  Bytes expected = {0x02};
  expected.insert(expected.end(), c.lacing.begin(), c.lacing.end());
  for (size_t i = 0; i < 3; ++i) {
    const Bytes p = CraftedPacket(i, i == 0 ? c.s0 : i == 1 ? c.s1 : c.s2);
    expected.insert(expected.end(), p.begin(), p.end());
  }
  // Checks the table's hand-computed total against the assembled bytes before the demuxer's output
  // is judged by either.
  ASSERT_EQ(expected.size(), c.total);

  const size_t mark = Library().calls.size();
  ExtraData* record = oggdemux::GetCodecPrivate(d, 0);
  ASSERT_NE(record, nullptr);
  // One record and one buffer, in that order, with no temporary allocation from the library.
  EXPECT_EQ(CallsSince(mark), (std::vector<std::string>{"MallocExtraData", "ZemoMalloc"}));
  EXPECT_EQ(record->size[0], static_cast<int32_t>(c.total));
  EXPECT_EQ(BufferOf(record), expected);
  ExpectOnlyEntryZero(record);
  ReleaseExtraData(record);
  oggdemux::ReleaseDemuxer(d);
}

INSTANTIATE_TEST_SUITE_P(CodecPrivate, CodecPrivateLacing, ::testing::ValuesIn(kLacing),
                         fixtures::CaseName());

// --- Real streams ---------------------------------------------------------------

struct RealCase {
  const char* name;
  VorbisParams params;
};

VorbisParams Params(long rate, int channels, size_t commentBytes) {
  VorbisParams p;
  p.rate = rate;
  p.channels = channels;
  p.seconds = 0.5;
  p.commentBytes = commentBytes;
  return p;
}

const RealCase kReal[] = {
    {"Stereo44100", Params(44100, 2, 0)},
    {"Mono8000", Params(8000, 1, 0)},
    {"CommentOverTwoLacingUnits", Params(44100, 2, 600)},
};

class CodecPrivateReal : public CodecPrivate, public ::testing::WithParamInterface<RealCase> {};

TEST_P(CodecPrivateReal, EqualTheXiphLacingOfTheEncodersHeaders) {
  const VorbisStream stream = EncodeVorbis(GetParam().params);
  DemuxerHandle d = Open(MakeVorbisFile(stream).bytes);
  // Unlike the crafted streams, these must pass as Vorbis, so the data is also checked after a
  // full opening.
  ASSERT_NE(static_cast<OGGDemuxer*>(d)->fileDescription, nullptr) << "accepted";
  ExtraData* record = oggdemux::GetCodecPrivate(d, 0);
  ASSERT_NE(record, nullptr);
  // The expected bytes are built from the encoder's own packets and owe nothing to what the
  // demuxer captured.
  EXPECT_EQ(BufferOf(record), XiphLacing(stream));
  ExpectOnlyEntryZero(record);
  ReleaseExtraData(record);
  oggdemux::ReleaseDemuxer(d);
}

INSTANTIATE_TEST_SUITE_P(CodecPrivate, CodecPrivateReal, ::testing::ValuesIn(kReal),
                         fixtures::CaseName());

// --- No third packet ------------------------------------------------------------

struct MissingCase {
  const char* name;
  // A function rather than the bytes, so each file is built when its test runs and not during
  // static initialization.
  Bytes (*file)();
};

const MissingCase kMissing[] = {
    // The third entry's pointer is set, its length is 0.
    {"ThirdOfLengthZero",
     [] {
       return CraftedFile({30, 100, 0});
     }},
    {"OnlyTwoPackets",
     [] {
       return CraftedFile({30, 100});
     }},
    {"NoCapturedRecord", [] { return NotOggBytes(5000); }},
};

class CodecPrivateNoThird : public CodecPrivate,
                            public ::testing::WithParamInterface<MissingCase> {};

TEST_P(CodecPrivateNoThird, GivesNullAndAllocatesNothing) {
  DemuxerHandle d = Open(GetParam().file());
  ASSERT_NE(d, nullptr);
  const size_t mark = Library().calls.size();
  EXPECT_EQ(oggdemux::GetCodecPrivate(d, 0), nullptr);
  // An empty log shows that the missing packet is noticed before anything is allocated, so there
  // is nothing to undo.
  EXPECT_TRUE(CallsSince(mark).empty());
  oggdemux::ReleaseDemuxer(d);
}

INSTANTIATE_TEST_SUITE_P(CodecPrivate, CodecPrivateNoThird, ::testing::ValuesIn(kMissing),
                         fixtures::CaseName());

// Pins down the premise of the ThirdOfLengthZero case: the pointer alone does not tell that the
// third packet is empty, so the null result there has to come from its length.
TEST_F(CodecPrivate, ThirdOfLengthZeroHasItsPointerSet) {
  DemuxerHandle d = Open(CraftedFile({30, 100, 0}));
  const ExtraData* captured = static_cast<OGGDemuxer*>(d)->capturedHeaders;
  ASSERT_NE(captured, nullptr);
  EXPECT_NE(captured->data[2], nullptr);
  EXPECT_EQ(captured->size[2], 0);
  oggdemux::ReleaseDemuxer(d);
}

// --- Ownership --------------------------------------------------------------------

TEST_F(CodecPrivate, EachCallBuildsAnIndependentRecord) {
  const VorbisStream stream = EncodeVorbis(Params(44100, 2, 0));
  DemuxerHandle d = Open(MakeVorbisFile(stream).bytes);
  const ExtraData* captured = static_cast<OGGDemuxer*>(d)->capturedHeaders;
  // A shallow copy of pointers and sizes. Comparing it later shows a replaced entry but not
  // altered packet bytes, which is why the setup packet's contents are compared separately.
  const ExtraData capturedBefore = *captured;

  ExtraData* first = oggdemux::GetCodecPrivate(d, 0);
  ExtraData* second = oggdemux::GetCodecPrivate(d, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(first->data[0], second->data[0]);
  // The result must not share the captured buffer, or releasing one would invalidate the other.
  EXPECT_NE(first->data[0], captured->data[0]);
  const Bytes expected = XiphLacing(stream);
  EXPECT_EQ(BufferOf(first), expected);
  ReleaseExtraData(first);
  EXPECT_EQ(BufferOf(second), expected) << "releasing one record leaves the other";

  // The captured record is only read.
  EXPECT_EQ(std::memcmp(captured, &capturedBefore, sizeof capturedBefore), 0);
  EXPECT_EQ(Bytes(static_cast<const uint8_t*>(captured->data[2]),
                  static_cast<const uint8_t*>(captured->data[2]) + captured->size[2]),
            stream.setup.bytes);
  // The demuxer goes first on purpose, so that the second record is read and released after its
  // maker is gone.
  oggdemux::ReleaseDemuxer(d);
  EXPECT_EQ(BufferOf(second), expected) << "the demuxer does not own what it returned";
  ReleaseExtraData(second);
}

// --- The library failing ----------------------------------------------------------

struct FailureCase {
  const char* name;
  const char* function;
  int nth;  // counted from the start: opening made one record and three buffers
  std::vector<std::string> calls;
};

// Opening uses up MallocExtraData call 1 and ZemoMalloc calls 1 to 3, so numbers 2 and 4 hit the
// first calls made by GetCodecPrivate. If opening allocated more, the failure would fall inside it
// and these numbers would have to move.
const FailureCase kFailures[] = {
    {"NoRecord", "MallocExtraData", 2, {"MallocExtraData"}},
    // The record already obtained is released with the failure.
    {"NoBuffer", "ZemoMalloc", 4, {"MallocExtraData", "ZemoMalloc", "ReleaseExtraData"}},
};

class CodecPrivateLibraryFailure : public CodecPrivate,
                                   public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CodecPrivateLibraryFailure, GivesNullAndKeepsNothing) {
  const FailureCase& c = GetParam();
  Library().failAt[c.function] = c.nth;
  DemuxerHandle d = Open(MakeVorbisFile(EncodeVorbis(Params(44100, 2, 0))).bytes);
  ASSERT_NE(static_cast<OGGDemuxer*>(d)->fileDescription, nullptr) << "accepted";
  // The open demuxer holds its captured record and buffers, so the failed call is measured against
  // this count and not against zero.
  const int live = Library().Live();
  const size_t mark = Library().calls.size();
  EXPECT_EQ(oggdemux::GetCodecPrivate(d, 0), nullptr);
  // The failing call is logged too, so it appears in the expected list.
  EXPECT_EQ(CallsSince(mark), c.calls);
  EXPECT_EQ(Library().Live(), live);
  // The next call, with nothing failing, succeeds.
  ExtraData* record = oggdemux::GetCodecPrivate(d, 0);
  // Only the nth call fails, and the captured headers must have survived the failed attempt for
  // this one to succeed.
  ASSERT_NE(record, nullptr);
  ReleaseExtraData(record);
  oggdemux::ReleaseDemuxer(d);
}

INSTANTIATE_TEST_SUITE_P(CodecPrivate, CodecPrivateLibraryFailure, ::testing::ValuesIn(kFailures),
                         fixtures::CaseName());

}  // namespace
