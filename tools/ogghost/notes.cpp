/*
 * Turns the facts measured from a file's pages, together with what the plug-in made of the file,
 * into the notes shown to the user. FileNotes walks the table that NoteKinds holds and calls each
 * row's detector, which returns either nothing or one finished text. The detectors share no state
 * and don't depend on each other's results, so the order of the rows decides only the order of the
 * notes. A detector that can find several things at once gathers clauses and lets Clauses join
 * them into one text. The plug-in's duration and nominal bit rate are read only after its
 * acceptance has been checked.
 */
#include "tools/ogghost/notes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/ogghost/plugin_host/rejection.h"

namespace ogghost {

namespace {

using support::PageFacts;

// Opening estimates the duration from the size and the nominal bit rate,
// then measures it from there: an estimate past the end costs a seek for
// every second it is over, one short of the end reads every second it is
// short. Within this many seconds the cost is too small to be seen.
constexpr double kEstimateOffSeconds = 10.0;

// "kind: a; b" from the clauses, or nothing when there are none.
std::optional<std::string> Clauses(const char* kind, const std::vector<std::string>& clauses) {
  // Nothing gathered means no note, so a detector can end with a plain call here and need no test
  // of its own. Two clauses "a" and "b" under "damaged" give "damaged: a; b".
  if (clauses.empty()) return std::nullopt;
  std::string text = std::string(kind) + ": ";
  for (size_t i = 0; i < clauses.size(); ++i) text += (i == 0 ? "" : "; ") + clauses[i];
  return text;
}

// The count is part of the result: 1 gives "1 gap", 3 gives "3 gaps", and 0 takes the plural form
// too.
std::string Plural(int64_t count, const char* one, const char* many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

// The seconds of all the links by their granule positions, each at its own
// rate; negative when a link has none.
double ChainSeconds(const std::vector<support::LinkFacts>& links) {
  double seconds = 0;
  for (const support::LinkFacts& l : links) {
    // One link without a usable length makes the whole sum unknown, since a partial total would
    // look like a real one. The rate test also guards the division below. A link of 0 frames is
    // known and adds nothing.
    if (l.frames < 0 || !l.vorbis || l.vorbis->rate <= 0) return -1;
    // Each link is divided by its own rate before adding: 441000 frames at 44100 and 480000 at
    // 48000 make 10 + 10 = 20 s. Adding the frames first would mix units.
    seconds += static_cast<double>(l.frames) / l.vorbis->rate;
  }
  return seconds;
}

std::optional<std::string> Chained(const PageFacts& pages, const PluginFacts& plugin) {
  const std::vector<support::LinkFacts>& links = pages.linkList;
  if (links.size() <= 1) return std::nullopt;
  std::string text = fmt::format(
      "chained: {} links; times restart with each, at the first link's rate", links.size());
  const double all = ChainSeconds(links);
  // Both durations must be known for the comparison; otherwise this clause is left out and the
  // rest of the note stands.
  if (plugin.accepted && all >= 0) {
    text += fmt::format(
        ", and the host shows the duration of the last one alone (its last packet's time, at that "
        "rate), "
        "{:.3f} s of {:.3f} s in all",
        plugin.duration, all);
  }
  // Begins at the second link, as the first has none before it. The index counts from 0 and the
  // text from 1, so i = 1 prints "links 1 and 2" and the serial number of the second. Only the
  // first such pair is named.
  for (size_t i = 1; i < links.size(); ++i) {
    if (!links[i].serialOfPrevious) continue;
    text += fmt::format(
        "; links {} and {} share serial number {}, where Ogg wants each logical stream's own: "
        "a reader that tells links apart by serial number (libvorbisfile) sees one",
        i, i + 1, SerialText(links[i].serial));
    break;
  }
  return text;
}

std::optional<std::string> Multiplexed(const PageFacts& pages, const PluginFacts&) {
  if (pages.maxStreams <= 1) return std::nullopt;
  std::string codecs;
  for (const support::StreamFacts& stream : pages.streams) {
    // The names come from the first link alone, and the loop stops at the first stream of another
    // link, so it counts on the first link's streams leading the list.
    if (stream.link != 0) break;
    codecs += fmt::format("{}{}", codecs.empty() ? "" : ", ", support::CodecName(stream.codec));
  }
  return fmt::format(
      "multiplexed: {} logical streams ({}); the packets of all are delivered as one stream's, "
      "and the codec private data holds the three packets after the last beginning-of-stream one",
      pages.maxStreams, codecs);
}

std::optional<std::string> Rejected(const PageFacts& pages, const PluginFacts& plugin) {
  if (plugin.accepted) return std::nullopt;
  // The plug-in tells only that it refused the file; the reason is worked out from the page facts.
  return "rejected: " + RejectionReason(pages);
}

std::optional<std::string> BitRate(const PageFacts& pages, const PluginFacts& plugin) {
  if (!plugin.accepted) return std::nullopt;
  // Zero and negative rates both count as not set, and leaving here keeps them out of the division
  // that gives the estimate.
  if (plugin.nominalBitRate <= 0) {
    // No estimate: opening reads from byte 0, as if it were the whole
    // duration short; within kEstimateOffSeconds that is too little to see.
    if (plugin.duration <= kEstimateOffSeconds) return std::nullopt;
    return fmt::format(
        "nominal bit rate not set ({}): no duration estimate, opening reads the whole file",
        plugin.nominalBitRate);
  }
  // Without a positive duration there is nothing to compare the estimate with, and the real rate
  // would divide by zero.
  if (plugin.duration <= 0) return std::nullopt;
  // Bytes times 8 over seconds gives the real bit rate; the same bits over the nominal rate give
  // the estimated seconds. For 4,800,000 bytes lasting 240 s the real rate is 160000. A nominal
  // 128000 estimates 300 s, 60 s past the end; a nominal 192000 estimates 200 s, 40 s short.
  const double real = static_cast<double>(pages.fileSize) * 8.0 / plugin.duration;
  const double estimate = static_cast<double>(pages.fileSize) * 8.0 / plugin.nominalBitRate;
  const double off = estimate - plugin.duration;
  // The limit itself still passes: an estimate exactly 10 s off, on either side, gives no note.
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

std::optional<std::string> Granule(const PageFacts& pages, const PluginFacts& plugin) {
  const support::PageOddities& o = pages.oddities;
  std::vector<std::string> clauses;
  // No page gives the audio a position: the plug-in's duration is the
  // estimate.
  if (plugin.accepted && !pages.linkList.empty() && pages.linkList[0].frames <= 0) {
    // This case comes before the count of untimed pages and replaces it, because with no time at
    // all the host's duration is a mere estimate. The wording depends on whether audio pages exist
    // without positions or no whole audio page exists.
    clauses.push_back(fmt::format(
        "{}: no packet has a time, and the host is told the duration the size and the nominal "
        "bit rate give, {:.3f} s",
        o.audioPages == 0 ? "no whole page of audio" : "no page of audio has a granule position",
        plugin.duration));
  } else if (o.untimedAudioPages > 0) {
    std::string text = fmt::format(
        "{} of the {} pages that end audio packets have granule position -1, where Vorbis I "
        "gives each one: their packets have no time, a seek reads on to a page with one, and "
        "opening, which seeks to measure the duration, reads far more than it would",
        o.untimedAudioPages, o.audioPages);
    // Where opening's seeks found no time, the host keeps the estimate.
    const support::LinkFacts& link = pages.linkList.back();
    // Only a file of one link can be compared this way: in a chain the host's times run at the
    // first link's rate, so the last link's frames at its own rate would measure something else.
    // The rate test guards the division.
    if (plugin.accepted && pages.linkList.size() == 1 && link.vorbis && link.vorbis->rate > 0) {
      const double real = static_cast<double>(link.frames) / link.vorbis->rate;
      // The margin of a millisecond matches the three decimals printed, so rounding alone doesn't
      // raise the clause. With 441000 frames at 44100 the last page gives 10 s: a host duration of
      // 9.9995 s is passed over, 9.5 s is reported.
      if (plugin.duration < real - 0.001) {
        text += fmt::format("; the host is told {:.3f} s, where the last page gives {:.3f} s",
                            plugin.duration, real);
      }
    }
    clauses.push_back(text);
  }
  // On the last page a granule position below the samples is an end trim.
  const bool endTrim = pages.granuleOnLastPage && pages.firstGranule < pages.samplesBefore;
  // With 4096 samples before it, a first granule position of 100000 is noted on any page. One of
  // 4000 is noted only when it isn't on the last page, where it trims the end instead.
  if (pages.granuleKnown && pages.firstGranule != pages.samplesBefore && !endTrim) {
    clauses.push_back(fmt::format(
        "first granule position {} where the audio gives {}: times count from granule 0",
        pages.firstGranule, pages.samplesBefore));
  }
  // Counted apart from the pages with -1 above, so one file can get both clauses. The text names
  // one such page with its value and gives the count of all.
  if (o.negativeGranules > 0) {
    clauses.push_back(fmt::format(
        "page {} has granule position {} ({} below -1): only -1 means none; the plug-in stamps "
        "its packet with no time",
        o.negativePage, o.negativeValue, Plural(o.negativeGranules, "page", "pages")));
  }
  // One place is described in full and the count tells how often it happens in the file.
  if (o.backwardGranules > 0) {
    clauses.push_back(fmt::format(
        "granule position goes back from {} to {} at page {} ({}): packet times go back there, "
        "and a seek near it can land on the wrong side",
        o.backwardFrom, o.backwardTo, o.backwardPage, Plural(o.backwardGranules, "time", "times")));
  }
  return Clauses("granule", clauses);
}

std::optional<std::string> Damaged(const PageFacts& pages, const PluginFacts&) {
  // Without one whole page the bytes are not Ogg at all (the rejection says
  // so), not an Ogg file cut or padded.
  if (pages.pageCount == 0) return std::nullopt;
  std::vector<std::string> clauses;
  // Stray bytes and a cut last page are separate findings, and a file with both gets both clauses
  // in one note.
  if (pages.skipped > 0) {
    clauses.push_back(fmt::format(
        "{} bytes outside pages: libogg passes over them to the next page", pages.skipped));
  }
  if (pages.trailing > 0) {
    clauses.push_back(fmt::format(
        "ends {} bytes into a page: the packets of that page are lost, and the host's audio ends "
        "with the last whole page",
        pages.trailing));
  }
  return Clauses("damaged", clauses);
}

std::optional<std::string> SequenceGap(const PageFacts& pages, const PluginFacts&) {
  const support::PageOddities& o = pages.oddities;
  if (o.sequenceGaps == 0) return std::nullopt;
  // The expected number is one more than that of the last page seen, hence the subtraction:
  // expecting 5 and finding 8 reads "from page 4 to page 8".
  return fmt::format(
      "sequence_gap: stream {} goes from page {} to page {} ({}): a page may be lost there, "
      "and a packet continued across the gap is dropped",
      SerialText(o.gapSerial), o.gapExpected - 1, o.gapFound,
      Plural(o.sequenceGaps, "gap", "gaps"));
}

std::optional<std::string> EndOfStream(const PageFacts& pages, const PluginFacts&) {
  const support::PageOddities& o = pages.oddities;
  std::vector<std::string> clauses;
  if (o.eosMissing > 0) {
    clauses.push_back(fmt::format(
        "no end-of-stream flag on the last page of {}: a decoder that trims the end only at the "
        "flag (libvorbisfile) plays the last packet whole",
        Plural(o.eosMissing, "stream", "streams")));
  }
  // The flagged pages are given as a part of the late pages, since each of them ends the audio
  // again while the others merely follow.
  if (o.pagesAfterEos > 0) {
    clauses.push_back(fmt::format(
        "{} of a stream after its end-of-stream page ({} flagged again): the plug-in delivers "
        "their packets; a decoder ends the audio of each flagged page at its granule position, "
        "as libvorbisfile, FFmpeg and decode do",
        Plural(o.pagesAfterEos, "page", "pages"), o.eosFlagged));
  }
  return Clauses("end_of_stream", clauses);
}

std::optional<std::string> HeaderFraming(const PageFacts& pages, const PluginFacts&) {
  const support::PageOddities& o = pages.oddities;
  if (o.framingStreams == 0) return std::nullopt;
  // Audio on the page takes the note even when the granule position is odd as well; that position
  // is then given within the same text. The second wording is left for a page whose position is
  // the only oddity.
  if (o.setupPageAudio > 0) {
    const char* them = o.setupPageAudio == 1 ? "it" : "them";
    return fmt::format(
        "header_framing: {} on the setup header's page (granule position {}), where Vorbis I "
        "wants audio to begin on a page of its own: the plug-in delivers {}, libvorbisfile "
        "drops {}",
        Plural(o.setupPageAudio, "audio packet", "audio packets"), o.setupPageGranule, them, them);
  }
  return fmt::format(
      "header_framing: the setup header's page has granule position {}, not 0: the plug-in "
      "stamps the setup header with that page's time",
      o.setupPageGranule);
}

std::optional<std::string> RepeatedHeaders(const PageFacts& pages, const PluginFacts&) {
  const support::PageOddities& o = pages.oddities;
  // Headers that come with a beginning-of-stream page start a new link and belong to the chained
  // note instead.
  if (o.repeatedHeaders == 0) return std::nullopt;
  return fmt::format(
      "repeated_headers: {} again from packet {}, on pages of the same logical stream with no "
      "beginning-of-stream page: one link; the plug-in delivers them among the audio, and "
      "decoding goes on with the first headers, as libvorbisfile does",
      Plural(o.repeatedHeaders, "header packet", "header packets"), o.repeatedAt);
}

std::optional<std::string> Comments(const PageFacts& pages, const PluginFacts&) {
  const support::PageOddities& o = pages.oddities;
  std::vector<std::string> clauses;
  // The two tests are independent. Each clause names the first comment concerned, and the number
  // in brackets includes that one.
  if (o.commentsWithoutEquals > 0) {
    clauses.push_back(
        fmt::format("comment {} has no '=' ({} such): the host shows it with no "
                    "field name",
                    o.firstWithoutEquals, o.commentsWithoutEquals));
  }
  if (o.commentsNotUtf8 > 0) {
    clauses.push_back(
        fmt::format("comment {} is not UTF-8 ({} such): its bad bytes are shown as U+FFFD",
                    o.firstNotUtf8, o.commentsNotUtf8));
  }
  return Clauses("comments", clauses);
}

}  // namespace

// A new kind needs a detector and a row here. The list is built at the first call and lives until
// the process ends, so the reference may be kept. A row with a null detector is there for its name
// and description only: FileNotes can't produce that note.
const std::vector<NoteKind>& NoteKinds() {
  static const std::vector<NoteKind> kinds = {
      {"chained", "times restart with each link", Chained},
      {"multiplexed", "the packets of every logical stream are delivered", Multiplexed},
      {"rejected",
       "why: an empty file, not an Ogg file, no Vorbis stream, the headers end past the "
       "40,960-byte window, a setup header's codebooks declare more than any encoder writes, or "
       "there is no Vorbis header set",
       Rejected},
      {"bitrate",
       "the duration estimate from the size and nominal bit rate is more than 10 s off the real "
       "duration, so opening seeks back a second at a time past the end, or reads that many "
       "seconds before the end; with no nominal bit rate, opening reads the whole file, noted "
       "for a file over 10 s",
       BitRate},
      {"granule",
       "times count from granule 0 where the first granule position says otherwise; a granule "
       "position below -1, or one below the page before's; pages that end audio packets with "
       "granule position -1; no page of audio with one, where the host gets the estimate",
       Granule},
      {"damaged", "bytes outside pages, a cut last page", Damaged},
      {"sequence_gap", "a page sequence number skipped", SequenceGap},
      {"end_of_stream",
       "no end-of-stream flag on a stream's last page, or pages of the stream after it",
       EndOfStream},
      {"header_framing",
       "audio packets on the setup header's page, or a granule position other than 0 there",
       HeaderFraming},
      {"repeated_headers",
       "header packets again inside a stream, without a beginning-of-stream page", RepeatedHeaders},
      {"comments", "a user comment without '=', or one that is not UTF-8", Comments},
      {kVorbisfileLimit,
       "libvorbisfile's PCM or duration differs from the plug-in's by a known limit of "
       "libvorbisfile, named with its size",
       nullptr},
  };
  return kinds;
}

// Gives at most one note per kind, in table order, and an empty list when nothing is found. A
// rejected file still goes through every detector, so it can be noted as damaged along with the
// reason for its rejection.
std::vector<FileNote> FileNotes(const support::PageFacts& pages, const PluginFacts& plugin) {
  std::vector<FileNote> notes;
  for (const NoteKind& kind : NoteKinds()) {
    // Calling through a null pointer would be undefined behaviour, so this test must come before
    // the call.
    if (kind.detect == nullptr) continue;
    if (std::optional<std::string> text = kind.detect(pages, plugin)) {
      // The name is kept beside the text because the text doesn't always begin with it: the
      // bitrate note opens with "nominal bit rate".
      notes.push_back({kind.name, std::move(*text)});
    }
  }
  return notes;
}

}  // namespace ogghost
