// The plug-in's entries reached through the tables of its two exports, with
// every entry call counted by the allocation hook and every host callback and
// media-description call kept out of the count. A scenario runs the host's
// whole road over one file and checks, as it goes, that every entry answers
// with a value the demuxer's state allows: the road makes the demuxer itself,
// as CreateDemuxer does, so that it can read that state without casting the
// table's opaque handle.
#ifndef OGGDEMUX_TESTS_RELIABILITY_GUARDED_PLUGIN_H
#define OGGDEMUX_TESTS_RELIABILITY_GUARDED_PLUGIN_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin_tables.h"
#include "testkit/memory_host.h"
#include "testkit/ogg_builder.h"

namespace reliability {

using support::Bytes;

// What one run of the host's road gave.
struct Outcome {
  bool probeDescribed = false;
  double probeDuration = 0;
  bool created = false;
  int32_t bufferSize = 0;
  bool described = false;           // the demuxer holds a description
  Time100ns duration = 0;           // the demuxer's, after opening
  std::vector<Bytes> codecPrivate;  // of each GetCodecPrivate that gave a record
  int codecPrivateNulls = 0;
  std::vector<Bytes> packets;       // read with a buffer, in order
  int endsReadPast = 0;             // ends of the data the first reading went past
  std::vector<Time100ns> seeks;     // each SeekTime's result
  std::vector<std::string> broken;  // promises the plug-in broke
  int liveRecords = 0;              // left in the media-description library
  long liveAllocations = 0;         // left by the plug-in, libogg, libvorbis
};

struct Road {
  bool probe = true;
  int codecPrivateCalls = 2;
  // Every packet is read after opening; then each seek, followed by this many
  // packets read with a buffer.
  std::vector<Time100ns> seekTargets = {15000000, 0, -5000000, INT64_MAX};
  int packetsAfterSeek = 3;
  int readLimit = 100000;  // a reader that never ends is a broken promise
  // The first reading goes on past this many ends of the data (a host whose
  // Read answered 0 may have data again later).
  int endsToReadPast = 0;
};

// Runs the road over `host` (its log is cleared first, and its callbacks are
// kept out of the allocation count; the library's state and the failures
// chosen are the caller's). `expectedPackets`,
// when not empty, are the only packets a read may deliver. An allocation
// chosen to fail (alloc_hook::Arm) is allowed to make CreateDemuxer give
// null; everything else is checked the same way whatever fails.
Outcome RunRoad(support::MemoryHost* host, const Road& road,
                const std::vector<Bytes>& expectedPackets);

// Every packet of a stream in file order: the three headers, then the audio.
std::vector<Bytes> PacketsOf(const support::VorbisStream& stream);

}  // namespace reliability

#endif  // OGGDEMUX_TESTS_RELIABILITY_GUARDED_PLUGIN_H
