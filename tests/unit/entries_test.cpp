// The six demuxer entries: their argument checks, the demuxer they hand out
// whatever opening found, and what releasing it gives back to the library.
#include "plugin/entries.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "demux/ogg_demuxer.h"
#include "testkit/failing_new.h"
#include "testkit/library_test.h"
#include "testkit/memory_host.h"
#include "testkit/named_cases.h"
#include "testkit/ogg_builder.h"
#include "testkit/recording_library.h"

namespace {

using fixtures::operator<<;

using namespace fixtures;
using namespace support;
using oggdemux::OGGDemuxer;

// Drives the six entries on files held in memory and checks three things: what each entry returns,
// which calls the host logs, and which calls the library records. A typical test builds a
// MemoryHost, passes its callbacks to CreateDemuxer, uses the handle and ends with ReleaseDemuxer.
// The parameterised suites vary one input at a time: the format code, a callback that is absent,
// the file, or a library function made to fail. The library's call list, failure settings and live
// count are shared state, and the fixture expects that count to be back at 0 after each test, so a
// test must release every record it was handed. The stream returned here is encoded once and
// serves the whole program.
const VorbisStream& DefaultStream() {
  static const VorbisStream stream = [] {
    VorbisParams params;
    params.seconds = 2.0;
    return EncodeVorbis(params);
  }();
  return stream;
}

// Takes no arguments and returns its own copy of the bytes, so it fits the `Bytes (*file)()`
// column of the tables below.
Bytes VorbisFile() { return MakeVorbisFile(DefaultStream()).bytes; }

// An Ogg stream that is not Vorbis: three packets are captured, nothing is
// accepted.
Bytes NotVorbisFile() {
  OggFile file;
  StreamWriter writer(&file, 0x77);
  for (uint8_t i = 1; i <= 4; ++i) {
    // Sizes run 50, 100, 150, 200, and each packet is flushed before the next is added. Four
    // packets are one more than the three that get captured, so the stream does not end with the
    // capture.
    writer.Add(MakePacket(50u * i, i, i == 4 ? 100 : -1));
    writer.Flush();
  }
  return file.bytes;
}

// A sample whose every byte is a mark, to see that nothing was written.
struct MarkedSample {
  // The order matters: the marks go in first, then the real buffer pointer, and `before` is copied
  // last so that it includes that pointer. Copying whole bytes also carries any padding along,
  // which lets Untouched use memcmp. Do not copy a MarkedSample: the copy's `sample.buffer` would
  // still point into the original's vector.
  MarkedSample() {
    std::memset(&sample, 0x5A, sizeof sample);
    sample.buffer = buffer.data();
    std::memcpy(&before, &sample, sizeof sample);
  }
  // Compares the sample record alone; the bytes that `sample.buffer` points to are not part of the
  // check.
  bool Untouched() const { return std::memcmp(&sample, &before, sizeof sample) == 0; }
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kSampleBufferSize);
  MediaSample sample;
  MediaSample before;
};

// A demuxer whose opening kept nothing: every entry answers 0 or null and
// calls nothing; then it is released.
void ExpectOpenedNothingAndRelease(DemuxerHandle d) {
  // The handle is the demuxer's own address behind an opaque type, so the tests can cast it back
  // and look at the fields directly.
  const auto* demuxer = static_cast<const OGGDemuxer*>(d);
  EXPECT_EQ(demuxer->openState, oggdemux::OpenState::kNotOpened);
  EXPECT_EQ(demuxer->callbacks, nullptr);
  EXPECT_EQ(demuxer->capturedHeaders, nullptr);
  EXPECT_EQ(oggdemux::GetSampleBufferSize(d), 0);
  EXPECT_EQ(oggdemux::GetCodecPrivate(d, 0), nullptr);
  // Times are in units of 100 ns, so 10000000 asks for one second.
  EXPECT_EQ(oggdemux::SeekTime(d, 10000000, 0, 0), 0);
  MarkedSample s;
  EXPECT_EQ(oggdemux::ReadSample(d, &s.sample, 0), 0);
  EXPECT_TRUE(s.Untouched());
  // The handle is dead from here on, so callers must not touch `d` after this helper. They check
  // the call logs afterwards, and those checks then cover the release as well.
  oggdemux::ReleaseDemuxer(d);
}

class Entries : public fixtures::LibraryTest {
 protected:
  // Runs after the test body, when its locals are gone. A test that forgets to release a codec
  // private record or a description fails here, even if its own checks pass.
  void TearDown() override { EXPECT_EQ(Library().Live(), 0) << "a record outlived its owner"; }
};

// --- Argument checks --------------------------------------------------------------

TEST_F(Entries, NullDemuxerGivesZeroOrNullAndCallsNothing) {
  MarkedSample s;
  EXPECT_EQ(oggdemux::GetSampleBufferSize(nullptr), 0);
  EXPECT_EQ(oggdemux::ReadSample(nullptr, &s.sample, 0), 0);
  EXPECT_TRUE(s.Untouched());
  EXPECT_EQ(oggdemux::SeekTime(nullptr, 10000000, 0, 0), 0);
  EXPECT_EQ(oggdemux::GetCodecPrivate(nullptr, 0), nullptr);
  // Releasing null is allowed and must do nothing; the empty call list below covers this call too.
  oggdemux::ReleaseDemuxer(nullptr);
  EXPECT_TRUE(Library().calls.empty());
}

TEST_F(Entries, NullSampleReadsNothing) {
  MemoryHost host(VorbisFile());
  DemuxerHandle d = oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
  ASSERT_NE(d, nullptr);
  // Opening has already read from the host, so its calls are dropped here; otherwise the empty log
  // expected below could not be told from opening's own reads.
  host.ClearLog();
  EXPECT_EQ(oggdemux::ReadSample(d, nullptr, 0), 0);
  EXPECT_TRUE(host.calls.empty());
  // Nothing was consumed: reading starts with the identification header.
  MarkedSample s;
  ASSERT_EQ(oggdemux::ReadSample(d, &s.sample, 0), 1);
  EXPECT_EQ(Bytes(s.buffer.begin(), s.buffer.begin() + s.sample.length),
            DefaultStream().identification.bytes);
  oggdemux::ReleaseDemuxer(d);
}

TEST_F(Entries, NoMemoryForTheDemuxerGivesNullAndCallsNothing) {
  MemoryHost host(VorbisFile());
  // Armed only after the host and its file exist, so that the first nothrow allocation it sees is
  // the demuxer's. A count of 1 shows that creation asked once and gave up without a second try.
  ScopedNothrowNewFailure failure(1);
  EXPECT_EQ(oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, 0, 0), nullptr);
  EXPECT_EQ(failure.calls(), 1);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(Library().calls.empty());
}

// --- A format code the format table does not hold -----------------------------------

class EntriesUnknownFormat : public Entries, public ::testing::WithParamInterface<FourCC> {};

// The closing entry's code, 0, is among them: it never matches.
TEST_P(EntriesUnknownFormat, OpensNothingAndAnswersEveryEntry) {
  MemoryHost host(VorbisFile());
  DemuxerHandle d = oggdemux::CreateDemuxer(host.Callbacks(), GetParam(), 0, 0);
  ASSERT_NE(d, nullptr);
  ExpectOpenedNothingAndRelease(d);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(Library().calls.empty());
}

// The format lookup compares the whole code: lower case letters, the letters in reverse order, or
// a NUL in the last place are all different codes. The Vorbis code names a codec, not a container,
// and finds nothing either.
INSTANTIATE_TEST_SUITE_P(Entries, EntriesUnknownFormat,
                         ::testing::Values(FourCC{0}, MakeFourCC('o', 'g', 'g', ' '),
                                           MakeFourCC(' ', 'G', 'G', 'O'),
                                           MakeFourCC('O', 'G', 'G', '\0'), kVorbisFourCC));

// --- A callback record with a call missing ------------------------------------------

// A record without a call the entry needs is a file that cannot be read: no
// call through any of its callbacks, no crash. CreateDemuxer needs Read,
// Seek, GetSize and ExchangeMode; GetFileInfo also IsAvailable.
struct MissingCallback {
  const char* name;
  // The lambdas in the table capture nothing, so they convert to this plain function pointer. Each
  // edits the test's local copy of the callbacks.
  void (*clear)(HostStreamCallbacks*);
};

const MissingCallback kMissingCallbacks[] = {
    {"Read", [](HostStreamCallbacks* c) { c->Read = nullptr; }},
    {"Seek", [](HostStreamCallbacks* c) { c->Seek = nullptr; }},
    {"GetSize", [](HostStreamCallbacks* c) { c->GetSize = nullptr; }},
    {"ExchangeMode", [](HostStreamCallbacks* c) { c->ExchangeMode = nullptr; }},
    {"IsAvailable", [](HostStreamCallbacks* c) { c->IsAvailable = nullptr; }},
    {"All", [](HostStreamCallbacks* c) { *c = HostStreamCallbacks{}; }},
};

class EntriesMissingCallback : public Entries,
                               public ::testing::WithParamInterface<MissingCallback> {};

TEST_P(EntriesMissingCallback, IsAFileThatCannotBeRead) {
  // The row is recognised by its name, so this string and the one in the table must change
  // together. If they drift apart, the IsAvailable row takes the other branch and fails there,
  // because CreateDemuxer opens the file.
  const bool onlyTheProbeNeedsIt = std::string(GetParam().name) == "IsAvailable";
  MemoryHost host(VorbisFile());
  HostStreamCallbacks callbacks = host.Callbacks();
  GetParam().clear(&callbacks);

  EXPECT_EQ(oggdemux::GetFileInfo(callbacks), nullptr);
  if (onlyTheProbeNeedsIt) {
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(Library().calls.empty());
    // CreateDemuxer does not call it: the file opens.
    DemuxerHandle d = oggdemux::CreateDemuxer(callbacks, kOggFourCC, 0, 0);
    ASSERT_NE(d, nullptr);
    // A non-null handle proves little, since rejected files give one too. The description shows
    // that the file was accepted.
    EXPECT_NE(static_cast<const OGGDemuxer*>(d)->fileDescription, nullptr);
    oggdemux::ReleaseDemuxer(d);
    return;
  }
  // The host's log has not been cleared since the probe, so the checks below hold for GetFileInfo
  // and CreateDemuxer together.
  DemuxerHandle d = oggdemux::CreateDemuxer(callbacks, kOggFourCC, 0, 0);
  ASSERT_NE(d, nullptr);
  ExpectOpenedNothingAndRelease(d);
  // The probe may have asked IsAvailable, which was there; nothing else.
  for (const HostCall& call : host.calls) EXPECT_EQ(call.kind, HostCall::kIsAvailable);
  EXPECT_TRUE(Library().calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, EntriesMissingCallback, ::testing::ValuesIn(kMissingCallbacks),
                         fixtures::CaseName());

// --- Files opening rejected -----------------------------------------------------------

struct RejectedFile {
  const char* name;
  // A function rather than the bytes themselves: the file is built when its test runs, not while
  // the static tables are initialised.
  Bytes (*file)();
  bool codecPrivate;  // three packets were captured
};

const RejectedFile kRejectedFiles[] = {
    {"NotOgg", [] { return NotOggBytes(50000); }, false},
    {"EmptyFile", [] { return Bytes(); }, false},
    {"OggButNotVorbis", NotVorbisFile, true},
};

class EntriesRejectedFile : public Entries, public ::testing::WithParamInterface<RejectedFile> {};

TEST_P(EntriesRejectedFile, StillGiveADemuxerThatCannotSeek) {
  MemoryHost host(GetParam().file());
  DemuxerHandle d = oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(host.position, 0) << "rewound";
  host.ClearLog();
  // Here opening ran and rejected the file, and the full buffer size is still reported. A demuxer
  // that never started opening answers 0 instead.
  EXPECT_EQ(oggdemux::GetSampleBufferSize(d), kSampleBufferSize);
  for (int64_t t : {int64_t{0}, int64_t{10000000}, int64_t{-5000000}}) {
    EXPECT_EQ(oggdemux::SeekTime(d, t, 0, 0), 0) << t;
  }
  EXPECT_TRUE(host.calls.empty()) << "a duration of 0 makes SeekTime call nothing";
  ExtraData* record = oggdemux::GetCodecPrivate(d, 0);
  // The record depends on the three captured packets and not on acceptance: the Ogg file that is
  // not Vorbis gives one, the other two files give null.
  EXPECT_EQ(record != nullptr, GetParam().codecPrivate);
  if (record != nullptr) ReleaseExtraData(record);
  oggdemux::ReleaseDemuxer(d);
}

INSTANTIATE_TEST_SUITE_P(Entries, EntriesRejectedFile, ::testing::ValuesIn(kRejectedFiles),
                         fixtures::CaseName());

// --- Releasing -------------------------------------------------------------------------

struct ReleaseCase {
  const char* name;
  Bytes (*file)();
  FourCC format;
  const char* failing;  // a library function whose first call fails, or null
  int mfiRelease;       // expected calls at release
  int releaseExtraData;
};

// The two counts vary independently. With MFICreate failing, the headers are already captured, so
// release gives back 0 descriptions and 1 record. With MallocExtraData failing there is no record
// to capture into and the file is rejected, so both are 0.
const ReleaseCase kRelease[] = {
    {"Accepted", VorbisFile, kOggFourCC, nullptr, 1, 1},
    {"AcceptedWithoutDescription", VorbisFile, kOggFourCC, "MFICreate", 0, 1},
    {"RejectedWithCapturedPackets", NotVorbisFile, kOggFourCC, nullptr, 0, 1},
    {"RejectedWithoutRecord", VorbisFile, kOggFourCC, "MallocExtraData", 0, 0},
    {"NotOgg", [] { return NotOggBytes(9000); }, kOggFourCC, nullptr, 0, 0},
    {"EntriesUnknownFormat", VorbisFile, kVorbisFourCC, nullptr, 0, 0},
};

class EntriesRelease : public Entries, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(EntriesRelease, GivesBackExactlyWhatTheDemuxerHolds) {
  const ReleaseCase& c = GetParam();
  // Must be set before CreateDemuxer, which is where the library function gets its first call.
  if (c.failing != nullptr) Library().failAt[c.failing] = 1;
  MemoryHost host(c.file());
  DemuxerHandle d = oggdemux::CreateDemuxer(host.Callbacks(), c.format, 0, 0);
  ASSERT_NE(d, nullptr);
  const auto* demuxer = static_cast<const OGGDemuxer*>(d);
  EXPECT_EQ(demuxer->fileDescription != nullptr, c.mfiRelease == 1);
  EXPECT_EQ(demuxer->capturedHeaders != nullptr, c.releaseExtraData == 1);
  // Opening may have released things of its own, so the counts are taken just before
  // ReleaseDemuxer and only the difference is compared.
  const int mfiRelease = Library().CountOf("MFIRelease");
  const int releaseExtraData = Library().CountOf("ReleaseExtraData");
  host.ClearLog();
  oggdemux::ReleaseDemuxer(d);
  EXPECT_EQ(Library().CountOf("MFIRelease") - mfiRelease, c.mfiRelease);
  EXPECT_EQ(Library().CountOf("ReleaseExtraData") - releaseExtraData, c.releaseExtraData);
  EXPECT_TRUE(host.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, EntriesRelease, ::testing::ValuesIn(kRelease),
                         fixtures::CaseName());

TEST_F(Entries, ReleaseLeavesWhatTheHostWasGiven) {
  const Bytes file = VorbisFile();
  MemoryHost host(file);
  DemuxerHandle d = oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
  ExtraData* codecPrivate = oggdemux::GetCodecPrivate(d, 0);
  ASSERT_NE(codecPrivate, nullptr);
  MemoryHost probeHost(file);
  FileDescription* description = oggdemux::GetFileInfo(probeHost.Callbacks());
  ASSERT_NE(description, nullptr);

  // The demuxer goes first and the records are read afterwards: this shows that both are copies
  // that own their memory and do not point into the demuxer.
  oggdemux::ReleaseDemuxer(d);
  const Bytes laced = XiphLacing(DefaultStream());
  ASSERT_EQ(codecPrivate->size[0], static_cast<int32_t>(laced.size()));
  EXPECT_EQ(std::memcmp(codecPrivate->data[0], laced.data(), laced.size()), 0);
  EXPECT_EQ(description->fourcc, kOggFourCC);
  // The demuxer gave back its own description and headers, nothing more.
  EXPECT_EQ(Library().Live(), 3) << "the returned record, its buffer and the description";
  ReleaseExtraData(codecPrivate);
  MFIRelease(description);
}

// --- The creation value -----------------------------------------------------------------

// Everything a host can see of a demuxer's life: the calls it gets, the
// library calls, and what every entry returns.
std::vector<std::string> Session(const Bytes& file, int32_t creationValue) {
  // The library's log is part of the result, so it has to start empty. Without the reset, a second
  // session would also list the calls of the first and never equal the baseline.
  ResetLibrary();
  MemoryHost host(file);
  std::vector<std::string> out;
  DemuxerHandle d = oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, creationValue, 0);
  EXPECT_EQ(static_cast<const OGGDemuxer*>(d)->creationValue, creationValue);
  out.push_back("size " + std::to_string(oggdemux::GetSampleBufferSize(d)));
  if (ExtraData* record = oggdemux::GetCodecPrivate(d, 0)) {
    // Header bytes can contain zeros, so the length is passed explicitly; a string built from the
    // pointer alone would stop at the first one.
    out.push_back("private " + std::string(static_cast<const char*>(record->data[0]),
                                           static_cast<size_t>(record->size[0])));
    ReleaseExtraData(record);
  }
  // Half a second forward, then back to 0, so that the packets read below come after two seeks.
  out.push_back("seek " + std::to_string(oggdemux::SeekTime(d, 5000000, 0, 0)));
  out.push_back("seek " + std::to_string(oggdemux::SeekTime(d, 0, 0, 0)));
  MarkedSample s;
  while (oggdemux::ReadSample(d, &s.sample, 0) == 1) {
    out.push_back("packet " + std::to_string(s.sample.time) + " " +
                  std::string(s.buffer.begin(), s.buffer.begin() + s.sample.length));
  }
  oggdemux::ReleaseDemuxer(d);
  // Both logs are copied only after the release, so the calls that ReleaseDemuxer makes are
  // compared as well.
  for (const std::string& call : host.Requests()) out.push_back("host " + call);
  for (const std::string& call : Library().calls) out.push_back("library " + call);
  return out;
}

TEST_F(Entries, CreationValueChangesNothing) {
  // One file that opens and one that is rejected, so both outcomes are compared with the session
  // whose creation value is 0.
  for (const Bytes& file : {VorbisFile(), NotVorbisFile()}) {
    const std::vector<std::string> baseline = Session(file, 0);
    for (int32_t value : {1, -1, 15, INT32_MIN, INT32_MAX}) {
      EXPECT_EQ(Session(file, value), baseline) << "creation value " << value;
    }
  }
}

}  // namespace
