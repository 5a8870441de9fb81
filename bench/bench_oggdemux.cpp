// Timed benchmarks, side by side on the same files in memory: demux
// throughput (open to last packet, and after open), opening and seeking, for
// the plug-in, the bare-libogg floor and the peers.
//
//   bench_oggdemux --files=a.ogg,b.ogg [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/peers.h"

namespace {

using namespace bench;

// One input, loaded and indexed before anything is timed. Benchmarks get a pointer to it and only
// read it.
struct File {
  std::string name;
  Bytes bytes;
  std::unique_ptr<GroundTruth> truth;
  std::vector<Time100ns> targets;
};

std::vector<uint8_t>& PacketBuffer() {
  static std::vector<uint8_t> buffer(kSampleBufferSize);
  return buffer;
}

void SetThroughput(benchmark::State& state, const File& f, const DemuxTotals& t) {
  const auto n = static_cast<int64_t>(state.iterations());
  // Throughput is counted in bytes of the file, not of packets, so that demuxers and the plain
  // copy share one scale. 100 iterations over 3000000 bytes count as 300000000.
  state.SetBytesProcessed(n * static_cast<int64_t>(f.bytes.size()));
  state.SetItemsProcessed(n * t.packets);
  state.counters["packets"] = static_cast<double>(t.packets);
}

// per is 1 where c comes from a single run, and the iteration count where c has added up over the
// whole loop, so the counters read as per run or per seek.
void SetIo(benchmark::State& state, const IoCounts& c, double per) {
  state.counters["bytes_read"] = static_cast<double>(c.bytes) / per;
  state.counters["reads"] = static_cast<double>(c.reads) / per;
  state.counters["seeks"] = static_cast<double>(c.seeks) / per;
}

DemuxerHandle PluginOpen(MemoryStream* s) {
  return LoadPlugin().demuxer->createDemuxer(s->Callbacks(), kOggFourCC, 0, 0);
}

// --- demux throughput ---------------------------------------------------------

void CopyFile(benchmark::State& state, const File* f) {
  std::vector<uint8_t> out(4096);
  for (auto _ : state) {
    // The copy goes in blocks of 4096, the last one shorter: 10000 bytes are 4096, 4096 and 1808.
    for (size_t at = 0; at < f->bytes.size(); at += 4096) {
      const size_t n = std::min<size_t>(4096, f->bytes.size() - at);
      std::memcpy(out.data(), f->bytes.data() + at, n);
      // Makes the copied bytes count as used; otherwise the compiler could drop copies that the
      // next block overwrites.
      benchmark::ClobberMemory();
    }
  }
  SetThroughput(state, *f, DemuxTotals{0, 0});
}

void Floor(benchmark::State& state, const File* f) {
  DemuxTotals t;
  for (auto _ : state) {
    MemoryStream s(&f->bytes);
    t = FloorReadAll(&s, PacketBuffer().data());
    benchmark::DoNotOptimize(t);
  }
  SetThroughput(state, *f, t);
}

void PluginOpenToLast(benchmark::State& state, const File* f) {
  DemuxTotals t;
  IoCounts io;
  for (auto _ : state) {
    MemoryStream s(&f->bytes);
    DemuxerHandle d = PluginOpen(&s);
    t = PluginReadAll(d, PacketBuffer().data());
    LoadPlugin().demuxer->releaseDemuxer(d);
    // The stream lives for one iteration only, so its counters are taken out here. Every iteration
    // does the same work on the same bytes, and the last one's figures are reported.
    io = s.counters;
  }
  SetThroughput(state, *f, t);
  SetIo(state, io, 1);
}

void PluginAfterOpen(benchmark::State& state, const File* f) {
  DemuxTotals t;
  for (auto _ : state) {
    // Opening and releasing are done with the clock stopped, which leaves PluginReadAll as the
    // work measured.
    state.PauseTiming();
    MemoryStream s(&f->bytes);
    DemuxerHandle d = PluginOpen(&s);
    state.ResumeTiming();
    t = PluginReadAll(d, PacketBuffer().data());
    state.PauseTiming();
    LoadPlugin().demuxer->releaseDemuxer(d);
    state.ResumeTiming();
  }
  SetThroughput(state, *f, t);
}

#if BENCH_HAVE_AVFORMAT
void AvOpenToLast(benchmark::State& state, const File* f) {
  DemuxTotals t;
  for (auto _ : state) {
    MemoryStream s(&f->bytes);
    // av is destroyed at the end of each iteration with the clock running, so closing is part of
    // the time, as release is in PluginOpenToLast.
    AvDemuxer av(&s);
    t = av.ReadAll();
  }
  SetThroughput(state, *f, t);
}

void AvAfterOpen(benchmark::State& state, const File* f) {
  DemuxTotals t;
  for (auto _ : state) {
    state.PauseTiming();
    MemoryStream s(&f->bytes);
    // Held by pointer so that reset() can destroy it while the clock is stopped; a local object
    // would be destroyed after ResumeTiming.
    auto av = std::make_unique<AvDemuxer>(&s);
    state.ResumeTiming();
    t = av->ReadAll();
    state.PauseTiming();
    av.reset();
    state.ResumeTiming();
  }
  SetThroughput(state, *f, t);
}
#endif

// --- opening: until the duration is known --------------------------------------

void FloorOpening(benchmark::State& state, const File* f) {
  IoCounts io;
  for (auto _ : state) {
    MemoryStream s(&f->bytes);
    benchmark::DoNotOptimize(FloorOpen(&s));
    io = s.counters;
  }
  SetIo(state, io, 1);
}

void PluginOpening(benchmark::State& state, const File* f) {
  IoCounts io;
  for (auto _ : state) {
    MemoryStream s(&f->bytes);
    DemuxerHandle d = PluginOpen(&s);
    LoadPlugin().demuxer->releaseDemuxer(d);
    io = s.counters;
  }
  SetIo(state, io, 1);
}

void VorbisFileOpening(benchmark::State& state, const File* f) {
  IoCounts io;
  for (auto _ : state) {
    MemoryStream s(&f->bytes);
    VorbisFile vf(&s);
    benchmark::DoNotOptimize(vf.duration());
    io = s.counters;
  }
  SetIo(state, io, 1);
}

#if BENCH_HAVE_AVFORMAT
void AvOpening(benchmark::State& state, const File* f) {
  IoCounts io;
  for (auto _ : state) {
    MemoryStream s(&f->bytes);
    AvDemuxer av(&s);
    benchmark::DoNotOptimize(av.duration());
    io = s.counters;
  }
  SetIo(state, io, 1);
}
#endif

// --- seeking: one seek per iteration, cycling through the fixed targets ----------

template <typename Seek>
void SeekLoop(benchmark::State& state, const File* f, MemoryStream* s, Seek seek) {
  size_t i = 0;
  // Opening has already used the stream, so its reads are cleared before the loop. From here the
  // counters add up over all seeks and are divided by the iteration count at the end: 600 reads in
  // 200 iterations show as 3.
  s->counters = IoCounts{};
  for (auto _ : state) {
    seek(f->targets[i]);
    i = (i + 1) % f->targets.size();
  }
  SetIo(state, s->counters, static_cast<double>(state.iterations()));
}

void FloorSeek(benchmark::State& state, const File* f) {
  MemoryStream s(&f->bytes);
  // Seeker and stream are made once, outside the timed loop, and carry their state from one seek
  // to the next.
  FloorSeeker floor(&s, f->truth.get());
  SeekLoop(state, f, &s, [&](Time100ns t) { benchmark::DoNotOptimize(floor.Seek(t)); });
}

void PluginSeek(benchmark::State& state, const File* f) {
  MemoryStream s(&f->bytes);
  DemuxerHandle d = PluginOpen(&s);
  const DemuxerInfo& p = *LoadPlugin().demuxer;
  SeekLoop(state, f, &s, [&](Time100ns t) { benchmark::DoNotOptimize(p.seekTime(d, t, 0, 0)); });
  p.releaseDemuxer(d);
}

void VorbisFileSeekPage(benchmark::State& state, const File* f) {
  MemoryStream s(&f->bytes);
  VorbisFile vf(&s);
  SeekLoop(state, f, &s, [&](Time100ns t) { benchmark::DoNotOptimize(vf.SeekPage(t)); });
}

void VorbisFileSeekExact(benchmark::State& state, const File* f) {
  MemoryStream s(&f->bytes);
  VorbisFile vf(&s);
  SeekLoop(state, f, &s, [&](Time100ns t) { benchmark::DoNotOptimize(vf.SeekExact(t)); });
}

#if BENCH_HAVE_AVFORMAT
void AvSeek(benchmark::State& state, const File* f) {
  MemoryStream s(&f->bytes);
  AvDemuxer av(&s);
  SeekLoop(state, f, &s, [&](Time100ns t) { av.Seek(t); });
}
#endif

// Takes the --files arguments out of argv and closes the gap, so that Google Benchmark is not
// handed them. With --files=a.ogg,,b.ogg and one flag after it, files gets a.ogg and b.ogg, the
// flag moves to argv[1] and argc becomes 2. out never passes i, so nothing is overwritten before
// it is read.
std::vector<std::string> SplitFiles(int* argc, char** argv) {
  std::vector<std::string> files;
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--files=", 0) == 0) {
      std::stringstream list(arg.substr(8));
      std::string item;
      while (std::getline(list, item, ',')) {
        if (!item.empty()) files.push_back(item);
      }
    } else {
      argv[out++] = argv[i];
    }
  }
  *argc = out;
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> paths = SplitFiles(&argc, argv);
  if (paths.empty()) {
    std::fprintf(stderr, "usage: bench_oggdemux --files=a.ogg[,b.ogg...] [benchmark flags]\n");
    return 2;
  }
  // The benchmarks are registered with raw File pointers, so the objects must not move as the
  // vector grows and must live until the run is over.
  std::vector<std::unique_ptr<File>> files;
  for (const std::string& path : paths) {
    auto f = std::make_unique<File>();
    f->name = ShortName(path);
    f->bytes = LoadFile(path);
    f->truth = std::make_unique<GroundTruth>(f->bytes);
    f->targets = SeekTargets(f->truth->duration);
    files.push_back(std::move(f));
  }
  // Loads the library now, so that the first timed call does not include it.
  LoadPlugin();

  using Fn = void (*)(benchmark::State&, const File*);
  struct Entry {
    const char* name;
    Fn fn;
  };
  const Entry entries[] = {
    {"demux/copy", CopyFile},
    {"demux/floor", Floor},
    {"demux/plugin_open_to_last", PluginOpenToLast},
    {"demux/plugin_after_open", PluginAfterOpen},
#if BENCH_HAVE_AVFORMAT
    {"demux/avformat_open_to_last", AvOpenToLast},
    {"demux/avformat_after_open", AvAfterOpen},
#endif
    {"open/floor", FloorOpening},
    {"open/plugin", PluginOpening},
    {"open/vorbisfile", VorbisFileOpening},
#if BENCH_HAVE_AVFORMAT
    {"open/avformat", AvOpening},
#endif
    {"seek/floor", FloorSeek},
    {"seek/plugin", PluginSeek},
    {"seek/ov_time_seek_page", VorbisFileSeekPage},
    {"seek/ov_time_seek", VorbisFileSeekExact},
#if BENCH_HAVE_AVFORMAT
    {"seek/av_seek_frame", AvSeek},
#endif
  };
  for (const auto& f : files) {
    for (const Entry& e : entries) {
      // For a.ogg this gives names such as seek/plugin/a, which --benchmark_filter can select on.
      const std::string name = std::string(e.name) + "/" + f->name;
      benchmark::RegisterBenchmark(name.c_str(), e.fn, f.get())->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows; whatever is left is an error, for example a file
  // given without --files=.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
