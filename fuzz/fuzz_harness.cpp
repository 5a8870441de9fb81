/*
 * Rewrites fuzzed bytes into files that get past libogg's checksum, plays the host whose answers a
 * script bends, and calls the plug-in through its tables with checks on what comes back. A target
 * makes a FuzzHost over its file, asks it for the claimed size, passes that to NormaliseFile and
 * then makes entry calls. The host keeps pointing at the caller's file, so that file must outlive
 * it. Each broken check ends in Fail, which aborts, so nothing after a failed check runs.
 */
#include "fuzz/fuzz_harness.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/media_info.h"
#include "hostkit/sample_check.h"
#include "oracle/xiph_lacing.h"

extern "C" {
const FileFormatInfo* HOST_CALL GetFileInfoSupport(void);
const DemuxerInfo* HOST_CALL GetDemuxInfoArray(void);
}

namespace fuzzing {

namespace {

// Short times: packet times within about 1000 s, a duration estimate within
// 60 s of the largest size the host may claim.
constexpr int64_t kGranuleLimit = int64_t{1} << 20;
// With granule positions folded below 2^20, this rate gives the longest packet time: 1,048,575 /
// 1000, about 1049 s.
constexpr uint32_t kLowestRate = 1000;
constexpr int64_t kLongestEstimateSeconds = 60;

uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Assembled unsigned from the top byte down, so no signed value is shifted; a granule position of
// -1 comes back as -1.
int64_t Load64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}

void Store64(uint8_t* p, int64_t value) {
  const auto v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The identification headers' sample rate and nominal bit rate.
void ShortenRates(std::vector<uint8_t>* file, int64_t largestSize) {
  static const uint8_t kPattern[] = {0x01, 'v', 'o', 'r', 'b', 'i', 's'};
  // Divided first: a host may claim INT64_MAX bytes.
  int64_t lowestBitRate = std::max<int64_t>(largestSize, 0) / kLongestEstimateSeconds * 8 + 1;
  // The header field is a signed 32-bit number, so a claim of INT64_MAX bytes ends at
  // 2,147,483,647. A claim of 65,536 bytes gives 65536 / 60 * 8 + 1 = 8737 bits per second.
  lowestBitRate = std::min<int64_t>(lowestBitRate, std::numeric_limits<int32_t>::max());
  uint8_t* b = file->data();
  const size_t n = file->size();
  // Searches every byte offset rather than parsing pages, so the headers of several streams are
  // all found. The limit of 24 bytes covers the nominal bit rate, the last field touched.
  for (size_t j = 0; j + 24 <= n; ++j) {
    if (std::memcmp(b + j, kPattern, sizeof kPattern) != 0) continue;
    const uint32_t rate = Load32(b + j + 12);
    // Adding keeps different low rates different: 1 becomes 1001 and 999 becomes 1999. A rate of 0
    // stays, so the demuxer still meets it.
    if (rate >= 1 && rate < kLowestRate) Store32(b + j + 12, rate + kLowestRate);
    const auto bitRate = static_cast<int32_t>(Load32(b + j + 20));
    if (bitRate > 0 && bitRate < lowestBitRate) {
      Store32(b + j + 20, static_cast<uint32_t>(lowestBitRate));
    }
  }
}

}  // namespace

// Cutting comes first, so a page that crosses the cut counts as incomplete and is left alone.
// Rates are changed before the page loop because the checksums cover them.
void NormaliseFile(std::vector<uint8_t>* file, const Normalising& how) {
  if (file->size() > kMaxFileBytes) file->resize(kMaxFileBytes);
  if (how.shortTimes) ShortenRates(file, how.largestSize);
  uint8_t* b = file->data();
  const size_t n = file->size();
  // Last to first, so that a page found inside another page's body is
  // mended before the outer page's checksum is computed.
  for (size_t i = n; i-- > 0;) {
    if (i + 27 > n || std::memcmp(b + i, "OggS", 4) != 0) continue;
    const size_t headerLength = 27 + size_t{b[i + 26]};
    if (i + headerLength > n) continue;
    size_t bodyLength = 0;
    // The segment table's entries add up to the body length, at most 255 * 255 = 65,025 bytes.
    for (size_t s = 0; s < b[i + 26]; ++s) bodyLength += b[i + 27 + s];
    if (i + headerLength + bodyLength > n) continue;
    const int64_t granule = Load64(b + i + 6);
    // Keeps the low 20 bits, so 2^20 + 5 becomes 5. Negative positions, -1 among them, pass
    // unchanged.
    if (how.shortTimes && granule >= kGranuleLimit) {
      Store64(b + i + 6, granule & (kGranuleLimit - 1));
    }
    if (how.keepChecksums) continue;
    ogg_page page;
    page.header = b + i;
    page.header_len = static_cast<long>(headerLength);
    page.body = b + i + headerLength;
    page.body_len = static_cast<long>(bodyLength);
    // Writes the CRC straight into the file's bytes, as the page only points at them; any later
    // edit to the page would make it stale.
    ogg_page_checksum_set(&page);
  }
}

FuzzHost::FuzzHost(const std::vector<uint8_t>& file, const HostScript& script)
    : script_(script), host_(&file) {
  host_.mode = script.initialMode;
  host_.available = script.available;
  host_.quirks.ignoreSeek = script.ignoreSeek;
  // Both callbacks capture this object, so it must stay where it was built.
  host_.readResult = [this](size_t index, int32_t honest) { return BendRead(index, honest); };
  host_.onCall = [this](const support::HostCall& call) {
    if (call.kind == support::HostCall::kRead) {
      Check(!call.intoNull && call.argument == 4096, "Read asks for 4096 bytes into space");
      Check(host_.counters.bytes - entryStart_ <= EntryReadBound(),
            "one entry call reads within the demuxer's work bound");
    }
    if (call.kind == support::HostCall::kSeek) Check(call.origin == 0, "Seek from the start");
  };
}

HostStreamCallbacks FuzzHost::Callbacks() {
  // Worked out again on each call, because the file may have been cut since construction.
  host_.reportedSize = ReportedSize();
  return host_.Callbacks();
}

int64_t FuzzHost::ReportedSize() const {
  const auto size = static_cast<int64_t>(host_.data().size());
  switch (script_.size) {
    case SizeMode::kHonest:
      return size;
    case SizeMode::kZero:
      return 0;
    case SizeMode::kMinusOne:
      return -1;
    case SizeMode::kMostNegative:
      return std::numeric_limits<int64_t>::min();
    case SizeMode::kHalf:
      return size / 2;
    case SizeMode::kFourTimes:
      return size * 4;
    case SizeMode::kTwoTo40:
      return int64_t{1} << 40;
    case SizeMode::kMostPositive:
      return std::numeric_limits<int64_t>::max();
  }
  return size;
}

int64_t FuzzHost::EntryReadBound() const {
  // An opening captures the headers from byte 0 and then measures the
  // duration, a seek makes its passes, and the demuxer bounds each of those by
  // 8 bytes per byte served (at most the file, as this host honours Seek or
  // serves nothing twice) plus 1 MiB, checked before each 4096-byte Read. A
  // run of ReadSample calls reads on from where the host is, at most the
  // file once. Twice the file more covers the headers and the last Read.
  const auto size = static_cast<int64_t>(host_.data().size());
  // For a full 65,536-byte file this is 655,360 + 1,048,576 + 4096 = 1,708,032 bytes.
  return 10 * size + (int64_t{1} << 20) + 4096;
}

int32_t FuzzHost::BendRead(size_t index, int32_t honest) const {
  int32_t report = honest;
  switch (script_.read) {
    case ReadMode::kHonest:
      break;
    case ReadMode::kOneByte:
      report = std::min(honest, 1);
      break;
    case ReadMode::kSizes:
      if (!script_.sizes.empty())
        report = std::min(honest, script_.sizes[index % script_.sizes.size()]);
      break;
    case ReadMode::kGapThenData:
      // Only the number of entries in sizes matters here, not their values: with three, the call
      // with index 3 reports 0.
      if (index == script_.sizes.size()) report = 0;
      break;
    case ReadMode::kNegative:
      // The period is at least 2, so the remainder is always defined. One entry gives period 3:
      // index 1 reports the minimum, index 4 reports -1.
      if (index % (script_.sizes.size() + 2) == 1) {
        report = index % 2 == 0 ? -1 : std::numeric_limits<int32_t>::min();
      }
      break;
    case ReadMode::kMoreThanAsked:
      // An honest 0 stays 0, so the data still ends. With three entries, 4096 is reported as 5633.
      if (honest > 0) report = honest + 1 + static_cast<int32_t>(script_.sizes.size()) * 512;
      break;
  }
  return report;
}

const FileFormatInfo& FormatEntry() { return *GetFileInfoSupport(); }
const DemuxerInfo& DemuxerEntry() { return *GetDemuxInfoArray(); }

void Fail(const char* what) {
  std::fprintf(stderr, "plug-in broke a promise: %s\n", what);
  std::abort();
}

int32_t ReadOneSample(DemuxerHandle demuxer, MediaSample* sample) {
  support::MarkSample(sample);
  // Copied after marking, so the comparison shows what the entry itself wrote.
  const MediaSample before = *sample;
  const int32_t result = DemuxerEntry().readSample(demuxer, sample, 0);
  const std::string fault = support::SampleFault(before, *sample, result, kSampleBufferSize);
  if (!fault.empty()) Fail(fault.c_str());
  return result;
}

void TakeCodecPrivate(DemuxerHandle demuxer) {
  ExtraData* record = DemuxerEntry().getCodecPrivate(demuxer, 0);
  if (record == nullptr) return;
  Check(record->data[0] != nullptr && record->size[0] >= 4, "codec private has a buffer");
  for (int i = 1; i < kExtraDataEntries; ++i) {
    Check(record->data[i] == nullptr && record->size[i] == 0, "only entry 0 is used");
  }
  const auto* p = static_cast<const uint8_t*>(record->data[0]);
  // Xiph lacing stores the packet count less one. This check and the next one come before
  // packets[2] is indexed.
  Check(p[0] == 2, "three packets");
  const std::vector<std::vector<uint8_t>> packets =
      support::SplitXiphLacing(p, static_cast<size_t>(record->size[0]));
  Check(!packets.empty(), "the lacing and the first two packets end inside the buffer");
  Check(!packets[2].empty(), "the third packet has bytes after the first two");
  // Released last, since p points into the record's buffer.
  ReleaseExtraData(record);
}

void Probe(FuzzHost* host) {
  FileDescription* copy = FormatEntry().getFileInfo(host->Callbacks());
  // Checked before the null return, so a probe that finds nothing must restore the mode too.
  Check(host->mode() == host->initialMode(), "the probe gives the host's mode back");
  if (copy == nullptr) return;
  Check(copy->fourcc == kOggFourCC, "the description is of an Ogg file");
  MFIRelease(copy);
}

}  // namespace fuzzing
