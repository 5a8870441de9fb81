/*
 * Finds stray or inconsistent writes by comparing a sample record with a copy taken before the
 * call. Prepare sets up the record, the caller passes it to ReadSample, and Fault then judges the
 * record and the return value. Prepare has to run before each checked call, since it renews both
 * the guard and the copy.
 */
#include "hostkit/sample_check.h"

#include <algorithm>
#include <cstring>

namespace support {

namespace {

// Values the plug-in would not write by chance.
constexpr uint8_t kHostMark = 0xA5;
constexpr Time100ns kTimeMark = 0x5A5A5A5A5A5A5A5A;
constexpr int32_t kLengthMark = -7777;
constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuard = 0xEE;

bool SameFields(const MediaSample& a, const MediaSample& b) {
  return a.time == b.time && a.time2 == b.time2 && a.length == b.length && a.length2 == b.length2 &&
         a.zero == b.zero;
}

}  // namespace

void MarkSample(MediaSample* sample) {
  std::memset(sample->host, kHostMark, sizeof sample->host);
  sample->time = sample->time2 = kTimeMark;
  sample->length = sample->length2 = sample->zero = kLengthMark;
}

std::string SampleFault(const MediaSample& before, const MediaSample& after, int32_t result,
                        int32_t bufferSize) {
  if (std::memcmp(after.host, before.host, sizeof before.host) != 0) {
    return "the plug-in wrote into the host's bytes of the sample";
  }
  if (after.buffer != before.buffer) return "the plug-in changed the sample's buffer pointer";
  if (result != 0 && result != 1) return "ReadSample returned " + std::to_string(result);
  if (result == 0) {
    if (!SameFields(after, before)) return "the end of the data changed the sample";
    return {};
  }
  // A field left unwritten shows here or below: zero still at -7777 fails this test, and both
  // lengths still at -7777 agree but fail as negative.
  if (after.zero != 0 || after.length != after.length2 || after.time != after.time2) {
    return "ReadSample filled the sample inconsistently";
  }
  // Without a buffer the length has no upper bound; 0 passes either way.
  if (after.length < 0 || (after.buffer != nullptr && after.length > bufferSize)) {
    return "ReadSample reported a packet of " + std::to_string(after.length) +
           " bytes for a buffer of " + std::to_string(bufferSize);
  }
  return {};
}

// A size of 4096 allocates 4160 bytes; it must not be negative, as the cast would make it huge.
GuardedSampleBuffer::GuardedSampleBuffer(int32_t size)
    : bytes_(static_cast<size_t>(size) + kGuardBytes), size_(size) {}

void GuardedSampleBuffer::Prepare(MediaSample* sample) {
  MarkSample(sample);
  sample->buffer = bytes_.data();
  std::fill(bytes_.begin() + size_, bytes_.end(), kGuard);
  // Copied last, so the marks and the buffer pointer are in it.
  before_ = *sample;
}

std::string GuardedSampleBuffer::Fault(const MediaSample& sample, int32_t result) const {
  // An overrun is reported ahead of any fault in the record.
  if (std::any_of(bytes_.begin() + size_, bytes_.end(), [](uint8_t b) { return b != kGuard; })) {
    return "the plug-in wrote past the end of the sample buffer";
  }
  return SampleFault(before_, sample, result, size_);
}

}  // namespace support
