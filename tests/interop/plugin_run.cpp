// The built plug-in, loaded as the host loads it, over a file held in memory.
#include <stdexcept>

#include "host/plugin_tables.h"
#include "hostkit/plugin_loader.h"
#include "testkit/memory_host.h"
#include "tests/interop/interop.h"
#include "vantrel/vantrel.h"

namespace interop {

namespace {

// Loaded once for the whole program.
const support::Plugin& LoadPlugin(const std::string& path) {
  // The path matters on the first call alone; later calls get the same plug-in whatever path they
  // pass.
  static const support::Plugin plugin = support::LoadPlugin(path);
  return plugin;
}

}  // namespace

// Runs the plug-in twice over the same bytes, first for the file description and then for the
// packets, each time with a host of its own.
PluginRun RunPlugin(const std::string& pluginPath, const Bytes& file) {
  const support::Plugin& plugin = LoadPlugin(pluginPath);
  PluginRun run;
  // Taken before the plug-in is asked for anything, so that records alive from elsewhere don't
  // count against this run.
  const int32_t liveBefore = VantrelLiveRecords();

  {
    support::MemoryHost host(file);
    FileDescription* description = plugin.format->getFileInfo(host.Callbacks());
    if (description != nullptr) {
      run.described = true;
      run.durationSeconds = description->duration;
      if (description->program != nullptr && VantrelStreamCount(description->program) > 0) {
        const StreamDescription* s = VantrelStream(description->program, 0);
        run.sampleRate = s->sampleRate;
        run.channels = s->channels;
        run.bitRate = s->bitRate;
        run.bytesPerSecond = s->bytesPerSecond;
        run.streamDuration = s->duration;
      }
      // The values wanted have been copied into run by now; description is not used after this.
      MFIRelease(description);
    }
  }

  support::MemoryHost host(file);
  const DemuxerInfo& d = *plugin.demuxer;
  DemuxerHandle demuxer = d.createDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
  if (demuxer == nullptr) throw std::runtime_error("CreateDemuxer gave null");
  if (ExtraData* extra = d.getCodecPrivate(demuxer, 0)) {
    const auto* data = static_cast<const uint8_t*>(extra->data[0]);
    // Copied, because the extra data is released on the next line.
    run.codecPrivate = Bytes(data, data + extra->size[0]);
    ReleaseExtraData(extra);
  }
  Bytes buffer(static_cast<size_t>(d.getSampleBufferSize(demuxer)));
  MediaSample sample{};
  sample.buffer = buffer.empty() ? nullptr : buffer.data();
  // Any result but 1 ends the reading. A buffer size of 0 skips it, leaving no packets.
  while (!buffer.empty() && d.readSample(demuxer, &sample, 0) == 1) {
    PluginPacket p;
    // The same buffer takes every sample, so its bytes are copied out before the next read.
    p.bytes.assign(buffer.begin(), buffer.begin() + sample.length);
    p.time = sample.time;
    run.packets.push_back(std::move(p));
  }
  d.releaseDemuxer(demuxer);
  // Counted after the demuxer is released: 0 means that everything was given back, 2 that two
  // records are still alive.
  run.liveRecordsAfter = VantrelLiveRecords() - liveBefore;
  return run;
}

// One demuxer serves all targets in the order given, so each seek after the first starts from
// where the reads before it stopped.
std::vector<SeekResult> RunSeeks(const std::string& pluginPath, const Bytes& file,
                                 const std::vector<int64_t>& targets, size_t count) {
  const DemuxerInfo& d = *LoadPlugin(pluginPath).demuxer;
  support::MemoryHost host(file);
  DemuxerHandle demuxer = d.createDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
  if (demuxer == nullptr) throw std::runtime_error("CreateDemuxer gave null");
  Bytes buffer(static_cast<size_t>(kSampleBufferSize));
  std::vector<SeekResult> results;
  for (int64_t target : targets) {
    SeekResult r;
    r.target = target;
    // The result is only recorded; the reads below follow whatever it is.
    r.landed = d.seekTime(demuxer, target, 0, 0);
    MediaSample sample{};
    sample.buffer = buffer.data();
    // The count is tested before the read, so no sample beyond it is consumed. Near the end of the
    // file r.after may hold fewer.
    while (r.after.size() < count && d.readSample(demuxer, &sample, 0) == 1) {
      PluginPacket p;
      p.bytes.assign(buffer.begin(), buffer.begin() + sample.length);
      p.time = sample.time;
      r.after.push_back(std::move(p));
    }
    results.push_back(std::move(r));
  }
  d.releaseDemuxer(demuxer);
  return results;
}

}  // namespace interop
