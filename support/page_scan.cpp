#include "support/page_scan.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "support/error.h"
#include "support/platform.h"

namespace support {

namespace {

bool IsVorbisIdentification(const ogg_packet& op) {
  return op.bytes >= 7 && op.packet[0] == 1 && std::memcmp(op.packet + 1, "vorbis", 6) == 0;
}

// The codec whose first header packet begins `packet` (`size` bytes), by
// the signature each codec's Ogg mapping gives its first packet.
Codec CodecOfFirstPacket(const unsigned char* packet, size_t size) {
  struct Signature {
    const char* bytes;
    size_t size;
    Codec codec;
  };
  static constexpr Signature kSignatures[] = {
      {"\x01vorbis", 7, Codec::kVorbis},
      {"\x80theora", 7, Codec::kTheora},
      {"OpusHead", 8, Codec::kOpus},
      {"\x7f"
       "FLAC",
       5, Codec::kFlac},
      {"fLaC", 4, Codec::kFlac},  // FLAC's first Ogg mapping
      {"Speex   ", 8, Codec::kSpeex},
      {"fishead\0", 8, Codec::kSkeleton},
  };
  for (const Signature& s : kSignatures) {
    if (size >= s.size && std::memcmp(packet, s.bytes, s.size) == 0) return s.codec;
  }
  return Codec::kUnknown;
}

}  // namespace

const char* CodecName(Codec codec) {
  switch (codec) {
    case Codec::kVorbis:
      return "Vorbis";
    case Codec::kTheora:
      return "Theora";
    case Codec::kOpus:
      return "Opus";
    case Codec::kFlac:
      return "FLAC";
    case Codec::kSpeex:
      return "Speex";
    case Codec::kSkeleton:
      return "Skeleton";
    case Codec::kUnknown:
      break;
  }
  return "unknown";
}

VorbisHeaderInfo HeaderInfoOf(const vorbis_info& info, const vorbis_comment& comment) {
  VorbisHeaderInfo h;
  h.rate = static_cast<int>(info.rate);
  h.channels = info.channels;
  h.upperBitRate = info.bitrate_upper;
  h.nominalBitRate = info.bitrate_nominal;
  h.lowerBitRate = info.bitrate_lower;
  if (comment.vendor != nullptr) h.vendor = comment.vendor;
  for (int i = 0; i < comment.comments; ++i) {
    h.comments.emplace_back(comment.user_comments[i],
                            static_cast<size_t>(comment.comment_lengths[i]));
  }
  return h;
}

PageScan::PageScan() {
  ogg_stream_init(&vorbis_, 0);
  vorbis_info_init(&info_);
  vorbis_comment_init(&comment_);
  ogg_stream_init(&linkVorbis_, 0);
  vorbis_info_init(&linkInfo_);
  vorbis_comment_init(&linkComment_);
}

PageScan::~PageScan() {
  vorbis_comment_clear(&linkComment_);
  vorbis_info_clear(&linkInfo_);
  ogg_stream_clear(&linkVorbis_);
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
  FinishLink();
}

void PageScan::Page(ogg_page& page, int64_t end) {
  const int serial = ogg_page_serialno(&page);
  const bool bos = ogg_page_bos(&page) != 0;
  if (bos) {
    if (!previousBos_) {
      ++facts_.links;
      streamsInLink_ = 0;
      StartLink(end - static_cast<int64_t>(page.header_len + page.body_len));
    }
    ++streamsInLink_;
    if (streamsInLink_ > facts_.maxStreams) facts_.maxStreams = streamsInLink_;
    nextPage_.erase(serial);
  }
  previousBos_ = bos;
  ++facts_.pageCount;
  CountStreamPage(page);
  FollowLinkVorbis(page);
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

void PageScan::StartLink(int64_t offset) {
  FinishLink();
  LinkFacts link;
  link.offset = offset;
  facts_.linkList.push_back(link);
  linkStreams_.clear();
  vorbis_comment_clear(&linkComment_);
  vorbis_info_clear(&linkInfo_);
  vorbis_info_init(&linkInfo_);
  vorbis_comment_init(&linkComment_);
  ogg_stream_reset_serialno(&linkVorbis_, 0);
  linkHeaders_ = 0;
  linkPreviousBlock_ = 0;
  linkSamples_ = 0;
  linkStartKnown_ = false;
  linkStart_ = 0;
  linkLastGranule_ = -1;
}

void PageScan::CountStreamPage(const ogg_page& page) {
  // Pages before any beginning-of-stream page belong to no link.
  if (facts_.linkList.empty()) return;
  const int serial = ogg_page_serialno(&page);
  auto known = linkStreams_.find(serial);
  if (known == linkStreams_.end()) {
    StreamFacts stream;
    stream.link = facts_.linkList.size() - 1;
    stream.serial = serial;
    // A stream's first packet begins its first page, unless that page goes
    // on with a packet whose start is not in the file.
    if (!ogg_page_continued(&page)) {
      stream.codec = CodecOfFirstPacket(page.body, static_cast<size_t>(page.body_len));
    }
    known = linkStreams_.emplace(serial, facts_.streams.size()).first;
    facts_.streams.push_back(stream);
    LinkFacts& link = facts_.linkList.back();
    if (stream.codec == Codec::kVorbis && ogg_page_bos(&page) && !link.vorbisSerial) {
      link.vorbisSerial = serial;
      ogg_stream_reset_serialno(&linkVorbis_, serial);
    }
  }
  ++facts_.streams[known->second].pages;
}

void PageScan::FollowLinkVorbis(ogg_page& page) {
  if (facts_.linkList.empty()) return;
  const LinkFacts& link = facts_.linkList.back();
  if (!link.vorbisSerial || *link.vorbisSerial != ogg_page_serialno(&page)) return;
  const int64_t granule = ogg_page_granulepos(&page);
  if (granule >= 0) linkLastGranule_ = granule;
  if (linkStartKnown_ || linkHeaders_ > 3) return;
  ogg_stream_pagein(&linkVorbis_, &page);
  ogg_packet op;
  bool audio = false;
  int r;
  while ((r = ogg_stream_packetout(&linkVorbis_, &op)) != 0) {
    if (r > 0) LinkVorbisPacket(op, &audio);
  }
  if (audio && granule >= 0) {
    linkStartKnown_ = true;
    linkStart_ = granule - linkSamples_;
    // On the last page a granule position below the samples trims the end.
    if (ogg_page_eos(&page) && linkStart_ < 0) linkStart_ = 0;
  }
}

void PageScan::LinkVorbisPacket(ogg_packet& op, bool* audio) {
  if (linkHeaders_ < 3) {
    if (vorbis_synthesis_headerin(&linkInfo_, &linkComment_, &op) != 0) {
      linkHeaders_ = 4;  // not a usable header set: nothing more to learn
      return;
    }
    if (++linkHeaders_ == 2) facts_.linkList.back().vorbis = HeaderInfoOf(linkInfo_, linkComment_);
    return;
  }
  *audio = true;
  const long block = vorbis_packet_blocksize(&linkInfo_, &op);
  if (block <= 0) return;
  if (linkPreviousBlock_ > 0) linkSamples_ += linkPreviousBlock_ / 4 + block / 4;
  linkPreviousBlock_ = block;
}

void PageScan::FinishLink() {
  if (facts_.linkList.empty()) return;
  LinkFacts& link = facts_.linkList.back();
  if (!link.vorbis || linkLastGranule_ < 0) return;
  // Samples before time 0 are dropped, so an early start counts from 0.
  const int64_t start = linkStartKnown_ && linkStart_ > 0 ? linkStart_ : 0;
  link.frames = linkLastGranule_ > start ? linkLastGranule_ - start : 0;
}

PageFacts ScanPages(std::FILE* file) {
  PageScan scan;
  scan.Read(file);
  return scan.facts();
}

PageFacts ScanFilePages(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"), std::fclose);
  if (file == nullptr) throw Error("cannot open " + path + ": " + std::strerror(errno));
  return ScanPages(file.get());
}

}  // namespace support
