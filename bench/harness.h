// What every benchmark program shares: files served from memory through
// counted host callbacks, the plug-in reached through its two exports, the
// bare-libogg floor, a ground-truth index of a file's packets, and the seek
// targets.
#ifndef OGGDEMUX_BENCH_HARNESS_H
#define OGGDEMUX_BENCH_HARNESS_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host_stream.h"
#include "host/plugin_tables.h"
#include "hostkit/plugin_loader.h"
#include "oracle/page_table.h"
#include "testkit/memory_host.h"

namespace bench {

using support::Bytes;

Bytes LoadFile(const std::string& path);
// "q3-5min" for ".../q3-5min.ogg".
std::string ShortName(const std::string& path);

// What a demuxer asked of its input.
using IoCounts = support::HostCounters;

// A file in memory, read through counted calls: the test kit's host
// over the benchmark's bytes, in place and without a log. Serves the
// plug-in's HostStreamCallbacks; the peers' adapters use Read/SeekTo
// directly.
using MemoryStream = support::MemoryHost;

// The plug-in, loaded from the built shared library; its tables are the only
// way in. The path is compiled in and can be overridden with OGGDEMUX_PLUGIN.
const support::Plugin& LoadPlugin();

struct DemuxTotals {
  int64_t packets = 0;
  int64_t bytes = 0;
};

// Every packet of an opened demuxer, each copied into `buffer`
// (kSampleBufferSize bytes).
DemuxTotals PluginReadAll(DemuxerHandle demuxer, uint8_t* buffer);

// The floors below are bare libogg loops, kept apart on purpose: they mark
// the least a demuxer can do, so they share no code with the plug-in, the oracle or
// the kits.
//
// The floor: a bare libogg loop over the file in 4096-byte blocks
// (ogg_sync_pageout, ogg_stream_packetout, one copy of each packet into
// `buffer`). The blocks come from the same MemoryStream::Read the plug-in's
// host calls, so both pay the same for their input; beyond that there are no
// times, no checks and no seeking: the least any libogg demuxer can do to
// deliver the packets.
DemuxTotals FloorReadAll(MemoryStream* stream, uint8_t* buffer);

// The floor of opening: the header pages from the front in 4096-byte blocks,
// then blocks from the end backwards until a page with a granule position is
// found; its time is the duration. Returns that duration, counting I/O.
Time100ns FloorOpen(MemoryStream* stream);

// One entry per packet of the file, in order, built with libogg alone.
class GroundTruth {
 public:
  explicit GroundTruth(const Bytes& file);

  int32_t rate = 0;
  int32_t nominalBitRate = 0;  // from the identification header
  Time100ns duration = 0;      // the time of the last timed packet
  int64_t packetCount() const { return static_cast<int64_t>(hash_.size()); }

  // The packet that begins the sequence `hashes` (hashes of consecutive
  // packets as delivered), or -1 when it is not in the file.
  int64_t Locate(const std::vector<uint64_t>& hashes) const;
  // Where the audio of packet i begins: the time of the last packet before it
  // that carries a granule position (Ogg times a page by the end of its last
  // packet), 0 for the first packets.
  Time100ns StartTime(int64_t i) const { return start_[static_cast<size_t>(i)]; }

  // Every page: where it starts in the file, and the time its granule
  // position gives (kNoTime when it has none).
  struct Page {
    int64_t offset;
    Time100ns time;
  };
  std::vector<Page> pages;
  // The page to resume at for `target`: the one after the last page that ends
  // at or before it, so that what follows begins at or before the target.
  // Its index in `pages`.
  size_t ResumePage(Time100ns target) const;

 private:
  std::vector<uint64_t> hash_;
  std::vector<Time100ns> start_;
  std::unordered_multimap<uint64_t, int64_t> byHash_;
};

// The floor of seeking: an oracle that knows the page index, seeks once to
// the page ResumePage names and reads 4096-byte blocks until that page comes
// out whole. No demuxer has such an index without reading the whole file;
// it marks the least any libogg seeker can read. Returns where the audio
// resumes.
class FloorSeeker {
 public:
  FloorSeeker(MemoryStream* stream, const GroundTruth* truth);
  ~FloorSeeker();
  FloorSeeker(const FloorSeeker&) = delete;
  FloorSeeker& operator=(const FloorSeeker&) = delete;
  Time100ns Seek(Time100ns target);

 private:
  MemoryStream* stream_;
  const GroundTruth* truth_;
  struct Sync;
  Sync* sync_;
};

uint64_t HashBytes(const uint8_t* data, size_t size);

// The fixed set of seek targets: `count` times spread over [0, duration)
// from a fixed seed, sorted by nothing (the order a user would jump in).
std::vector<Time100ns> SeekTargets(Time100ns duration, int count = 50);

}  // namespace bench

#endif  // OGGDEMUX_BENCH_HARNESS_H
