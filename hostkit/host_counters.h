// How many calls of each kind a host served, and the bytes its reads stored:
// what an operation of the plug-in cost. Kept by every host of the support
// library.
#ifndef OGGDEMUX_HOSTKIT_HOST_COUNTERS_H
#define OGGDEMUX_HOSTKIT_HOST_COUNTERS_H

#include <cstdint>

namespace support {

struct HostCounters {
  int64_t reads = 0;  // Read calls
  int64_t bytes = 0;  // bytes those calls stored
  int64_t seeks = 0;  // Seek calls
  int64_t sizeQueries = 0;
  int64_t modeExchanges = 0;
  int64_t availabilityChecks = 0;
};

}  // namespace support

#endif  // OGGDEMUX_HOSTKIT_HOST_COUNTERS_H
