// A recording double of the media-description library, linked into the unit
// tests in place of the real one. It counts live records, logs every call by
// name, and can make the Nth call of any function fail (return null;
// MFIAddProgram returns 0 and adds no program).
#ifndef OGGDEMUX_TESTKIT_RECORDING_LIBRARY_H
#define OGGDEMUX_TESTKIT_RECORDING_LIBRARY_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/media_info.h"

namespace support {

// The records the double makes, readable by tests.
struct ProgramRecord;
struct StreamRecord {
  StreamDescription description;
  int32_t a = 0, b = 0;
  FourCC codec = 0;
};

struct LibraryState {
  std::vector<std::string> calls;     // function names, in call order
  std::map<std::string, int> failAt;  // function -> 1-based call number that fails
  std::map<std::string, int> callCounts;
  std::vector<std::pair<int32_t, int32_t>> programArguments;  // of each MFIAddProgram
  int liveDescriptions = 0;
  int liveExtraData = 0;
  int liveBuffers = 0;

  int Live() const { return liveDescriptions + liveExtraData + liveBuffers; }
  int CountOf(const std::string& name) const;
};

// The double's state; Reset() before each test.
LibraryState& Library();
void ResetLibrary();

// The streams of a description made by the double (the program's streams).
std::vector<const StreamRecord*> StreamsOf(const FileDescription* description);
// The number of programs added to a description made by the double.
int ProgramCountOf(const FileDescription* description);

}  // namespace support

#endif  // OGGDEMUX_TESTKIT_RECORDING_LIBRARY_H
