// A host that serves a file's bytes from memory through HostStreamCallbacks.
// Every call is counted; by default each is also logged with its arguments
// and answer, so tests can check the exact calls the plug-in makes. Its
// answers can be bent to play a misbehaving host.
#ifndef OGGDEMUX_TESTKIT_MEMORY_HOST_H
#define OGGDEMUX_TESTKIT_MEMORY_HOST_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host_stream.h"
#include "hostkit/host_counters.h"
#include "testkit/ogg_builder.h"

namespace support {

struct HostCall {
  enum Kind { kRead, kSeek, kGetSize, kExchangeMode, kIsAvailable } kind;
  int64_t argument = 0;   // count, position or mode value
  int64_t result = 0;     // what the host returned
  int32_t origin = 0;     // Seek only
  bool intoNull = false;  // Read only: the plug-in gave no space

  bool operator==(const HostCall& other) const {
    return kind == other.kind && argument == other.argument && result == other.result &&
           origin == other.origin && intoNull == other.intoNull;
  }
};

std::string ToString(const HostCall& call);
// The call as the plug-in made it, without the host's answer: "Read(4096)",
// "Seek(0,0)", "GetSize()", "ExchangeMode(0)", "IsAvailable()".
std::string RequestOf(const HostCall& call);
std::ostream& operator<<(std::ostream& os, const HostCall& call);

// How a host may misbehave beyond what readResult and reportedSize bend.
struct HostQuirks {
  bool ignoreSeek = false;               // Seek does nothing and answers -1
  std::optional<int32_t> exchangeReply;  // ExchangeMode always answers this
  // Zeroes the part of the space a Read did not store into, so that a host
  // that reports more than it stored hands over defined bytes.
  bool zeroUnstored = false;
};

class MemoryHost {
 public:
  // A host over its own copy of the bytes, logging every call.
  explicit MemoryHost(Bytes file = {});
  // A host over bytes it does not own (a large benchmark file, a fuzzer's
  // input), which must outlive it; counted, and logged only when asked.
  explicit MemoryHost(const Bytes* borrowed, bool recordCalls = false);

  // The callback record to hand the plug-in; `user` points at this host.
  HostStreamCallbacks Callbacks();

  // The bytes served: `file`, or the borrowed ones.
  const Bytes& data() const { return borrowed_ != nullptr ? *borrowed_ : file; }

  Bytes file;
  int64_t position = 0;  // where the next Read starts; past either end, Read stores nothing
  int32_t mode = 5;      // the host's mode value, exchanged by the plug-in
  int32_t available = 1;
  std::optional<int64_t> reportedSize;  // GetSize's answer, the file size if unset
  // Bends a Read: given the call's index and what an honest host would store,
  // returns what to report (bytes are copied up to min(report, honest)).
  std::function<int32_t(size_t index, int32_t honest)> readResult;
  HostQuirks quirks;

  // Called around every callback, e.g. to keep the host's own work out of an
  // allocation count.
  void (*enterCall)() = nullptr;
  void (*leaveCall)() = nullptr;
  // Told of every call as it is answered, logged or not.
  std::function<void(const HostCall&)> onCall;

  HostCounters counters;
  bool recordCalls = true;
  std::vector<HostCall> calls;

  // Queries over the log.
  size_t Count(HostCall::Kind kind) const;
  std::vector<int64_t> SeekPositions() const;
  int64_t BytesRead() const;
  // RequestOf every call in the log, in order.
  std::vector<std::string> Requests() const;
  void ClearLog() { calls.clear(); }

  // The same stream for a reader of the host's own (a benchmark's peer):
  // counted like the callbacks, never logged or bent. SeekTo keeps the
  // position within the file.
  int32_t Read(void* buffer, int64_t count);
  void SeekTo(int64_t to);
  int64_t Size() const { return static_cast<int64_t>(data().size()); }
  int64_t Position() const { return position; }

 private:
  class CallScope;
  static int32_t HOST_CALL ReadCallback(void* user, void* buffer, int32_t count);
  static int32_t HOST_CALL SeekCallback(void* user, int64_t position, int32_t origin);
  static int64_t HOST_CALL GetSizeCallback(void* user);
  static int32_t HOST_CALL ExchangeModeCallback(void* user, int32_t value);
  static int32_t HOST_CALL IsAvailableCallback(void* user);
  // Bytes from `position` to the end of the data, at most `count`; 0 when the
  // position lies outside the data.
  int64_t Left(int64_t count) const;
  void Answered(const HostCall& call);

  const Bytes* borrowed_ = nullptr;
  size_t reads_ = 0;
};

}  // namespace support

#endif  // OGGDEMUX_TESTKIT_MEMORY_HOST_H
