/*
 * Turns libogg's page sync into a list of page entries. Bytes go in through Feed and pages come
 * out through Next, which moves one running offset past pages and skipped bytes alike.
 */
#include "oracle/page_table.h"

#include <cstring>

namespace support {

PageInfo PageInfoOf(const ogg_page& page, int64_t offset) {
  PageInfo info;
  info.offset = offset;
  info.size = static_cast<size_t>(page.header_len + page.body_len);
  info.serial = ogg_page_serialno(&page);
  info.granulepos = ogg_page_granulepos(&page);
  info.bos = ogg_page_bos(&page) != 0;
  info.eos = ogg_page_eos(&page) != 0;
  info.continued = ogg_page_continued(&page) != 0;
  return info;
}

PageWalker::PageWalker() { ogg_sync_init(&sync_); }

PageWalker::~PageWalker() { ogg_sync_clear(&sync_); }

bool PageWalker::Feed(const void* data, size_t size) {
  if (size == 0) return true;
  char* space = ogg_sync_buffer(&sync_, static_cast<long>(size));
  if (space == nullptr) return false;
  std::memcpy(space, data, size);
  ogg_sync_wrote(&sync_, static_cast<long>(size));
  return true;
}

bool PageWalker::Next(PageInfo* info, ogg_page* page) {
  for (;;) {
    const long n = ogg_sync_pageseek(&sync_, page);
    if (n == 0) return false;
    // A negative result counts bytes passed over in search of a page: -5 at offset 100 moves the
    // offset to 105 and the search goes on.
    if (n < 0) {
      skipped_ += -n;
      offset_ += -n;
      continue;
    }
    *info = PageInfoOf(*page, offset_);
    // Added after the entry is made, so the entry holds the page's first byte.
    offset_ += n;
    return true;
  }
}

std::vector<PageInfo> ReadPageTable(const std::vector<uint8_t>& file) {
  PageWalker walker;
  walker.Feed(file.data(), file.size());
  std::vector<PageInfo> pages;
  PageInfo info;
  ogg_page page;
  while (walker.Next(&info, &page)) pages.push_back(info);
  return pages;
}

}  // namespace support
