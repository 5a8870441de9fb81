#include "tools/ogghost/file_notes.h"

#include <fmt/format.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "demux/ogg_demuxer.h"
#include "support/error.h"
#include "support/page_table.h"
#include "support/platform.h"

namespace ogghost {

namespace {

// Opening looks for the three Vorbis headers in its first reads.
constexpr int64_t kHeaderWindow = oggdemux::kHeaderWindowBytes;
// Opening estimates the duration from the size and the nominal bit rate,
// then measures it from there: an estimate past the end costs a seek for
// every second it is over, one short of the end reads every second it is
// short. Within this many seconds the cost is too small to be seen.
constexpr double kEstimateOffSeconds = 10.0;

bool IsVorbisIdentification(const ogg_packet& op) {
  return op.bytes >= 7 && op.packet[0] == 1 && std::memcmp(op.packet + 1, "vorbis", 6) == 0;
}

// What one pass over the pages finds.
class PageScan {
 public:
  PageScan() {
    ogg_stream_init(&vorbis_, 0);
    vorbis_info_init(&info_);
    vorbis_comment_init(&comment_);
  }
  ~PageScan() {
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
    ogg_stream_clear(&vorbis_);
  }
  PageScan(const PageScan&) = delete;
  PageScan& operator=(const PageScan&) = delete;

  void Read(std::FILE* file) {
    std::vector<uint8_t> chunk(65536);
    for (;;) {
      const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
      if (!walker_.Feed(chunk.data(), got)) throw support::Error("out of memory reading pages");
      fileSize += static_cast<int64_t>(got);
      support::PageInfo info;
      ogg_page page;
      while (walker_.Next(&info, &page)) {
        Page(page, static_cast<int64_t>(info.offset + info.size));
      }
      skipped = walker_.skippedBytes();
      if (got == 0) break;
    }
  }

  int links = 0;
  int maxStreams = 0;   // logical streams in one link, at most
  int64_t skipped = 0;  // bytes that are not part of a page
  int64_t fileSize = 0;
  int64_t gaps = 0;        // pages missing from a stream's sequence
  int64_t headerEnd = -1;  // end of the page completing the first Vorbis setup header
  bool granuleKnown = false;
  bool granuleOnLastPage = false;
  int64_t firstGranule = 0;   // of the first page that completes audio packets
  int64_t samplesBefore = 0;  // the samples those packets decode to

  int64_t Trailing() const { return fileSize - walker_.offset(); }

 private:
  void Page(ogg_page& page, int64_t end) {
    const int serial = ogg_page_serialno(&page);
    const bool bos = ogg_page_bos(&page) != 0;
    if (bos) {
      if (!previousBos_) {
        ++links;
        streamsInLink_ = 0;
      }
      ++streamsInLink_;
      if (streamsInLink_ > maxStreams) maxStreams = streamsInLink_;
      nextPage_.erase(serial);
    }
    previousBos_ = bos;
    const long pageno = ogg_page_pageno(&page);
    const auto expected = nextPage_.find(serial);
    if (expected != nextPage_.end() && expected->second != pageno) ++gaps;
    nextPage_[serial] = pageno + 1;

    // The first link's first Vorbis stream: its headers and first audio.
    if (bos && !vorbisFound_ && links == 1) {
      ogg_stream_reset_serialno(&vorbis_, serial);
      ogg_stream_pagein(&vorbis_, &page);
      ogg_packet op;
      if (ogg_stream_packetout(&vorbis_, &op) == 1 && IsVorbisIdentification(op)) {
        vorbisFound_ = true;
        vorbisSerial_ = serial;
        Packet(op);
      }
      return;
    }
    if (!vorbisFound_ || serial != vorbisSerial_ || links != 1 || granuleKnown) return;
    ogg_stream_pagein(&vorbis_, &page);
    ogg_packet op;
    bool audio = false;
    int r;
    while ((r = ogg_stream_packetout(&vorbis_, &op)) != 0) {
      if (r < 0) continue;
      if (headers_ >= 3) audio = true;
      Packet(op);
      if (headers_ == 3 && headerEnd < 0) headerEnd = end;
    }
    if (audio && ogg_page_granulepos(&page) >= 0) {
      granuleKnown = true;
      firstGranule = ogg_page_granulepos(&page);
      granuleOnLastPage = ogg_page_eos(&page) != 0;
    }
  }

  void Packet(ogg_packet& op) {
    if (headers_ < 3) {
      if (vorbis_synthesis_headerin(&info_, &comment_, &op) == 0) {
        ++headers_;
      } else {
        headers_ = 4;  // not a usable header set: nothing more to learn
      }
      return;
    }
    if (headers_ > 3) return;
    const long block = vorbis_packet_blocksize(&info_, &op);
    if (block <= 0) return;
    if (previousBlock_ > 0) samplesBefore += previousBlock_ / 4 + block / 4;
    previousBlock_ = block;
  }

  support::PageWalker walker_;
  ogg_stream_state vorbis_;
  vorbis_info info_;
  vorbis_comment comment_;
  bool previousBos_ = false;
  int streamsInLink_ = 0;
  std::map<int, long> nextPage_;
  bool vorbisFound_ = false;
  int vorbisSerial_ = 0;
  int headers_ = 0;
  long previousBlock_ = 0;
};

}  // namespace

std::vector<FileNote> FileNotes(const std::string& path, const PluginFacts& facts) {
  std::FILE* file = support::OpenFile(path, "rb");
  if (file == nullptr) throw support::Error("cannot open " + path + ": " + std::strerror(errno));
  PageScan scan;
  try {
    scan.Read(file);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);

  std::vector<FileNote> notes;
  if (scan.links > 1) {
    notes.push_back(
        {"chained",
         fmt::format("chained: {} links; times restart with each, at the first link's rate",
                     scan.links)});
  }
  if (scan.maxStreams > 1) {
    notes.push_back(
        {"multiplexed",
         fmt::format("multiplexed: {} logical streams; the packets of all are delivered",
                     scan.maxStreams)});
  }
  if (!facts.accepted) {
    if (scan.headerEnd > kHeaderWindow) {
      notes.push_back(
          {"rejected", fmt::format("rejected: headers end at byte {}, past the {}-byte window",
                                   scan.headerEnd, kHeaderWindow)});
    } else if (scan.headerEnd < 0) {
      notes.push_back({"rejected", "rejected: no Vorbis header set"});
    }
  }
  if (facts.accepted) {
    if (facts.nominalBitRate <= 0) {
      // No estimate: opening reads from byte 0, as if it were the whole
      // duration short.
      if (facts.duration > kEstimateOffSeconds) {
        notes.push_back({"bitrate", fmt::format("nominal bit rate not set ({}): no duration "
                                                "estimate, opening reads the whole file",
                                                facts.nominalBitRate)});
      }
    } else if (facts.duration > 0) {
      const double real = static_cast<double>(scan.fileSize) * 8.0 / facts.duration;
      const double estimate = static_cast<double>(scan.fileSize) * 8.0 / facts.nominalBitRate;
      const double off = estimate - facts.duration;
      if (off > kEstimateOffSeconds) {
        notes.push_back({"bitrate", fmt::format("nominal bit rate {}, real {:.0f}: the duration "
                                                "estimate is {:.0f} s past the end, opening "
                                                "seeks back a second at a time",
                                                facts.nominalBitRate, real, off)});
      } else if (-off > kEstimateOffSeconds) {
        notes.push_back({"bitrate", fmt::format("nominal bit rate {}, real {:.0f}: the duration "
                                                "estimate is {:.0f} s short, opening reads the "
                                                "last {:.0f} s",
                                                facts.nominalBitRate, real, -off, -off)});
      }
    }
  }
  // On the last page a granule position below the samples is an end trim.
  if (scan.granuleKnown && scan.firstGranule != scan.samplesBefore &&
      !(scan.granuleOnLastPage && scan.firstGranule < scan.samplesBefore)) {
    notes.push_back(
        {"granule",
         fmt::format(
             "first granule position {} where the audio gives {}: times count from granule 0",
             scan.firstGranule, scan.samplesBefore)});
  }
  std::string damage;
  auto add = [&damage](const std::string& clause) {
    damage += (damage.empty() ? "damaged: " : ", ") + clause;
  };
  if (scan.skipped > 0) add(fmt::format("{} bytes outside pages", scan.skipped));
  if (scan.gaps > 0) add(fmt::format("{} page gaps", scan.gaps));
  if (scan.Trailing() > 0) add(fmt::format("ends {} bytes into a page", scan.Trailing()));
  if (!damage.empty()) notes.push_back({"damaged", damage});
  return notes;
}

}  // namespace ogghost
