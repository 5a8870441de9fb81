/*
 * Gives the benchmarks their common ground: loading files and the plug-in, an index of where
 * packets and pages lie in time, and a floor that does the same tasks with bare libogg.
 * GroundTruth walks the file once and records page offsets, page end times and packet hashes.
 * Locate turns the hashes of delivered packets back into a position, and ResumePage tells
 * FloorSeeker which page to start from, so the floor seeks without searching. The index has to
 * exist before SeekTargets is called with its duration.
 */
#include "bench/harness.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

constexpr int32_t kBlock = 4096;

}  // namespace

Bytes LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ShortName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

const support::Plugin& LoadPlugin() {
  // Loaded once, on the first call; a non-empty OGGDEMUX_PLUGIN takes precedence over the built-in
  // path.
  static const support::Plugin plugin = [] {
    const char* path = std::getenv("OGGDEMUX_PLUGIN");
    return support::LoadPlugin(path != nullptr && *path != 0 ? path : OGGDEMUX_PLUGIN_PATH);
  }();
  return plugin;
}

DemuxTotals PluginReadAll(DemuxerHandle demuxer, uint8_t* buffer) {
  const DemuxerInfo& d = *LoadPlugin().demuxer;
  MediaSample sample{};
  sample.buffer = buffer;
  DemuxTotals t;
  while (d.readSample(demuxer, &sample, 0) == 1) {
    ++t.packets;
    t.bytes += sample.length;
  }
  return t;
}

DemuxTotals FloorReadAll(MemoryStream* s, uint8_t* buffer) {
  ogg_sync_state sync;
  ogg_stream_state stream;
  ogg_page page;
  ogg_packet packet;
  ogg_sync_init(&sync);
  bool streamReady = false;
  DemuxTotals t;
  for (;;) {
    // Packets are drained before the next page is taken, and a page is tried for before more input
    // is read.
    while (streamReady && ogg_stream_packetout(&stream, &packet) > 0) {
      std::memcpy(buffer, packet.packet, static_cast<size_t>(packet.bytes));
      ++t.packets;
      t.bytes += packet.bytes;
    }
    if (ogg_sync_pageout(&sync, &page) > 0) {
      if (!streamReady) {
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        streamReady = true;
      }
      ogg_stream_pagein(&stream, &page);
      continue;
    }
    char* space = ogg_sync_buffer(&sync, kBlock);
    const int32_t got = s->Read(space, kBlock);
    if (got == 0) break;
    ogg_sync_wrote(&sync, got);
  }
  if (streamReady) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return t;
}

Time100ns FloorOpen(MemoryStream* s) {
  ogg_sync_state sync;
  ogg_stream_state stream;
  ogg_page page;
  ogg_packet packet;
  ogg_sync_init(&sync);
  int headers = 0;
  int32_t rate = 0;
  bool streamReady = false;
  while (headers < 3) {
    char* space = ogg_sync_buffer(&sync, kBlock);
    const int32_t got = s->Read(space, kBlock);
    if (got == 0) break;
    ogg_sync_wrote(&sync, got);
    while (headers < 3 && ogg_sync_pageout(&sync, &page) > 0) {
      if (!streamReady) {
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        streamReady = true;
      }
      ogg_stream_pagein(&stream, &page);
      while (headers < 3 && ogg_stream_packetout(&stream, &packet) > 0) {
        // The rate follows 1 type byte, 6 bytes of signature, 4 of version and 1 of channel count,
        // which puts it at offset 12.
        if (headers == 0 && packet.bytes >= 16) {
          std::memcpy(&rate, packet.packet + 12, sizeof rate);  // little-endian
        }
        ++headers;
      }
    }
  }
  Time100ns duration = kNoTime;
  // From the end backwards, twice as far each time, until a page with a
  // granule position ends inside what was read.
  for (int64_t back = kBlock; rate > 0; back *= 2) {
    const int64_t start = std::max<int64_t>(0, s->Size() - back);
    ogg_sync_reset(&sync);
    s->SeekTo(start);
    while (s->Position() < s->Size()) {
      char* space = ogg_sync_buffer(&sync, kBlock);
      ogg_sync_wrote(&sync, s->Read(space, kBlock));
    }
    // A negative result means bytes were skipped to find a page, which is normal when start falls
    // inside one, so only 0 ends the loop.
    while (ogg_sync_pageout(&sync, &page) != 0) {
      const int64_t g = ogg_page_granulepos(&page);
      if (g > 0) duration = g * kUnitsPerSecond / rate;
    }
    if (duration != kNoTime || start == 0) break;
  }
  if (streamReady) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return duration;
}

uint64_t HashBytes(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 1099511628211ull;
  }
  return h ^ size;
}

GroundTruth::GroundTruth(const Bytes& file) {
  support::PageWalker walker;
  walker.Feed(file.data(), file.size());
  ogg_stream_state stream;
  support::PageInfo info;
  ogg_page page;
  ogg_packet packet;
  bool streamReady = false;
  Time100ns lastTime = 0;
  while (walker.Next(&info, &page)) {
    if (!streamReady) {
      ogg_stream_init(&stream, info.serial);
      streamReady = true;
    }
    const int64_t granule = info.granulepos;
    pages.push_back(Page{static_cast<int64_t>(info.offset),
                         granule > 0 && rate > 0 ? granule * kUnitsPerSecond / rate : kNoTime});
    ogg_stream_pagein(&stream, &page);
    while (ogg_stream_packetout(&stream, &packet) > 0) {
      if (hash_.empty() && packet.bytes >= 24) {
        std::memcpy(&rate, packet.packet + 12, 4);  // little-endian fields
        std::memcpy(&nominalBitRate, packet.packet + 20, 4);
      }
      const int64_t index = static_cast<int64_t>(hash_.size());
      hash_.push_back(HashBytes(packet.packet, static_cast<size_t>(packet.bytes)));
      byHash_.emplace(hash_.back(), index);
      // Stored before lastTime moves on. libogg gives a granule position only to the last packet
      // completed on a page, so packets of one page share a start: if pages end at 1 s and 2 s,
      // those completed on the second start at 1 s.
      start_.push_back(lastTime);
      if (packet.granulepos > 0 && rate > 0) {
        lastTime = packet.granulepos * kUnitsPerSecond / rate;
      }
    }
  }
  duration = lastTime;
  if (streamReady) ogg_stream_clear(&stream);
}

// Index of the earliest packet at which the whole run matches, or -1. For the run 7, 9 in 7, 8, 7,
// 9 the candidates are 0 and 2; 0 fails on its second packet, so 2 is returned.
int64_t GroundTruth::Locate(const std::vector<uint64_t>& hashes) const {
  if (hashes.empty()) return -1;
  auto [first, last] = byHash_.equal_range(hashes[0]);
  int64_t found = -1;
  for (auto it = first; it != last; ++it) {
    const int64_t at = it->second;
    bool all = true;
    for (size_t k = 1; k < hashes.size() && all; ++k) {
      const size_t i = static_cast<size_t>(at) + k;
      all = i < hash_.size() && hash_[i] == hashes[k];
    }
    if (all && (found < 0 || at < found)) found = at;
  }
  return found;
}

// The page after the last one that ends at or before target. With page ends of 1 s, 2 s and 3 s, a
// target of 2.5 s gives index 2. A target past the end gives the last page.
size_t GroundTruth::ResumePage(Time100ns target) const {
  size_t resume = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].time != kNoTime && pages[i].time <= target) resume = i + 1;
    if (pages[i].time > target) break;
  }
  return std::min(resume, pages.size() - 1);
}

struct FloorSeeker::Sync {
  ogg_sync_state state;
  ogg_page page;
};

FloorSeeker::FloorSeeker(MemoryStream* stream, const GroundTruth* truth)
    : stream_(stream), truth_(truth), sync_(new Sync) {
  ogg_sync_init(&sync_->state);
}

FloorSeeker::~FloorSeeker() {
  ogg_sync_clear(&sync_->state);
  delete sync_;
}

// Jumps to the page the index names and reads until one whole page has come out or the input ends.
// The time returned is the end of the page before it, where the audio of this page begins.
Time100ns FloorSeeker::Seek(Time100ns target) {
  const size_t k = truth_->ResumePage(target);
  ogg_sync_reset(&sync_->state);
  stream_->SeekTo(truth_->pages[k].offset);
  for (;;) {
    char* space = ogg_sync_buffer(&sync_->state, kBlock);
    const int32_t got = stream_->Read(space, kBlock);
    ogg_sync_wrote(&sync_->state, got);
    if (ogg_sync_pageout(&sync_->state, &sync_->page) > 0 || got == 0) break;
  }
  return k == 0 ? 0 : truth_->pages[k - 1].time;
}

std::vector<Time100ns> SeekTargets(Time100ns duration, int count) {
  std::mt19937_64 rng(20261222);  // fixed: every run seeks to the same times
  std::vector<Time100ns> targets;
  for (int i = 0; i < count; ++i) {
    // The raw generator output is fixed by the C++ standard, unlike that of the library
    // distributions, so targets match across platforms. They lie in [0, duration); duration must
    // be above 0, since it is the divisor.
    targets.push_back(static_cast<Time100ns>(rng() % static_cast<uint64_t>(duration)));
  }
  return targets;
}

}  // namespace bench
