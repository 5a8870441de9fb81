#include "oracle/page_scan.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "host/host_stream.h"
#include "hostkit/error.h"
#include "hostkit/platform.h"
#include "oracle/utf8.h"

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

// A Vorbis header packet: type 1, 3 or 5, then "vorbis".
bool IsVorbisHeaderPacket(const ogg_packet& op) {
  return op.bytes >= 7 && (op.packet[0] == 1 || op.packet[0] == 3 || op.packet[0] == 5) &&
         std::memcmp(op.packet + 1, "vorbis", 6) == 0;
}

// Whether `size` bytes begin with an Ogg page header whose body, as far as
// the bytes go, begins with a Vorbis identification header's signature.
bool BeginsAsVorbis(const unsigned char* bytes, size_t size) {
  constexpr size_t kSegmentsAt = 26;
  if (size <= kSegmentsAt || std::memcmp(bytes, "OggS", 4) != 0) return false;
  const size_t body = kSegmentsAt + 1 + bytes[kSegmentsAt];
  return size >= body + 7 && std::memcmp(bytes + body, "\x01vorbis", 7) == 0;
}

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

void ReadIdentification(Codec codec, const unsigned char* p, size_t size, StreamFacts* facts) {
  switch (codec) {
    case Codec::kVorbis:
      // "\x01vorbis", version, channels, rate.
      if (size < 16) return;
      facts->channels = p[11];
      facts->rate = static_cast<int>(Le32(p + 12));
      return;
    case Codec::kOpus:
      // "OpusHead", version, channels, pre-skip (16 bits), input rate.
      if (size < 19) return;
      facts->channels = p[9];
      facts->preSkip = static_cast<int64_t>(p[10] | p[11] << 8);
      facts->rate = 48000;
      return;
    case Codec::kFlac:
      // "\x7fFLAC", version (2 bytes), header count (2), "fLaC", the
      // STREAMINFO block's header (4), then in STREAMINFO after 10 bytes:
      // 20 bits of rate, 3 of channels less 1.
      if (size < 30 || p[0] != 0x7f) return;
      facts->rate =
          static_cast<int>(static_cast<uint32_t>(p[27]) << 12 | static_cast<uint32_t>(p[28]) << 4 |
                           static_cast<uint32_t>(p[29] >> 4));
      facts->channels = ((p[29] >> 1) & 7) + 1;
      return;
    case Codec::kSpeex:
      // "Speex   ", version (20 bytes), version id, header size, rate,
      // mode, mode version, channels: 32 bits each.
      if (size < 52) return;
      facts->rate = static_cast<int>(Le32(p + 36));
      facts->channels = static_cast<int>(Le32(p + 48));
      return;
    default:
      return;
  }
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

std::string CodebookDemandText(const codebook_limits::CodebookDemand& d) {
  const bool values = d.totalLookupValues > codebook_limits::kMaxTotalLookupValues &&
                      d.totalEntries <= codebook_limits::kMaxTotalEntries;
  if (values) {
    return "declares codebooks of " + std::to_string(d.totalLookupValues) +
           " lookup values, past the bound of " +
           std::to_string(codebook_limits::kMaxTotalLookupValues) +
           ": libvorbis would allocate for each, and it is not given the header";
  }
  return "declares codebooks of " + std::to_string(d.totalEntries) + " entries (" +
         std::to_string(d.largestEntries) + " in one book), past the bound of " +
         std::to_string(codebook_limits::kMaxTotalEntries) +
         ": libvorbis would allocate for each, and it is not given the header";
}

uint64_t PacketHash(const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// The link's first Vorbis stream as libvorbis reads it: its headers, and
// its audio until the first granule position gives where it starts.
struct PageScan::LinkVorbis {
  LinkVorbis() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~LinkVorbis() {
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  LinkVorbis(const LinkVorbis&) = delete;
  LinkVorbis& operator=(const LinkVorbis&) = delete;

  vorbis_info info;
  vorbis_comment comment;
  int headers = 0;  // 3: all taken; 4: not a usable set
  long previousBlock = 0;
  int64_t lastFrames = 0;  // what the last audio packet completes
  int64_t samples = 0;     // decoded by the audio packets so far
  bool startKnown = false;
  int64_t start = 0;
  int64_t lastGranule = -1;
  // Of the page being read: audio packets (after a usable header set), and
  // any packets after the headers, usable or not.
  bool audioOnPage = false, afterHeadersOnPage = false;
};

// One logical stream as the walk follows it. Its libogg state (some 28 KB
// of buffers) is held only while it holds part of a packet: between pages
// that end on a packet's end the stream is this small record, so that a
// file of many streams costs what its pages hold, not a state per serial.
struct PageScan::Stream {
  Stream(int serialNumber, size_t linkNumber, bool begunHere)
      : serial(serialNumber), link(linkNumber), begun(begunHere) {}
  ~Stream() { Release(); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // The libogg state for the next page, made again as it was left; null
  // when libogg has no memory for one.
  ogg_stream_state* State() {
    if (state == nullptr) {
      auto made = std::make_unique<ogg_stream_state>();
      if (ogg_stream_init(made.get(), serial) != 0) return nullptr;
      // libogg tells a gap in the sequence numbers by the page it expects.
      if (expectedKnown) made->pageno = expected;
      state = std::move(made);
    }
    return state.get();
  }
  // Lets the state go when every packet begun has been returned.
  void ReleaseIfIdle() {
    if (state != nullptr && state->lacing_returned >= state->lacing_fill) Release();
  }
  void Release() {
    if (state == nullptr) return;
    expected = state->pageno;
    expectedKnown = true;
    ogg_stream_clear(state.get());
    state.reset();
  }

  std::unique_ptr<ogg_stream_state> state;
  bool expectedKnown = false;
  long expected = 0;
  int serial;
  size_t link;
  // false for a stream whose beginning-of-stream page is not in the file:
  // only its pages are counted, and libogg's readers drop them.
  bool begun;
  // Its entry in facts_.streams, which counts its pages in link factsLink.
  bool counted = false;
  size_t facts = 0, factsLink = 0;
  bool decided = false, vorbis = false, first = false;
  int headers = 0;
  bool commentsChecked = false;
  bool eosSeen = false, lastEos = false;
  uint32_t nextPage = 0;
  int64_t lastGranule = -1;
  bool awaitingWindow = false;
  // Of the page being read.
  bool setupOnPage = false;
  int64_t audioOnPage = 0, audioAfterSetup = 0;
  // Set while it is the current link's first Vorbis stream.
  std::unique_ptr<LinkVorbis> linkVorbis;
};

PageScan::PageScan(bool keepPackets) : keepPackets_(keepPackets) {}

PageScan::~PageScan() = default;

void PageScan::Read(std::FILE* file) {
  while (Step(file)) {
  }
}

bool PageScan::Step(std::FILE* file) {
  if (ended_) return false;
  chunk_.resize(65536);
  const size_t got = std::fread(chunk_.data(), 1, chunk_.size(), file);
  if (facts_.fileSize == 0) facts_.beginsAsVorbis = BeginsAsVorbis(chunk_.data(), got);
  if (!walker_.Feed(chunk_.data(), got)) throw Error("out of memory reading pages");
  facts_.fileSize += static_cast<int64_t>(got);
  PageInfo info;
  ogg_page page;
  while (walker_.Next(&info, &page)) {
    Page(page, info.offset + static_cast<int64_t>(info.size));
  }
  facts_.skipped = walker_.skippedBytes();
  if (got > 0) return true;
  ended_ = true;
  facts_.trailing = facts_.fileSize - walker_.offset();
  for (const auto& replaced : replaced_) EndStream(*replaced);
  for (const auto& [serial, stream] : streams_) EndStream(*stream);
  replaced_.clear();
  streams_.clear();
  return false;
}

bool PageScan::TakePacket(std::FILE* file, FilePacket* packet) {
  while (kept_.empty()) {
    if (!Step(file)) return false;
  }
  *packet = kept_.front();
  kept_.pop_front();
  return true;
}

void PageScan::Page(ogg_page& page, int64_t end) {
  const int64_t start = end - static_cast<int64_t>(page.header_len + page.body_len);
  if (start - facts_.pagesEnd > kPagelessStretch)
    facts_.pageless.emplace_back(facts_.pagesEnd, start);
  facts_.pagesEnd = end;
  const bool bos = ogg_page_bos(&page) != 0;
  if (bos) {
    if (!previousBos_) {
      streamsInLink_ = 0;
      StartLink(page, end - static_cast<int64_t>(page.header_len + page.body_len));
    }
    ++streamsInLink_;
    if (streamsInLink_ > facts_.maxStreams) facts_.maxStreams = streamsInLink_;
  }
  previousBos_ = bos;
  ++facts_.pageCount;
  Stream* stream = StreamOfPage(page);
  if (stream != nullptr && stream->begun) WalkStream(*stream, page, end);
}

void PageScan::MergeLinksFrom(const Stream& earlier) {
  const size_t into = earlier.link;
  facts_.linkList.resize(into + 1);
  int streams = 0;
  for (StreamFacts& f : facts_.streams) {
    if (f.link > into) f.link = into;
    if (f.link == into) ++streams;
  }
  for (const auto& [serial, s] : streams_) {
    if (s->link <= into) continue;
    s->link = into;
    s->factsLink = into;
    s->linkVorbis.reset();  // the link's first Vorbis stream is the earlier link's
  }
  streamsInLink_ = streams;
  if (streams > facts_.maxStreams) facts_.maxStreams = streams;
}

void PageScan::StartLink(const ogg_page& page, int64_t offset) {
  LinkFacts link;
  link.offset = offset;
  link.serial = ogg_page_serialno(&page);
  link.serialOfPrevious = !facts_.linkList.empty() && facts_.linkList.back().serial == link.serial;
  facts_.linkList.push_back(link);
  // The links before are done, their Vorbis streams' frames known, but for
  // a stream of the link just before that has not ended: it may go on, and
  // then the two links are one (MergeLinksFrom).
  const size_t current = facts_.linkList.size() - 1;
  for (const auto& [serial, stream] : streams_) {
    if (stream->eosSeen || stream->link + 1 < current) stream->linkVorbis.reset();
  }
}

PageScan::Stream* PageScan::StreamOfPage(const ogg_page& page) {
  // Pages before any beginning-of-stream page belong to no link.
  if (facts_.linkList.empty()) return nullptr;
  const int serial = ogg_page_serialno(&page);
  const bool bos = ogg_page_bos(&page) != 0;
  const size_t link = facts_.linkList.size() - 1;
  auto found = streams_.find(serial);
  // A stream of an earlier link goes on after a later link began: the
  // links overlap, so they are one link of streams multiplexed, whatever
  // the order of their first pages.
  if (found != streams_.end() && !bos && found->second->begun && !found->second->eosSeen &&
      found->second->link < link) {
    MergeLinksFrom(*found->second);
    return StreamOfPage(page);
  }
  if (found == streams_.end() || bos) {
    if (found != streams_.end()) {
      // Kept only for what its end tells.
      found->second->Release();
      found->second->linkVorbis.reset();
      if (found->second->begun) replaced_.push_back(std::move(found->second));
      streams_.erase(found);
    }
    found = streams_.emplace(serial, std::make_unique<Stream>(serial, link, bos)).first;
  }
  Stream& s = *found->second;
  // Each link counts the pages of its streams apart, from the first it has.
  if (!s.counted || s.factsLink != link) {
    StreamFacts entry;
    entry.link = link;
    entry.serial = serial;
    // A stream's first packet begins its first page, unless that page goes
    // on with a packet whose start is not in the file.
    if (!ogg_page_continued(&page)) {
      entry.codec = CodecOfFirstPacket(page.body, static_cast<size_t>(page.body_len));
      ReadIdentification(entry.codec, page.body, static_cast<size_t>(page.body_len), &entry);
    }
    s.counted = true;
    s.facts = facts_.streams.size();
    s.factsLink = link;
    facts_.streams.push_back(entry);
    LinkFacts& l = facts_.linkList.back();
    if (entry.codec == Codec::kVorbis && bos && !l.vorbisSerial) {
      l.vorbisSerial = serial;
      s.linkVorbis = std::make_unique<LinkVorbis>();
    }
  }
  StreamFacts& facts = facts_.streams[s.facts];
  ++facts.pages;
  const int64_t granule = ogg_page_granulepos(&page);
  if (granule >= 0) facts.lastGranule = granule;
  return &s;
}

void PageScan::WalkStream(Stream& s, ogg_page& page, int64_t end) {
  const int serial = s.serial;
  const bool bos = ogg_page_bos(&page) != 0, eos = ogg_page_eos(&page) != 0;
  const int64_t granule = ogg_page_granulepos(&page);
  // Sequence numbers are 32 bits unsigned, and wrap; ogg_page_pageno gives
  // them as a long, which on 32-bit targets holds only half of them.
  const auto pageno = static_cast<uint32_t>(ogg_page_pageno(&page));
  if (!bos) {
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
  s.nextPage = pageno + 1u;
  if (eos && !s.eosSeen) {
    s.eosSeen = true;
    if (s.first) facts_.oddities.granuleBeforeEos = s.lastGranule;
  }
  s.lastEos = eos;

  s.setupOnPage = false;
  s.audioOnPage = s.audioAfterSetup = 0;
  if (s.linkVorbis) s.linkVorbis->audioOnPage = s.linkVorbis->afterHeadersOnPage = false;
  ogg_stream_state* state = s.State();
  if (state == nullptr) throw Error("out of memory reading pages");
  ogg_stream_pagein(state, &page);
  ogg_packet op;
  int r;
  while ((r = ogg_stream_packetout(state, &op)) != 0) {
    if (r > 0) StreamPacket(s, op);
  }
  s.ReleaseIfIdle();
  if (s.linkVorbis) FollowLinkVorbis(s, page, end);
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
  if (s.first && s.audioOnPage > 0) {
    ++facts_.oddities.audioPages;
    if (granule == -1) ++facts_.oddities.untimedAudioPages;
  }
  if (granule >= 0 && s.audioOnPage > 0) {
    if (granule < s.lastGranule && facts_.oddities.backwardGranules++ == 0) {
      facts_.oddities.backwardFrom = s.lastGranule;
      facts_.oddities.backwardTo = granule;
      facts_.oddities.backwardPage = pageno;
    }
    s.lastGranule = granule;
  }
}

void PageScan::StreamPacket(Stream& s, const ogg_packet& op) {
  if (s.linkVorbis) LinkVorbisPacket(s, op);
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
  if (header && s.headers < 3) {
    ++s.headers;
    if (op.packet[0] == 3 && !s.commentsChecked) {
      s.commentsChecked = true;
      CheckComments(op, &facts_.oddities);
    }
    if (s.headers == 3) s.setupOnPage = true;
  } else if (header) {
    if (facts_.oddities.repeatedHeaders++ == 0)
      facts_.oddities.repeatedAt = facts_.oddities.packetCount;
  } else if (s.vorbis) {
    ++s.audioOnPage;
    if (s.setupOnPage) ++s.audioAfterSetup;
  }

  FilePacket p;
  p.hash = PacketHash(op.packet, static_cast<size_t>(op.bytes));
  p.bytes = op.bytes;
  if (op.granulepos > 0) {
    if (facts_.oddities.rate > 0 && op.granulepos <= INT64_MAX / kUnitsPerSecond) {
      p.time = op.granulepos * kUnitsPerSecond / facts_.oddities.rate;
    } else {
      p.timeFixed = false;
    }
  } else {
    p.time = pendingTime_;
  }
  pendingTime_ = -1;
  p.granulepos = op.granulepos;
  p.endOfStream = op.e_o_s != 0;
  p.identification = header && op.packet[0] == 1;
  p.startsLink = p.identification && op.b_o_s != 0;
  ++facts_.oddities.packetCount;
  if (p.identification) facts_.oddities.linkStarts.push_back(p.startsLink);
  if (keepPackets_) kept_.push_back(p);
}

void PageScan::LinkVorbisPacket(Stream& s, const ogg_packet& op) {
  LinkVorbis& v = *s.linkVorbis;
  if (v.headers < 3) {
    if (v.headers == 2) {
      // libvorbis allocates what the codebooks declare, not what the header
      // holds: a header over the bounds never reaches it.
      const codebook_limits::SetupCheck check =
          codebook_limits::CheckSetupHeader(op.packet, static_cast<size_t>(op.bytes));
      if (check.verdict == codebook_limits::SetupVerdict::kOverBounds) {
        if (facts_.oddities.setupOverBounds++ == 0) {
          facts_.oddities.overBoundsLink = s.link;
          facts_.oddities.overBounds = check.demand;
        }
        v.headers = 4;
        return;
      }
    }
    // libvorbis takes the packet as not const, and reads it only.
    ogg_packet packet = op;
    if (vorbis_synthesis_headerin(&v.info, &v.comment, &packet) != 0) {
      v.headers = 4;  // not a usable header set: nothing more to learn
      return;
    }
    if (++v.headers == 2) facts_.linkList[s.link].vorbis = HeaderInfoOf(v.info, v.comment);
    return;
  }
  v.afterHeadersOnPage = true;
  if (v.headers > 3 || v.startKnown) return;
  v.audioOnPage = true;
  ogg_packet packet = op;
  const long block = vorbis_packet_blocksize(&v.info, &packet);
  if (block <= 0) return;
  v.lastFrames = v.previousBlock > 0 ? v.previousBlock / 4 + block / 4 : 0;
  v.samples += v.lastFrames;
  v.previousBlock = block;
}

void PageScan::FollowLinkVorbis(Stream& s, const ogg_page& page, int64_t end) {
  LinkVorbis& v = *s.linkVorbis;
  LinkFacts& link = facts_.linkList[s.link];
  const int64_t granule = ogg_page_granulepos(&page);
  const bool eos = ogg_page_eos(&page) != 0;
  if (granule >= 0) v.lastGranule = granule;
  if (v.audioOnPage && granule >= 0) {
    v.startKnown = true;
    v.start = granule - v.samples;
    // On the last page a granule position below the samples trims the end.
    if (eos && v.start < 0) v.start = 0;
  }
  if (s.link == 0) {
    if (v.headers == 3 && facts_.headerEnd < 0) facts_.headerEnd = end;
    // A packet after a header set libvorbis refused counts as the first
    // audio too, with no samples.
    if (!facts_.granuleKnown && v.afterHeadersOnPage && granule >= 0) {
      facts_.granuleKnown = true;
      facts_.firstGranule = granule;
      facts_.granuleOnLastPage = eos;
      facts_.samplesBefore = v.samples;
      facts_.lastPacketFrames = v.lastFrames;
    }
  }
  if (!link.vorbis || v.lastGranule < 0) return;
  // Samples before time 0 are dropped, so an early start counts from 0.
  const int64_t start = v.startKnown && v.start > 0 ? v.start : 0;
  link.frames = v.lastGranule > start ? v.lastGranule - start : 0;
}

void PageScan::EndStream(const Stream& s) {
  if (!s.begun || s.lastEos) return;
  ++facts_.oddities.eosMissing;
}

PageFacts ScanPages(std::FILE* file) {
  PageScan scan;
  scan.Read(file);
  return scan.facts();
}

PageFacts ScanFilePages(const std::string& path) {
  // A device or a FIFO is refused unread: reading one might never end.
  std::string why;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path, &why),
                                                             std::fclose);
  if (file == nullptr) throw Error("cannot open " + path + ": " + why);
  return ScanPages(file.get());
}

}  // namespace support
