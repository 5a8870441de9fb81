// The one check of what the plug-in wrote into a sample record: before
// ReadSample every field is marked (the host's bytes, the times, the
// lengths, and guard bytes after the buffer); after it, the record must
// keep the host's bytes and the buffer pointer, be untouched at the end of
// the data, and otherwise be filled consistently with a packet that fits.
#ifndef OGGDEMUX_HOSTKIT_SAMPLE_CHECK_H
#define OGGDEMUX_HOSTKIT_SAMPLE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_stream.h"

namespace support {

// Marks every field of `sample` but its buffer pointer.
void MarkSample(MediaSample* sample);

// The first fault in `after`, what ReadSample left of the record that was
// `before` (as MarkSample left it) and returned `result`; empty when there
// is none. `bufferSize` bounds a delivered packet when the record had a
// buffer.
std::string SampleFault(const MediaSample& before, const MediaSample& after, int32_t result,
                        int32_t bufferSize);

// A sample buffer with guard bytes after it, for ReadSample calls whose
// record is checked.
class GuardedSampleBuffer {
 public:
  explicit GuardedSampleBuffer(int32_t size);

  // Marks `sample` and the guard, and points the record at the buffer.
  void Prepare(MediaSample* sample);
  // SampleFault, then whether the guard bytes were written.
  std::string Fault(const MediaSample& sample, int32_t result) const;
  const uint8_t* data() const { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;  // the buffer, then the guard
  int32_t size_;
  MediaSample before_{};
};

}  // namespace support

#endif  // OGGDEMUX_HOSTKIT_SAMPLE_CHECK_H
