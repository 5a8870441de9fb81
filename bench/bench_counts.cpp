// The figures that do not depend on the clock, for one file: what opening
// and each seek ask of the input (bytes, reads, seeks), where each seeker
// lands against a ground-truth index, and the peak heap of each demuxer.
//
//   bench_counts file.ogg out-prefix
// prints a summary and writes out-prefix-seek.csv (one row per target).
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/heap_hook.h"
#include "bench/peers.h"

namespace {

using namespace bench;

constexpr size_t kLocateRun = 4;  // consecutive packets that identify a position

// One seek by one seeker. A negative error means it landed before the target.
struct SeekRow {
  double error = 0;  // seconds, landing minus target
  IoCounts io;
};

// Rows are in the order of the targets, one each, so that row i of every seeker belongs to target
// i; the CSV at the end relies on it.
struct Seeker {
  std::string name;
  std::vector<SeekRow> rows;
};

double Seconds(Time100ns t) { return static_cast<double>(t) / 1e7; }

// Landing time of the packets a demuxer delivers next, from the index: where
// the audio of the first of them begins. The end of the file if none come.
template <typename Next>
Time100ns LandingFromPackets(const GroundTruth& truth, Next next) {
  std::vector<uint64_t> hashes;
  const uint8_t* data = nullptr;
  int size = 0;
  // Each packet is hashed before the next call, which may reuse its memory. Near the end fewer
  // than four may come, and a shorter run is then looked up.
  while (hashes.size() < kLocateRun && next(&data, &size)) {
    hashes.push_back(HashBytes(data, static_cast<size_t>(size)));
  }
  if (hashes.empty()) return truth.duration;
  const int64_t at = truth.Locate(hashes);
  return at < 0 ? kNoTime : truth.StartTime(at);
}

void PrintIo(const char* what, const IoCounts& c, const IoCounts* floor) {
  std::printf("  %-22s %10lld bytes %6lld reads %4lld seeks %3lld size queries", what,
              static_cast<long long>(c.bytes), static_cast<long long>(c.reads),
              static_cast<long long>(c.seeks), static_cast<long long>(c.sizeQueries));
  // The ratio is left out when there is no floor to compare with, and for a floor of 0 bytes,
  // which cannot be a divisor.
  if (floor != nullptr && floor->bytes > 0) {
    std::printf("   x%.1f floor bytes",
                static_cast<double>(c.bytes) / static_cast<double>(floor->bytes));
  }
  std::printf("\n");
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i =
      std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

double MeanBytes(const Seeker& s) {
  double t = 0;
  for (const SeekRow& r : s.rows) t += static_cast<double>(r.io.bytes);
  return t / static_cast<double>(s.rows.size());
}

// Signed errors show whether a seeker lands early or late, but they cancel out: -0.2 and +0.2 have
// mean 0, while the mean of their absolute values is 0.2, so both are printed. The floor's own row
// ends in x1.0.
void PrintSeeker(const Seeker& s, const Seeker& floor) {
  std::vector<double> bytes, reads, seeks, err, absErr;
  for (const SeekRow& r : s.rows) {
    bytes.push_back(static_cast<double>(r.io.bytes));
    reads.push_back(static_cast<double>(r.io.reads));
    seeks.push_back(static_cast<double>(r.io.seeks));
    err.push_back(r.error);
    absErr.push_back(std::fabs(r.error));
  }
  auto mean = [](const std::vector<double>& v) {
    double t = 0;
    for (double x : v) t += x;
    return t / static_cast<double>(v.size());
  };
  std::printf(
      "  %-22s bytes mean %8.0f median %8.0f max %8.0f | reads %5.1f | seeks %5.2f | "
      "error s: mean %+.3f min %+.3f max %+.3f mean|e| %.3f | x%.1f floor bytes\n",
      s.name.c_str(), mean(bytes), Percentile(bytes, 0.5), Percentile(bytes, 1.0), mean(reads),
      mean(seeks), mean(err), Percentile(err, 0.0), Percentile(err, 1.0), mean(absErr),
      mean(bytes) / MeanBytes(floor));
}

// Peak heap of work alone: what was live beforehand, such as the file, the index and the shared
// buffer, is subtracted. The peak has to be reset first, or an earlier, higher one could be
// returned.
int64_t PeakOf(const std::function<void()>& work) {
  const int64_t base = HeapLive();
  HeapResetPeak();
  work();
  return HeapPeak() - base;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_counts file.ogg out-prefix\n");
    return 2;
  }
  const Bytes file = LoadFile(argv[1]);
  const std::string prefix = argv[2];
  const GroundTruth truth(file);
  const std::vector<Time100ns> targets = SeekTargets(truth.duration);
  // The first call loads the library, so that happens here and not within a heap measurement
  // below.
  const DemuxerInfo& plugin = *LoadPlugin().demuxer;
  std::vector<uint8_t> buffer(kSampleBufferSize);

  const double seconds = Seconds(truth.duration);
  const double realRate = static_cast<double>(file.size()) * 8 / seconds;
  // For 1000000 bytes at a nominal 128000 bit/s the estimate is 62.5 s; if the file really lasts
  // 60 s, the line below shows +2.5 s off.
  const double estimate = static_cast<double>(file.size()) * 8 / truth.nominalBitRate;
  std::printf("%s: %zu bytes, %lld packets, %.3f s, nominal %d bit/s, actual %.0f bit/s (%.3f)\n",
              ShortName(argv[1]).c_str(), file.size(), static_cast<long long>(truth.packetCount()),
              seconds, truth.nominalBitRate, realRate, realRate / truth.nominalBitRate);
  std::printf("  duration estimate from size and nominal rate: %.3f s (%+.3f s off)\n", estimate,
              estimate - seconds);

  // Same packets as the floor?
  {
    // Both sides read the whole file through a stream of their own. Packet and byte totals have to
    // agree for the later comparisons to be between equal work.
    MemoryStream s(&file);
    DemuxerHandle d = plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0);
    const DemuxTotals p = PluginReadAll(d, buffer.data());
    plugin.releaseDemuxer(d);
    MemoryStream fs(&file);
    const DemuxTotals f = FloorReadAll(&fs, buffer.data());
    std::printf("  packets: plug-in %lld (%lld bytes), floor %lld (%lld bytes)%s\n",
                static_cast<long long>(p.packets), static_cast<long long>(p.bytes),
                static_cast<long long>(f.packets), static_cast<long long>(f.bytes),
                p.packets == f.packets && p.bytes == f.bytes ? "" : "  MISMATCH");
  }

  std::printf(" opening, until the duration is known:\n");
  IoCounts floorOpen;
  {
    MemoryStream s(&file);
    const Time100ns d = FloorOpen(&s);
    floorOpen = s.counters;
    PrintIo("floor", s.counters, nullptr);
    if (d != truth.duration) std::printf("  floor duration %.3f s differs\n", Seconds(d));
  }
  {
    MemoryStream s(&file);
    DemuxerHandle d = plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0);
    // Printed before the demuxer is released, so the figures cover createDemuxer alone.
    PrintIo("plug-in", s.counters, &floorOpen);
    plugin.releaseDemuxer(d);
  }
  {
    MemoryStream s(&file);
    VorbisFile vf(&s);
    PrintIo("vorbisfile", s.counters, &floorOpen);
  }
#if BENCH_HAVE_AVFORMAT
  {
    MemoryStream s(&file);
    AvDemuxer av(&s);
    PrintIo("avformat", s.counters, &floorOpen);
  }
#endif

  std::vector<Seeker> seekers;
  int64_t pluginMismatches = 0;
  {
    // The floor has to be the first seeker, since seekers[0] is the one the others are measured
    // against.
    Seeker k{"floor (oracle)", {}};
    MemoryStream s(&file);
    FloorSeeker floor(&s, &truth);
    for (Time100ns t : targets) {
      s.counters = IoCounts{};
      SeekRow row;
      // The floor takes its landing time straight from the index, so no packets are read to find
      // it.
      row.error = Seconds(floor.Seek(t) - t);
      row.io = s.counters;
      k.rows.push_back(row);
    }
    seekers.push_back(k);
  }
  {
    Seeker k{"plug-in SeekTime", {}};
    MemoryStream s(&file);
    DemuxerHandle d = plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0);
    MediaSample sample{};
    sample.buffer = buffer.data();
    for (Time100ns t : targets) {
      s.counters = IoCounts{};
      const Time100ns reported = plugin.seekTime(d, t, 0, 0);
      SeekRow row;
      // Copied before the landing is looked up, because reading those packets adds to the same
      // counters.
      row.io = s.counters;
      const Time100ns landed = LandingFromPackets(truth, [&](const uint8_t** data, int* size) {
        if (plugin.readSample(d, &sample, 0) != 1) return false;
        *data = buffer.data();
        *size = sample.length;
        return true;
      });
      // Two separate checks: the time the plug-in reports against the one its packets show, then
      // the landing shown by the packets against the target.
      if (landed != reported) ++pluginMismatches;
      row.error = Seconds(landed - t);
      k.rows.push_back(row);
    }
    plugin.releaseDemuxer(d);
    seekers.push_back(k);
  }
  // Pass 0 seeks to a page, pass 1 to the exact sample. In both, the landing time is what the
  // wrapper returns; no packets are matched.
  for (int exact = 0; exact < 2; ++exact) {
    Seeker k{exact ? "ov_time_seek" : "ov_time_seek_page", {}};
    MemoryStream s(&file);
    VorbisFile vf(&s);
    for (Time100ns t : targets) {
      s.counters = IoCounts{};
      const Time100ns landed = exact ? vf.SeekExact(t) : vf.SeekPage(t);
      SeekRow row;
      row.io = s.counters;
      row.error = Seconds(landed - t);
      k.rows.push_back(row);
    }
    seekers.push_back(k);
  }
#if BENCH_HAVE_AVFORMAT
  int64_t avUnlocated = 0;
  {
    Seeker k{"av_seek_frame", {}};
    MemoryStream s(&file);
    AvDemuxer av(&s);
    for (Time100ns t : targets) {
      s.counters = IoCounts{};
      av.Seek(t);
      SeekRow row;
      // As with the plug-in, the counters are saved before ReadPacket moves them. Seek returns no
      // landing time here, so it has to be found from the packets.
      row.io = s.counters;
      const Time100ns landed = LandingFromPackets(
          truth, [&](const uint8_t** data, int* size) { return av.ReadPacket(data, size); });
      if (landed == kNoTime) ++avUnlocated;
      row.error = Seconds(landed - t);
      k.rows.push_back(row);
    }
    seekers.push_back(k);
  }
#endif
  std::printf(" seeking, %zu targets (fixed seed), per seek:\n", targets.size());
  for (const Seeker& k : seekers) PrintSeeker(k, seekers[0]);
  std::printf("  plug-in: returned time differs from the index at %lld of %zu seeks\n",
              static_cast<long long>(pluginMismatches), targets.size());
#if BENCH_HAVE_AVFORMAT
  if (avUnlocated > 0)
    std::printf("  av_seek_frame: %lld landings not found in the index\n",
                static_cast<long long>(avUnlocated));
#endif

  // If the file cannot be created, the table is skipped and the heap figures still follow.
  if (FILE* csv = std::fopen((prefix + "-seek.csv").c_str(), "w")) {
    std::fprintf(csv, "# target_s");
    for (const Seeker& k : seekers)
      std::fprintf(csv, "\t%s_error_s\t%s_bytes", k.name.c_str(), k.name.c_str());
    std::fprintf(csv, "\n");
    for (size_t i = 0; i < targets.size(); ++i) {
      std::fprintf(csv, "%.3f", Seconds(targets[i]));
      for (const Seeker& k : seekers) {
        std::fprintf(csv, "\t%.4f\t%lld", k.rows[i].error,
                     static_cast<long long>(k.rows[i].io.bytes));
      }
      std::fprintf(csv, "\n");
    }
    std::fclose(csv);
  }

  std::printf(" peak heap per demuxer (the host's 128 KiB sample buffer not counted):\n");
  // Measured first because printPeak divides by it.
  const int64_t floorPeak = PeakOf([&] {
    MemoryStream s(&file);
    FloorReadAll(&s, buffer.data());
  });
  const auto printPeak = [floorPeak](const char* what, int64_t bytes) {
    std::printf("  %-52s %9lld bytes  x%.2f floor\n", what, static_cast<long long>(bytes),
                static_cast<double>(bytes) / static_cast<double>(floorPeak));
  };
  printPeak("floor: read every packet", floorPeak);
  printPeak("plug-in: open, read every packet, 50 seeks", PeakOf([&] {
              MemoryStream s(&file);
              DemuxerHandle d = plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0);
              PluginReadAll(d, buffer.data());
              for (Time100ns t : targets) plugin.seekTime(d, t, 0, 0);
              plugin.releaseDemuxer(d);
            }));
  printPeak("  of which opening alone", PeakOf([&] {
              MemoryStream s(&file);
              plugin.releaseDemuxer(plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0));
            }));
  {
    // The same work in stages on one demuxer. The first figure is what stays allocated after
    // opening; the next two are peaks above that level. If opening leaves 100000 bytes live and
    // reading peaks at 130000, counted from the same start, 30000 is printed.
    MemoryStream s(&file);
    const int64_t before = HeapLive();
    DemuxerHandle d = plugin.createDemuxer(s.Callbacks(), kOggFourCC, 0, 0);
    const int64_t open = HeapLive();
    printPeak("  held after opening", open - before);
    HeapResetPeak();
    PluginReadAll(d, buffer.data());
    printPeak("  above that while reading every packet", HeapPeak() - open);
    // Without this second reset the seeking figure could still show the peak of the reading.
    HeapResetPeak();
    for (Time100ns t : targets) plugin.seekTime(d, t, 0, 0);
    printPeak("  above that while seeking", HeapPeak() - open);
    plugin.releaseDemuxer(d);
  }
  int64_t headerParse = 0;
  // PeakOf only runs the block here; its result is dropped, as the baseline wanted is taken
  // inside.
  PeakOf([&] {
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_page page;
    ogg_packet packet;
    vorbis_info info;
    vorbis_comment comment;
    ogg_sync_init(&sync);
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    // At most the first 40960 bytes are offered. If the headers do not fit, pageout runs dry and
    // the loop ends with fewer than three.
    const size_t n = std::min<size_t>(file.size(), 40960);
    std::memcpy(ogg_sync_buffer(&sync, static_cast<long>(n)), file.data(), n);
    ogg_sync_wrote(&sync, static_cast<long>(n));
    bool ready = false;
    int headers = 0;
    // The sync buffer is already allocated and filled at this point, so it belongs to the
    // baseline, and what is counted is the stream state and the parsed headers.
    HeapResetPeak();
    const int64_t base = HeapLive();
    while (headers < 3 && ogg_sync_pageout(&sync, &page) > 0) {
      if (!ready) ogg_stream_init(&stream, ogg_page_serialno(&page));
      ready = true;
      ogg_stream_pagein(&stream, &page);
      while (headers < 3 && ogg_stream_packetout(&stream, &packet) > 0) {
        vorbis_synthesis_headerin(&info, &comment, &packet);
        ++headers;
      }
    }
    headerParse = HeapPeak() - base;
    vorbis_info_clear(&info);
    vorbis_comment_clear(&comment);
    // The stream state is set up only once a page has been found; clearing it otherwise would act
    // on uninitialised memory.
    if (ready) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
  });
  printPeak("  libogg + libvorbis parsing the three headers", headerParse);
  printPeak("vorbisfile: open, 50 ov_time_seek (decoder set up)", PeakOf([&] {
              MemoryStream s(&file);
              VorbisFile vf(&s);
              for (Time100ns t : targets) vf.SeekExact(t);
            }));
#if BENCH_HAVE_AVFORMAT
  printPeak("avformat: open, read every packet, 50 seeks", PeakOf([&] {
              MemoryStream s(&file);
              AvDemuxer av(&s);
              av.ReadAll();
              for (Time100ns t : targets) av.Seek(t);
            }));
#endif
  return 0;
}
