/*
 * Explains in short clauses why a file behaves as it does in the plug-in, from facts gathered
 * about its pages and from what the plug-in reported. A table pairs a kind's name and description
 * with a detector, a function that returns a clause or nothing. FileNotes runs the detectors in
 * table order and keeps the clauses, so the table fixes the order of the notes. The detectors
 * share no state and read only the two fact structs. The reason for a rejection comes from a
 * function outside the anonymous namespace, which tests the broadest causes first.
 */
#include "tools/ogghost/file_notes.h"

#include <fmt/format.h>

#include <algorithm>

#include "demux/header_window.h"

namespace ogghost {

namespace {

using support::PageFacts;

// Opening estimates the duration from the size and the nominal bit rate,
// then measures it from there: an estimate past the end costs a seek for
// every second it is over, one short of the end reads every second it is
// short. Within this many seconds the cost is too small to be seen.
constexpr double kEstimateOffSeconds = 10.0;

std::optional<std::string> Chained(const PageFacts& pages, const PluginFacts&) {
  // 0 links is as quiet as 1: a file in which no link was found is left to the other detectors.
  if (pages.links <= 1) return std::nullopt;
  return fmt::format("chained: {} links; times restart with each, at the first link's rate",
                     pages.links);
}

std::optional<std::string> Multiplexed(const PageFacts& pages, const PluginFacts&) {
  if (pages.maxStreams <= 1) return std::nullopt;
  return fmt::format("multiplexed: {} logical streams; the packets of all are delivered",
                     pages.maxStreams);
}

std::optional<std::string> Rejected(const PageFacts& pages, const PluginFacts& plugin) {
  if (plugin.accepted) return std::nullopt;
  return "rejected: " + RejectionReason(pages);
}

std::optional<std::string> BitRate(const PageFacts& pages, const PluginFacts& plugin) {
  // A rejected file has no meaningful rate or duration here, so this detector and Rejected never
  // both give a note.
  if (!plugin.accepted) return std::nullopt;
  if (plugin.nominalBitRate <= 0) {
    // No estimate: opening reads from byte 0, as if it were the whole
    // duration short.
    if (plugin.duration <= kEstimateOffSeconds) return std::nullopt;
    return fmt::format(
        "nominal bit rate not set ({}): no duration estimate, opening reads the whole file",
        plugin.nominalBitRate);
  }
  // An unknown duration leaves nothing to compare with, and it is the divisor of the real rate
  // below.
  if (plugin.duration <= 0) return std::nullopt;
  // A file of 1,000,000 bytes lasting 50 s has a real rate of 160,000 bit/s. A nominal 80,000
  // gives an estimate of 100 s, so off is 50 and the first note applies; a nominal 320,000 gives
  // 25 s, so off is -25 and the second does. The nominal rate is above 0 here, so the division
  // holds.
  const double real = static_cast<double>(pages.fileSize) * 8.0 / plugin.duration;
  const double estimate = static_cast<double>(pages.fileSize) * 8.0 / plugin.nominalBitRate;
  const double off = estimate - plugin.duration;
  if (off > kEstimateOffSeconds) {
    return fmt::format(
        "nominal bit rate {}, real {:.0f}: the duration estimate is {:.0f} s past the end, "
        "opening seeks back a second at a time",
        plugin.nominalBitRate, real, off);
  }
  if (-off > kEstimateOffSeconds) {
    return fmt::format(
        "nominal bit rate {}, real {:.0f}: the duration estimate is {:.0f} s short, opening "
        "reads the last {:.0f} s",
        plugin.nominalBitRate, real, -off, -off);
  }
  return std::nullopt;
}

std::optional<std::string> Granule(const PageFacts& pages, const PluginFacts&) {
  // On the last page a granule position below the samples is an end trim.
  const bool endTrim = pages.granuleOnLastPage && pages.firstGranule < pages.samplesBefore;
  // With 1024 samples before it, a first granule position of 1000 is quiet on the last page but
  // noted on an earlier one; 5000 is noted on either, since a trim can only lower the position.
  if (!pages.granuleKnown || pages.firstGranule == pages.samplesBefore || endTrim) {
    return std::nullopt;
  }
  return fmt::format(
      "first granule position {} where the audio gives {}: times count from granule 0",
      pages.firstGranule, pages.samplesBefore);
}

std::optional<std::string> Damaged(const PageFacts& pages, const PluginFacts&) {
  std::string damage;
  auto add = [&damage](const std::string& clause) {
    // The prefix goes before the first clause and a comma before later ones: 12 skipped bytes and
    // 2 gaps give "damaged: 12 bytes outside pages, 2 page gaps". An empty string therefore still
    // means that nothing was found.
    damage += (damage.empty() ? "damaged: " : ", ") + clause;
  };
  if (pages.skipped > 0) add(fmt::format("{} bytes outside pages", pages.skipped));
  if (pages.gaps > 0) add(fmt::format("{} page gaps", pages.gaps));
  if (pages.trailing > 0) add(fmt::format("ends {} bytes into a page", pages.trailing));
  if (damage.empty()) return std::nullopt;
  return damage;
}

// "Theora (serial 0x00000001, 30 pages) and Skeleton (...)": the streams,
// the first few of them.
std::string StreamsText(const std::vector<support::StreamFacts>& streams) {
  constexpr size_t kShown = 4;
  std::string text;
  for (size_t i = 0; i < streams.size() && i < kShown; ++i) {
    const support::StreamFacts& s = streams[i];
    // The last stream shown is joined by " and " only when none is left out: three read "A, B and
    // C", while five read "A, B, C, D and 1 more", where the "and" belongs to the count.
    const bool last = i + 1 == streams.size() || i + 1 == kShown;
    text += fmt::format("{}{} (serial 0x{:08x}, {} page{})",
                        i == 0                             ? ""
                        : last && streams.size() <= kShown ? " and "
                                                           : ", ",
                        support::CodecName(s.codec), static_cast<uint32_t>(s.serial), s.pages,
                        s.pages == 1 ? "" : "s");
  }
  if (streams.size() > kShown) text += fmt::format(" and {} more", streams.size() - kShown);
  return text;
}

}  // namespace

std::string RejectionReason(const PageFacts& pages) {
  if (pages.fileSize == 0) return "an empty file";
  if (pages.pageCount == 0) return "not an Ogg file: no Ogg page in it";
  const bool vorbis =
      std::any_of(pages.streams.begin(), pages.streams.end(),
                  [](const support::StreamFacts& s) { return s.codec == support::Codec::kVorbis; });
  // Tested before the codec check, which an empty list would also fail, leaving a sentence that
  // ends in "only" with nothing after it.
  if (pages.streams.empty()) return "no Vorbis stream: no stream begins in it";
  if (!vorbis) return "no Vorbis stream, only " + StreamsText(pages.streams);
  if (pages.headerEnd > oggdemux::kHeaderWindowBytes) {
    return fmt::format("headers end at byte {}, past the {}-byte window", pages.headerEnd,
                       oggdemux::kHeaderWindowBytes);
  }
  if (pages.headerEnd < 0) return "no complete Vorbis header set: the headers are cut or not valid";
  // What remains is a complete header set that ends inside the window and that the plug-in still
  // did not accept.
  return fmt::format("no Vorbis header set in the first {} bytes as the plug-in reads them",
                     oggdemux::kHeaderWindowBytes);
}

const std::vector<NoteKind>& NoteKinds() {
  // Built on the first call and shared by later ones, so the returned reference stays valid. The
  // 40,960 bytes and 10 s are written out in these texts: a change to kHeaderWindowBytes or
  // kEstimateOffSeconds has to be made here too.
  static const std::vector<NoteKind> kinds = {
      {"chained", "times restart with each link", Chained},
      {"multiplexed", "the packets of every logical stream are delivered", Multiplexed},
      {"rejected",
       "why: an empty file, not an Ogg file, no Vorbis stream, the headers end past the "
       "40,960-byte window, or there is no Vorbis header set",
       Rejected},
      {"bitrate",
       "the duration estimate from the size and nominal bit rate is more than 10 s off the real "
       "duration, so opening seeks back a second at a time past the end, or reads that many "
       "seconds before the end; with no nominal bit rate, opening reads the whole file",
       BitRate},
      {"granule", "times count from granule 0 where the first granule position says otherwise",
       Granule},
      {"damaged", "bytes outside pages, page gaps, a cut last page", Damaged},
  };
  return kinds;
}

std::vector<FileNote> FileNotes(const support::PageFacts& pages, const PluginFacts& plugin) {
  std::vector<FileNote> notes;
  for (const NoteKind& kind : NoteKinds()) {
    if (std::optional<std::string> text = kind.detect(pages, plugin)) {
      notes.push_back({kind.name, std::move(*text)});
    }
  }
  return notes;
}

}  // namespace ogghost
