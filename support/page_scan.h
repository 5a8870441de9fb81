// One walk over a file's pages with libogg, apart from the plug-in's own
// reading: what the pages say about the file's shape (links, logical
// streams, damage) and about its first Vorbis stream (where its headers
// end, the first granule position against the samples its audio gives).
// Each fact is gathered page by page, so a new one is a member and a few
// lines in Page or Packet.
#ifndef OGGDEMUX_SUPPORT_PAGE_SCAN_H
#define OGGDEMUX_SUPPORT_PAGE_SCAN_H

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/page_table.h"

namespace support {

// The codec a logical stream's first packet announces.
enum class Codec { kVorbis, kTheora, kOpus, kFlac, kSpeex, kSkeleton, kUnknown };

// "Vorbis", "Theora", "Opus", "FLAC", "Speex", "Skeleton" or "unknown".
const char* CodecName(Codec codec);

// What a Vorbis identification and comment header say.
struct VorbisHeaderInfo {
  int rate = 0;
  int channels = 0;
  // As the identification header gives them: 0 or below means not set.
  long upperBitRate = 0, nominalBitRate = 0, lowerBitRate = 0;
  std::string vendor;
  std::vector<std::string> comments;  // as stored: "KEY=value", or not
};

// The fields of `info` and `comment`, which libvorbis has filled from at
// least the first two headers.
VorbisHeaderInfo HeaderInfoOf(const vorbis_info& info, const vorbis_comment& comment);

// One logical stream of one link: its pages between the link's
// beginning-of-stream pages and the next link's.
struct StreamFacts {
  size_t link = 0;  // its index in PageFacts::linkList
  int serial = 0;
  Codec codec = Codec::kUnknown;
  int64_t pages = 0;
};

// One link of a chain: it starts at a run of beginning-of-stream pages, and
// only there (headers repeated without one do not start a link). What it
// holds is its first Vorbis stream's.
struct LinkFacts {
  int64_t offset = 0;  // of its first page
  std::optional<int> vorbisSerial;
  // Its identification and comment headers, when libvorbis takes both.
  std::optional<VorbisHeaderInfo> vorbis;
  // Its samples by the granule positions: the last page's (-1 and other
  // negative values are none) less where the audio starts, which the first
  // audio page's granule position gives against the samples its packets
  // decode to (Vorbis I: a later start is an offset, an earlier one samples
  // to drop). -1 when no page gives one.
  int64_t frames = -1;
};

// What one pass over the pages finds.
struct PageFacts {
  int links = 0;  // linkList.size()
  std::vector<LinkFacts> linkList;
  std::vector<StreamFacts> streams;  // in the order their first pages come
  int maxStreams = 0;                // logical streams in one link, at most
  int64_t skipped = 0;               // bytes that are not part of a page
  int64_t fileSize = 0;
  int64_t pageCount = 0;   // whole pages that pass libogg's check
  int64_t gaps = 0;        // pages missing from a stream's sequence
  int64_t trailing = 0;    // bytes after the last whole page: a cut page
  int64_t headerEnd = -1;  // end of the page completing the first Vorbis setup header
  bool granuleKnown = false;
  bool granuleOnLastPage = false;
  int64_t firstGranule = 0;   // of the first page that completes audio packets
  int64_t samplesBefore = 0;  // the samples those packets decode to
};

class PageScan {
 public:
  PageScan();
  ~PageScan();
  PageScan(const PageScan&) = delete;
  PageScan& operator=(const PageScan&) = delete;

  // Reads `file` from where it stands to its end; throws Error when libogg
  // has no memory for its pages.
  void Read(std::FILE* file);
  const PageFacts& facts() const { return facts_; }

 private:
  void Page(ogg_page& page, int64_t end);
  void Packet(ogg_packet& op);
  void StartLink(int64_t offset);
  void CountStreamPage(const ogg_page& page);
  void FollowLinkVorbis(ogg_page& page);
  void LinkVorbisPacket(ogg_packet& op, bool* audio);
  void FinishLink();

  PageFacts facts_;
  PageWalker walker_;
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

  // The current link's streams (serial to index in facts_.streams) and its
  // first Vorbis stream, followed until its audio's start is known.
  std::map<int, size_t> linkStreams_;
  ogg_stream_state linkVorbis_;
  vorbis_info linkInfo_;
  vorbis_comment linkComment_;
  int linkHeaders_ = 0;  // 3: all taken; 4: not a usable set
  long linkPreviousBlock_ = 0;
  int64_t linkSamples_ = 0;  // decoded by the audio packets so far
  bool linkStartKnown_ = false;
  int64_t linkStart_ = 0;
  int64_t linkLastGranule_ = -1;
};

// The facts of the whole of `file`, read from where it stands.
PageFacts ScanPages(std::FILE* file);
// The facts of the file at `path`; throws Error when it cannot be opened.
PageFacts ScanFilePages(const std::string& path);

}  // namespace support

#endif  // OGGDEMUX_SUPPORT_PAGE_SCAN_H
