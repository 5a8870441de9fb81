#include "oracle/page_table.h"

#include <cstring>

#include "hostkit/platform.h"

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
    if (n < 0) {
      skipped_ += -n;
      offset_ += -n;
      continue;
    }
    *info = PageInfoOf(*page, offset_);
    offset_ += n;
    return true;
  }
}

namespace {

// The end of the last whole page of what `file` holds from `from` on, as
// an offset in the file; 0 when no page is there.
int64_t LastPageEndFrom(std::FILE* file, int64_t from) {
  if (!SeekFile(file, from)) return 0;
  PageWalker walker;
  std::vector<uint8_t> chunk(65536);
  int64_t end = 0;
  PageInfo info;
  ogg_page page;
  for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
    if (!walker.Feed(chunk.data(), got)) return 0;
    while (walker.Next(&info, &page)) end = from + info.offset + static_cast<int64_t>(info.size);
  }
  return end;
}

}  // namespace

int64_t LastPageEnd(std::FILE* file, int64_t size) {
  constexpr int64_t kLook = 128 * 1024;  // twice the largest page
  if (size > kLook) {
    const int64_t end = LastPageEndFrom(file, size - kLook);
    if (end > 0) return end;
  }
  return LastPageEndFrom(file, 0);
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
