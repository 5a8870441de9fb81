// GetFileInfo, the probe: IsAvailable first, then the opening a demuxer
// makes, a copy of its description handed back, and nothing left behind on
// any path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demux/ogg_demuxer.h"
#include "plugin/entries.h"
#include "testkit/crafted_files.h"
#include "testkit/demuxer_fixtures.h"
#include "testkit/failing_new.h"
#include "testkit/host_calls.h"
#include "testkit/library_test.h"
#include "testkit/memory_host.h"
#include "testkit/ogg_builder.h"
#include "testkit/recording_library.h"

namespace {

using namespace fixtures;
using namespace support;

// Checks GetFileInfo from outside, through its result, the host's call log and the library's
// counters. The calls CreateDemuxer makes on the same bytes are the reference: a probe must make
// one availability call and then exactly those. The failure cases break one step at a time and
// expect null with the live count unchanged. Live counts are compared with a value taken
// beforehand, and a test releases the descriptions it gets before comparing them again. The
// encoded stream and the file made from it are built once and shared.
const VorbisStream& Encoded() {
  static const VorbisStream stream = EncodeVorbis({8000, 1, 2.0, 0.0f});
  return stream;
}

// Returns a reference to a static, so the table of failures can keep its address.
const Bytes& GoodFile() {
  static const Bytes bytes = MakeVorbisFile(Encoded()).bytes;
  return bytes;
}

class FileInfo : public fixtures::LibraryTest {};

TEST_F(FileInfo, IsAvailableZeroStopsBeforeAnyOtherCall) {
  MemoryHost host(GoodFile());
  // Only 0 means unavailable; the next test shows that 7 and -1 pass as well as 1.
  host.available = 0;
  EXPECT_EQ(oggdemux::GetFileInfo(host.Callbacks()), nullptr);
  EXPECT_EQ(host.calls, CallLog{AvailableCall(0)});
  EXPECT_TRUE(Library().calls.empty());
}

TEST_F(FileInfo, AnyOtherAvailabilityOpensTheFileAsADemuxerWouldAndHandsBackACopy) {
  // What a demuxer made by CreateDemuxer holds after opening the same file.
  MemoryHost reference(GoodFile());
  DemuxerHandle demuxer = oggdemux::CreateDemuxer(reference.Callbacks(), kOggFourCC, 0, 0);
  ASSERT_NE(demuxer, nullptr);
  const FileDescription* own = static_cast<oggdemux::OGGDemuxer*>(demuxer)->fileDescription;
  ASSERT_NE(own, nullptr);
  // The division is done on integers first, down to whole 100 ns units, and only then turned into
  // seconds, so that the exact comparison below can hold. At 8000 Hz one sample is 1,250 units: a
  // last granule of 16,000 would give 20,000,000 units, or 2.0 seconds.
  const double seconds =
      static_cast<double>(Encoded().lastGranule * 10000000 / Encoded().rate) / 10000000.0;
  ASSERT_EQ(own->duration, seconds);

  for (int32_t available : {1, 7, -1}) {
    SCOPED_TRACE(available);
    ResetLibrary();
    // The reference demuxer is still alive during this loop, so the counts are held against this
    // value and not against 0.
    const int liveBefore = Library().Live();
    MemoryHost host(GoodFile());
    host.available = available;
    FileDescription* copy = oggdemux::GetFileInfo(host.Callbacks());
    ASSERT_NE(copy, nullptr);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls[0], AvailableCall(available));
    // The reference host has served nothing but CreateDemuxer, so its log is exactly one opening.
    EXPECT_EQ(CallLog(host.calls.begin() + 1, host.calls.end()), reference.calls);
    EXPECT_EQ(Library().CountOf("MFIClone"), 1);
    EXPECT_EQ(Library().CountOf("MFIRelease"), 1);        // the demuxer's own
    EXPECT_EQ(Library().CountOf("ReleaseExtraData"), 1);  // its captured headers
    EXPECT_EQ(Library().Live(), liveBefore + 1);          // only the copy

    EXPECT_EQ(copy->fourcc, kOggFourCC);
    EXPECT_EQ(std::u16string(copy->name), u"OGG File");
    EXPECT_EQ(std::u16string(copy->name2), u"OGG File");
    EXPECT_EQ(copy->duration, seconds);
    ASSERT_NE(copy->program, nullptr);
    EXPECT_EQ(copy->program->duration, seconds);
    EXPECT_EQ(ProgramCountOf(copy), 1);
    const auto streams = StreamsOf(copy);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(std::memcmp(&streams[0]->description, &StreamsOf(own)[0]->description,
                          sizeof(StreamDescription)),
              0);
    EXPECT_EQ(std::u16string(streams[0]->description.name), u"Vorbis Audio");
    EXPECT_EQ(streams[0]->description.sampleRate, 8000);
    EXPECT_EQ(streams[0]->description.channels, 1);
    MFIRelease(copy);
    EXPECT_EQ(Library().Live(), liveBefore);
  }
  // Released only after the loop, because `own` points into this demuxer and is compared with the
  // copy on each round.
  oggdemux::ReleaseDemuxer(demuxer);
}

TEST_F(FileInfo, EveryFailureGivesNullAndLeavesNothingLive) {
  OggFile notVorbis;
  {
    StreamWriter writer(&notVorbis, 5);
    WriteAudioPages(&writer, Granules(8, 0, 1000));
  }
  // The last value, 45000, is by itself more than the 40,960 bytes within which the headers must
  // end.
  const Bytes lateHeaders = MakeVorbisFile(EncodeVorbis({8000, 1, 0.5, 0.0f, 45000})).bytes;
  struct Case {
    const char* name;
    const Bytes* file;
    const char* failing;  // the library function whose first call fails
    bool failAllocation;
  };
  const Bytes notOgg = NotOggBytes(50000);
  const Case cases[] = {
      {"not Ogg", &notOgg, nullptr, false},
      {"Ogg, not Vorbis", &notVorbis.bytes, nullptr, false},
      {"setup header past 40,960 bytes", &lateHeaders, nullptr, false},
      {"no record for the headers", &GoodFile(), "MallocExtraData", false},
      {"no buffer for a header", &GoodFile(), "ZemoMalloc", false},
      {"no description", &GoodFile(), "MFICreate", false},
      {"no copy", &GoodFile(), "MFIClone", false},
      {"no memory for the demuxer", &GoodFile(), nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLibrary();
    const int liveBefore = Library().Live();
    // Set after the reset, so that the count starts afresh and the first call made by this probe
    // is the one that fails.
    if (c.failing != nullptr) Library().failAt[c.failing] = 1;
    MemoryHost host(*c.file);
    host.available = 1;
    FileDescription* result;
    if (c.failAllocation) {
      // The failure covers the probe alone; the host and its copy of the file are made before it.
      ScopedNothrowNewFailure failing(1);
      result = oggdemux::GetFileInfo(host.Callbacks());
    } else {
      result = oggdemux::GetFileInfo(host.Callbacks());
    }
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(Library().Live(), liveBefore);
    // A description made is released with the demuxer, exactly once.
    const bool createFailed = c.failing != nullptr && std::string(c.failing) == "MFICreate";
    // CountOf includes calls that failed. In the MFICreate row one call was made and nothing came
    // of it, so 1 - 1 = 0 releases are expected; in the MFIClone row the description was made, so
    // 1 release is expected.
    EXPECT_EQ(Library().CountOf("MFIRelease"),
              Library().CountOf("MFICreate") - (createFailed ? 1 : 0));
    if (c.failAllocation) {
      // The demuxer is allocated after the availability call and before the first read, so the log
      // stops at that one call.
      EXPECT_EQ(host.calls, CallLog{AvailableCall(1)});
      EXPECT_TRUE(Library().calls.empty());
    }
  }
}

TEST_F(FileInfo, EachProbeMakesItsOwnCopy) {
  const int liveBefore = Library().Live();
  MemoryHost first(GoodFile()), second(GoodFile());
  FileDescription* a = oggdemux::GetFileInfo(first.Callbacks());
  FileDescription* b = oggdemux::GetFileInfo(second.Callbacks());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(Library().CountOf("MFIClone"), 2);
  EXPECT_EQ(first.calls, second.calls);
  // Kept before `a` is released: reading `b` afterwards shows that the two copies share no memory.
  const double duration = b->duration;
  MFIRelease(a);
  EXPECT_EQ(b->duration, duration);
  EXPECT_EQ(std::u16string(b->name), u"OGG File");
  ASSERT_EQ(StreamsOf(b).size(), 1u);
  MFIRelease(b);
  EXPECT_EQ(Library().Live(), liveBefore);
}

}  // namespace
