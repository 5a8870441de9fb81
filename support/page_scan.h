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

#include "support/page_table.h"

namespace support {

// What one pass over the pages finds.
struct PageFacts {
  int links = 0;
  int maxStreams = 0;   // logical streams in one link, at most
  int64_t skipped = 0;  // bytes that are not part of a page
  int64_t fileSize = 0;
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
};

// The facts of the whole of `file`, read from where it stands.
PageFacts ScanPages(std::FILE* file);

}  // namespace support

#endif  // OGGDEMUX_SUPPORT_PAGE_SCAN_H
