// What the fuzz targets share: a host whose misbehaviour the input picks, the
// bounds that keep one input's run short, and the checks that turn a wrong
// answer from the plug-in into a crash the fuzzer reports.
//
// The plug-in is reached only through the tables its two exports return.
#ifndef OGGDEMUX_FUZZ_FUZZ_HARNESS_H
#define OGGDEMUX_FUZZ_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/plugin_tables.h"
#include "support/memory_host.h"

namespace fuzzing {

// Files are cut to this size. With the bounds of NormaliseFile it keeps the
// number of seek passes (one per second of target time) small.
constexpr size_t kMaxFileBytes = 64 * 1024;

// How the host answers Read.
enum class ReadMode : uint8_t {
  kHonest,        // as much as asked, while there is data
  kOneByte,       // one byte per call
  kSizes,         // block sizes taken in turn from the input, 0 among them
  kGapThenData,   // 0 once in the middle, then the data again
  kNegative,      // now and then a negative result, storing nothing
  kMoreThanAsked  // stores what was asked, reports more
};

// What GetSize answers.
enum class SizeMode : uint8_t { kHonest, kZero, kMinusOne, kMostNegative, kHalf, kFourTimes };

struct HostScript {
  ReadMode read = ReadMode::kHonest;
  std::vector<int32_t> sizes;  // for kSizes
  SizeMode size = SizeMode::kHonest;
  int32_t available = 1;
  int32_t initialMode = 5;
};

// The support library's host over a file in memory, set up as the input's
// script says: no log (the fuzzer runs it millions of times), reads bent,
// and every call the plug-in makes checked. The file may be cut after the
// host is made; the host serves it as it is then.
class FuzzHost {
 public:
  FuzzHost(const std::vector<uint8_t>& file, const HostScript& script);
  FuzzHost(const FuzzHost&) = delete;
  FuzzHost& operator=(const FuzzHost&) = delete;

  HostStreamCallbacks Callbacks();
  int64_t ReportedSize() const;
  int32_t mode() const { return host_.mode; }
  int32_t initialMode() const { return script_.initialMode; }

 private:
  // What Read reports, given the call's index and what an honest host would
  // store.
  int32_t BendRead(size_t index, int32_t honest) const;

  HostScript script_;
  support::MemoryHost host_;
};

// Makes a fuzzed file one whose run the design keeps short, and gives every
// page the CRC libogg checks unless `keepChecksums`:
// - granule positions above 2^20 are folded below it, and sample rates in
//   identification headers below 1000 Hz raised by 1000, so packet times stay
//   within about 1000 s;
// - a positive nominal bit rate is raised so that the duration estimate from
//   `largestSize` stays within 60 s.
// A seek and the duration measurement step back one second per pass, so
// their work grows with those times; the bounds keep a run within a second.
void NormaliseFile(std::vector<uint8_t>* file, int64_t largestSize, bool keepChecksums);

// The plug-in's tables, through its two exports.
const FileFormatInfo& FormatEntry();
const DemuxerInfo& DemuxerEntry();

// Reports a broken promise of the plug-in and stops.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Reads one sample through the table and checks what came back: 0 leaves the
// sample untouched, 1 fills it consistently. Returns the entry's result.
int32_t ReadOneSample(DemuxerHandle demuxer, MediaSample* sample);
// GetCodecPrivate through the table; checks the record and releases it.
void TakeCodecPrivate(DemuxerHandle demuxer);
// The probe through the table; checks the copy and releases it.
void Probe(FuzzHost* host);

}  // namespace fuzzing

#endif  // OGGDEMUX_FUZZ_FUZZ_HARNESS_H
