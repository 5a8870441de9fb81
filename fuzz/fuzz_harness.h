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
#include "testkit/memory_host.h"

namespace fuzzing {

// Files are cut to this size, which still holds the longest page (65,307
// bytes). The demuxer bounds one opening's and one seek's reads by 8 bytes
// per byte served plus 1 MiB, so the cut is what keeps one input's work
// small: at most about 1.7 MiB an entry call, 27 MiB for sixteen of them.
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

// What GetSize answers. kTwoTo40 and kMostPositive overstate the data so far
// that only the demuxer's own work bound ends a seek or the duration
// measurement, whose passes past the data read nothing.
enum class SizeMode : uint8_t {
  kHonest,
  kZero,
  kMinusOne,
  kMostNegative,
  kHalf,
  kFourTimes,
  kTwoTo40,
  kMostPositive
};
constexpr int kSizeModes = 8;
constexpr int kOrdinarySizeModes = 6;  // the modes before kTwoTo40

struct HostScript {
  ReadMode read = ReadMode::kHonest;
  std::vector<int32_t> sizes;  // for kSizes
  SizeMode size = SizeMode::kHonest;
  int32_t available = 1;
  int32_t initialMode = 5;
  bool ignoreSeek = false;  // Seek does nothing and answers -1
};

// The test kit's host over a file in memory, set up as the input's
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
  // Starts the count of one entry call's reads: from here until the next
  // BeginEntry the plug-in may read at most EntryReadBound() bytes, or the
  // run fails at the Read that goes past it.
  void BeginEntry() { entryStart_ = host_.counters.bytes; }

 private:
  // What Read reports, given the call's index and what an honest host would
  // store.
  int32_t BendRead(size_t index, int32_t honest) const;
  int64_t EntryReadBound() const;

  HostScript script_;
  int64_t entryStart_ = 0;
  support::MemoryHost host_;
};

// How NormaliseFile treats a fuzzed file.
struct Normalising {
  // Leave every page's CRC as the input has it; otherwise each whole page gets
  // the CRC libogg checks, so that mutations reach the demuxer's page handling
  // instead of dying at libogg's checksum.
  bool keepChecksums = false;
  // Fold granule positions at or above 2^20 below it, raise sample rates below
  // 1000 Hz by 1000 and positive nominal bit rates so that the estimate from
  // `largestSize` stays within 60 s.
  //
  // The demuxer's work bound makes none of this needed for safety: with times
  // as the input has them, a seek or the duration measurement on a small file
  // makes up to 16,384 passes before the bound ends it, about 0.3 s under the
  // sanitizers, and one mutated granule position or rate byte is enough. Most
  // inputs would then run at the bound: with raw times on every input the
  // targets made 30 to 120 executions a second instead of about 900. So
  // demux_fuzzer fuzzes raw times on the inputs that ask for them (flag bit
  // 3), short times on the rest, and probe_fuzzer short times only.
  bool shortTimes = true;
  int64_t largestSize = 0;  // the file's size or GetSize's answer, the larger
};

// Cuts a fuzzed file to kMaxFileBytes and mends it as `how` says.
void NormaliseFile(std::vector<uint8_t>* file, const Normalising& how);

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
