#include "support/page_scan.h"

#include <cstring>
#include <vector>

#include "support/error.h"

namespace support {

namespace {

bool IsVorbisIdentification(const ogg_packet& op) {
  return op.bytes >= 7 && op.packet[0] == 1 && std::memcmp(op.packet + 1, "vorbis", 6) == 0;
}

}  // namespace

PageScan::PageScan() {
  ogg_stream_init(&vorbis_, 0);
  vorbis_info_init(&info_);
  vorbis_comment_init(&comment_);
}

PageScan::~PageScan() {
  vorbis_comment_clear(&comment_);
  vorbis_info_clear(&info_);
  ogg_stream_clear(&vorbis_);
}

void PageScan::Read(std::FILE* file) {
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (!walker_.Feed(chunk.data(), got)) throw Error("out of memory reading pages");
    facts_.fileSize += static_cast<int64_t>(got);
    PageInfo info;
    ogg_page page;
    while (walker_.Next(&info, &page)) {
      Page(page, static_cast<int64_t>(info.offset + info.size));
    }
    facts_.skipped = walker_.skippedBytes();
    if (got == 0) break;
  }
  facts_.trailing = facts_.fileSize - walker_.offset();
}

void PageScan::Page(ogg_page& page, int64_t end) {
  const int serial = ogg_page_serialno(&page);
  const bool bos = ogg_page_bos(&page) != 0;
  if (bos) {
    if (!previousBos_) {
      ++facts_.links;
      streamsInLink_ = 0;
    }
    ++streamsInLink_;
    if (streamsInLink_ > facts_.maxStreams) facts_.maxStreams = streamsInLink_;
    nextPage_.erase(serial);
  }
  previousBos_ = bos;
  const long pageno = ogg_page_pageno(&page);
  const auto expected = nextPage_.find(serial);
  if (expected != nextPage_.end() && expected->second != pageno) ++facts_.gaps;
  nextPage_[serial] = pageno + 1;

  // The first link's first Vorbis stream: its headers and first audio.
  if (bos && !vorbisFound_ && facts_.links == 1) {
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
  if (!vorbisFound_ || serial != vorbisSerial_ || facts_.links != 1 || facts_.granuleKnown) return;
  ogg_stream_pagein(&vorbis_, &page);
  ogg_packet op;
  bool audio = false;
  int r;
  while ((r = ogg_stream_packetout(&vorbis_, &op)) != 0) {
    if (r < 0) continue;
    if (headers_ >= 3) audio = true;
    Packet(op);
    if (headers_ == 3 && facts_.headerEnd < 0) facts_.headerEnd = end;
  }
  if (audio && ogg_page_granulepos(&page) >= 0) {
    facts_.granuleKnown = true;
    facts_.firstGranule = ogg_page_granulepos(&page);
    facts_.granuleOnLastPage = ogg_page_eos(&page) != 0;
  }
}

void PageScan::Packet(ogg_packet& op) {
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
  if (previousBlock_ > 0) facts_.samplesBefore += previousBlock_ / 4 + block / 4;
  previousBlock_ = block;
}

PageFacts ScanPages(std::FILE* file) {
  PageScan scan;
  scan.Read(file);
  return scan.facts();
}

}  // namespace support
