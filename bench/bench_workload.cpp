// One workload per run, for counting instructions with callgrind. Only the
// workload itself is collected (CALLGRIND_TOGGLE_COLLECT around it; run with
// --collect-atstart=no): loading the file and building the index are not.
//
//   bench_workload {floor|plugin-open-to-last|plugin-after-open|plugin-open|plugin-seek} file.ogg
#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/harness.h"

namespace {

using namespace bench;

#define COLLECT(...)          \
  do {                        \
    CALLGRIND_TOGGLE_COLLECT; \
    __VA_ARGS__;              \
    CALLGRIND_TOGGLE_COLLECT; \
  } while (0)

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_workload WORKLOAD file.ogg\n");
    return 2;
  }
  const std::string workload = argv[1];
  const Bytes file = LoadFile(argv[2]);
  const DemuxerInfo& plugin = *LoadPlugin().demuxer;
  std::vector<uint8_t> buffer(kSampleBufferSize);
  MemoryStream s(&file);
  DemuxTotals t;
  long long units = 1;  // what the count is divided by: bytes, or seeks

  if (workload == "floor") {
    COLLECT(t = FloorReadAll(file, buffer.data()));
    units = static_cast<long long>(file.size());
  } else if (workload == "plugin-open-to-last") {
    COLLECT(DemuxerHandle d = plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0);
            t = PluginReadAll(d, buffer.data()); plugin.releaseDemuxer(d));
    units = static_cast<long long>(file.size());
  } else if (workload == "plugin-after-open") {
    DemuxerHandle d = plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0);
    COLLECT(t = PluginReadAll(d, buffer.data()));
    plugin.releaseDemuxer(d);
    units = static_cast<long long>(file.size());
  } else if (workload == "plugin-open") {
    COLLECT(DemuxerHandle d = plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0);
            plugin.releaseDemuxer(d));
  } else if (workload == "plugin-seek") {
    const GroundTruth truth(file);
    const std::vector<Time100ns> targets = SeekTargets(truth.duration);
    DemuxerHandle d = plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0);
    COLLECT(for (Time100ns target : targets) plugin.seekTime(d, target, 0, 0));
    plugin.releaseDemuxer(d);
    units = static_cast<long long>(targets.size());
  } else {
    std::fprintf(stderr, "bench_workload: unknown workload %s\n", workload.c_str());
    return 2;
  }
  // The divisor, for bench/callgrind.sh.
  std::printf("units %lld packets %lld\n", units, static_cast<long long>(t.packets));
  return 0;
}
