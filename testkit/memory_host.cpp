/*
 * Plays a host's stream callbacks over bytes held in memory, and can be told to answer
 * untruthfully. Callbacks hands out a table whose functions find the host through `user`. Each one
 * runs the hooks through a CallScope, counts itself, works out its answer and ends in Answered,
 * which reports and records the call. Read and SeekTo move the same position but bypass the hooks
 * and the log. The queries at the end read `calls`, which Answered fills only while recordCalls is
 * set.
 */
#include "testkit/memory_host.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace support {

std::string ToString(const HostCall& call) {
  switch (call.kind) {
    case HostCall::kRead:
      return "Read(" + std::to_string(call.argument) + ")=" + std::to_string(call.result);
    case HostCall::kSeek:
      return "Seek(" + std::to_string(call.argument) + "," + std::to_string(call.origin) + ")";
    case HostCall::kGetSize:
      return "GetSize()=" + std::to_string(call.result);
    case HostCall::kExchangeMode:
      return "ExchangeMode(" + std::to_string(call.argument) + ")=" + std::to_string(call.result);
    case HostCall::kIsAvailable:
      return "IsAvailable()=" + std::to_string(call.result);
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, const HostCall& call) { return os << ToString(call); }

// Leaves out the results, so two logs compare equal when the same things were asked but answered
// differently.
std::string RequestOf(const HostCall& call) {
  switch (call.kind) {
    case HostCall::kRead:
      return "Read(" + std::to_string(call.argument) + ")";
    case HostCall::kSeek:
      return "Seek(" + std::to_string(call.argument) + "," + std::to_string(call.origin) + ")";
    case HostCall::kGetSize:
      return "GetSize()";
    case HostCall::kExchangeMode:
      return "ExchangeMode(" + std::to_string(call.argument) + ")";
    case HostCall::kIsAvailable:
      return "IsAvailable()";
  }
  return "?";
}

// Runs the host's enter and leave hooks around one callback.
class MemoryHost::CallScope {
 public:
  explicit CallScope(const MemoryHost* host) : host_(host) {
    if (host_->enterCall != nullptr) host_->enterCall();
  }
  // Runs as the callback returns, after Answered, so onCall is still inside the pair of hooks.
  ~CallScope() {
    if (host_->leaveCall != nullptr) host_->leaveCall();
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  const MemoryHost* host_;
};

MemoryHost::MemoryHost(Bytes bytes) : file(std::move(bytes)) {}

// Keeps only the pointer, so the borrowed bytes must outlive the host.
MemoryHost::MemoryHost(const Bytes* borrowed, bool record)
    : recordCalls(record), borrowed_(borrowed) {}

HostStreamCallbacks MemoryHost::Callbacks() {
  HostStreamCallbacks cb;
  std::memset(&cb, 0, sizeof cb);
  // The host must stay at this address for as long as the table is in use.
  cb.user = this;
  cb.Read = &MemoryHost::ReadCallback;
  cb.Seek = &MemoryHost::SeekCallback;
  cb.GetSize = &MemoryHost::GetSizeCallback;
  cb.ExchangeMode = &MemoryHost::ExchangeModeCallback;
  cb.IsAvailable = &MemoryHost::IsAvailableCallback;
  return cb;
}

int64_t MemoryHost::Left(int64_t count) const {
  // SeekCallback may leave the position below 0 or past the end, where nothing is left. With 100
  // bytes and position 90, a count of 20 gives 10.
  if (position < 0 || position >= Size() || count <= 0) return 0;
  return std::min(count, Size() - position);
}

// onCall runs before the call is added, so it sees `calls` without it.
void MemoryHost::Answered(const HostCall& call) {
  if (onCall) onCall(call);
  if (recordCalls) calls.push_back(call);
}

int32_t MemoryHost::Read(void* buffer, int64_t count) {
  ++counters.reads;
  const int64_t n = Left(count);
  if (n > 0) std::memcpy(buffer, data().data() + position, static_cast<size_t>(n));
  position += n;
  counters.bytes += n;
  return static_cast<int32_t>(n);
}

void MemoryHost::SeekTo(int64_t to) {
  ++counters.seeks;
  // Clamped, unlike SeekCallback, which stores what it is given.
  position = std::clamp<int64_t>(to, 0, Size());
}

int32_t HOST_CALL MemoryHost::ReadCallback(void* user, void* buffer, int32_t count) {
  auto* self = static_cast<MemoryHost*>(user);
  CallScope scope(self);
  ++self->counters.reads;
  const int32_t honest = buffer == nullptr ? 0 : static_cast<int32_t>(self->Left(count));
  int32_t report = honest;
  if (self->readResult) report = self->readResult(self->reads_, honest);
  // Copies no more than is really there, whatever is reported: with 10 bytes left, a report of 50
  // copies 10 and returns 50, and a report of -1 copies nothing and returns -1. The position moves
  // by what was copied.
  const int32_t copied = std::max(0, std::min(report, honest));
  if (copied > 0) {
    std::memcpy(buffer, self->data().data() + self->position, static_cast<size_t>(copied));
  }
  if (self->quirks.zeroUnstored && buffer != nullptr && copied < count) {
    std::memset(static_cast<uint8_t*>(buffer) + copied, 0, static_cast<size_t>(count - copied));
  }
  self->position += copied;
  self->counters.bytes += copied;
  ++self->reads_;
  self->Answered({HostCall::kRead, count, report, 0, buffer == nullptr});
  return report;
}

int32_t HOST_CALL MemoryHost::SeekCallback(void* user, int64_t position, int32_t origin) {
  auto* self = static_cast<MemoryHost*>(user);
  CallScope scope(self);
  ++self->counters.seeks;
  // A refused seek is still counted and recorded, but the position stays.
  const int32_t result = self->quirks.ignoreSeek ? -1 : 0;
  if (!self->quirks.ignoreSeek) self->position = position;
  self->Answered({HostCall::kSeek, position, result, origin});
  return result;
}

int64_t HOST_CALL MemoryHost::GetSizeCallback(void* user) {
  auto* self = static_cast<MemoryHost*>(user);
  CallScope scope(self);
  ++self->counters.sizeQueries;
  // reportedSize changes only the answer; Left still goes by Size().
  const int64_t size = self->reportedSize ? *self->reportedSize : self->Size();
  self->Answered({HostCall::kGetSize, 0, size, 0});
  return size;
}

int32_t HOST_CALL MemoryHost::ExchangeModeCallback(void* user, int32_t value) {
  auto* self = static_cast<MemoryHost*>(user);
  CallScope scope(self);
  ++self->counters.modeExchanges;
  // exchangeReply changes only the answer; the mode is still replaced below.
  const int32_t previous = self->quirks.exchangeReply ? *self->quirks.exchangeReply : self->mode;
  self->mode = value;
  self->Answered({HostCall::kExchangeMode, value, previous, 0});
  return previous;
}

int32_t HOST_CALL MemoryHost::IsAvailableCallback(void* user) {
  auto* self = static_cast<MemoryHost*>(user);
  CallScope scope(self);
  ++self->counters.availabilityChecks;
  self->Answered({HostCall::kIsAvailable, 0, self->available, 0});
  return self->available;
}

size_t MemoryHost::Count(HostCall::Kind kind) const {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                           [kind](const HostCall& c) { return c.kind == kind; }));
}

std::vector<int64_t> MemoryHost::SeekPositions() const {
  std::vector<int64_t> out;
  for (const HostCall& c : calls) {
    if (c.kind == HostCall::kSeek) out.push_back(c.argument);
  }
  return out;
}

int64_t MemoryHost::BytesRead() const {
  int64_t total = 0;
  for (const HostCall& c : calls) {
    // Adds up what was reported, which readResult can set apart from counters.bytes, the count of
    // bytes copied; negative reports are skipped.
    if (c.kind == HostCall::kRead && c.result > 0) total += c.result;
  }
  return total;
}

std::vector<std::string> MemoryHost::Requests() const {
  std::vector<std::string> out;
  for (const HostCall& c : calls) out.push_back(RequestOf(c));
  return out;
}

}  // namespace support
