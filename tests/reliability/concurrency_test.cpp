// Many demuxers at once, as a host makes them on several threads (thumbnails,
// a playlist scan, a probe beside playback): the built plug-in, loaded as the
// host loads it, with our media-description library, on many threads over
// the same file and over different files, through the probe, CreateDemuxer,
// GetCodecPrivate, every packet, seeks and ReleaseDemuxer. Every run must
// give what the same run gives alone, host call for host call, and the
// library's live-record counts (an atomic for all threads, one per thread)
// must come back to where they were.
// The ThreadSanitizer stage (scripts/test-thread-sanitizer.sh) runs this test
// to show the runs share no memory.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_tables.h"
#include "hostkit/plugin_loader.h"
#include "testkit/memory_host.h"
#include "testkit/ogg_builder.h"
#include "vantrel/vantrel.h"

namespace {

using support::Bytes;
using support::MemoryHost;

// Everything one run observed, in order.
struct Trace {
  double probeDuration = -1;
  int32_t probeRate = 0, probeChannels = 0;
  std::vector<support::HostCall> probeCalls, demuxerCalls;
  Bytes codecPrivate;
  std::vector<int64_t> values;  // packet lengths and times, seek results
  std::vector<Bytes> packets;

  bool operator==(const Trace& o) const {
    return probeDuration == o.probeDuration && probeRate == o.probeRate &&
           probeChannels == o.probeChannels && probeCalls == o.probeCalls &&
           demuxerCalls == o.demuxerCalls && codecPrivate == o.codecPrivate && values == o.values &&
           packets == o.packets;
  }
};

Trace RunOnce(const support::LoadedEntries& plugin, const Bytes& file) {
  Trace trace;
  {
    MemoryHost host(file);
    FileDescription* description = plugin.format->getFileInfo(host.Callbacks());
    if (description != nullptr) {
      trace.probeDuration = description->duration;
      if (const StreamDescription* s = VantrelStream(description->program, 0)) {
        trace.probeRate = s->sampleRate;
        trace.probeChannels = s->channels;
      }
      MFIRelease(description);
    }
    trace.probeCalls = host.calls;
  }

  const DemuxerInfo& d = *plugin.demuxer;
  MemoryHost host(file);
  DemuxerHandle demuxer = d.createDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
  if (demuxer == nullptr) return trace;
  if (ExtraData* extra = d.getCodecPrivate(demuxer, 0)) {
    const auto* data = static_cast<const uint8_t*>(extra->data[0]);
    trace.codecPrivate.assign(data, data + extra->size[0]);
    ReleaseExtraData(extra);
  }
  Bytes buffer(static_cast<size_t>(d.getSampleBufferSize(demuxer)));
  const auto read = [&](int count) {
    for (int i = 0; i < count; ++i) {
      MediaSample sample{};
      sample.buffer = buffer.data();
      if (d.readSample(demuxer, &sample, 0) == 0) break;
      trace.values.push_back(sample.length);
      trace.values.push_back(sample.time);
      trace.packets.emplace_back(buffer.begin(), buffer.begin() + sample.length);
    }
  };
  read(100000);
  for (Time100ns target : {Time100ns{15000000}, Time100ns{0}, Time100ns{5000000}, INT64_MAX}) {
    trace.values.push_back(d.seekTime(demuxer, target, 0, 0));
    read(4);
  }
  d.releaseDemuxer(demuxer);
  trace.demuxerCalls = host.calls;
  return trace;
}

// Lets every thread start its work at the same moment.
class StartLine {
 public:
  explicit StartLine(int threads) : waiting_(threads) {}
  void Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--waiting_ == 0) {
      open_.notify_all();
      return;
    }
    open_.wait(lock, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  int waiting_;
};

TEST(Concurrency, DemuxersOnManyThreadsShareNothing) {
  const support::LoadedEntries& plugin = support::LoadOnce(OGGDEMUX_PLUGIN_PATH);
  ASSERT_NE(plugin.format, nullptr);
  ASSERT_NE(plugin.demuxer, nullptr);

  // Files of several rates, channel counts and lengths; the first is also
  // read by every thread at once.
  const std::vector<Bytes> files = {
      support::MakeVorbisFile(support::VorbisParams{44100, 2, 2.0, 0.3f}).bytes,
      support::MakeVorbisFile(support::VorbisParams{8000, 1, 3.0, 0.0f}).bytes,
      support::MakeVorbisFile(support::VorbisParams{22050, 2, 1.0, 0.5f}).bytes,
      support::MakeVorbisFile(support::VorbisParams{48000, 1, 0.5, 0.1f}).bytes,
  };
  const int32_t liveBefore = VantrelLiveRecords();
  std::vector<Trace> alone;
  for (const Bytes& file : files) {
    alone.push_back(RunOnce(plugin, file));
    ASSERT_GT(alone.back().probeDuration, 0);
    ASSERT_FALSE(alone.back().packets.empty());
  }

  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  // Round 0: every thread on the first file; then each on its own.
  std::vector<std::vector<size_t>> mismatches(kThreads);
  StartLine start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.Arrive();
      for (int round = 0; round < kRounds; ++round) {
        const size_t which = round == 0 ? 0 : static_cast<size_t>(t + round) % files.size();
        const int32_t liveOnThread = VantrelLiveRecordsOnThread();
        const bool same = RunOnce(plugin, files[which]) == alone[which];
        // Every record the run was handed came back, on its own thread.
        if (!same || VantrelLiveRecordsOnThread() != liveOnThread) mismatches[t].push_back(which);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << " saw another outcome on file "
                                       << (mismatches[t].empty() ? 0 : mismatches[t][0]);
  }
  EXPECT_EQ(VantrelLiveRecords(), liveBefore);
}

}  // namespace
