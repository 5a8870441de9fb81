#include "tools/ogghost/verify/vorbisfile_limits.h"

#include <fmt/format.h>

#include <cmath>

#include "tools/ogghost/notes.h"
#include "tools/ogghost/plugin_host/rejection.h"
#include "tools/ogghost/text/text.h"

namespace ogghost {

namespace {

// The most frames one Vorbis packet adds or takes: half the largest block.
constexpr int64_t kMaxPacketFrames = 4096;

// "1 frame", "576 frames": the count, whatever its sign.
std::string FramesText(int64_t count) {
  const int64_t n = count < 0 ? -count : count;
  return fmt::format("{} frame{}", Thousands(n), n == 1 ? "" : "s");
}

// "N frames more" or "N frames fewer" for libvorbisfile against ours.
std::string MoreOrFewer(int64_t more) { return FramesText(more) + (more < 0 ? " fewer" : " more"); }

// libvorbisfile starts decoding at the page after the setup header's, so
// the frames of the audio on that page are not in its PCM: ours less them,
// from the start.
std::optional<std::string> SetupPageAudio(const LinkComparison& c, int64_t more,
                                          const support::PageOddities& o) {
  if (c.ours.empty() || c.ours.front() != 0 || o.setupPageAudio <= 0 || more >= 0 ||
      -more > o.framingWindow + kMaxPacketFrames || !c.shifted) {
    return std::nullopt;
  }
  return fmt::format(
      "libvorbisfile drops the first {}, which the audio on the setup header's page gives: "
      "the file holds those packets and the plug-in delivers them (Vorbis I wants audio on a "
      "page of its own, but the packets are there); every other frame matches",
      FramesText(more));
}

// libvorbis trims a start only from the PCM of the packet that brings its
// first granule position: where that packet completes none, libvorbisfile
// keeps the frames before the start.
std::optional<std::string> StartKept(const LinkComparison& c, int64_t more,
                                     const support::PageFacts& pages) {
  const int64_t before = pages.samplesBefore - pages.firstGranule;
  if (c.ours.empty() || c.ours.front() != 0 || !pages.granuleKnown || more <= 0 || more != before ||
      !c.shifted) {
    return std::nullopt;
  }
  return fmt::format(
      "libvorbisfile keeps {} before the start, which the first granule position, {} where the "
      "audio gives {}, puts at frame {}: libvorbis trims a start only from the PCM of the packet "
      "with its first granule position, and that one completes too little; every other frame "
      "matches",
      FramesText(more), Thousands(pages.firstGranule), Thousands(pages.samplesBefore),
      Thousands(before));
}

// libvorbis trims a start from the PCM of the packet with the first granule
// position: where earlier packets gave PCM, that is not the link's start.
std::optional<std::string> StartTrimmedLate(const LinkComparison& c, int64_t more,
                                            const support::PageFacts& pages) {
  if (c.ours.empty() || c.ours.front() != 0 || more != 0 || c.startTrimmedAt < 0) {
    return std::nullopt;
  }
  const int64_t drop = pages.samplesBefore - pages.firstGranule;
  return fmt::format(
      "libvorbisfile trims the {} before the start (the first granule position, {} where the "
      "audio gives {}) out of the PCM of that page's last packet, at frame {}, instead of from "
      "the first frames; Vorbis I drops them at the start, as decode does; every frame from {} "
      "on matches",
      FramesText(drop), Thousands(pages.firstGranule), Thousands(pages.samplesBefore),
      Thousands(c.startTrimmedAt), Thousands(c.startTrimmedAt));
}

// Headers repeated inside a stream break libvorbisfile's count of packets,
// and it takes the next granule position as a new start: below what its
// audio gives, it cuts frames out there.
std::optional<std::string> RestartAtRepeatedHeaders(const LinkComparison& c, int64_t more,
                                                    const support::PageOddities& o) {
  if (c.ours.empty() || c.ours.front() != 0 || o.repeatedHeaders == 0 || more >= 0 ||
      more != o.negativeValue || !c.cutAtDifference || c.firstDifference <= 0) {
    return std::nullopt;
  }
  return fmt::format(
      "libvorbisfile cuts out {} at frame {}: the headers repeated at packet {} break its count "
      "of packets, and it takes the next granule position, {} (page {}), as a new start; the "
      "plug-in's packets go on, decode plays them all, and every other frame matches",
      FramesText(more), Thousands(c.firstDifference), o.repeatedAt, o.negativeValue,
      o.negativePage);
}

// Without an end-of-stream flag on the last page, libvorbisfile does not
// trim the last packet to its granule position.
std::optional<std::string> UntrimmedEnd(const LinkComparison& c, int64_t more, bool last,
                                        const support::PageOddities& o) {
  if (!last || o.eosMissing == 0 || more <= 0 || more > kMaxPacketFrames ||
      c.firstDifference >= 0) {
    return std::nullopt;
  }
  return fmt::format(
      "libvorbisfile gives {} at the end: with no end-of-stream flag on the last page it does "
      "not trim the last packet to that page's granule position, where Vorbis I ends the audio, "
      "flag or not",
      MoreOrFewer(more));
}

// libvorbisfile takes links that share a serial number as one.
std::optional<std::string> SharedSerial(const LinkComparison& c, int64_t more,
                                        const support::PageFacts& pages) {
  if (c.ours.size() < 2 || c.oursLinkFrames.empty()) return std::nullopt;
  const int64_t join = c.oursLinkFrames.front();
  if (c.firstDifference >= 0 && c.firstDifference < join - kMaxPacketFrames) return std::nullopt;
  const size_t a = c.ours.front();
  const int serial = a < pages.linkList.size() ? pages.linkList[a].serial : 0;
  return fmt::format(
      "libvorbisfile takes links {}-{}, which share serial number {}, as one and decodes on "
      "through the join at frame {} ({}); each has a beginning-of-stream page of its own",
      a + 1, c.ours.back() + 1, SerialText(serial), Thousands(join), MoreOrFewer(more));
}

}  // namespace

std::string Thousands(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return value < 0 ? "-" + digits : digits;
}

bool Differs(const LinkComparison& c) {
  return c.firstDifference >= 0 || c.oursFrames != c.referenceFrames;
}

std::vector<size_t> ReferenceLinks(const support::PageFacts& pages, size_t links) {
  const std::vector<support::LinkFacts>& pageLinks = pages.linkList;
  std::vector<size_t> map(links);
  size_t reference = 0;
  for (size_t i = 0; i < links; ++i) {
    if (i > 0 && !(i < pageLinks.size() && pageLinks[i].serialOfPrevious)) ++reference;
    map[i] = reference;
  }
  return map;
}

std::optional<std::string> ExplainPcm(const LinkComparison& c, bool last,
                                      const support::PageFacts& pages) {
  if (!Differs(c)) return std::nullopt;
  const support::PageOddities& o = pages.oddities;
  const int64_t more = c.referenceFrames - c.oursFrames;
  if (auto note = SharedSerial(c, more, pages)) return note;
  if (auto note = SetupPageAudio(c, more, o)) return note;
  if (auto note = StartKept(c, more, pages)) return note;
  if (auto note = StartTrimmedLate(c, more, pages)) return note;
  if (auto note = RestartAtRepeatedHeaders(c, more, o)) return note;
  if (auto note = UntrimmedEnd(c, more, last, o)) return note;
  return std::nullopt;
}

std::optional<std::string> ExplainDuration(double ours, double reference, int rate,
                                           double tolerance, const support::PageFacts& pages) {
  const int64_t offset = pages.firstGranule - pages.samplesBefore;
  if (!pages.granuleKnown || offset <= 0 || rate <= 0) return std::nullopt;
  const double seconds = static_cast<double>(offset) / rate;
  if (std::fabs(ours - (reference + seconds)) > tolerance) return std::nullopt;
  return fmt::format(
      "ov_time_total, {:.6f} s, is the audio's length from its first sample, at granule "
      "position {}; the plug-in's duration is its last packet's time, counted from granule 0 "
      "as all its times are and as Vorbis I places the samples: {} frames more",
      reference, Thousands(offset), Thousands(offset));
}

ReferenceInput ReferenceInputOf(const support::PageFacts& pages) {
  ReferenceInput in;
  const int64_t pagesEnd = pages.pagesEnd;
  const bool cut = pagesEnd > 0 && pages.fileSize - pagesEnd > support::kPagelessStretch;
  if (cut) {
    in.notes.push_back(fmt::format(
        "libvorbisfile was given the file up to the end of its last page, byte {}: the {} "
        "after it hold no page, and its opening reads such a tail over and over",
        pagesEnd, CountOf(pages.fileSize - pagesEnd, "byte")));
  }
  int64_t from = 0, skipped = 0;
  for (const auto& [start, end] : pages.pageless) {
    in.kept.emplace_back(from, start);
    skipped += end - start;
    from = end;
  }
  in.kept.emplace_back(from, cut ? pagesEnd : pages.fileSize);
  if (!pages.pageless.empty()) {
    const auto& first = pages.pageless.front();
    in.notes.push_back(fmt::format(
        "libvorbisfile was given the file without the stretches between its pages that hold no "
        "page ({} of them, {} in all, the first from byte {} to byte {}): its opening reads back "
        "across such a stretch over and over",
        pages.pageless.size(), CountOf(skipped, "byte"), first.first, first.second));
  }
  const support::PageOddities& o = pages.oddities;
  if (o.setupOverBounds > 0) {
    in.withheld = true;
    in.withheldText = fmt::format("libvorbisfile is not given the file: link {}'s setup header {}",
                                  o.overBoundsLink + 1, support::CodebookDemandText(o.overBounds));
  }
  in.spans = cut || !pages.pageless.empty();
  return in;
}

}  // namespace ogghost
