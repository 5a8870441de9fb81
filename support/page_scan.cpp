/*
 * Reads an Ogg file in chunks and gathers facts about its links, logical streams and
 * irregularities. Step feeds each chunk to walker_ and hands the whole pages to Page, which runs
 * them past separate libogg readers for the current link's first Vorbis stream, for each stream
 * begun and for the first link's first Vorbis stream. The order of calls in Page matters, as a
 * link must be opened before its pages are counted. A link's length is settled by FinishLink, at
 * the next link or the end of the file.
 */
#include "support/page_scan.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "support/platform.h"
#include "support/utf8.h"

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
  // Sizes are given because a signature may hold a zero byte, as "fishead\0" does, where strlen
  // would stop at 7. "\x7f" stands apart from "FLAC" because F is a hex digit and would be read
  // into the escape.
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

// A Vorbis header packet: type 1, 3 or 5, then "vorbis".
bool IsVorbisHeaderPacket(const ogg_packet& op) {
  return op.bytes >= 7 && (op.packet[0] == 1 || op.packet[0] == 3 || op.packet[0] == 5) &&
         std::memcmp(op.packet + 1, "vorbis", 6) == 0;
}

// Each byte is widened before its shift; as an int, a byte of 0x80 or more shifted by 24 would
// reach the sign bit. Bytes 44 AC 00 00 give 44100.
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Counts the user comments of a comment header that lack '=' or are not
// UTF-8, noting the number (from 1) of the first of each. A header cut
// short ends the count where it is cut.
void CheckComments(const ogg_packet& op, PageOddities* o) {
  const unsigned char* p = op.packet;
  const auto size = static_cast<size_t>(op.bytes);
  size_t at = 7;
  if (size < at + 4) return;
  const uint32_t vendor = Le32(p + at);
  at += 4;
  // Lengths come from the file, so they are compared with the bytes left rather than added to
  // `at`, where a huge one could wrap. `at` stays at or below `size`, so the subtraction cannot
  // wrap either.
  if (size - at < vendor || size - at - vendor < 4) return;
  at += vendor;
  const uint32_t count = Le32(p + at);
  at += 4;
  for (uint32_t n = 1; n <= count && size - at >= 4; ++n) {
    const uint32_t length = Le32(p + at);
    at += 4;
    if (size - at < length) return;
    const unsigned char* text = p + at;
    at += length;
    // The counter rises only when the search fails, and its old value of 0 picks out the first
    // case. The counts run on from one comment header to the next, while `n` restarts. An empty
    // comment counts as lacking '='.
    if (std::memchr(text, '=', length) == nullptr && o->commentsWithoutEquals++ == 0) {
      o->firstWithoutEquals = n;
    }
    if (!IsUtf8(std::string_view(reinterpret_cast<const char*>(text), length)) &&
        o->commentsNotUtf8++ == 0)
      o->firstNotUtf8 = n;
  }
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

// 64-bit FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^64. Equal
// packets hash alike, but equal hashes do not prove equal packets.
uint64_t PacketHash(const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// One logical stream as the walk of every stream follows it.
struct PageScan::Stream {
  Stream(int serialNumber, int linkNumber) : serial(serialNumber), link(linkNumber) {
    ogg_stream_init(&state, serialNumber);
  }
  ~Stream() { ogg_stream_clear(&state); }
  // A copied ogg_stream_state would share its buffers, and both destructors would free them.
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  ogg_stream_state state;
  int serial, link;
  // `decided` is set by the stream's first packet, which fixes `vorbis` for good. `first` marks
  // the stream whose identification header gave oddities.rate and channels.
  bool decided = false, vorbis = false, first = false;
  int headers = 0;
  bool commentsChecked = false;
  bool eosSeen = false, lastEos = false;
  long nextPage = 0;
  int64_t lastGranule = -1;
  bool awaitingWindow = false;
  // Of the page being read.
  bool setupOnPage = false;
  int64_t audioOnPage = 0, audioAfterSetup = 0;
};

PageScan::PageScan(bool keepPackets) : keepPackets_(keepPackets) {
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
  while (Step(file)) {
  }
}

bool PageScan::Step(std::FILE* file) {
  if (ended_) return false;
  chunk_.resize(65536);
  // Only a read of 0 bytes ends the walk, so a short read is followed by another attempt. A read
  // error that yields nothing ends it too.
  const size_t got = std::fread(chunk_.data(), 1, chunk_.size(), file);
  if (!walker_.Feed(chunk_.data(), got)) throw Error("out of memory reading pages");
  facts_.fileSize += static_cast<int64_t>(got);
  PageInfo info;
  ogg_page page;
  while (walker_.Next(&info, &page)) {
    Page(page, static_cast<int64_t>(info.offset + info.size));
  }
  facts_.skipped = walker_.skippedBytes();
  if (got > 0) return true;
  ended_ = true;
  facts_.trailing = facts_.fileSize - walker_.offset();
  // No further StartLink will close the last link, so it is closed here. Streams whose serial was
  // reused have waited in replaced_ for this check of their last page.
  FinishLink();
  for (const auto& replaced : replaced_) EndStream(*replaced);
  for (const auto& [serial, stream] : streams_) EndStream(*stream);
  replaced_.clear();
  streams_.clear();
  return false;
}

// Reads only until StreamPacket has queued something, then hands packets out in file order.
// Without keepPackets_ nothing is queued, so the call reads to the end and returns false.
bool PageScan::TakePacket(std::FILE* file, FilePacket* packet) {
  while (kept_.empty()) {
    if (!Step(file)) return false;
  }
  *packet = kept_.front();
  kept_.pop_front();
  return true;
}

void PageScan::Page(ogg_page& page, int64_t end) {
  const int serial = ogg_page_serialno(&page);
  const bool bos = ogg_page_bos(&page) != 0;
  if (bos) {
    // A run of beginning-of-stream pages opens one link. Pages bos, bos, data, bos give two links,
    // with two streams in the first and one in the second.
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
  // CountStreamPage sets the link's vorbisSerial, which FollowLinkVorbis needs to accept this very
  // page.
  CountStreamPage(page);
  FollowLinkVorbis(page);
  if (bos && streamsInLink_ == 1) {
    const bool same =
        !facts_.oddities.linkSerials.empty() && facts_.oddities.linkSerials.back() == serial;
    facts_.oddities.linkSerials.push_back(serial);
    facts_.oddities.serialOfPrevious.push_back(same);
  }
  WalkStream(page);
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
    // Tested before Packet counts this one, so the third header is not itself taken for audio.
    if (headers_ >= 3) audio = true;
    Packet(op);
    if (headers_ == 3 && facts_.headerEnd < 0) facts_.headerEnd = end;
  }
  // A position of -1 means that no packet ends on the page, so the samples go on adding up until a
  // page gives one.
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
  // A packet yields samples only together with the one before it, a quarter of each block size.
  // Blocks of 256, 2048 and 2048 give 0, then 64 + 512 = 576, then 512 + 512 = 1024.
  if (previousBlock_ > 0) facts_.samplesBefore += previousBlock_ / 4 + block / 4;
  previousBlock_ = block;
}

void PageScan::StartLink(int64_t offset) {
  // Must come before the resets below, which wipe the position and start that the old link's
  // length is worked out from.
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
    // An index is kept rather than a pointer, as the vector may move its elements when it grows.
    // StartLink empties linkStreams_, so a serial used again gets a new entry.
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
  // Noted before the early return, because FinishLink needs the link's last position long after
  // its start is known.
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
    // The position counts samples up to the page's end, so taking off those decoded gives the
    // start: 49600 less 1600 is 48000.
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
  // A last position of 480000 and a start of 48000 give 432000 frames; an end at or before the
  // start gives 0.
  link.frames = linkLastGranule_ > start ? linkLastGranule_ - start : 0;
}

void PageScan::WalkStream(ogg_page& page) {
  const int serial = ogg_page_serialno(&page);
  const bool bos = ogg_page_bos(&page) != 0, eos = ogg_page_eos(&page) != 0;
  const int64_t granule = ogg_page_granulepos(&page);
  const long pageno = ogg_page_pageno(&page);
  auto found = streams_.find(serial);
  if (bos) {
    if (found != streams_.end()) {
      replaced_.push_back(std::move(found->second));
      streams_.erase(found);
    }
    found = streams_.emplace(serial, std::make_unique<Stream>(serial, facts_.links - 1)).first;
  } else if (found == streams_.end()) {
    return;  // a page of no stream begun: libogg's readers drop it too
  }
  Stream& s = *found->second;
  if (!bos) {
    // eosSeen is updated further down, so the page that first carries the flag does not count as
    // coming after it.
    if (s.eosSeen) {
      ++facts_.oddities.pagesAfterEos;
      if (eos) ++facts_.oddities.eosFlagged;
    }
    if (pageno != s.nextPage && facts_.oddities.sequenceGaps++ == 0) {
      facts_.oddities.gapSerial = serial;
      facts_.oddities.gapExpected = s.nextPage;
      facts_.oddities.gapFound = pageno;
    }
  }
  s.nextPage = pageno + 1;
  if (eos && !s.eosSeen) {
    s.eosSeen = true;
    // lastGranule still holds the position before this page, as it is updated at the end.
    if (s.first) facts_.oddities.granuleBeforeEos = s.lastGranule;
  }
  s.lastEos = eos;

  s.setupOnPage = false;
  s.audioOnPage = s.audioAfterSetup = 0;
  ogg_stream_pagein(&s.state, &page);
  ogg_packet op;
  int r;
  while ((r = ogg_stream_packetout(&s.state, &op)) != 0) {
    if (r > 0) StreamPacket(s, op);
  }
  if (!s.vorbis) return;

  if (s.setupOnPage && (s.audioAfterSetup > 0 || granule != 0) &&
      facts_.oddities.framingStreams++ == 0) {
    facts_.oddities.setupPageAudio = s.audioAfterSetup;
    facts_.oddities.setupPageGranule = granule;
  }
  if (s.awaitingWindow && !s.setupOnPage && granule > 0) {
    facts_.oddities.framingWindow = granule;
    s.awaitingWindow = false;
  }
  if (s.setupOnPage && s.first && s.link == 0) s.awaitingWindow = true;
  // Pages of headers alone carry no sample position of the audio.
  if (granule < -1 && facts_.oddities.negativeGranules++ == 0) {
    facts_.oddities.negativeValue = granule;
    facts_.oddities.negativePage = pageno;
  }
  if (granule >= 0 && s.audioOnPage > 0) {
    if (granule < s.lastGranule && facts_.oddities.backwardGranules++ == 0) {
      facts_.oddities.backwardFrom = s.lastGranule;
      facts_.oddities.backwardTo = granule;
      facts_.oddities.backwardPage = pageno;
    }
    // Kept even when it went backward, so 5000, 3000, 4000 counts as one step back and not two.
    s.lastGranule = granule;
  }
}

void PageScan::StreamPacket(Stream& s, const ogg_packet& op) {
  if (!s.decided) {
    s.decided = true;
    s.vorbis = IsVorbisIdentification(op);
    if (s.vorbis && op.bytes >= 16 && facts_.oddities.rate == 0 && facts_.oddities.channels == 0) {
      s.first = true;
      facts_.oddities.channels = op.packet[11];
      facts_.oddities.rate = static_cast<int>(Le32(op.packet + 12));
    }
  }
  const bool header = s.vorbis && IsVorbisHeaderPacket(op);
  if (!s.vorbis) {
    ++facts_.oddities.otherPackets;
  } else if (header && s.headers < 3) {
    ++s.headers;
    if (op.packet[0] == 3 && !s.commentsChecked) {
      s.commentsChecked = true;
      CheckComments(op, &facts_.oddities);
    }
    if (s.headers == 3) s.setupOnPage = true;
  } else if (header) {
    if (facts_.oddities.repeatedHeaders++ == 0)
      facts_.oddities.repeatedAt = facts_.oddities.packetCount;
  } else {
    // Any other packet of a Vorbis stream counts as audio, even one that comes before the third
    // header.
    ++s.audioOnPage;
    if (s.setupOnPage) ++s.audioAfterSetup;
  }

  FilePacket p;
  p.hash = PacketHash(op.packet, static_cast<size_t>(op.bytes));
  p.bytes = op.bytes;
  constexpr int64_t kUnits = 10000000;
  if (op.granulepos > 0) {
    // The bound keeps the product within int64_t. At a rate of 44100, position 22050 becomes
    // 5000000, half a second in ticks of 100 ns. The rate is that of the `first` stream, whichever
    // stream the packet belongs to.
    if (facts_.oddities.rate > 0 && op.granulepos <= INT64_MAX / kUnits) {
      p.time = op.granulepos * kUnits / facts_.oddities.rate;
    } else {
      p.timeFixed = false;
    }
  } else {
    p.time = pendingTime_;
  }
  // Cleared after each packet, used or not, so a later packet without a position gets -1.
  pendingTime_ = -1;
  p.identification = header && op.packet[0] == 1;
  p.startsLink = p.identification && op.b_o_s != 0;
  ++facts_.oddities.packetCount;
  if (p.identification) facts_.oddities.linkStarts.push_back(p.startsLink);
  if (keepPackets_) kept_.push_back(p);
}

void PageScan::EndStream(const Stream& s) {
  // Goes by the last page, so a stream that ran on after a flagged page counts as unflagged unless
  // its final page has the flag as well.
  if (s.lastEos) return;
  ++facts_.oddities.eosMissing;
  if (s.first) facts_.oddities.firstStreamUnflaggedEnd = true;
}

PageFacts ScanPages(std::FILE* file) {
  PageScan scan;
  scan.Read(file);
  return scan.facts();
}

PageFacts ScanFilePages(const std::string& path) {
  // Closes the file on each way out, including a throw from the scan; unique_ptr does not call
  // fclose for a null file.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"), std::fclose);
  if (file == nullptr) throw Error("cannot open " + path + ": " + std::strerror(errno));
  return ScanPages(file.get());
}

}  // namespace support
