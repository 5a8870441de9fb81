#include "tools/ogghost/verify/vorbisfile_limits.h"

#include <fmt/format.h>

#include <cmath>

namespace ogghost {

namespace {

// The most frames one Vorbis packet adds or takes: half the largest block.
constexpr int64_t kMaxPacketFrames = 4096;

// "N frames more" or "N frames fewer" for libvorbisfile against ours.
std::string MoreOrFewer(int64_t more) {
  return fmt::format("{} frame{} {}", Thousands(more < 0 ? -more : more),
                     more == 1 || more == -1 ? "" : "s", more < 0 ? "fewer" : "more");
}

// libvorbisfile drops the audio of the setup header's page, or decodes the
// first page of audio after it otherwise.
std::optional<std::string> SetupPageAudio(const LinkComparison& c, int64_t more,
                                          const support::PageOddities& o) {
  if (c.ours.empty() || c.ours.front() != 0 || o.setupPageAudio <= 0 || o.framingWindow <= 0) {
    return std::nullopt;
  }
  if (more < 0 && -more <= o.framingWindow + kMaxPacketFrames && c.tailCompared && c.tailMatches) {
    return fmt::format(
        "libvorbisfile drops the {} frames of the audio on the setup header's page, which the "
        "file holds and the plug-in delivers (Vorbis I wants audio on a page of its own, but the "
        "packets are there); the last {} frames match",
        Thousands(-more), Thousands(c.tailFrames));
  }
  if (more == 0 && c.lastDifference < o.framingWindow) {
    return fmt::format(
        "libvorbisfile decodes frames {} to {} otherwise, within the first {} frames, whose "
        "audio begins on the setup header's page; the packets are the file's and the rest "
        "matches",
        Thousands(c.firstDifference), Thousands(c.lastDifference), Thousands(o.framingWindow));
  }
  return std::nullopt;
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

// libvorbisfile ends the stream at each end-of-stream page, trimming its
// audio to its granule position.
std::optional<std::string> EarlyEnd(const LinkComparison& c, int64_t more,
                                    const support::PageOddities& o) {
  if (c.ours.empty() || c.ours.front() != 0 || o.eosFlagged == 0 || more >= 0 ||
      o.granuleBeforeEos < 0 ||
      (c.firstDifference >= 0 && c.firstDifference < o.granuleBeforeEos)) {
    return std::nullopt;
  }
  return fmt::format(
      "libvorbisfile takes each page flagged end of stream as an end and trims its audio to that "
      "page's granule position, {} from frame {}; the {} pages after the first flag go on with "
      "the same stream, and the plug-in delivers their packets whole",
      MoreOrFewer(more), Thousands(c.firstDifference >= 0 ? c.firstDifference : c.referenceFrames),
      o.pagesAfterEos);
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
      "libvorbisfile takes links {}-{}, which share serial number {:#x}, as one and decodes on "
      "through the join at frame {} ({}); each has a beginning-of-stream page of its own",
      a + 1, c.ours.back() + 1, static_cast<uint32_t>(serial), Thousands(join), MoreOrFewer(more));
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
  if (auto note = UntrimmedEnd(c, more, last, o)) return note;
  if (auto note = EarlyEnd(c, more, o)) return note;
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

}  // namespace ogghost
