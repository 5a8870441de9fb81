// The reader model here checks the plug-in's host calls, so it is worked
// out from the oracle's page walk and libogg, and shares no code with the
// plug-in or the test kit's hosts.
//
// The built plug-in, loaded with dlopen and reached only through its two
// exports, on real libvorbisenc files: the probe's description, the packets
// from byte 0, seeking, and decoding what it hands out.
//
// What the host should see is worked out from each file's own page table,
// found by libogg: for a pass starting at byte p, libogg gives the packets
// from p on and the end of the page completing each; the reader asks for a
// 4096-byte block only when no such page is buffered, and one more when the
// bytes start inside a page (libogg reports the skipped bytes first).
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host/host_stream.h"
#include "host/plugin_tables.h"
#include "hostkit/plugin_loader.h"
#include "oracle/page_table.h"
#include "oracle/vorbis_decoder.h"
#include "oracle/vorbisfile_reader.h"
#include "testkit/host_calls.h"
#include "testkit/memory_host.h"
#include "testkit/named_cases.h"
#include "testkit/ogg_builder.h"
#include "vantrel/vantrel.h"

namespace {

using fixtures::operator<<;

using namespace fixtures;
using namespace support;

constexpr int64_t kBlock = 4096;
constexpr Time100ns kSecond = kUnitsPerSecond;
constexpr int32_t kHostMode = 5;  // MemoryHost's initial mode

// The plug-in's entries, loaded once for the whole program.
const support::LoadedEntries& Tables() { return support::LoadOnce(OGGDEMUX_PLUGIN_PATH); }

// A packet as libogg reassembles it, with the end offset of the page that
// completes it.
struct RefPacket {
  Bytes bytes;
  int64_t granulepos;
  int64_t readyAt;
};

std::vector<RefPacket> LiboggPackets(const Bytes& file, int64_t from) {
  std::vector<RefPacket> out;
  if (from >= static_cast<int64_t>(file.size())) return out;
  support::PageWalker walker;
  walker.Feed(file.data() + from, file.size() - static_cast<size_t>(from));
  ogg_stream_state stream;
  bool started = false;
  support::PageInfo info;
  ogg_page page;
  while (walker.Next(&info, &page)) {
    const auto offset = from + static_cast<int64_t>(info.offset + info.size);
    if (!started) ogg_stream_init(&stream, ogg_page_serialno(&page));
    started = true;
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    for (int got; (got = ogg_stream_packetout(&stream, &packet)) != 0;) {
      if (got > 0) {
        out.push_back(
            {Bytes(packet.packet, packet.packet + packet.bytes), packet.granulepos, offset});
      }
    }
  }
  if (started) ogg_stream_clear(&stream);
  return out;
}

// The reads the plug-in's reader makes from byte `pos` on, packet by packet.
class ReaderModel {
 public:
  ReaderModel(const Bytes& file, const std::set<int64_t>& pageStarts, int64_t pos)
      : size_(static_cast<int64_t>(file.size())),
        pos_(pos),
        packets_(LiboggPackets(file, pos)),
        skipFirst_(pos < size_ && pageStarts.count(pos) == 0) {}

  // The next packet, with the reads it takes logged; false at the end of
  // the data.
  bool Next(RefPacket* out, CallLog* log) {
    for (;;) {
      if (skipFirst_ && buffered_ > 0) {
        skipFirst_ = false;  // libogg reports the skipped bytes: one more read
      } else if (next_ < packets_.size() && packets_[next_].readyAt <= pos_ + buffered_) {
        *out = packets_[next_++];
        return true;
      }
      const int64_t got = std::min(kBlock, std::max<int64_t>(0, size_ - pos_ - buffered_));
      log->push_back(ReadCall(got));
      if (got == 0) return false;
      buffered_ += got;
    }
  }

 private:
  int64_t size_, pos_;
  std::vector<RefPacket> packets_;
  bool skipFirst_;
  size_t next_ = 0;
  int64_t buffered_ = 0;
};

struct Prepared {
  VorbisStream stream;
  Bytes bytes;
  std::vector<RefPacket> packets;  // from byte 0
  std::set<int64_t> pageStarts;
  Time100ns lastTime = 0;  // of the last packet
};

// What opening, the time seek and reading should do on one file, and the
// host calls they make, worked out from the file's pages.
class DemuxerModel {
 public:
  explicit DemuxerModel(const Prepared& file) : file_(file) {}

  CallLog log;
  Time100ns duration = 0;
  Time100ns pending = 0;

  void Open() {
    // Header capture: blocks until the one completing the setup header's
    // page, then byte 0.
    const int64_t size = Size();
    for (int64_t at = 0; at < file_.packets[2].readyAt; at += kBlock) {
      log.push_back(ReadCall(std::min(kBlock, size - at)));
    }
    log.push_back(SeekCall(0));
    StartAt(0);
    pending = 0;

    log.push_back(SizeCall(size));
    const int64_t nominal = file_.stream.nominalBitRate;
    duration = nominal > 0 ? size * 80000000 / nominal : 0;
    Time100ns probe = 0;
    if (duration != 0) probe = SeekToTime(duration);
    if (probe >= 0) {
      for (;;) {
        Time100ns settled = -1;
        if (duration != 0) settled = SeekToTime(probe);
        Time100ns last = -1;
        bool timed = false;
        for (RefPacket p; reader_->Next(&p, &log);) {
          last = Own(p);
          timed = timed || last != -1;
        }
        if (last != -1) {
          duration = last;
          break;
        }
        // The seek settled on the last timed packet: nothing after it has a
        // time.
        if (!timed && settled > 0) {
          duration = settled;
          break;
        }
        probe -= kSecond;
        if (probe < 0) break;
      }
    }
    if (duration != 0) SeekToTime(0);
  }

  Time100ns SeekToTime(Time100ns requested) {
    log.push_back(ModeCall(0, kHostMode));
    const Time100ns target = requested > duration ? duration : requested;
    log.push_back(SizeCall(Size()));
    pending = target;
    Time100ns probe = target;
    while (target >= 0) {
      const int64_t pos = probe * Size() / duration;
      log.push_back(SeekCall(pos));
      StartAt(pos);
      if (probe == 0) {
        pending = 0;  // back at byte 0: the headers come next
        break;
      }
      Time100ns first = -1;
      bool stepBack = false;
      for (;;) {
        RefPacket p;
        if (!reader_->Next(&p, &log)) {
          stepBack = first == -1;
          break;
        }
        pending = -1;
        const Time100ns t = Own(p);
        if (t == -1) continue;
        pending = t;
        if (first == -1) {
          first = t;
          if (t > target) {
            stepBack = true;
            break;
          }
        }
        if (t + 2000000 > target) break;
      }
      if (!stepBack) break;
      probe = probe < kSecond ? 0 : probe - kSecond;
    }
    log.push_back(ModeCall(kHostMode, 0));
    return pending;
  }

  // One ReadSample with a buffer: the packet and its stamp, false at the end.
  bool Read(RefPacket* p, Time100ns* time) {
    if (!reader_->Next(p, &log)) return false;
    const Time100ns own = Own(*p);
    *time = own != -1 ? own : pending;
    pending = -1;
    return true;
  }

 private:
  int64_t Size() const { return static_cast<int64_t>(file_.bytes.size()); }
  Time100ns Own(const RefPacket& p) const {
    return p.granulepos > 0 ? p.granulepos * kSecond / file_.stream.rate : -1;
  }
  void StartAt(int64_t pos) {
    reader_ = std::make_unique<ReaderModel>(file_.bytes, file_.pageStarts, pos);
  }

  const Prepared& file_;
  std::unique_ptr<ReaderModel> reader_;
};

struct FileCase {
  const char* name;
  VorbisParams params;
  Paging paging;
};

// clang-format off
const FileCase kFiles[] = {
    {"Mono8kHzQuarterSecond",    {8000, 1, 0.25, 0.0f},   {}},
    {"Mono8kHzTwoAndAHalfMinutes", {8000, 1, 150.0, -0.1f}, {}},
    {"Stereo11kHz",              {11025, 2, 3.0, 0.2f},   {}},
    {"Mono22kHzAPagePerPacket",  {22050, 1, 4.0, 0.4f},   {0x2345, 1}},
    {"Stereo32kHzSevenPerPage",  {32000, 2, 20.0, 0.1f},  {0x3456, 7}},
    {"Stereo44kHz",              {44100, 2, 6.0, 0.3f},   {}},
    {"Mono48kHzHalfSecond",      {48000, 1, 0.5, 0.6f},   {}},
    {"Stereo96kHz",              {96000, 2, 1.5, 0.3f},   {}},  // nominal bit rate below 0
};
// clang-format on

const Prepared& Prepare(const FileCase& c) {
  static std::map<std::string, Prepared> cache;
  auto it = cache.find(c.name);
  if (it != cache.end()) return it->second;
  Prepared p;
  p.stream = EncodeVorbis(c.params);
  const OggFile file = MakeVorbisFile(p.stream, c.paging);
  p.bytes = file.bytes;
  for (const PageInfo& page : file.pages) p.pageStarts.insert(static_cast<int64_t>(page.offset));
  p.packets = LiboggPackets(p.bytes, 0);
  p.lastTime = p.stream.lastGranule * kSecond / p.stream.rate;
  return cache.emplace(c.name, std::move(p)).first->second;
}

// A demuxer made through the plug-in's table, released at the end.
class Demuxer {
 public:
  explicit Demuxer(MemoryHost* host)
      : handle_(Tables().demuxer->createDemuxer(host->Callbacks(), kOggFourCC, 0, 0)) {}
  ~Demuxer() {
    if (handle_ != nullptr) Tables().demuxer->releaseDemuxer(handle_);
  }
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;
  DemuxerHandle get() const { return handle_; }

  int32_t Read(MediaSample* sample) { return Tables().demuxer->readSample(handle_, sample, 0); }

 private:
  DemuxerHandle handle_;
};

class RealFile : public testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(Tables().format, nullptr) << Tables().error;
    ASSERT_NE(Tables().demuxer, nullptr);
    liveBefore_ = VantrelLiveRecords();
  }
  void TearDown() override { EXPECT_EQ(VantrelLiveRecords(), liveBefore_); }
  int32_t liveBefore_ = 0;
};

TEST_P(RealFile, ProbeDescribesTheMeasuredDuration) {
  const Prepared& file = Prepare(GetParam());
  DemuxerModel model(file);
  model.Open();
  ASSERT_EQ(model.duration, file.lastTime);

  MemoryHost host(file.bytes);
  FileDescription* description = Tables().format->getFileInfo(host.Callbacks());
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(host.calls, Concat({{AvailableCall(1)}, model.log}));
  const double seconds = static_cast<double>(file.lastTime) / 1e7;
  EXPECT_EQ(description->duration, seconds);
  EXPECT_EQ(description->fourcc, kOggFourCC);
  ASSERT_NE(description->program, nullptr);
  EXPECT_EQ(description->program->duration, seconds);
  ASSERT_EQ(VantrelStreamCount(description->program), 1);
  const StreamDescription* stream = VantrelStream(description->program, 0);
  EXPECT_EQ(stream->sampleRate, file.stream.rate);
  EXPECT_EQ(stream->channels, file.stream.channels);
  EXPECT_EQ(stream->bitRate, file.stream.nominalBitRate);
  EXPECT_EQ(stream->bytesPerSecond, file.stream.nominalBitRate / 8);
  EXPECT_EQ(stream->duration, seconds);
  EXPECT_EQ(stream->duration2, seconds);
  MFIRelease(description);
}

TEST_P(RealFile, PacketsFromByteZeroAreWhatLiboggReassembles) {
  const Prepared& file = Prepare(GetParam());
  ASSERT_EQ(file.packets.size(), 3 + file.stream.audio.size());
  DemuxerModel model(file);
  model.Open();

  MemoryHost host(file.bytes);
  Demuxer demuxer(&host);
  ASSERT_NE(demuxer.get(), nullptr);
  EXPECT_EQ(host.calls, model.log);

  host.ClearLog();
  model.log.clear();
  std::vector<uint8_t> buffer(kSampleBufferSize);
  size_t n = 0;
  MediaSample sample{};
  sample.buffer = buffer.data();
  for (; demuxer.Read(&sample) == 1; ++n) {
    ASSERT_LT(n, file.packets.size());
    const RefPacket& expected = file.packets[n];
    ASSERT_EQ(static_cast<size_t>(sample.length), expected.bytes.size()) << n;
    ASSERT_EQ(sample.length2, sample.length);
    ASSERT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), buffer.begin())) << n;
    RefPacket p;
    Time100ns time = 0;
    ASSERT_TRUE(model.Read(&p, &time));
    ASSERT_EQ(sample.time, time) << n;
    ASSERT_EQ(sample.time2, time) << n;
  }
  EXPECT_EQ(n, file.packets.size());
  RefPacket p;
  Time100ns time;
  EXPECT_FALSE(model.Read(&p, &time));
  EXPECT_EQ(host.calls, model.log);
}

TEST_P(RealFile, SeeksSettleWhereTheTimeSeekDoesAndReadingResumesThere) {
  const Prepared& file = Prepare(GetParam());
  DemuxerModel model(file);
  model.Open();
  MemoryHost host(file.bytes);
  Demuxer demuxer(&host);
  ASSERT_NE(demuxer.get(), nullptr);

  const Time100ns d = file.lastTime;
  const Time100ns requests[] = {d / 2 + 1234567, 0,       d / 3,    d - 5000000, -5000000, d,
                                d + kSecond,     3333333, 2 * d / 3};
  std::vector<uint8_t> buffer(kSampleBufferSize);
  for (Time100ns request : requests) {
    SCOPED_TRACE(request);
    host.ClearLog();
    model.log.clear();
    const Time100ns expected = model.SeekToTime(request);
    EXPECT_EQ(Tables().demuxer->seekTime(demuxer.get(), request, 0, 0), expected);
    EXPECT_EQ(host.calls, model.log);
    EXPECT_EQ(host.Count(HostCall::kExchangeMode), 2u);
    EXPECT_EQ(host.mode, kHostMode);

    // Reading resumes there: the next packets, their stamps and reads.
    host.ClearLog();
    model.log.clear();
    for (int i = 0; i < 12; ++i) {
      RefPacket p;
      Time100ns time = 0;
      const bool more = model.Read(&p, &time);
      MediaSample sample{};
      sample.buffer = buffer.data();
      ASSERT_EQ(demuxer.Read(&sample), more ? 1 : 0) << i;
      if (!more) break;
      ASSERT_EQ(static_cast<size_t>(sample.length), p.bytes.size()) << i;
      ASSERT_TRUE(std::equal(p.bytes.begin(), p.bytes.end(), buffer.begin())) << i;
      ASSERT_EQ(sample.time, time) << i;
    }
    EXPECT_EQ(host.calls, model.log);
  }
}

// libvorbisfile's decode of the file, as interleaved 16-bit samples.
std::vector<int16_t> DecodeWithVorbisfile(const Bytes& bytes) {
  std::vector<int16_t> pcm;
  support::VorbisfileReader reader(bytes.data(), bytes.size());
  if (!reader.opened()) return pcm;
  std::vector<int16_t> block(4096 * static_cast<size_t>(reader.channels()));
  long link = 0;
  for (size_t n; (n = reader.Read(block.data(), block.size(), &link)) > 0;) {
    pcm.insert(pcm.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return pcm;
}

// The three headers out of the codec private data's Xiph lacing.
std::vector<Bytes> Unlace(const ExtraData* codecPrivate) {
  return SplitXiphLacing(static_cast<const uint8_t*>(codecPrivate->data[0]),
                         static_cast<size_t>(codecPrivate->size[0]));
}

// The oracle's libvorbis decode of the headers and the audio packets.
std::vector<int16_t> DecodePackets(const std::vector<Bytes>& headers,
                                   const std::vector<Bytes>& audio) {
  std::vector<int16_t> pcm;
  ogghost::VorbisDecoder decoder(headers);
  for (const Bytes& packet : audio) decoder.Decode(packet, -1, false, &pcm);
  decoder.Finish(&pcm);
  return pcm;
}

TEST_P(RealFile, DecodedPacketsGiveLibvorbisfilesPcm) {
  const Prepared& file = Prepare(GetParam());
  MemoryHost host(file.bytes);
  Demuxer demuxer(&host);
  ASSERT_NE(demuxer.get(), nullptr);
  ExtraData* codecPrivate = Tables().demuxer->getCodecPrivate(demuxer.get(), 0);
  ASSERT_NE(codecPrivate, nullptr);
  const std::vector<Bytes> headers = Unlace(codecPrivate);
  ReleaseExtraData(codecPrivate);
  ASSERT_EQ(headers.size(), 3u);

  std::vector<Bytes> packets;
  std::vector<uint8_t> buffer(kSampleBufferSize);
  MediaSample sample{};
  sample.buffer = buffer.data();
  while (demuxer.Read(&sample) == 1) {
    packets.emplace_back(buffer.begin(), buffer.begin() + sample.length);
  }
  ASSERT_GT(packets.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(packets[i], headers[i]) << i;
  const std::vector<Bytes> audio(packets.begin() + 3, packets.end());

  const std::vector<int16_t> reference = DecodeWithVorbisfile(file.bytes);
  const std::vector<int16_t> decoded = DecodePackets(headers, audio);
  ASSERT_FALSE(reference.empty());
  EXPECT_EQ(reference.size(), static_cast<size_t>(file.stream.lastGranule) *
                                  static_cast<size_t>(file.stream.channels));
  ASSERT_GE(decoded.size(), reference.size());
  const auto mismatch = std::mismatch(reference.begin(), reference.end(), decoded.begin());
  EXPECT_TRUE(mismatch.first == reference.end())
      << "first difference at sample " << (mismatch.first - reference.begin()) << " of "
      << reference.size();
}

INSTANTIATE_TEST_SUITE_P(Files, RealFile, testing::ValuesIn(kFiles), fixtures::CaseName());

}  // namespace
