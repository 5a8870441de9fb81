// Opening, first phase: the format look-up, the copy of the callbacks, the
// capture of the three header packets within ten reads of 4096 bytes, and the
// rewind to byte 0. An accepted file goes on to the duration measurement, so
// for it only the capture's part of the host's log is fixed here; a rejected
// file's log is the capture's alone.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "demux/ogg_demuxer.h"
#include "plugin/entries.h"
#include "testkit/demuxer_fixtures.h"
#include "testkit/host_calls.h"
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

constexpr int kVorbisSerial = 0x1234;  // Paging's default
constexpr int kOtherSerial = 0x2222;

// --- Streams and files -------------------------------------------------------

const VorbisStream& DefaultStream() {  // 44.1 kHz stereo, headers end in block 1
  static const VorbisStream stream = EncodeVorbis(VorbisParams());
  return stream;
}

const VorbisStream& SmallStream() {  // 8 kHz mono, a smaller setup header
  static const VorbisStream stream = [] {
    VorbisParams params;
    params.rate = 8000;
    params.channels = 1;
    params.quality = -0.1f;
    return EncodeVorbis(params);
  }();
  return stream;
}

VorbisStream CommentedStream(size_t commentBytes) {
  VorbisParams params;
  params.seconds = 0.5;
  params.commentBytes = commentBytes;
  return EncodeVorbis(params);
}

std::vector<Bytes> HeadersOf(const VorbisStream& s) {
  return {s.identification.bytes, s.comment.bytes, s.setup.bytes};
}

// Where the page carrying the setup header ends.
size_t SetupPageEnd(const OggFile& file, int serial = kVorbisSerial) {
  return PageEndOfPacket(file, serial, 2);
}

// A default Vorbis file behind bytes that are not Ogg, so many that the page
// carrying the setup header ends exactly at byte `setupEnd`.
OggFile ShiftedSoSetupEndsAt(size_t setupEnd) {
  const OggFile vorbis = MakeVorbisFile(DefaultStream());
  OggFile file;
  file.Append(NotOggBytes(setupEnd - SetupPageEnd(vorbis)));
  AppendFile(&file, vorbis);
  return file;
}

size_t BlocksToCover(size_t end) { return (end + kBlock - 1) / kBlock; }

// --- What a capture leaves ----------------------------------------------------

std::vector<std::string> CaptureRequests(size_t reads) {
  std::vector<std::string> out(reads, "Read(4096)");
  out.push_back("Seek(0,0)");
  return out;
}

template <typename T>
std::vector<T> Prefix(const std::vector<T>& v, size_t n) {
  return std::vector<T>(v.begin(), v.begin() + static_cast<ptrdiff_t>(std::min(n, v.size())));
}

// The library calls up to the media description of an accepted file, which
// the duration phase begins with MFICreate.
std::vector<std::string> CaptureLibraryCalls() {
  std::vector<std::string> out;
  for (const std::string& name : Library().calls) {
    if (name == "MFICreate") break;
    out.push_back(name);
  }
  return out;
}

// The captured record holds exactly `packets` in its first entries; every
// other entry is as MallocExtraData made it.
void ExpectCaptured(const ExtraData* record, const std::vector<Bytes>& packets) {
  ASSERT_NE(record, nullptr);
  for (size_t i = 0; i < static_cast<size_t>(kExtraDataEntries); ++i) {
    if (i < packets.size()) {
      ASSERT_EQ(record->size[i], static_cast<int32_t>(packets[i].size())) << "entry " << i;
      if (!packets[i].empty()) {
        ASSERT_NE(record->data[i], nullptr) << "entry " << i;
        EXPECT_EQ(std::memcmp(record->data[i], packets[i].data(), packets[i].size()), 0)
            << "entry " << i;
      }
    } else {
      EXPECT_EQ(record->data[i], nullptr) << "entry " << i;
      EXPECT_EQ(record->size[i], 0) << "entry " << i;
    }
  }
}

void ExpectOwnCopyOfCallbacks(const OGGDemuxer& d, MemoryHost& host) {
  ASSERT_NE(d.callbacks, nullptr);
  const HostStreamCallbacks expected = host.Callbacks();
  EXPECT_EQ(std::memcmp(d.callbacks, &expected, sizeof expected), 0);
  EXPECT_EQ(d.sampleBufferSize, kSampleBufferSize);
}

void ExpectFramingStateEmpty(const OGGDemuxer& d) {
  EXPECT_EQ(d.syncState.fill, 0);
  EXPECT_EQ(d.syncState.returned, 0);
  EXPECT_EQ(d.streamState.serialno, 0);
  EXPECT_EQ(d.streamState.body_fill, 0);
  EXPECT_EQ(d.streamState.lacing_fill, 0);
}

OGGDemuxer* Open(MemoryHost& host) {
  return static_cast<OGGDemuxer*>(oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, 7, 0));
}

// A rejected opening: ten reads of 4096 bytes and the rewind, nothing else.
void ExpectRejected(OGGDemuxer* d, MemoryHost& host) {
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(host.Requests(), CaptureRequests(10));
  EXPECT_EQ(host.position, 0);
  ExpectOwnCopyOfCallbacks(*d, host);
  EXPECT_EQ(d->sampleRate, 0);
  EXPECT_EQ(d->duration, 0);
  EXPECT_EQ(d->pendingTime, 0);
  EXPECT_EQ(d->fileDescription, nullptr);
  EXPECT_EQ(d->openState, oggdemux::OpenState::kRejected);
  ExpectFramingStateEmpty(*d);
}

// An accepted opening: the capture's reads stop with the block that completes
// the setup header's page, the rewind follows, then the duration phase.
void ExpectAccepted(OGGDemuxer* d, MemoryHost& host, size_t reads, int32_t rate) {
  ASSERT_NE(d, nullptr);
  const std::vector<std::string> log = host.Requests();
  ASSERT_GT(log.size(), reads + 1);
  EXPECT_EQ(Prefix(log, reads + 1), CaptureRequests(reads));
  EXPECT_EQ(log[reads + 1], "GetSize()") << "the duration phase follows the rewind";
  ExpectOwnCopyOfCallbacks(*d, host);
  EXPECT_EQ(d->sampleRate, rate);
  EXPECT_NE(d->fileDescription, nullptr);
  EXPECT_EQ(d->openState, oggdemux::OpenState::kDescribed);
}

class HeaderCapture : public fixtures::LibraryTest {
 protected:
  void TearDown() override { EXPECT_EQ(Library().Live(), 0) << "a record outlived its owner"; }
};

// --- Accepted files -----------------------------------------------------------

struct Accepted {
  Bytes file;
  size_t reads;  // Read calls of the capture
  std::vector<Bytes> captured;
  int32_t rate;
  std::vector<std::string> libraryCalls;  // of the capture
  std::function<int32_t(size_t, int32_t)> readResult;
};

const std::vector<std::string> kOneStream = {"MallocExtraData", "ZemoMalloc", "ZemoMalloc",
                                             "ZemoMalloc"};

struct AcceptedCase {
  const char* name;
  Accepted (*make)();
};

// One Vorbis stream's headers, kept with one record and three buffers.
Accepted OneStream(const Bytes& file, size_t reads, const VorbisStream& stream) {
  return Accepted{file,       reads,  HeadersOf(stream), static_cast<int32_t>(stream.rate),
                  kOneStream, nullptr};
}

Accepted DefaultSetupEndingAt(size_t setupEnd, size_t reads) {
  return OneStream(ShiftedSoSetupEndsAt(setupEnd).bytes, reads, DefaultStream());
}

const AcceptedCase kAccepted[] = {
    {"HeadersInTheFirstBlock",
     [] {
       const OggFile file = MakeVorbisFile(DefaultStream());
       EXPECT_LE(SetupPageEnd(file), kBlock);
       return OneStream(file.bytes, 1, DefaultStream());
     }},
    {"SetupPageEndsAtByte8192", [] { return DefaultSetupEndingAt(8192, 2); }},
    {"SetupPageEndsAtByte8193", [] { return DefaultSetupEndingAt(8193, 3); }},
    {"SetupPageEndsAtByte40960", [] { return DefaultSetupEndingAt(kWindow, 10); }},
    {"BigCommentWithinTheWindow",
     [] {
       const VorbisStream stream = CommentedStream(30000);
       const OggFile file = MakeVorbisFile(stream);
       const size_t reads = BlocksToCover(SetupPageEnd(file));
       EXPECT_GE(reads, 8u);
       return OneStream(file.bytes, reads, stream);
     }},
    {"ShortReadsGoOn",  // 1000 bytes a read: the setup page needs ceil(end / 1000) of them
     [] {
       const OggFile file = MakeVorbisFile(DefaultStream());
       Accepted c = OneStream(file.bytes, (SetupPageEnd(file) + 999) / 1000, DefaultStream());
       c.readResult = [](size_t, int32_t honest) { return std::min(honest, 1000); };
       return c;
     }},
    {"BytesSkippedBeforeThePageWaitForTheNextRead",
     // libogg reports the skipped bytes (-1) and the pages behind them only on
     // the next call, which comes after the next Read: two reads, though the
     // whole file arrived with the first.
     [] {
       OggFile file;
       file.Append(NotOggBytes(10));
       AppendFile(&file, MakeVorbisFile(SmallStream()));
       EXPECT_LE(file.bytes.size(), kBlock);
       return OneStream(file.bytes, 2, SmallStream());
     }},
    {"SecondStreamBosBetweenIdentificationAndComment",
     // The other stream's first packet restarts the capture; the Vorbis comment
     // and setup headers complete the set, and the rate noted from the Vorbis
     // identification header still counts.
     [] {
       const VorbisStream& s = DefaultStream();
       OggFile file;
       StreamWriter vorbis(&file, kVorbisSerial);
       StreamWriter other(&file, kOtherSerial);
       vorbis.Add(s.identification);
       vorbis.Flush();
       other.Add(MakePacket(40, 0xB0));
       other.Flush();
       vorbis.Add(s.comment);
       vorbis.Add(s.setup);
       vorbis.Flush();
       for (const Packet& p : s.audio) vorbis.Add(p);
       vorbis.Flush();
       return Accepted{file.bytes,
                       BlocksToCover(SetupPageEnd(file)),
                       {MakePacket(40, 0xB0).bytes, s.comment.bytes, s.setup.bytes},
                       44100,
                       {"MallocExtraData", "ZemoMalloc", "ReleaseExtraData", "MallocExtraData",
                        "ZemoMalloc", "ZemoMalloc", "ZemoMalloc"},
                       nullptr};
     }},
    {"BosPageBehindTheSetupPageIsNotLookedAt",
     // The other stream's first page lies in the same block, but reading stops
     // with the page that completed the set.
     [] {
       const VorbisStream& s = DefaultStream();
       OggFile file;
       StreamWriter vorbis(&file, kVorbisSerial);
       StreamWriter other(&file, kOtherSerial);
       vorbis.WriteHeaders(s);
       other.Add(MakePacket(40, 0xB0));
       other.Flush();
       for (const Packet& p : s.audio) vorbis.Add(p);
       vorbis.Flush();
       EXPECT_LE(file.pages[2].offset + file.pages[2].size, kBlock);
       return OneStream(file.bytes, 1, s);
     }},
    {"NothingCapturedBeforeTheFirstBos",
     // A stream whose first page lacks the flag: its headers are neither kept
     // nor accepted by libvorbis; the next stream's are.
     [] {
       const VorbisStream& first = SmallStream();
       OggFile file;
       {
         StreamWriter writer(&file, kOtherSerial);
         writer.WriteHeaders(first);
       }
       ClearBeginningOfStream(&file, 0);
       AppendFile(&file, MakeVorbisFile(DefaultStream()));
       return OneStream(file.bytes, BlocksToCover(SetupPageEnd(file)), DefaultStream());
     }},
};

class CaptureAccepts : public HeaderCapture, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(CaptureAccepts, CaptureStopsWithTheSetupPage) {
  const Accepted c = GetParam().make();
  MemoryHost host(c.file);
  host.readResult = c.readResult;
  OGGDemuxer* d = Open(host);
  ExpectAccepted(d, host, c.reads, c.rate);
  ExpectCaptured(d->capturedHeaders, c.captured);
  EXPECT_EQ(CaptureLibraryCalls(), c.libraryCalls);
  oggdemux::ReleaseDemuxer(d);
}

INSTANTIATE_TEST_SUITE_P(HeaderCapture, CaptureAccepts, ::testing::ValuesIn(kAccepted),
                         fixtures::CaseName());

// --- Rejected files -----------------------------------------------------------

struct Rejected {
  Bytes file;
  bool hasRecord;
  std::vector<Bytes> captured;  // when hasRecord
  std::function<int32_t(size_t, int32_t)> readResult;
};

struct RejectedCase {
  const char* name;
  Rejected (*make)();
};

const RejectedCase kRejected[] = {
    {"NotOgg",
     [] {
       return Rejected{NotOggBytes(50000), false, {}, nullptr};
     }},
    {"EmptyFile",
     [] {
       return Rejected{Bytes(), false, {}, nullptr};
     }},
    {"OnlyTheIdentificationPage",  // 58 bytes: nine of the ten reads find nothing
     [] {
       OggFile file = MakeVorbisFile(DefaultStream());
       file.bytes.resize(file.pages[0].size);
       return Rejected{file.bytes, true, {DefaultStream().identification.bytes}, nullptr};
     }},
    {"CutInsideTheSetupPage",
     [] {
       OggFile file = MakeVorbisFile(DefaultStream());
       file.bytes.resize(SetupPageEnd(file) - 1);
       return Rejected{file.bytes, true, {DefaultStream().identification.bytes}, nullptr};
     }},
    {"SetupPageEndsAtByte40961",
     [] {
       return Rejected{ShiftedSoSetupEndsAt(kWindow + 1).bytes,
                       true,
                       {DefaultStream().identification.bytes},
                       nullptr};
     }},
    {"BigCommentPushesTheSetupPastTheWindow",
     [] {
       const VorbisStream stream = CommentedStream(45000);
       const OggFile file = MakeVorbisFile(stream);
       EXPECT_GT(SetupPageEnd(file), kWindow);
       return Rejected{file.bytes, true, {stream.identification.bytes}, nullptr};
     }},
    {"FirstPageWithoutBos",
     [] {
       OggFile file = MakeVorbisFile(DefaultStream());
       ClearBeginningOfStream(&file, 0);
       return Rejected{file.bytes, false, {}, nullptr};
     }},
    {"OnlyStreamIsNotVorbis",  // its first three packets stay captured
     [] {
       OggFile file;
       StreamWriter writer(&file, kOtherSerial);
       const size_t sizes[] = {30, 100, 3000, 50, 60};
       std::vector<Bytes> first;
       for (size_t i = 0; i < 5; ++i) {
         const Packet p = MakePacket(sizes[i], static_cast<uint8_t>(0x11 * (i + 1)));
         if (i < 3) first.push_back(p.bytes);
         writer.Add(p);
         writer.Flush();
       }
       return Rejected{file.bytes, true, first, nullptr};
     }},
    {"ReadResultAbove4096IsNoData",
     // The first block, which holds both header pages, is reported as 4097
     // bytes: none of it is trusted, and what follows has no BOS page.
     [] {
       return Rejected{
           MakeVorbisFile(DefaultStream()).bytes, false, {}, [](size_t index, int32_t honest) {
             return index == 0 ? 4097 : honest;
           }};
     }},
    {"HugeReadResultIsNoData",
     [] {
       return Rejected{
           MakeVorbisFile(DefaultStream()).bytes, false, {}, [](size_t index, int32_t honest) {
             return index == 0 ? INT32_MAX : honest;
           }};
     }},
};

class CaptureRejects : public HeaderCapture, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(CaptureRejects, TenReadsThenTheRewind) {
  const Rejected c = GetParam().make();
  MemoryHost host(c.file);
  host.readResult = c.readResult;
  OGGDemuxer* d = Open(host);
  ExpectRejected(d, host);
  if (c.hasRecord) {
    ExpectCaptured(d->capturedHeaders, c.captured);
  } else {
    EXPECT_EQ(d->capturedHeaders, nullptr);
  }
  oggdemux::ReleaseDemuxer(d);
}

INSTANTIATE_TEST_SUITE_P(HeaderCapture, CaptureRejects, ::testing::ValuesIn(kRejected),
                         fixtures::CaseName());

// --- The window counted in bytes ------------------------------------------------

// A host whose reads give at most `cap` bytes gets the same 40,960-byte window
// as one that fills each block: it is asked for 4096 bytes a read until the
// window's room is smaller, then for the room left.
std::vector<std::string> WindowRequests(size_t bytes, size_t cap) {
  std::vector<std::string> out;
  for (size_t served = 0; served < bytes; served += std::min(cap, kBlock)) {
    out.push_back("Read(" + std::to_string(std::min(kBlock, kWindow - served)) + ")");
  }
  out.push_back("Seek(0,0)");
  return out;
}

class CaptureShortReads : public HeaderCapture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(CaptureShortReads, GetTheSameWindow) {
  const int32_t cap = GetParam();
  const auto capped = [cap](size_t, int32_t honest) { return std::min(honest, cap); };
  // The setup header's page ends at the window's last byte: accepted.
  {
    MemoryHost host(ShiftedSoSetupEndsAt(kWindow).bytes);
    host.readResult = capped;
    OGGDemuxer* d = Open(host);
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> expected = WindowRequests(kWindow, static_cast<size_t>(cap));
    EXPECT_EQ(Prefix(host.Requests(), expected.size()), expected);
    EXPECT_NE(d->fileDescription, nullptr);
    ExpectCaptured(d->capturedHeaders, HeadersOf(DefaultStream()));
    oggdemux::ReleaseDemuxer(d);
  }
  // One byte later: rejected, after exactly the window's bytes.
  {
    MemoryHost host(ShiftedSoSetupEndsAt(kWindow + 1).bytes);
    host.readResult = capped;
    OGGDemuxer* d = Open(host);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(host.Requests(), WindowRequests(kWindow, static_cast<size_t>(cap)));
    EXPECT_EQ(host.BytesRead(), static_cast<int64_t>(kWindow));
    EXPECT_EQ(d->fileDescription, nullptr);
    oggdemux::ReleaseDemuxer(d);
  }
}

// 1460 bytes: a network packet's payload; 4095: one short of every block.
INSTANTIATE_TEST_SUITE_P(HeaderCapture, CaptureShortReads, ::testing::Values(1, 100, 1460, 4095));

// Reads that give nothing count as whole blocks: a file shorter than the
// window sees ten reads from a host that fills its blocks, and no host makes
// more than ten reads that give nothing.
TEST_F(HeaderCapture, ReadsThatGiveNothingEndTheWindowAfterTenBlocks) {
  const struct {
    size_t fileBytes;
    int32_t cap;
    size_t reads;
  } cases[] = {
      {0, 4096, 10},     // ten reads of nothing
      {5000, 4096, 10},  // 4096, 904, then eight of nothing
      {4096, 4096, 10},  // 4096, then nine of nothing
      {5000, 1460, 12},  // 1460 x 3, 620: two blocks' worth, then eight of nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fileBytes << " bytes, " << c.cap << " a read");
    MemoryHost host(NotOggBytes(c.fileBytes));
    const int32_t cap = c.cap;
    host.readResult = [cap](size_t, int32_t honest) { return std::min(honest, cap); };
    OGGDemuxer* d = Open(host);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(host.Count(HostCall::kRead), c.reads);
    EXPECT_EQ(host.Requests().back(), "Seek(0,0)");
    oggdemux::ReleaseDemuxer(d);
  }
}

// --- Setup headers whose codebooks ask for too much ----------------------------

// Real identification and comment headers, then a setup header whose books
// declare more than the codebook bound. libvorbis would allocate what they
// declare; such a header never reaches it, and the file is rejected as soon
// as the capture meets it: no description, no codec private data.
struct OversizedSetupCase {
  const char* name;
  std::vector<CraftedCodebook> books;
};

const OversizedSetupCase kOversizedSetups[] = {
    {"GigabyteOfCodeLengths", std::vector<CraftedCodebook>(256, {1, (1u << 23) - 1, false})},
    {"LookupOfManyDimensions", {{255, 65535, true}}},
};

class CaptureRefusesSetup : public HeaderCapture,
                            public ::testing::WithParamInterface<OversizedSetupCase> {};

TEST_P(CaptureRefusesSetup, RejectedAtTheSetupPage) {
  VorbisStream stream = SmallStream();
  stream.setup = CraftedSetupHeader(GetParam().books);
  const OggFile file = MakeVorbisFile(stream);
  MemoryHost host(file.bytes);
  OGGDemuxer* d = Open(host);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(host.Requests(), CaptureRequests(BlocksToCover(SetupPageEnd(file))));
  EXPECT_EQ(d->sampleRate, 0);
  EXPECT_EQ(d->duration, 0);
  EXPECT_EQ(d->fileDescription, nullptr);
  EXPECT_EQ(d->capturedHeaders, nullptr);
  EXPECT_EQ(oggdemux::GetCodecPrivate(d, 0), nullptr);
  ExpectFramingStateEmpty(*d);
  oggdemux::ReleaseDemuxer(d);

  MemoryHost probed(file.bytes);
  EXPECT_EQ(oggdemux::GetFileInfo(probed.Callbacks()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(HeaderCapture, CaptureRefusesSetup, ::testing::ValuesIn(kOversizedSetups),
                         fixtures::CaseName());

// --- A negative Read result --------------------------------------------------

// Handed to libogg, a negative count would move its fill mark backwards, in
// front of its buffer. It counts as a read that gave nothing.
class CaptureNegativeRead : public HeaderCapture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(CaptureNegativeRead, CountsAsARead) {
  MemoryHost host(MakeVorbisFile(DefaultStream()).bytes);
  const int32_t result = GetParam();
  host.readResult = [result](size_t index, int32_t honest) { return index == 0 ? result : honest; };
  OGGDemuxer* d = Open(host);
  ExpectAccepted(d, host, 2, 44100);
  EXPECT_EQ(host.calls[0].result, result);
  ExpectCaptured(d->capturedHeaders, HeadersOf(DefaultStream()));
  oggdemux::ReleaseDemuxer(d);
}

INSTANTIATE_TEST_SUITE_P(HeaderCapture, CaptureNegativeRead,
                         ::testing::Values(-1, -4096, INT32_MIN));

// --- The media-description library failing -----------------------------------

struct LibraryFailure {
  const char* name;
  const char* function;
  int nth;
  bool twoStreams;  // a three-packet stream that is not Vorbis, then a Vorbis file
  bool accepted;
  bool hasRecord;
  size_t capturedCount;  // packets of the default stream's headers kept (rejected)
};

// A stream that is not Vorbis, then the default Vorbis file behind it.
OggFile TwoStreams() {
  OggFile file;
  {
    StreamWriter writer(&file, kOtherSerial);
    for (uint8_t i = 1; i <= 3; ++i) {
      writer.Add(MakePacket(20, i));
      writer.Flush();
    }
  }
  AppendFile(&file, MakeVorbisFile(DefaultStream()));
  return file;
}

const LibraryFailure kLibraryFailures[] = {
    // No record: nothing is kept until the next beginning of stream.
    {"NoRecord", "MallocExtraData", 1, false, false, false, 0},
    // No buffer for a packet: the set cannot complete in this stream, and no
    // later packet takes the missing one's place.
    {"NoBufferForTheIdentification", "ZemoMalloc", 1, false, false, true, 0},
    {"NoBufferForTheComment", "ZemoMalloc", 2, false, false, true, 1},
    {"NoBufferForTheSetup", "ZemoMalloc", 3, false, false, true, 2},
    // The next beginning of stream starts again with a new record.
    {"NoRecordThenTheNextStream", "MallocExtraData", 1, true, true, true, 3},
    {"NoBufferThenTheNextStream", "ZemoMalloc", 1, true, true, true, 3},
};

class CaptureLibraryFailure : public HeaderCapture,
                              public ::testing::WithParamInterface<LibraryFailure> {};

TEST_P(CaptureLibraryFailure, NothingWrittenThroughNullNothingLeaked) {
  const LibraryFailure& c = GetParam();
  Library().failAt[c.function] = c.nth;
  const OggFile file = c.twoStreams ? TwoStreams() : MakeVorbisFile(DefaultStream());
  MemoryHost host(file.bytes);
  OGGDemuxer* d = Open(host);
  const std::vector<Bytes> headers = HeadersOf(DefaultStream());
  if (c.accepted) {
    ExpectAccepted(d, host, BlocksToCover(SetupPageEnd(file)), 44100);
    ExpectCaptured(d->capturedHeaders, headers);
  } else {
    ExpectRejected(d, host);
    if (c.hasRecord) {
      ExpectCaptured(d->capturedHeaders, Prefix(headers, c.capturedCount));
    } else {
      EXPECT_EQ(d->capturedHeaders, nullptr);
    }
  }
  oggdemux::ReleaseDemuxer(d);
}

INSTANTIATE_TEST_SUITE_P(HeaderCapture, CaptureLibraryFailure,
                         ::testing::ValuesIn(kLibraryFailures), fixtures::CaseName());

// --- No space from libogg -----------------------------------------------------

// A sync state that ogg_sync_check rejects, as after a failed allocation,
// gives no space from ogg_sync_buffer. The host is then asked for nothing
// more; the capture ends as after ten empty reads.
TEST_F(HeaderCapture, NoSpaceFromLibOggAsksTheHostForNothingMore) {
  const VorbisStream stream = CommentedStream(30000);
  MemoryHost host(MakeVorbisFile(stream).bytes);
  HostStreamCallbacks callbacks = host.Callbacks();
  // An unknown format code opens nothing, so the test can reach the demuxer
  // before its capture runs.
  auto* d = new OGGDemuxer(&callbacks, OggFormats(), MakeFourCC('n', 'o', 'n', 'e'), 0);
  ASSERT_TRUE(host.calls.empty());
  host.readResult = [d](size_t index, int32_t honest) {
    if (index == 2) d->syncState.storage = -1;
    return honest;
  };
  EXPECT_EQ(d->Open(&callbacks, OggFormats(), kOggFourCC), 0);
  EXPECT_EQ(host.Requests(), CaptureRequests(3));
  ExpectCaptured(d->capturedHeaders, {stream.identification.bytes});
  ExpectFramingStateEmpty(*d);
  delete d;
}

// --- The format look-up and the copy of the callbacks --------------------------

TEST_F(HeaderCapture, NoCallbacksOpenNothing) {
  OGGDemuxer d(nullptr, OggFormats(), kOggFourCC, 0);
  EXPECT_EQ(d.callbacks, nullptr);
  EXPECT_EQ(d.sampleBufferSize, 0);
  EXPECT_EQ(d.capturedHeaders, nullptr);
  EXPECT_TRUE(Library().calls.empty());
}

TEST_F(HeaderCapture, TheCopyOfTheCallbacksOutlivesTheHostsRecord) {
  MemoryHost host(MakeVorbisFile(DefaultStream()).bytes);
  OGGDemuxer* d;
  {
    HostStreamCallbacks callbacks = host.Callbacks();
    d = static_cast<OGGDemuxer*>(oggdemux::CreateDemuxer(callbacks, kOggFourCC, 0, 0));
    std::memset(&callbacks, 0xA5, sizeof callbacks);
  }
  ASSERT_NE(d, nullptr);
  ExpectOwnCopyOfCallbacks(*d, host);
  host.ClearLog();
  std::vector<uint8_t> buffer(kSampleBufferSize);
  MediaSample sample{};
  sample.buffer = buffer.data();
  ASSERT_EQ(oggdemux::ReadSample(d, &sample, 0), 1);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + sample.length),
            DefaultStream().identification.bytes);
  EXPECT_GT(host.Count(HostCall::kRead), 0u);
  oggdemux::ReleaseDemuxer(d);
}

// Opening a second time releases what the first opening left, then captures
// again from the host's stream.
TEST_F(HeaderCapture, OpeningAgainReleasesTheEarlierRecords) {
  MemoryHost host(MakeVorbisFile(DefaultStream()).bytes);
  HostStreamCallbacks callbacks = host.Callbacks();
  auto* d = new OGGDemuxer(&callbacks, OggFormats(), kOggFourCC, 0);
  ASSERT_NE(d->fileDescription, nullptr);
  const int live = Library().Live();
  host.position = 0;
  EXPECT_EQ(d->Open(&callbacks, OggFormats(), kOggFourCC), 1);
  EXPECT_EQ(Library().Live(), live);
  EXPECT_EQ(Library().CountOf("MFIRelease"), 1);
  EXPECT_EQ(Library().CountOf("ReleaseExtraData"), 1);
  ExpectCaptured(d->capturedHeaders, HeadersOf(DefaultStream()));
  delete d;
}

}  // namespace
