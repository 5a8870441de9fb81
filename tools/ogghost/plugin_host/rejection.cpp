/*
 * Explains a rejected file by testing the page walk's facts in order and returning the first
 * reason that fits. Each test relies on the earlier ones having failed, so their order is part of
 * the result. Text for streams and serial numbers is built by small helpers.
 */
#include "tools/ogghost/plugin_host/rejection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "demux/header_window.h"

namespace ogghost {

namespace {

using support::PageFacts;

// "Theora (serial 0x00000001, 30 pages) and Skeleton (...)": the streams,
// the first few of them.
std::string StreamsText(const std::vector<support::StreamFacts>& streams) {
  constexpr size_t kShown = 4;
  std::string text;
  for (size_t i = 0; i < streams.size() && i < kShown; ++i) {
    const support::StreamFacts& s = streams[i];
    // Six streams read "A, B, C, D and 2 more"; with four or fewer, "and" goes before the last one
    // instead.
    const bool last = i + 1 == streams.size() || i + 1 == kShown;
    text += fmt::format("{}{} (serial {}, {} page{})",
                        i == 0                             ? ""
                        : last && streams.size() <= kShown ? " and "
                                                           : ", ",
                        support::CodecName(s.codec), SerialText(s.serial), s.pages,
                        s.pages == 1 ? "" : "s");
  }
  if (streams.size() > kShown) text += fmt::format(" and {} more", streams.size() - kShown);
  return text;
}

}  // namespace

std::string SerialText(int serial) {
  // The cast shows a negative serial as its 32 bits: -1 gives 0xffffffff, not a minus sign.
  return fmt::format("0x{:08x}", static_cast<uint32_t>(serial));
}

std::string RejectionReason(const PageFacts& pages) {
  if (pages.fileSize == 0) return "an empty file";
  if (pages.pageCount == 0 && pages.beginsAsVorbis) {
    return "cut in its first page: an Ogg Vorbis file's beginning, with no whole page";
  }
  if (pages.pageCount == 0) return "not an Ogg file: no Ogg page in it";
  // One Vorbis stream among others is enough to pass this stage.
  const bool vorbis =
      std::any_of(pages.streams.begin(), pages.streams.end(),
                  [](const support::StreamFacts& s) { return s.codec == support::Codec::kVorbis; });
  // Comes before the next test, whose text would otherwise end in an empty list after "only".
  if (pages.streams.empty()) return "no Vorbis stream: no stream begins in it";
  if (!vorbis) return "no Vorbis stream, only " + StreamsText(pages.streams);
  // Only a setup header of the first link counts here; one in a later link does not explain the
  // rejection.
  if (pages.oddities.setupOverBounds > 0 && pages.oddities.overBoundsLink == 0) {
    return "the setup header " + support::CodebookDemandText(pages.oddities.overBounds);
  }
  // Headers that end exactly at the window's edge pass. A negative headerEnd, meaning no complete
  // set, passes too and is caught next.
  if (pages.headerEnd > oggdemux::kHeaderWindowBytes) {
    return fmt::format("headers end at byte {}, past the {}-byte window", pages.headerEnd,
                       oggdemux::kHeaderWindowBytes);
  }
  if (pages.headerEnd < 0) return "no complete Vorbis header set: the headers are cut or not valid";
  // Reached when the page walk found a complete header set inside the window, so the reason speaks
  // of the plug-in's own reading.
  return fmt::format("no Vorbis header set in the first {} bytes as the plug-in reads them",
                     oggdemux::kHeaderWindowBytes);
}

}  // namespace ogghost
