// A file's bytes through the host's usual road: probe, create, codec private
// twice, every packet, a few seeks, release. An honest host and library, so
// every execution goes deep into the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "testkit/recording_library.h"

using namespace fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  // Short times (Normalising): this target is for depth into the file's
  // pages and packets, at a high rate; demux_fuzzer fuzzes raw times.
  Normalising how;
  how.largestSize = static_cast<int64_t>(file.size());
  NormaliseFile(&file, how);
  support::ResetLibrary();

  FuzzHost host(file, HostScript());
  host.BeginEntry();
  Probe(&host);
  const DemuxerInfo& entry = DemuxerEntry();
  host.BeginEntry();
  DemuxerHandle demuxer = entry.createDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
  Check(demuxer != nullptr, "CreateDemuxer gives a demuxer");
  TakeCodecPrivate(demuxer);
  TakeCodecPrivate(demuxer);

  std::vector<uint8_t> buffer(kSampleBufferSize);
  MediaSample sample;
  sample.buffer = buffer.data();
  host.BeginEntry();
  for (int i = 0; i < 100000 && ReadOneSample(demuxer, &sample) == 1; ++i) {
  }
  for (Time100ns target : {Time100ns{10000000}, Time100ns{0}, Time100ns{INT64_MAX}}) {
    host.BeginEntry();
    entry.seekTime(demuxer, target, 0, 0);
    Check(host.mode() == host.initialMode(), "the host's mode is given back");
    for (int i = 0; i < 4 && ReadOneSample(demuxer, &sample) == 1; ++i) {
    }
  }
  entry.releaseDemuxer(demuxer);
  Check(support::Library().Live() == 0, "every record the library made was released");
  return 0;
}
