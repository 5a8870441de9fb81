// The second phase of opening: the estimate from the file size and the
// nominal bit rate, its refinement by seeking near the end and reading to
// it, the rewind to byte 0, and the file's description.
//
// The files: real Vorbis headers in exactly the first 4096 bytes (so header
// capture is one read, then Seek(0)), then audio pages of 256 bytes with one
// packet each; audio page j starts at 4096 + 256 j. Every expected log below
// is worked out from that table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demux/ogg_demuxer.h"
#include "host/host_stream.h"
#include "plugin/entries.h"
#include "testkit/crafted_files.h"
#include "testkit/demuxer_fixtures.h"
#include "testkit/host_calls.h"
#include "testkit/library_test.h"
#include "testkit/memory_host.h"
#include "testkit/recording_library.h"

namespace {

using namespace fixtures;
using namespace support;

constexpr Time100ns kSecond = kUnitsPerSecond;
constexpr int32_t kHostMode = 5;  // MemoryHost's initial mode

// The calls of one SeekToTime: the mode set to 0 and given back around them.
CallLog Seek(int64_t size, CallLog passes) {
  return Concat({{ModeCall(0, kHostMode), SizeCall(size)}, passes, {ModeCall(kHostMode, 0)}});
}

// Header capture: one read holds the three headers, then the rewind.
const CallLog kCapture = {ReadCall(4096), SeekCall(0)};

// Audio pages whose packets have times 1 s, 2 s, ... (granule positions at
// `rate`), or none.
std::vector<int64_t> Timed(size_t pages, int64_t rate) { return Granules(pages, rate, rate); }
std::vector<int64_t> Untimed(size_t pages) { return std::vector<int64_t>(pages, -1); }

std::u16string Name(const char16_t* field) { return std::u16string(field); }

std::vector<std::string> DescriptionCalls() {
  std::vector<std::string> out;
  for (const std::string& name : Library().calls) {
    if (name.rfind("MFI", 0) == 0) out.push_back(name);
  }
  return out;
}

class Duration : public fixtures::LibraryTest {};

TEST_F(Duration, EstimateIsKeptWhenTheRefinementFindsNoTime) {
  // 1,000,000 bytes at 128,000 bit/s: 625,000,000. The host reports that
  // size for a file of 16,384 bytes whose audio has no times, so the seek
  // probes 1,000,000 - 16,000 k until byte 8000 delivers timeless packets,
  // then byte 0, where it settles on 0. The attempt from 0 reads the whole
  // file and finds no time either, and the estimate stays.
  AlignedLayout layout;
  layout.nominalBitRate = 128000;
  layout.audioGranules = Untimed(48);
  const AlignedFile aligned = AlignedVorbisFile(layout);
  ASSERT_EQ(aligned.file.bytes.size(), 16384u);
  MemoryHost host(aligned.file.bytes);
  host.reportedSize = 1000000;
  const HostStreamCallbacks cb = host.Callbacks();
  oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);

  CallLog passes;
  for (int64_t k = 0; k <= 61; ++k) {
    passes.push_back(SeekCall(1000000 - 16000 * k));
    passes.push_back(ReadCall(0));
  }
  for (const HostCall& call :
       {SeekCall(8000), ReadCall(4096), ReadCall(4096), ReadCall(192), ReadCall(0), SeekCall(0)}) {
    passes.push_back(call);
  }
  EXPECT_EQ(host.calls,
            Concat({kCapture,
                    {SizeCall(1000000)},
                    Seek(1000000, passes),
                    Seek(1000000, {SeekCall(0)}),
                    {ReadCall(4096), ReadCall(4096), ReadCall(4096), ReadCall(4096), ReadCall(0)},
                    Seek(1000000, {SeekCall(0)})}));
  EXPECT_EQ(demuxer.duration, 625000000);
  ASSERT_NE(demuxer.fileDescription, nullptr);
  EXPECT_EQ(demuxer.fileDescription->duration, 62.5);
}

TEST_F(Duration, EstimateIsKeptWhenEveryAttemptEndsOnATimelessPacket) {
  // 8 timed pages and a last one without a time, 6,400 bytes at 64,000
  // bit/s: an estimate of 8,000,000, below one second. Its seek finds
  // nothing at the end and settles at byte 0, on 0; the one attempt, from 0,
  // reads the whole file, whose last packet has no time.
  AlignedLayout layout;
  layout.nominalBitRate = 64000;
  layout.audioGranules = Timed(8, 44100);
  layout.audioGranules.push_back(-1);
  const AlignedFile aligned = AlignedVorbisFile(layout);
  ASSERT_EQ(aligned.file.bytes.size(), 6400u);
  MemoryHost host(aligned.file.bytes);
  const HostStreamCallbacks cb = host.Callbacks();
  oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);
  const CallLog endThenStart = {SeekCall(6400), ReadCall(0), SeekCall(0)};
  EXPECT_EQ(host.calls, Concat({kCapture,
                                {SizeCall(6400)},
                                Seek(6400, endThenStart),
                                Seek(6400, {SeekCall(0)}),
                                {ReadCall(4096), ReadCall(2304), ReadCall(0)},
                                Seek(6400, {SeekCall(0)})}));
  EXPECT_EQ(demuxer.duration, 8000000);
}

TEST_F(Duration, RefinementSeeksNearTheEndThenReadingStartsAtTheHeaders) {
  // 32 pages with times 1 s .. 32 s, 12,288 bytes at 2,048 bit/s: an
  // estimate of 48 s, under which a probe time p maps to byte p x 256 / 10^7.
  //   seek to 48 s:  the end (nothing), then byte 12032, the last page: 32 s
  //   attempt 32 s:  byte 8192 accepts the last packet; reading on finds no
  //                  time, so the packet settled on is the last: 32 s
  AlignedLayout layout;
  layout.nominalBitRate = 2048;
  layout.audioGranules = Timed(32, 44100);
  const AlignedFile aligned = AlignedVorbisFile(layout);
  ASSERT_EQ(aligned.file.bytes.size(), 12288u);
  MemoryHost host(aligned.file.bytes);
  const HostStreamCallbacks cb = host.Callbacks();
  oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);
  EXPECT_EQ(host.calls, Concat({kCapture,
                                {SizeCall(12288)},
                                Seek(12288, {SeekCall(12288), ReadCall(0), SeekCall(12032),
                                             ReadCall(256), ReadCall(0)}),
                                Seek(12288, {SeekCall(8192), ReadCall(4096)}),
                                {ReadCall(0)},
                                Seek(12288, {SeekCall(0)})}));
  EXPECT_EQ(demuxer.duration, 32 * kSecond);
  EXPECT_EQ(demuxer.pendingTime, 0);

  // Reading starts again at byte 0: the headers, the first stamped 0, then
  // every audio packet with its own time.
  host.ClearLog();
  std::vector<Packet> expected = {aligned.identification, aligned.comment, aligned.setup};
  expected.insert(expected.end(), aligned.audio.begin(), aligned.audio.end());
  std::vector<uint8_t> buffer(kSampleBufferSize);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    MediaSample sample = SentinelSample(buffer.data());
    ASSERT_EQ(oggdemux::ReadSample(&demuxer, &sample, 0), 1);
    const Time100ns time = i == 0 ? 0 : i < 3 ? -1 : static_cast<Time100ns>(i - 2) * kSecond;
    EXPECT_EQ(sample.time, time);
    ASSERT_EQ(static_cast<size_t>(sample.length), expected[i].bytes.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + sample.length), expected[i].bytes);
  }
  MediaSample sample = SentinelSample(buffer.data());
  EXPECT_EQ(oggdemux::ReadSample(&demuxer, &sample, 0), 0);
  EXPECT_EQ(host.calls, (CallLog{ReadCall(4096), ReadCall(4096), ReadCall(4096), ReadCall(0)}));
}

TEST_F(Duration, TheSeekSettlingOnTheLastTimedPacketGivesTheDuration) {
  // One audio page at 0.5 s: 4,352 bytes at 3,400 bit/s, an estimate of
  // 10.24 s past the end, under which a probe time p maps to byte
  // p x 4352 / 102,400,000; a second is 425 bytes.
  //   seek to 10.24 s: from the end, then 3927, 3502, ... 527: each pass
  //                    starts inside a page, reads to the end and sees none;
  //                    from byte 102 it sees the page, 0.5 s, too early for
  //                    the window, and reads to the end: 0.5 s
  //   attempt 0.5 s:   byte 212 accepts the page's packet; reading on finds
  //                    no time: the packet settled on is the last, 0.5 s
  AlignedLayout layout;
  layout.nominalBitRate = 3400;
  layout.audioGranules = {22050};
  const AlignedFile aligned = AlignedVorbisFile(layout);
  ASSERT_EQ(aligned.file.bytes.size(), 4352u);
  MemoryHost host(aligned.file.bytes);
  const HostStreamCallbacks cb = host.Callbacks();
  oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);

  CallLog toEstimate = {SeekCall(4352), ReadCall(0)};
  for (int64_t position = 4352 - 425; position > 256; position -= 425) {
    for (const HostCall& call : {SeekCall(position), ReadCall(4352 - position), ReadCall(0)}) {
      toEstimate.push_back(call);
    }
  }
  for (const HostCall& call : {SeekCall(102), ReadCall(4096), ReadCall(154), ReadCall(0)}) {
    toEstimate.push_back(call);
  }
  EXPECT_EQ(host.calls, Concat({kCapture,
                                {SizeCall(4352)},
                                Seek(4352, toEstimate),
                                Seek(4352, {SeekCall(212), ReadCall(4096), ReadCall(44)}),
                                {ReadCall(0)},
                                Seek(4352, {SeekCall(0)})}));
  EXPECT_EQ(demuxer.duration, 5000000);
  ASSERT_NE(demuxer.fileDescription, nullptr);
  EXPECT_EQ(demuxer.fileDescription->duration, 0.5);

  // Reading starts at the headers, the first stamped 0; the packet has 0.5 s.
  std::vector<uint8_t> buffer(kSampleBufferSize);
  const Time100ns stamps[] = {0, -1, -1, 5000000};
  for (Time100ns stamp : stamps) {
    MediaSample sample = SentinelSample(buffer.data());
    ASSERT_EQ(oggdemux::ReadSample(&demuxer, &sample, 0), 1);
    EXPECT_EQ(sample.time, stamp);
  }
}

TEST_F(Duration, AtTheWorkBoundTheEstimateIsKept) {
  // GetSize 2^40 for 6,656 bytes at 128,000 bit/s: an estimate of about
  // 2.2 years. The seek to it steps back a second (16,000 bytes) at a time
  // from far beyond the data; after 16,384 passes that read nothing the
  // opening stops at its bound (demux/ogg_demuxer.cpp), keeps the estimate
  // and rewinds.
  AlignedLayout layout;
  layout.audioGranules = Timed(10, 44100);
  const AlignedFile aligned = AlignedVorbisFile(layout);
  MemoryHost host(aligned.file.bytes);
  const int64_t size = int64_t{1} << 40;
  host.reportedSize = size;
  const HostStreamCallbacks cb = host.Callbacks();
  oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);

  const Time100ns estimate = size * 625;  // size x 80,000,000 / 128,000
  EXPECT_EQ(demuxer.duration, estimate);
  EXPECT_EQ(demuxer.workBoundsReached, 1);
  CallLog passes;
  for (int64_t k = 0; k < 16384; ++k) {
    passes.push_back(SeekCall(size - 16000 * k));
    passes.push_back(ReadCall(0));
  }
  EXPECT_EQ(host.calls,
            Concat({kCapture, {SizeCall(size)}, Seek(size, passes), Seek(size, {SeekCall(0)})}));
  ASSERT_NE(demuxer.fileDescription, nullptr);
  EXPECT_EQ(demuxer.fileDescription->duration, static_cast<double>(estimate) / 1e7);
}

TEST_F(Duration, AnEstimateOfZeroReadsTheWholeFileFromByteZero) {
  // 10 pages, the last at granule position 441,000 at 44,100 Hz: 10 s.
  struct Case {
    const char* name;
    bool reportZeroSize;
    int32_t nominalBitRate;
  };
  const Case cases[] = {
      {"GetSize 0", true, 128000},
      {"nominal bit rate 0", false, 0},
      {"nominal bit rate -1", false, -1},
      {"most negative nominal bit rate", false, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLibrary();
    AlignedLayout layout;
    layout.nominalBitRate = c.nominalBitRate;
    layout.audioGranules = Timed(10, 44100);
    const AlignedFile aligned = AlignedVorbisFile(layout);
    ASSERT_EQ(aligned.file.bytes.size(), 6656u);
    MemoryHost host(aligned.file.bytes);
    if (c.reportZeroSize) host.reportedSize = 0;
    const int64_t size = c.reportZeroSize ? 0 : 6656;
    const HostStreamCallbacks cb = host.Callbacks();
    oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);
    EXPECT_EQ(host.calls, Concat({kCapture,
                                  {SizeCall(size), ReadCall(4096), ReadCall(2560), ReadCall(0)},
                                  Seek(size, {SeekCall(0)})}));
    EXPECT_EQ(demuxer.duration, 100000000);
    ASSERT_NE(demuxer.fileDescription, nullptr);
    EXPECT_EQ(demuxer.fileDescription->duration, 10.0);
  }
}

TEST_F(Duration, ZeroDurationLeavesTheStreamAtTheEnd) {
  AlignedLayout layout;
  layout.audioGranules = Untimed(10);
  const AlignedFile aligned = AlignedVorbisFile(layout);
  MemoryHost host(aligned.file.bytes);
  host.reportedSize = 0;
  const HostStreamCallbacks cb = host.Callbacks();
  oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);
  // No rewind after the reading to the end.
  EXPECT_EQ(host.calls,
            Concat({kCapture, {SizeCall(0), ReadCall(4096), ReadCall(2560), ReadCall(0)}}));
  EXPECT_EQ(demuxer.duration, 0);
  ASSERT_NE(demuxer.fileDescription, nullptr);
  EXPECT_EQ(demuxer.fileDescription->duration, 0.0);
  ASSERT_EQ(StreamsOf(demuxer.fileDescription).size(), 1u);
  EXPECT_EQ(StreamsOf(demuxer.fileDescription)[0]->description.duration, 0.0);

  host.ClearLog();
  EXPECT_EQ(oggdemux::SeekTime(&demuxer, 5 * kSecond, 0, 0), 0);
  EXPECT_TRUE(host.calls.empty());
  MediaSample sample = SentinelSample(nullptr);
  EXPECT_EQ(oggdemux::ReadSample(&demuxer, &sample, 0), 0);
  EXPECT_EQ(host.calls, CallLog{ReadCall(0)});
}

TEST_F(Duration, DescriptionCarriesEveryField) {
  struct Case {
    uint32_t rate;
    int channels;
    int32_t nominalBitRate;
    int32_t bytesPerSecond;
  };
  const Case cases[] = {
      {44100, 2, 127999, 15999},
      {8000, 1, 128000, 16000},
      {96000, 2, -9, -1},  // truncated toward zero
      {22050, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nominalBitRate);
    ResetLibrary();
    AlignedLayout layout;
    layout.rate = c.rate;
    layout.channels = c.channels;
    layout.nominalBitRate = c.nominalBitRate;
    layout.audioGranules = Timed(10, c.rate);  // the last packet at 10 s
    const AlignedFile aligned = AlignedVorbisFile(layout);
    MemoryHost host(aligned.file.bytes);
    host.reportedSize = 0;  // the duration does not depend on the bit rate
    const HostStreamCallbacks cb = host.Callbacks();
    oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);
    EXPECT_EQ(demuxer.duration, 100000000);

    const FileDescription* file = demuxer.fileDescription;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(DescriptionCalls(),
              (std::vector<std::string>{"MFICreate", "MFIAddProgram", "MFIAddStream"}));
    EXPECT_EQ(file->fourcc, kOggFourCC);
    EXPECT_EQ(Name(file->name), u"OGG File");
    EXPECT_EQ(Name(file->name2), u"OGG File");
    EXPECT_EQ(file->duration, 10.0);
    EXPECT_EQ(ProgramCountOf(file), 1);
    EXPECT_EQ(Library().programArguments, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    ASSERT_NE(file->program, nullptr);
    EXPECT_EQ(file->program->duration, 10.0);

    const auto streams = StreamsOf(file);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]->a, 3);
    EXPECT_EQ(streams[0]->b, 0);
    EXPECT_EQ(streams[0]->codec, kVorbisFourCC);
    const StreamDescription& stream = streams[0]->description;
    EXPECT_EQ(stream.sampleRate, static_cast<int32_t>(c.rate));
    EXPECT_EQ(stream.channels, c.channels);
    EXPECT_EQ(stream.bytesPerSecond, c.bytesPerSecond);
    EXPECT_EQ(stream.bitRate, c.nominalBitRate);
    EXPECT_EQ(stream.bitsPerSample, 16);
    EXPECT_EQ(stream.duration, 10.0);
    EXPECT_EQ(stream.duration2, 10.0);
    EXPECT_EQ(Name(stream.name), u"Vorbis Audio");
    EXPECT_EQ(Name(stream.name2), u"Vorbis Audio");
  }
}

TEST_F(Duration, LibraryFailuresWriteNothingThroughNull) {
  struct Case {
    const char* failing;
    int32_t openResult;
    bool description, program;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"MFICreate", 0, false, false, {"MFICreate"}},
      {"MFIAddProgram", 1, true, false, {"MFICreate", "MFIAddProgram"}},
      {"MFIAddStream", 1, true, true, {"MFICreate", "MFIAddProgram", "MFIAddStream"}},
  };
  AlignedLayout layout;
  layout.audioGranules = Timed(10, 44100);
  const AlignedFile aligned = AlignedVorbisFile(layout);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    ResetLibrary();
    const int liveBefore = Library().Live();
    Library().failAt[c.failing] = 1;
    MemoryHost host(aligned.file.bytes);
    host.reportedSize = 0;
    const HostStreamCallbacks cb = host.Callbacks();
    {
      // Opened explicitly, to see what Open returns.
      oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kUnknownFormat, 0);
      EXPECT_EQ(demuxer.Open(&cb, OggFormats(), kOggFourCC), c.openResult);
      EXPECT_EQ(DescriptionCalls(), c.calls);
      // The duration is measured and the stream rewound in every case.
      EXPECT_EQ(demuxer.duration, 100000000);
      EXPECT_EQ(host.calls, Concat({kCapture,
                                    {SizeCall(0), ReadCall(4096), ReadCall(2560), ReadCall(0)},
                                    Seek(0, {SeekCall(0)})}));
      EXPECT_EQ(demuxer.sampleRate, 44100);
      ASSERT_NE(demuxer.capturedHeaders, nullptr);
      EXPECT_NE(demuxer.capturedHeaders->data[2], nullptr);
      EXPECT_EQ(demuxer.fileDescription != nullptr, c.description);
      EXPECT_EQ(demuxer.openState,
                c.description ? oggdemux::OpenState::kDescribed : oggdemux::OpenState::kAccepted);
      if (demuxer.fileDescription != nullptr) {
        EXPECT_EQ(demuxer.fileDescription->duration, 10.0);
        EXPECT_EQ(demuxer.fileDescription->program != nullptr, c.program);
        if (c.program) {
          EXPECT_EQ(demuxer.fileDescription->program->duration, 10.0);
        }
        EXPECT_TRUE(StreamsOf(demuxer.fileDescription).empty());
      }
    }
    EXPECT_EQ(Library().Live(), liveBefore);
  }
}

// A seek can settle past its target: a pass whose first timed packet is
// early enough accepts the next timed packet whatever its time, here the
// saturated time of a corrupt granule position. The attempts from at or
// above the estimate all repeat the first one, so when the attempt from that
// time fails (a later packet has a time, the last has none), opening goes on
// from the first step below the estimate instead of stepping down from
// INT64_MAX a second at a time.
TEST_F(Duration, ASeekSettlingFarPastTheEstimateCostsNoRepeatedAttempts) {
  AlignedLayout layout;
  layout.nominalBitRate = 128000;  // 16,384 bytes: an estimate of 1.024 s
  layout.audioGranules = Untimed(48);
  layout.audioGranules[23] = 441;  // 0.01 s: the first timed packet, too early
  layout.audioGranules[24] = int64_t{1} << 62;
  layout.audioGranules[30] = 44100;
  const AlignedFile aligned = AlignedVorbisFile(layout);
  ASSERT_EQ(aligned.file.bytes.size(), 16384u);
  MemoryHost host(aligned.file.bytes);
  const HostStreamCallbacks cb = host.Callbacks();
  oggdemux::OGGDemuxer demuxer(&cb, OggFormats(), kOggFourCC, 0);

  EXPECT_EQ(demuxer.duration, 10240000);
  // The seek to the estimate, the attempt from its result, the attempt from
  // the estimate's first whole-second step below, the rewind.
  EXPECT_EQ(host.Count(HostCall::kExchangeMode), 8u);
  EXPECT_NE(demuxer.fileDescription, nullptr);
}

}  // namespace
