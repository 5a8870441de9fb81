// The host's side of every call into the plug-in after loading: the probe,
// and a demuxer's lifetime, packets, seeks and codec private data, all
// through the table's function pointers. Records the plug-in hands over are
// read through the media-description library and given back to it at once.
#ifndef OGGHOST_PLUGIN_CALLS_H
#define OGGHOST_PLUGIN_CALLS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_stream.h"
#include "hostkit/file_host.h"
#include "hostkit/plugin_loader.h"
#include "hostkit/sample_check.h"

namespace ogghost {

struct DescribedStream {
  std::string codec;  // the FourCC as text
  std::string name, name2;
  double duration = 0, duration2 = 0;  // seconds
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitRate = 0;
  int32_t bytesPerSecond = 0;
  int32_t bitsPerSample = 0;
};

struct Description {
  std::string format;  // the FourCC as text
  std::string name, name2;
  double duration = 0;  // seconds
  bool hasProgram = false;
  double programDuration = 0;
  std::vector<DescribedStream> streams;
};

// GetFileInfo on the host's file: the description of the copy it returns,
// which is then released, or nothing when the plug-in rejects the file.
std::optional<Description> Probe(const support::Plugin& plugin, support::FileHost& host);

struct DeliveredPacket {
  std::vector<uint8_t> bytes;
  Time100ns time = kNoTime;
};

// A demuxer from CreateDemuxer, released with ReleaseDemuxer.
class Demuxer {
 public:
  // Throws Error when CreateDemuxer gives no demuxer or the demuxer reports
  // no usable sample buffer size.
  Demuxer(const support::Plugin& plugin, support::FileHost& host);
  ~Demuxer();
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  int32_t sampleBufferSize() const { return bufferSize_; }

  // ReadSample into a buffer of the size the demuxer asked for: false at the
  // end of the data. Throws support::Error with support::SampleFault's
  // words, or the guard's, when the plug-in breaks the record's rules.
  bool Read(DeliveredPacket* packet);

  // SeekTime: the time the demuxer settled on.
  Time100ns Seek(Time100ns target);

  // GetCodecPrivate: the bytes of entry 0 of the record, which is released;
  // nothing when the entry returns null.
  std::optional<std::vector<uint8_t>> CodecPrivate();

 private:
  const DemuxerInfo& table_;
  DemuxerHandle handle_ = nullptr;
  int32_t bufferSize_ = 0;
  std::unique_ptr<support::GuardedSampleBuffer> buffer_;
};

}  // namespace ogghost

#endif  // OGGHOST_PLUGIN_CALLS_H
