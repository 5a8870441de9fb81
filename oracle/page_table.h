// A file's page table as libogg finds it: each page where it starts, its
// size, stream and flags, with the bytes that belong to no page counted.
// Bytes can be fed whole or in pieces, so a file need not be held in memory.
#ifndef OGGDEMUX_ORACLE_PAGE_TABLE_H
#define OGGDEMUX_ORACLE_PAGE_TABLE_H

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

// One page as written into a file.
struct PageInfo {
  int64_t offset = 0;  // of the capture pattern: 64 bits on every target
  size_t size = 0;     // header and body
  int serial = 0;
  int64_t granulepos = -1;
  bool bos = false;
  bool eos = false;
  bool continued = false;
};

// The entry of `page`, found at `offset`.
PageInfo PageInfoOf(const ogg_page& page, int64_t offset);

// Walks a byte stream page by page with ogg_sync_pageseek.
class PageWalker {
 public:
  PageWalker();
  ~PageWalker();
  PageWalker(const PageWalker&) = delete;
  PageWalker& operator=(const PageWalker&) = delete;

  // Adds bytes after those fed before; false when libogg had no space.
  bool Feed(const void* data, size_t size);
  // The next whole page of what was fed, with its entry (offsets count from
  // the first byte fed); the page's bytes stay valid until the next Feed.
  // False when more bytes are needed for the next page.
  bool Next(PageInfo* info, ogg_page* page);

  // Bytes that were not part of a page, skipped between pages so far.
  int64_t skippedBytes() const { return skipped_; }
  // Just past the last page or skipped bytes: what follows is not yet known
  // to be a page.
  int64_t offset() const { return offset_; }

 private:
  ogg_sync_state sync_;
  int64_t offset_ = 0;
  int64_t skipped_ = 0;
};

// The page table of a whole file held in memory.
std::vector<PageInfo> ReadPageTable(const std::vector<uint8_t>& file);

}  // namespace support

#endif  // OGGDEMUX_ORACLE_PAGE_TABLE_H
