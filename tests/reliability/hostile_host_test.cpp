// Hosts that misbehave: Read in small pieces, 0 in the middle and data again
// later, negative counts, more than was asked; Seek ignored; GetSize 0,
// negative, huge or smaller than the file; odd ExchangeMode and IsAvailable
// values. Whatever the host does, every entry answers a defined value, the
// host's buffer is never overrun, the host's mode is given back, and nothing
// is left allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "testkit/recording_library.h"
#include "tests/reliability/alloc_hook.h"
#include "tests/reliability/bound_road.h"
#include "tests/reliability/guarded_plugin.h"

namespace reliability {
namespace {

using support::MemoryHost;
using support::VorbisStream;

constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

struct File {
  VorbisStream stream;
  Bytes bytes;
  std::vector<Bytes> packets;
  Time100ns duration = 0;  // of the last packet
  Bytes codecPrivate;
};

File MakeFile(const VorbisStream& stream) {
  File f;
  f.stream = stream;
  f.bytes = support::MakeVorbisFile(stream).bytes;
  f.packets = PacketsOf(stream);
  f.duration = stream.lastGranule * 10000000 / stream.rate;
  f.codecPrivate = support::XiphLacing(stream);
  return f;
}

const File& Plain() {
  static const File file = MakeFile(support::EncodeVorbis({8000, 1, 3.0, 0.0f}));
  return file;
}

// The same audio with the largest nominal bit rate a header can state, so
// that a huge reported size still gives an estimate of seconds, not years.
const File& HighBitRate() {
  static const File file = [] {
    VorbisStream s = Plain().stream;
    for (int i = 0; i < 4; ++i) s.identification.bytes[20 + i] = i == 3 ? 0x7F : 0xFF;
    return MakeFile(s);
  }();
  return file;
}

struct HostCase {
  std::string name;
  const File& (*file)();
  std::function<void(MemoryHost*)> bend;
  support::HostQuirks quirks;
  // What the outcome must show beyond the promises every run keeps.
  std::function<void(const Outcome&, const File&)> expect;
};

void Accepted(const Outcome& out, const File& f) {
  EXPECT_TRUE(out.probeDescribed);
  EXPECT_TRUE(out.described);
  ASSERT_EQ(out.codecPrivate.size(), 2u);
  EXPECT_EQ(out.codecPrivate[0], f.codecPrivate);
}

// Every packet, in order, from the first reading after opening.
void EveryPacket(const Outcome& out, const File& f) {
  ASSERT_GE(out.packets.size(), f.packets.size());
  EXPECT_TRUE(std::equal(f.packets.begin(), f.packets.end(), out.packets.begin()));
}

void AcceptedInFull(const Outcome& out, const File& f) {
  Accepted(out, f);
  EXPECT_EQ(out.duration, f.duration);
  EveryPacket(out, f);
}

// The header window saw too little: the demuxer holds no headers and no
// duration, yet reads the file from byte 0.
void RejectedButReadable(const Outcome& out, const File& f) {
  EXPECT_FALSE(out.probeDescribed);
  EXPECT_FALSE(out.described);
  EXPECT_TRUE(out.codecPrivate.empty());
  EXPECT_EQ(out.duration, 0);
  for (Time100ns t : out.seeks) EXPECT_EQ(t, 0);
  EveryPacket(out, f);
}

std::function<void(MemoryHost*)> Reads(std::function<int32_t(size_t, int32_t)> f) {
  return [f](MemoryHost* h) { h->readResult = f; };
}

std::function<void(MemoryHost*)> Size(int64_t size) {
  return [size](MemoryHost* h) { h->reportedSize = size; };
}

std::vector<HostCase> Cases() {
  const auto none = [](MemoryHost*) {};
  const int64_t plainSize = static_cast<int64_t>(Plain().bytes.size());
  return {
      {"honest", Plain, none, {}, AcceptedInFull},
      // The header window is counted in bytes: such hosts get all of it.
      {"one byte per Read",
       Plain,
       Reads([](size_t, int32_t h) { return std::min(h, 1); }),
       {},
       AcceptedInFull},
      {"seven bytes per Read",
       Plain,
       Reads([](size_t, int32_t h) { return std::min(h, 7); }),
       {},
       AcceptedInFull},
      // Ten reads of nothing end the window of the probe's opening, then of
      // CreateDemuxer's.
      {"the first twenty Reads 0",
       Plain,
       Reads([](size_t i, int32_t h) { return i < 20 ? 0 : h; }),
       {},
       RejectedButReadable},
      {"a 0 among the header reads",
       Plain,
       Reads([](size_t i, int32_t h) { return i == 1 ? 0 : h; }),
       {},
       AcceptedInFull},
      // The reading after opening meets these ends and goes on past them.
      {"every fifth Read 0, then data again",
       Plain,
       Reads([](size_t i, int32_t h) { return i % 5 == 4 ? 0 : h; }),
       {},
       [](const Outcome& out, const File& f) {
         Accepted(out, f);
         EXPECT_GT(out.endsReadPast, 0);
         EveryPacket(out, f);
         // The measurement stopped at an end the host reported early.
         EXPECT_GE(out.duration, 0);
         EXPECT_LE(out.duration, f.duration);
       }},
      {"every fifth Read -1",
       Plain,
       Reads([](size_t i, int32_t h) { return i % 5 == 4 ? -1 : h; }),
       {},
       [](const Outcome& out, const File& f) {
         Accepted(out, f);
         EveryPacket(out, f);
       }},
      {"every third Read the most negative count",
       Plain,
       Reads([](size_t i, int32_t h) { return i % 3 == 2 ? kInt32Min : h; }),
       {},
       [](const Outcome& out, const File& f) {
         Accepted(out, f);
         EveryPacket(out, f);
       }},
      // Counts above the 4096 asked for are not believed: no byte arrives.
      {"more than asked, always",
       Plain,
       Reads([](size_t, int32_t h) { return h > 0 ? 4097 : 0; }),
       {},
       [](const Outcome& out, const File&) {
         EXPECT_FALSE(out.described);
         EXPECT_TRUE(out.packets.empty());
       }},
      {"the largest count, always",
       Plain,
       Reads([](size_t, int32_t h) { return h > 0 ? kInt32Max : 0; }),
       {},
       [](const Outcome& out, const File&) {
         EXPECT_FALSE(out.described);
         EXPECT_TRUE(out.packets.empty());
       }},
      // A short last block reported as full: the bytes beyond the file (zeros
      // here; a real host leaves whatever the space held) fail the page checks.
      {"a short block reported as full", Plain,
       Reads([](size_t, int32_t h) { return h > 0 ? 4096 : 0; }),
       support::HostQuirks{false, std::nullopt, true}, AcceptedInFull},
      {"Seek ignored", Plain, none, support::HostQuirks{true, std::nullopt},
       [](const Outcome& out, const File&) {
         // The probe described the file but could not move the stream back;
         // CreateDemuxer then reads on from where the probe stopped.
         EXPECT_TRUE(out.probeDescribed);
         EXPECT_FALSE(out.described);
         EXPECT_TRUE(out.packets.empty());
       }},
      {"GetSize 0", Plain, Size(0), {}, AcceptedInFull},
      {"GetSize 1", Plain, Size(1), {}, AcceptedInFull},
      {"GetSize half the file", Plain, Size(plainSize / 2), {}, AcceptedInFull},
      {"GetSize four times the file", Plain, Size(plainSize * 4), {}, AcceptedInFull},
      // A negative size is unknown, as 0 is: the whole file is read from
      // byte 0 for the duration.
      {"GetSize -1", Plain, Size(-1), {}, AcceptedInFull},
      {"GetSize the most negative",
       Plain,
       Size(std::numeric_limits<int64_t>::min()),
       {},
       AcceptedInFull},
      // 2^40 bytes: probe time x size overflows 64 bits on every pass.
      {"GetSize 2^40", HighBitRate, Size(int64_t{1} << 40), {}, AcceptedInFull},
      {"mode INT32_MIN", Plain, [](MemoryHost* h) { h->mode = kInt32Min; }, {}, AcceptedInFull},
      {"mode -1", Plain, [](MemoryHost* h) { h->mode = -1; }, {}, AcceptedInFull},
      {"mode INT32_MAX", Plain, [](MemoryHost* h) { h->mode = kInt32Max; }, {}, AcceptedInFull},
      {"ExchangeMode always answers 12345", Plain, none, support::HostQuirks{false, 12345},
       AcceptedInFull},
      {"IsAvailable 0",
       Plain,
       [](MemoryHost* h) { h->available = 0; },
       {},
       [](const Outcome& out, const File& f) {
         EXPECT_FALSE(out.probeDescribed);
         EXPECT_TRUE(out.described);  // CreateDemuxer does not ask
         EveryPacket(out, f);
       }},
      {"IsAvailable -1", Plain, [](MemoryHost* h) { h->available = -1; }, {}, AcceptedInFull},
      {"IsAvailable 2", Plain, [](MemoryHost* h) { h->available = 2; }, {}, AcceptedInFull},
      {"IsAvailable INT32_MIN",
       Plain,
       [](MemoryHost* h) { h->available = kInt32Min; },
       {},
       AcceptedInFull},
  };
}

TEST(HostileHost, EveryEntryAnswersADefinedValue) {
  for (const HostCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const File& file = c.file();
    MemoryHost recording(file.bytes);
    if (c.bend) c.bend(&recording);
    const int32_t modeBefore = recording.mode;
    recording.quirks = c.quirks;
    Road road;
    road.endsToReadPast = 50;
    support::ResetLibrary();
    alloc_hook::Arm(0);
    const Outcome out = RunRoad(&recording, road, file.packets);
    alloc_hook::Disarm();
    for (const auto& what : out.broken) ADD_FAILURE() << what;
    EXPECT_TRUE(out.created);
    EXPECT_EQ(out.bufferSize, kSampleBufferSize);
    EXPECT_EQ(out.liveRecords, 0);
    EXPECT_EQ(out.liveAllocations, 0);
    if (!c.quirks.exchangeReply) {
      EXPECT_EQ(recording.mode, modeBefore);
    }
    if (c.name == "IsAvailable 0") {
      // The probe asked IsAvailable and nothing else.
      ASSERT_FALSE(recording.calls.empty());
      EXPECT_EQ(recording.calls[0].kind, support::HostCall::kIsAvailable);
      EXPECT_NE(recording.calls[1].kind, support::HostCall::kIsAvailable);
    }
    c.expect(out, file);

    // None of these hosts makes the work reach its bound, so the bound
    // changes no call.
    BoundRoad boundRoad;
    boundRoad.seekTargets = road.seekTargets;
    const BoundCheck check = CheckBound(file.bytes, boundRoad, c.bend, c.quirks);
    EXPECT_FALSE(check.reached);
    EXPECT_EQ(check.difference, "");
  }
}

}  // namespace
}  // namespace reliability
