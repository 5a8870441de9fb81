// One workload per run, for counting instructions with callgrind. Only the
// workload itself is collected (CALLGRIND_TOGGLE_COLLECT around it; run with
// --collect-atstart=no): loading the file, building the index and anything
// outside the measured step are not.
//
//   bench_workload WORKLOAD file.ogg      (bench_workload list: the workloads)
// prints "units N what": what the count is to be divided by.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/peers.h"

namespace {

using namespace bench;

// Switches collection on for its own lifetime. Both ends only toggle, so two objects must never be
// alive at once: the inner one would switch collection off. A copy would toggle on destruction
// without having toggled on creation, hence the deleted copies.
class Collect {
 public:
  Collect() { CALLGRIND_TOGGLE_COLLECT; }
  ~Collect() { CALLGRIND_TOGGLE_COLLECT; }
  Collect(const Collect&) = delete;
  Collect& operator=(const Collect&) = delete;
};

// What a workload may use, filled in by main before the workload starts: truth is built from file,
// and targets from the duration in truth.
struct Context {
  Bytes file;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kSampleBufferSize);
  std::unique_ptr<GroundTruth> truth;
  std::vector<Time100ns> targets;
  const DemuxerInfo* plugin = nullptr;
};

// Returns the divisor and its unit.
using Workload = std::function<std::pair<long long, const char*>(Context&)>;

DemuxerHandle OpenPlugin(Context& c, MemoryStream* s) {
  return c.plugin->createDemuxer(s->Callbacks(), kOggFourCC, 0, 0);
}

template <typename Seek>
std::pair<long long, const char*> Seeks(Context& c, Seek seek) {
  for (Time100ns t : c.targets) {
    // One object per seek, so the loop itself is left out of the count. The total covers the seeks
    // to every target, and the number of targets is the divisor.
    Collect on;
    seek(t);
  }
  return {static_cast<long long>(c.targets.size()), "seek"};
}

// Built on the first call and the same map afterwards, so main can look a name up and then run it.
// Keys come out sorted when listed.
const std::map<std::string, Workload>& Workloads() {
  static const std::map<std::string, Workload> all = {
    {"floor",
     [](Context& c) {
       MemoryStream s(&c.file);
       // Locals are destroyed in reverse order: whatever is declared before this object is built
       // and destroyed uncounted, whatever is declared after it is counted from construction to
       // destruction.
       Collect on;
       FloorReadAll(&s, c.buffer.data());
       return std::make_pair(static_cast<long long>(c.file.size()), "byte");
     }},
    {"plugin-open-to-last",
     [](Context& c) {
       MemoryStream s(&c.file);
       Collect on;
       DemuxerHandle d = OpenPlugin(c, &s);
       PluginReadAll(d, c.buffer.data());
       c.plugin->releaseDemuxer(d);
       return std::make_pair(static_cast<long long>(c.file.size()), "byte");
     }},
    {"plugin-after-open",
     [](Context& c) {
       MemoryStream s(&c.file);
       DemuxerHandle d = OpenPlugin(c, &s);
       {
         // The inner block ends collection before the demuxer is released, leaving both opening
         // and release out.
         Collect on;
         PluginReadAll(d, c.buffer.data());
       }
       c.plugin->releaseDemuxer(d);
       return std::make_pair(static_cast<long long>(c.file.size()), "byte");
     }},
#if BENCH_HAVE_AVFORMAT
    {"avformat-open-to-last",
     [](Context& c) {
       MemoryStream s(&c.file);
       Collect on;
       AvDemuxer av(&s);
       av.ReadAll();
       return std::make_pair(static_cast<long long>(c.file.size()), "byte");
     }},
    {"avformat-open",
     [](Context& c) {
       MemoryStream s(&c.file);
       Collect on;
       // av is destroyed before on, so closing counts as part of the open.
       AvDemuxer av(&s);
       return std::make_pair(1LL, "open");
     }},
    {"av_seek_frame",
     [](Context& c) {
       MemoryStream s(&c.file);
       AvDemuxer av(&s);
       return Seeks(c, [&](Time100ns t) { av.Seek(t); });
     }},
#endif
    {"floor-open",
     [](Context& c) {
       MemoryStream s(&c.file);
       Collect on;
       FloorOpen(&s);
       return std::make_pair(1LL, "open");
     }},
    {"plugin-open",
     [](Context& c) {
       MemoryStream s(&c.file);
       Collect on;
       // Release is collected together with opening, as it is for the peers.
       c.plugin->releaseDemuxer(OpenPlugin(c, &s));
       return std::make_pair(1LL, "open");
     }},
    {"vorbisfile-open",
     [](Context& c) {
       MemoryStream s(&c.file);
       Collect on;
       VorbisFile vf(&s);
       return std::make_pair(1LL, "open");
     }},
    {"floor-seek",
     [](Context& c) {
       MemoryStream s(&c.file);
       FloorSeeker floor(&s, c.truth.get());
       return Seeks(c, [&](Time100ns t) { floor.Seek(t); });
     }},
    {"plugin-seek",
     [](Context& c) {
       MemoryStream s(&c.file);
       DemuxerHandle d = OpenPlugin(c, &s);
       // The result is kept so that the demuxer can be released before returning; Seeks has ended
       // collection by then.
       auto r = Seeks(c, [&](Time100ns t) { c.plugin->seekTime(d, t, 0, 0); });
       c.plugin->releaseDemuxer(d);
       return r;
     }},
    {"ov_time_seek_page",
     [](Context& c) {
       MemoryStream s(&c.file);
       VorbisFile vf(&s);
       return Seeks(c, [&](Time100ns t) { vf.SeekPage(t); });
     }},
    {"ov_time_seek",
     [](Context& c) {
       MemoryStream s(&c.file);
       VorbisFile vf(&s);
       return Seeks(c, [&](Time100ns t) { vf.SeekExact(t); });
     }},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "list") {
    for (const auto& [name, fn] : Workloads()) std::printf("%s\n", name.c_str());
    return 0;
  }
  // An unknown name is rejected before the file is loaded, so the at() below finds its entry.
  if (argc != 3 || Workloads().count(argv[1]) == 0) {
    std::fprintf(stderr, "usage: bench_workload {list | WORKLOAD file.ogg}\n");
    return 2;
  }
  Context c;
  c.file = LoadFile(argv[2]);
  c.truth = std::make_unique<GroundTruth>(c.file);
  c.targets = SeekTargets(c.truth->duration);
  c.plugin = LoadPlugin().demuxer;
  const auto [units, what] = Workloads().at(argv[1])(c);
  std::printf("units %lld %s\n", units, what);
  return 0;
}
