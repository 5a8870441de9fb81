// Every file of the generated matrix through the plug-in, checked against
// FFmpeg's Ogg demuxer (ffprobe), libvorbisfile and the file's own pages.
//
// Where the design differs from those peers the difference itself is the
// expectation: one stream state re-targeted to each page's serial number
// delivers the packets of every logical stream and drops a packet whose
// pages are interleaved with another stream's; the header set must end
// within the first 40,960 bytes; a chained file's times restart with each
// link and are reckoned at the first link's sample rate.
//
// Usage: interop_tests MATRIX_DIR [gtest options]
#include "tests/interop/interop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/host_stream.h"
#include "oracle/vorbisfile_reader.h"

namespace interop {
namespace {

constexpr int64_t kHeaderWindow = 40960;
constexpr double kDurationTolerance = 0.001;  // seconds

std::string g_matrix;

struct Entry {
  std::string name;
  std::vector<std::string> kinds;
  bool Is(const std::string& kind) const {
    for (const auto& k : kinds) {
      if (k == kind) return true;
    }
    return false;
  }
};

int64_t GranuleTime(int64_t granule, int64_t rate) { return granule * kUnitsPerSecond / rate; }

uint32_t Le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The first index where two packet lists differ, or -1.
template <typename A, typename B>
long FirstDifference(const std::vector<A>& a, const std::vector<B>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// The first granule position an audio page of the first Vorbis stream gives.
int64_t FirstGranule(const Reference& ref) {
  for (const RefPacket& p : ref.packets) {
    if (p.vorbis && !p.header && p.granulepos > 0) return p.granulepos;
  }
  return 0;
}

// What the design makes of the file, worked out from its pages.
struct Expected {
  std::vector<const RefPacket*> delivered;  // every packet, in page order, minus interleaved
  std::vector<Bytes> captured;              // the header set opening keeps
  bool accepted = false;
  int64_t headerEnd = -1;  // end of the page completing the first Vorbis setup header
  int64_t rate = 0;        // of the first Vorbis identification header
  const RefPacket* vorbisHeaders[3] = {nullptr, nullptr, nullptr};
};

Expected WorkOut(const Reference& ref) {
  Expected e;
  int vorbisSerial = -1;
  int seen = 0;
  for (const RefPacket& p : ref.packets) {
    if (p.vorbis && p.header && p.link == 0 && (vorbisSerial < 0 || p.serial == vorbisSerial)) {
      vorbisSerial = p.serial;
      if (seen < 3) e.vorbisHeaders[seen] = &p;
      if (seen == 0 && p.bytes.size() >= 16) e.rate = Le32(p.bytes, 12);
      if (seen == 2) e.headerEnd = p.endOffset;
      ++seen;
    }
    if (!p.interleaved) e.delivered.push_back(&p);
  }
  // Opening: packets of whole pages within the window; the set restarts at
  // every beginning-of-stream packet and needs a sample rate from a Vorbis
  // identification header seen before it completes.
  bool rateNoted = false;
  for (const RefPacket* p : e.delivered) {
    if (p->endOffset > kHeaderWindow) break;
    if (p->bos) e.captured.clear();
    if (e.captured.size() < 3) e.captured.push_back(p->bytes);
    if (p->vorbis && p->bos && p->bytes.size() >= 16 && Le32(p->bytes, 12) > 0) rateNoted = true;
    if (e.captured.size() == 3 && rateNoted) {
      e.accepted = true;
      break;
    }
  }
  return e;
}

// One file of the matrix, read once by every peer; each aspect is a check of
// its own, and a fatal failure in one ends the file's test.
class MatrixFile : public testing::Test {
 public:
  explicit MatrixFile(Entry entry) : entry_(std::move(entry)) {}
  void TestBody() override;

 private:
  // The file, and what each peer makes of it.
  struct Subject {
    std::string path;
    Bytes file;
    Reference ref;
    Expected expected;
    Probe probe;
    support::ReferencePcm vf;
    PluginRun run;
    const ProbeStream* ffVorbis = nullptr;  // FFmpeg's first Vorbis stream
    // The plug-in's packets, the first that is not the file's (-1: none),
    // and the file's packets it cannot deliver.
    std::vector<Bytes> got;
    long diff = -1;
    size_t lost = 0;
  };

  void Note(const std::string& note) { notes_ += (notes_.empty() ? "" : "; ") + note; }
  // Reads the file with every peer, and asserts that each could.
  void Read();
  // The header window against the plug-in's acceptance.
  void CheckWindow();
  // The codec private data against the file's headers and FFmpeg's extradata.
  void CheckCodecPrivate();
  // The packets against the file's.
  void CheckPackets();
  // The packets against FFmpeg's.
  void CheckPacketsAgainstFfmpeg();
  // The stream's format against ov_info.
  void CheckStreamInfo();
  // The packets' times.
  void CheckTimes();
  // The duration.
  void CheckDuration();
  // A chain's times.
  void CheckChain();
  // The decoded PCM against ov_read's.
  void CheckPcm();
  // Seeking.
  void CheckSeeks();
  // Damage the matrix made, and the records left.
  void CheckDamageAndRecords();
#ifdef OGGDEMUX_OGGHOST
  // ogghost verify's notes and verdict.
  void CheckOgghostVerdict();
#endif
  Entry entry_;
  std::string notes_;
  Subject s_;
};

void MatrixFile::Read() {
  s_.path = g_matrix + "/" + entry_.name + ".ogg";
  s_.file = ReadFile(s_.path);
  s_.ref = ReadReference(s_.file);
  s_.expected = WorkOut(s_.ref);
  s_.probe = RunFfprobe(OGGDEMUX_FFPROBE, s_.path);
  s_.vf = support::ReadReferencePcm(s_.path);
  s_.run = RunPlugin(OGGDEMUX_PLUGIN_PATH, s_.file);

  ASSERT_TRUE(s_.probe.ok) << "ffprobe: " << s_.probe.error;
  ASSERT_TRUE(s_.vf.opened) << "libvorbisfile cannot open the file";
  ASSERT_NE(s_.expected.vorbisHeaders[2], nullptr) << "the file has no Vorbis header set";
  for (const ProbeStream& stream : s_.probe.streams) {
    if (stream.codecName == "vorbis" && s_.ffVorbis == nullptr) s_.ffVorbis = &stream;
  }
  ASSERT_NE(s_.ffVorbis, nullptr) << "ffprobe found no Vorbis stream";
}

void MatrixFile::TestBody() {
  Read();
  if (HasFatalFailure()) return;
  for (void (MatrixFile::*check)() :
       {&MatrixFile::CheckWindow, &MatrixFile::CheckCodecPrivate, &MatrixFile::CheckPackets,
        &MatrixFile::CheckPacketsAgainstFfmpeg, &MatrixFile::CheckStreamInfo,
        &MatrixFile::CheckTimes, &MatrixFile::CheckDuration, &MatrixFile::CheckChain,
        &MatrixFile::CheckPcm, &MatrixFile::CheckSeeks, &MatrixFile::CheckDamageAndRecords}) {
    (this->*check)();
    if (HasFatalFailure()) return;
  }
#ifdef OGGDEMUX_OGGHOST
  CheckOgghostVerdict();
  if (HasFatalFailure()) return;
#endif

  RecordProperty("notes", notes_);
  std::cout << "[ notes    ] " << entry_.name << ": " << (notes_.empty() ? "-" : notes_) << "\n";
}

void MatrixFile::CheckWindow() {
  const Expected& expected = s_.expected;
  const Probe& probe = s_.probe;
  const support::ReferencePcm& vf = s_.vf;
  const PluginRun& run = s_.run;
  const Bytes& h1 = s_.expected.vorbisHeaders[1]->bytes;
  // The header window.
  EXPECT_EQ(expected.accepted, expected.headerEnd <= kHeaderWindow)
      << "headers end at " << expected.headerEnd;
  EXPECT_EQ(run.described, expected.accepted)
      << "the header set ends at byte " << expected.headerEnd << " of a window of "
      << kHeaderWindow;
  EXPECT_EQ(entry_.Is("window"), !expected.accepted) << "the matrix expects otherwise";
  if (!expected.accepted) {
    Note("rejected: headers end at byte " + std::to_string(expected.headerEnd));
    EXPECT_GT(vf.rate, 0) << "libvorbisfile reads it";
    EXPECT_FALSE(probe.packets.empty()) << "FFmpeg reads it";
  }
  EXPECT_EQ(entry_.Is("comments"), UserCommentCount(h1) > 0) << "the matrix expects otherwise";
}

void MatrixFile::CheckCodecPrivate() {
  const Expected& expected = s_.expected;
  const PluginRun& run = s_.run;
  const ProbeStream* ffVorbis = s_.ffVorbis;
  const Bytes& h0 = s_.expected.vorbisHeaders[0]->bytes;
  const Bytes& h1 = s_.expected.vorbisHeaders[1]->bytes;
  const Bytes& h2 = s_.expected.vorbisHeaders[2]->bytes;
  // Codec private data.
  if (expected.accepted) {
    ASSERT_TRUE(run.codecPrivate.has_value());
    EXPECT_EQ(*run.codecPrivate,
              XiphLacing(expected.captured[0], expected.captured[1], expected.captured[2]))
        << "codec private data is not the header set opening kept";
    const bool ownHeaders = *run.codecPrivate == XiphLacing(h0, h1, h2);
    if (!ownHeaders) Note("codec private data holds another stream's packets");
    EXPECT_TRUE(ownHeaders || entry_.Is("multiplexed"))
        << "codec private data differs from the file's own Vorbis headers";
    if (UserCommentCount(h1) == 0) {
      EXPECT_EQ(ffVorbis->extradata, XiphLacing(h0, h1, h2)) << "FFmpeg's extradata";
      if (ownHeaders) {
        EXPECT_EQ(*run.codecPrivate, ffVorbis->extradata);
      }
    } else {
      // FFmpeg keeps only the vendor string of a comment header.
      EXPECT_EQ(ffVorbis->extradata, XiphLacing(h0, VendorOnlyComment(h1), h2))
          << "FFmpeg's extradata, comment header cut to its vendor string";
      EXPECT_NE(*run.codecPrivate, ffVorbis->extradata);
    }
  } else {
    EXPECT_FALSE(run.codecPrivate.has_value() && expected.captured.size() < 3);
  }
}

void MatrixFile::CheckPackets() {
  const Reference& ref = s_.ref;
  const Expected& expected = s_.expected;
  const PluginRun& run = s_.run;
  // Packets: every packet of every stream, in page order, less those whose
  // pages another stream's page interrupts.
  std::vector<Bytes>& got = s_.got;
  std::vector<Bytes> want;
  for (const PluginPacket& p : run.packets) got.push_back(p.bytes);
  for (const RefPacket* p : expected.delivered) want.push_back(p->bytes);
  EXPECT_EQ(got.size(), want.size());
  const long diff = s_.diff = FirstDifference(got, want);
  EXPECT_EQ(diff, -1) << "the plug-in's packet " << diff << " is not the file's";
  const size_t lost = s_.lost = ref.packets.size() - expected.delivered.size();
  if (lost > 0) Note(std::to_string(lost) + " packets lost to interleaved pages");
  EXPECT_TRUE(lost == 0 || entry_.Is("multiplexed"));
}

void MatrixFile::CheckPacketsAgainstFfmpeg() {
  const Reference& ref = s_.ref;
  const Probe& probe = s_.probe;
  const ProbeStream* ffVorbis = s_.ffVorbis;
  const long diff = s_.diff;
  const std::vector<Bytes>& got = s_.got;
  // Against FFmpeg directly, where the file has one logical stream at a
  // time: the packets after the first three are FFmpeg's, in its order.
  if (!entry_.Is("multiplexed")) {
    std::vector<Bytes> ff;
    for (const ProbePacket& p : probe.packets) {
      if (p.streamIndex == ffVorbis->index) ff.push_back(p.data);
    }
    const std::vector<Bytes> after(got.size() > 3 ? got.begin() + 3 : got.end(), got.end());
    const long ffDiff = FirstDifference(after, ff);
    EXPECT_EQ(ffDiff, -1) << "the plug-in's packet " << ffDiff + 3 << " is not FFmpeg's packet "
                          << ffDiff << " (" << after.size() << " against " << ff.size() << ")";
  }

  // Against FFmpeg, stream by stream: FFmpeg's packets are the file's, after
  // the headers of the first link (which it keeps as extradata); the
  // plug-in's are the same less the interleaved ones.
  if (diff == -1) {
    for (const ProbeStream& s : probe.streams) {
      // Streams FFmpeg makes of no Ogg stream (a cover picture from the
      // comment header) have nothing to compare.
      if (s.index < 0 || s.index >= ref.logicalStreams || (ref.links > 1 && s.index > 0)) continue;
      std::vector<Bytes> ff, file_, ours;
      for (const ProbePacket& p : probe.packets) {
        if (p.streamIndex == s.index) ff.push_back(p.data);
      }
      // Streams in the order of their first pages, as FFmpeg numbers them.
      std::vector<int> serials;
      for (const RefPage& page : ref.pages) {
        if (page.bos && std::find(serials.begin(), serials.end(), page.serial) == serials.end() &&
            (ref.links < 2 || serials.empty()))
          serials.push_back(page.serial);
      }
      const bool chainedVorbis = ref.links > 1 && s.codecName == "vorbis";
      for (const RefPacket& p : ref.packets) {
        const bool mine = chainedVorbis ? p.vorbis
                                        : (static_cast<size_t>(s.index) < serials.size() &&
                                           p.serial == serials[static_cast<size_t>(s.index)]);
        if (!mine || (p.header && p.link == 0)) continue;
        file_.push_back(p.bytes);
        if (!p.interleaved) ours.push_back(p.bytes);
      }
      const long ffDiff = FirstDifference(ff, file_);
      EXPECT_EQ(ffDiff, -1) << s.codecName << " stream " << s.index << ": FFmpeg's packet "
                            << ffDiff << " of " << ff.size() << " is not the file's (of "
                            << file_.size() << ")";
      if (s.codecName != "vorbis") {
        EXPECT_GT(ours.size(), 0u) << "the other stream's packets are delivered too";
        Note("delivers " + std::to_string(ours.size()) + " " + s.codecName + " packets too");
      }
    }
  }
}

void MatrixFile::CheckStreamInfo() {
  const support::ReferencePcm& vf = s_.vf;
  const PluginRun& run = s_.run;
  // Stream information against ov_info.
  if (run.described) {
    EXPECT_EQ(run.sampleRate, vf.rate);
    EXPECT_EQ(run.channels, vf.channels);
    EXPECT_EQ(run.bitRate, vf.nominalBitRate);
    EXPECT_EQ(run.bytesPerSecond, vf.nominalBitRate / 8);
    if (vf.nominalBitRate <= 0) Note("nominal bit rate " + std::to_string(vf.nominalBitRate));
  }
}

void MatrixFile::CheckTimes() {
  const Expected& expected = s_.expected;
  const PluginRun& run = s_.run;
  const long diff = s_.diff;
  // Times: a packet's own granule position at the first link's rate; the
  // first packet after opening is stamped 0, every other one without a
  // granule position -1.
  if (diff == -1) {
    long badTime = -1;
    for (size_t i = 0; i < run.packets.size() && badTime < 0; ++i) {
      const int64_t g = expected.delivered[i]->granulepos;
      int64_t t = -1;
      if (run.described && g > 0) {
        t = GranuleTime(g, expected.rate);
      } else if (i == 0) {
        t = 0;
      }
      if (run.packets[i].time != t) badTime = static_cast<long>(i);
    }
    EXPECT_EQ(badTime, -1) << "packet " << badTime << " is stamped "
                           << run.packets[static_cast<size_t>(badTime < 0 ? 0 : badTime)].time;
  }
}

void MatrixFile::CheckDuration() {
  const Reference& ref = s_.ref;
  const Expected& expected = s_.expected;
  const Probe& probe = s_.probe;
  const support::ReferencePcm& vf = s_.vf;
  const PluginRun& run = s_.run;
  // Duration: the time of the last packet.
  if (run.described) {
    const RefPacket* last = expected.delivered.back();
    const int64_t units = std::llround(run.durationSeconds * kUnitsPerSecond);
    if (last->granulepos > 0) {
      EXPECT_EQ(units, GranuleTime(last->granulepos, expected.rate))
          << "the duration is the last granule position over the first link's rate";
    }
    EXPECT_DOUBLE_EQ(run.streamDuration, run.durationSeconds);
    // A file whose audio does not start at granule position 0 lasts, for
    // the plug-in, from position 0 to its last granule position;
    // libvorbisfile counts only the samples it holds.
    if (entry_.Is("offset")) {
      const int64_t first = ref.packets.size() > 3 ? FirstGranule(ref) : 0;
      Note("first granule position " + std::to_string(first));
      EXPECT_GT(run.durationSeconds, vf.timeTotal + 0.5) << "ov_time_total";
    }
    if (entry_.Is("chained")) {
      std::ostringstream text;
      text << "duration " << run.durationSeconds << " s where libvorbisfile gives " << vf.timeTotal
           << " s";
      Note(text.str());
      EXPECT_GT(std::fabs(run.durationSeconds - vf.timeTotal), kDurationTolerance);
    }
    if (entry_.Is("plain") && !entry_.Is("multiplexed")) {
      EXPECT_NEAR(run.durationSeconds, vf.timeTotal, kDurationTolerance) << "ov_time_total";
      ASSERT_TRUE(probe.duration.has_value());
      EXPECT_NEAR(run.durationSeconds, *probe.duration, kDurationTolerance) << "ffprobe";
    }
  }
}

void MatrixFile::CheckChain() {
  const Reference& ref = s_.ref;
  const Expected& expected = s_.expected;
  const PluginRun& run = s_.run;
  const long diff = s_.diff;
  // Chained: times restart with the second link.
  if (entry_.Is("chained") && diff == -1) {
    EXPECT_GT(ref.links, 1);
    Note(std::to_string(ref.links) + " links");
    int64_t lastOfFirst = -1, firstOfSecond = -1;
    for (size_t i = 0; i < run.packets.size(); ++i) {
      if (run.packets[i].time <= 0) continue;
      if (expected.delivered[i]->link == 0) lastOfFirst = run.packets[i].time;
      if (expected.delivered[i]->link == 1 && firstOfSecond < 0)
        firstOfSecond = run.packets[i].time;
    }
    EXPECT_GT(firstOfSecond, 0);
    EXPECT_LT(firstOfSecond, lastOfFirst) << "times restart with the second link";
  }
}

void MatrixFile::CheckPcm() {
  const Expected& expected = s_.expected;
  const support::ReferencePcm& vf = s_.vf;
  const PluginRun& run = s_.run;
  const long diff = s_.diff;
  const size_t lost = s_.lost;
  // PCM: the plug-in's Vorbis packets decoded with libvorbis, against
  // ov_read, link by link, over the length libvorbisfile produces.
  if (run.described && diff == -1 && lost == 0) {
    std::vector<Bytes> vorbis;
    for (size_t i = 0; i < run.packets.size(); ++i) {
      if (expected.delivered[i]->vorbis) vorbis.push_back(run.packets[i].bytes);
    }
    const auto pcm = DecodePackets(vorbis);
    EXPECT_EQ(pcm.size(), vf.pcm.size()) << "links decoded";
    for (size_t k = 0; k < std::min(pcm.size(), vf.pcm.size()); ++k) {
      EXPECT_GE(pcm[k].size(), vf.pcm[k].size()) << "link " << k;
      const size_t n = std::min(pcm[k].size(), vf.pcm[k].size());
      size_t at = 0;
      while (at < n && pcm[k][at] == vf.pcm[k][at]) ++at;
      EXPECT_EQ(at, n) << "link " << k << ": PCM differs from ov_read's at sample value " << at
                       << " of " << vf.pcm[k].size();
    }
  }
}

void MatrixFile::CheckSeeks() {
  const Bytes& file = s_.file;
  const Reference& ref = s_.ref;
  const Expected& expected = s_.expected;
  const PluginRun& run = s_.run;
  const long diff = s_.diff;
  // Seeking on single-stream files. SeekTime either lands on a packet of
  // the file less than 0.2 s before the target, and reading goes on with
  // the packets after it, the first stamped with the time landed on; or,
  // when every guess landed past the target, it ends with a pass at byte 0:
  // reading starts again with the headers, and the time returned (and
  // stamped on the first header) is 0.
  if (run.described && diff == -1 && ref.links == 1 && ref.logicalStreams == 1 &&
      run.durationSeconds > 1.0) {
    const auto duration = static_cast<int64_t>(run.durationSeconds * kUnitsPerSecond);
    const std::vector<int64_t> targets = {duration * 3 / 4, duration / 4, duration / 2,
                                          duration / 10};
    int atStart = 0, atEnd = 0;
    for (const SeekResult& r : RunSeeks(OGGDEMUX_PLUGIN_PATH, file, targets, 3)) {
      SCOPED_TRACE("seek to " + std::to_string(r.target) + ", landed at " +
                   std::to_string(r.landed));
      if (!r.after.empty() && r.after[0].bytes == expected.delivered[0]->bytes) {
        ++atStart;
        ASSERT_EQ(r.after.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.after[i].bytes, expected.delivered[i]->bytes);
        EXPECT_EQ(r.landed, 0);
        EXPECT_EQ(r.after[0].time, 0);
        continue;
      }
      EXPECT_GT(r.landed, r.target - 2000000);
      // The packet landed on, found by its time; a later packet of the same
      // pass may lie past the target, the last packet of the file included.
      size_t at = 0;
      while (at < expected.delivered.size() &&
             !(expected.delivered[at]->granulepos > 0 &&
               GranuleTime(expected.delivered[at]->granulepos, expected.rate) == r.landed))
        ++at;
      ASSERT_LT(at, expected.delivered.size()) << "landed on no packet";
      const size_t left = expected.delivered.size() - at - 1;
      ASSERT_EQ(r.after.size(), std::min<size_t>(3, left));
      if (left == 0) ++atEnd;
      for (size_t i = 0; i < r.after.size(); ++i) {
        EXPECT_EQ(r.after[i].bytes, expected.delivered[at + 1 + i]->bytes) << "packet " << i;
      }
      if (left > 0) {
        const int64_t g = expected.delivered[at + 1]->granulepos;
        EXPECT_EQ(r.after[0].time, g > 0 ? GranuleTime(g, expected.rate) : r.landed);
      }
    }
    if (atEnd > 0) {
      Note(std::to_string(atEnd) + " of " + std::to_string(targets.size()) +
           " seeks landed at the end");
    }
    if (atStart > 0) {
      Note(std::to_string(atStart) + " of " + std::to_string(targets.size()) +
           " seeks fell back to byte 0");
    }
  }
}

void MatrixFile::CheckDamageAndRecords() {
  const Reference& ref = s_.ref;
  const PluginRun& run = s_.run;
  if (entry_.Is("truncated")) {
    EXPECT_GT(ref.trailingBytes, 0) << "the file ends inside a page";
    Note("ends inside a page");
  }
  if (entry_.Is("corrupt")) {
    EXPECT_GT(ref.skippedBytes, 0) << "a page fails its check";
    Note("damaged page");
  }
  EXPECT_EQ(run.liveRecordsAfter, 0) << "media-description records left behind";
}

#ifdef OGGDEMUX_OGGHOST
void MatrixFile::CheckOgghostVerdict() {
  const std::string& path = s_.path;
  const PluginRun& run = s_.run;
  // ogghost verify names what makes the file behave as it does: a note of
  // each kind the matrix expects, none of the structural kinds on a plain
  // file, and a note for every file it does not pass.
  const HostVerdict verdict = RunOgghostVerify(OGGDEMUX_OGGHOST, OGGDEMUX_PLUGIN_PATH, path);
  ASSERT_TRUE(verdict.ok) << verdict.error;
  auto has = [&verdict](const std::string& kind) {
    return std::find(verdict.notes.begin(), verdict.notes.end(), kind) != verdict.notes.end();
  };
  const std::pair<const char*, const char*> expectedNotes[] = {
      {"chained", "chained"},
      {"multiplexed", "multiplexed"},
      {"window", "rejected"},
      {"truncated", "damaged"},
      {"corrupt", "damaged"},
      {"offset", "granule"},
      {"truncated", "end_of_stream"},
      // ov_time_total counts from the first sample, the plug-in from granule 0.
      {"offset", "vorbisfile_limit"}};
  for (const auto& [kind, note] : expectedNotes) {
    if (entry_.Is(kind)) {
      EXPECT_TRUE(has(note)) << "ogghost verify gives no " << note << " note";
    }
  }
  // A nominal bit rate that is unset or wrong matters to a host only where
  // it sends opening more than 10 s away from the end.
  if (entry_.Is("bitrate") && run.durationSeconds > 10) {
    EXPECT_TRUE(has("bitrate")) << "ogghost verify gives no bitrate note";
  }
  if (entry_.Is("bitrate") && run.durationSeconds < 10) {
    EXPECT_FALSE(has("bitrate")) << "ogghost verify notes the bit rate of a short file";
  }
  if (entry_.Is("plain")) {
    // Every kind but the bit rate's is about the file's structure.
    for (const std::string& note : verdict.notes) {
      EXPECT_EQ(note, "bitrate") << "ogghost verify notes " << note << " on a plain file";
    }
  }
  std::string problems;
  for (const std::string& p : verdict.problems) problems += p + "; ";
  if (verdict.status != "pass") {
    EXPECT_FALSE(verdict.notes.empty())
        << "ogghost verify fails the file without a note: " << problems;
  }
  // A fail judges the plug-in: where its packets are the file's, one
  // stream and within the window, libvorbisfile alone cannot fail it.
  if (verdict.status == "fail") {
    auto passed = [&verdict](const char* check) {
      const auto it = verdict.checks.find(check);
      return it == verdict.checks.end() || it->second;
    };
    EXPECT_FALSE(passed("packets") && passed("streams") && passed("accepted"))
        << "ogghost verify fails a file whose packets the plug-in delivers as the file holds "
           "them: "
        << problems;
  }
  if (entry_.Is("plain") && !entry_.Is("multiplexed")) {
    EXPECT_EQ(verdict.status, "pass") << problems;
  }
}
#endif

std::vector<Entry> ReadManifest(const std::string& dir) {
  std::ifstream in(dir + "/manifest.tsv");
  std::vector<Entry> entries;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    Entry e;
    e.name = line.substr(0, tab);
    std::stringstream kinds(line.substr(tab + 1));
    std::string kind;
    while (std::getline(kinds, kind, ',')) e.kinds.push_back(kind);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace
}  // namespace interop

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::cerr << "usage: interop_tests MATRIX_DIR [gtest options]\n";
    return 2;
  }
  interop::g_matrix = argv[1];
  const auto entries = interop::ReadManifest(interop::g_matrix);
  if (entries.empty()) {
    std::cerr << "no manifest.tsv in " << interop::g_matrix << "\n";
    return 2;
  }
  for (const interop::Entry& e : entries) {
    // '-' separates negative patterns in --gtest_filter.
    std::string name = e.name;
    std::replace(name.begin(), name.end(), '-', '_');
    testing::RegisterTest("Matrix", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [e]() -> testing::Test* { return new interop::MatrixFile(e); });
  }
  return RUN_ALL_TESTS();
}
