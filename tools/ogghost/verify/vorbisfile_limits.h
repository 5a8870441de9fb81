// The known limits of libvorbisfile, the reference verify judges the
// plug-in's PCM against: where libvorbisfile reads a file otherwise than its
// own packets say, detected from the file's pages, so that a difference they
// explain is not blamed on the plug-in. Each explanation names the limit and
// its size, and why the packets' reading is the one Vorbis I gives.
#ifndef OGGHOST_VORBISFILE_LIMITS_H
#define OGGHOST_VORBISFILE_LIMITS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "oracle/page_scan.h"

namespace ogghost {

// What libvorbisfile is given of a file whose whole walk is `pages`. Its
// opening reads back across a long stretch that holds no page over and over
// (its time grows with the square of the stretch): it is given the file
// without such stretches, after the last page as between pages. And a setup
// header whose codebooks declare more than any encoder writes is never given
// to libvorbis, in any link: then it is given nothing.
struct ReferenceInput {
  bool withheld = false;                          // given nothing
  std::string withheldText;                       // why, where it is given nothing
  bool spans = false;                             // given `kept` rather than the whole file
  std::vector<std::pair<int64_t, int64_t>> kept;  // the byte spans it is given, in order
  std::vector<std::string> notes;                 // a note for each kind of cut
};
ReferenceInput ReferenceInputOf(const support::PageFacts& pages);

// One link as libvorbisfile reads it, against the PCM of the links of ours
// that it holds (more than one where it takes links that share a serial
// number as one).
struct LinkComparison {
  std::vector<size_t> ours;             // our link numbers, from 0
  std::vector<int64_t> oursLinkFrames;  // the frames of each
  int64_t oursFrames = 0, referenceFrames = 0;
  // Within the frames both have, from the link's start; -1: none.
  int64_t firstDifference = -1;
  std::string firstDifferenceText;  // "channel 0 (823 against 6017)"
  // The first link only: whether the one with more frames is the other
  // with the frames it has more cut out of it, at its start (a pure
  // shift), or at the first difference.
  bool shifted = false, cutAtDifference = false;
  // Where libvorbisfile trims the start that the first granule position
  // gives from the PCM of that page's last packet, instead of from the
  // link's first frames: the frame it trims at, the rest matching; -1 where
  // it does not.
  int64_t startTrimmedAt = -1;
};

// Whether libvorbisfile's link `comparison` differs from ours.
bool Differs(const LinkComparison& comparison);

// For each of our `links` links, the link of libvorbisfile's that holds it:
// a link whose first stream has the serial number of the link before is, to
// libvorbisfile, the same link.
std::vector<size_t> ReferenceLinks(const support::PageFacts& pages, size_t links);

// The note for a PCM difference that a known limit of libvorbisfile
// explains, from what the pages hold; nothing when none does. `last` is
// whether the link is libvorbisfile's last.
std::optional<std::string> ExplainPcm(const LinkComparison& comparison, bool last,
                                      const support::PageFacts& pages);

// The note for a duration that differs from ov_time_total by the file's
// start offset (its first granule position past what its audio gives);
// nothing otherwise.
std::optional<std::string> ExplainDuration(double ours, double reference, int rate,
                                           double tolerance, const support::PageFacts& pages);

// `value` with a comma between each three digits: 17,088.
std::string Thousands(int64_t value);

}  // namespace ogghost

#endif  // OGGHOST_VORBISFILE_LIMITS_H
