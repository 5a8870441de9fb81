// The demuxer's work bound, seen from outside: the host's road over one file
// run on the demuxer itself, once as the plug-in has it and once with the
// bound lifted. Where the bound is not reached the two runs must agree in
// every host call and every value; where it is, the bounded run's outcome is
// what the rules give when the attempts run out.
#ifndef OGGDEMUX_TESTS_RELIABILITY_BOUND_ROAD_H
#define OGGDEMUX_TESTS_RELIABILITY_BOUND_ROAD_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_stream.h"
#include "testkit/memory_host.h"
#include "tests/reliability/guarded_plugin.h"

namespace reliability {

// Opening, every packet read with a buffer, then each seek followed by a few
// packets.
struct BoundRoad {
  std::vector<Time100ns> seekTargets = {15000000, 0, 5000000, INT64_MAX, -5000000};
  int packetsAfterSeek = 3;
  int readLimit = 100000;
};

// What one operation (the opening, or one seek) did.
struct OperationCost {
  int64_t bytes = 0;
  size_t passes = 0;  // Seek calls
  bool boundReached = false;
  double milliseconds = 0;  // for the record only, never asserted
};

struct BoundRun {
  std::vector<support::HostCall> calls;
  // The duration, then each packet's length and time, each seek's result.
  std::vector<int64_t> values;
  Time100ns duration = 0;
  OperationCost opening;
  std::vector<OperationCost> seeks;
  std::vector<Time100ns> seekResults;
};

// Builds the host for one run: bends a fresh MemoryHost over the file.
using HostBend = std::function<void(support::MemoryHost*)>;

BoundRun RunBoundRoad(const Bytes& file, bool bounded, const BoundRoad& road = BoundRoad(),
                      const HostBend& bend = nullptr,
                      const support::HostQuirks& quirks = support::HostQuirks());

// The road run bounded and, if the bound was not reached, again with it
// lifted. Returns the bounded run; `difference` describes the first call or
// value the two runs disagree on, empty when they agree or the bound was
// reached.
struct BoundCheck {
  BoundRun run;
  bool reached = false;
  std::string difference;
};
BoundCheck CheckBound(const Bytes& file, const BoundRoad& road = BoundRoad(),
                      const HostBend& bend = nullptr,
                      const support::HostQuirks& quirks = support::HostQuirks());

}  // namespace reliability

#endif  // OGGDEMUX_TESTS_RELIABILITY_BOUND_ROAD_H
