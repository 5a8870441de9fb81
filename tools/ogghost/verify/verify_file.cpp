// verify's check of one file: the plug-in's description, codec private
// data and packets, decoded with libvorbis, against libvorbisfile's own
// reading of the same file.
#include "tools/ogghost/verify/verify_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "demux/header_window.h"
#include "hostkit/error.h"
#include "hostkit/file_host.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_loader.h"
#include "oracle/page_scan.h"
#include "oracle/vorbis_headers.h"
#include "oracle/vorbisfile_reader.h"
#include "tools/ogghost/plugin_host/chain_decoder.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"
#include "tools/ogghost/plugin_host/rejection.h"
#include "tools/ogghost/text/text.h"
#include "tools/ogghost/verify/packet_check.h"
#include "tools/ogghost/verify/pcm_comparer.h"
#include "tools/ogghost/verify/vorbisfile_limits.h"
#include "vantrel/vantrel.h"

namespace ogghost {

namespace {

// The largest difference between the plug-in's duration and libvorbisfile's
// that verify accepts, in seconds.
constexpr double kDurationTolerance = 0.001;

// What libvorbisfile makes of the file.
void TakeReference(const support::VorbisfileReader& reference, VerifyResult* r) {
  r->referenceOpened = reference.opened();
  r->referenceRate = reference.rate();
  r->referenceChannels = reference.channels();
  r->referenceBitRate = reference.nominalBitRate();
  r->referenceDuration = reference.opened() ? reference.timeTotal() : 0;
  r->links = reference.links();
}

// What the description says, and its nominal bit rate against
// libvorbisfile's first link's.
void TakeDescription(const Description& description, const support::VorbisfileReader& reference,
                     VerifyResult* r) {
  r->duration = description.duration;
  const DescribedStream* stream = description.streams.empty() ? nullptr : &description.streams[0];
  if (stream == nullptr) {
    r->Check("stream", false, "the description has no stream");
    return;
  }
  r->rate = stream->sampleRate;
  r->channels = stream->channels;
  r->bitRate = stream->bitRate;
  if (!reference.opened()) return;
  r->Check(
      "bit_rate", r->bitRate == reference.nominalBitRate(),
      fmt::format("nominal bit rate {}, libvorbisfile {}", r->bitRate, reference.nominalBitRate()));
}

// The description's rate and channels against the identification header
// the pages hold, and its duration against libvorbisfile's total (a chained
// file's: its last link's). A duration off by the file's start offset is
// explained.
void CheckAgainstPages(const support::PageFacts& pages, const support::VorbisfileReader& reference,
                       VerifyResult* r) {
  const support::PageOddities& o = pages.oddities;
  if (o.rate > 0) {
    r->Check("rate", r->rate == o.rate,
             fmt::format("rate {} Hz, the identification header {} Hz", r->rate, o.rate));
    r->Check("channels", r->channels == o.channels,
             fmt::format("{}, the identification header {}", CountOf(r->channels, "channel"),
                         o.channels));
  }
  if (!reference.opened()) return;
  // In a chained file the plug-in's times restart with each link, and its
  // duration is the time of the last link's last packet.
  const long last = reference.links() - 1;
  double total = 0;
  std::string what;
  if (last == 0) {
    total = reference.timeTotal();
    what = "ov_time_total";
  } else if (reference.rate(last) == r->rate) {
    total = reference.timeTotal(last);
    what = "ov_time_total of the last link";
  } else {
    return;
  }
  if (std::fabs(r->duration - total) <= kDurationTolerance) {
    r->Check("duration", true, "");
    return;
  }
  if (last == 0) {
    if (auto note = ExplainDuration(r->duration, total, r->rate, kDurationTolerance, pages)) {
      r->Check("duration", true, "");
      r->limitNotes.push_back(*note);
      return;
    }
  }
  r->Check("duration", false,
           fmt::format("duration {:.6f} s, {} {:.6f} s", r->duration, what, total));
}

// "link N: " (our numbering) where the file or libvorbisfile has more
// than one link.
std::string LinkName(const LinkComparison& c, size_t links) {
  if (links <= 1 || c.ours.empty()) return {};
  return fmt::format("link {}: ", c.ours.front() + 1);
}

// The PCM check, after the packets': each of libvorbisfile's links against
// ours. A difference a known limit of libvorbisfile explains (only where the
// packets are the file's) gives a note; any other is a problem.
void JudgePcm(const PcmComparer& comparer, const support::VorbisfileReader& reference,
              const support::PageFacts& pages, bool packetsMatch, size_t ourLinks,
              VerifyResult* r) {
  std::vector<std::string> problems;
  const size_t links = std::max<size_t>(ourLinks, static_cast<size_t>(reference.links()));
  for (size_t i = 0; i < comparer.links(); ++i) {
    const LinkComparison& c = comparer.comparison(i);
    const std::string name = LinkName(c, links);
    const std::string format = comparer.FormatProblem(i);
    if (!format.empty()) {
      problems.push_back(name + format);
      continue;
    }
    if (!Differs(c)) continue;
    const bool last = static_cast<long>(i) + 1 >= reference.links();
    if (packetsMatch) {
      if (auto note = ExplainPcm(c, last, pages)) {
        r->limitNotes.push_back(name + *note);
        continue;
      }
    }
    if (c.firstDifference >= 0) {
      problems.push_back(fmt::format("{}PCM differs from libvorbisfile's at frame {}, {}", name,
                                     c.firstDifference, c.firstDifferenceText));
    } else {
      problems.push_back(fmt::format("{}decodes to {} frames, libvorbisfile to {}", name,
                                     c.oursFrames, c.referenceFrames));
    }
  }
  if (reference.failed()) problems.push_back("libvorbisfile fails while decoding");
  std::string joined;
  for (const std::string& p : problems) joined += (joined.empty() ? "" : "; ") + p;
  r->Check("pcm", problems.empty(), joined);
}

// Judges the plug-in's reading of the file against `reference`'s: the
// probe, the description, the opening, the packets and their PCM.
void Verify(const support::Plugin& plugin, const Input& input, support::VorbisfileReader& reference,
            support::PageScan& scan, std::FILE* scanFile, VerifyResult* r,
            std::atomic<int64_t>* bytesRead) {
  TakeReference(reference, r);
  support::FileHost host(input.path);
  const std::optional<Description> description = Probe(plugin, host);
  r->accepted = description.has_value();
  if (!description) {
    scan.DropPackets();
    scan.Read(scanFile);
    if (!reference.opened()) {
      // A file that is Ogg Vorbis as far as it goes (cut, or its headers
      // broken) is one the host cannot play; only other files are not
      // Ogg Vorbis.
      const support::PageFacts& pages = scan.facts();
      const bool vorbis =
          pages.beginsAsVorbis || std::any_of(pages.streams.begin(), pages.streams.end(),
                                              [](const support::StreamFacts& f) {
                                                return f.codec == support::Codec::kVorbis;
                                              });
      if (!vorbis) {
        r->verdict = Verdict::kNotVorbis;
        return;
      }
      r->Check("accepted", false,
               "the plug-in rejects a file that begins as Ogg Vorbis, which the host then cannot "
               "play: " +
                   RejectionReason(pages));
      return;
    }
    const int64_t headerEnd = scan.facts().headerEnd;
    if (headerEnd > oggdemux::kHeaderWindowBytes) {
      r->Check("accepted", false,
               fmt::format("the headers end at byte {}, past the {}-byte window: the plug-in "
                           "rejects a file libvorbisfile reads",
                           headerEnd, oggdemux::kHeaderWindowBytes));
    } else {
      r->Check("accepted", false, "the plug-in rejects a file libvorbisfile reads");
    }
    return;
  }
  r->Check("accepted", true, "");
  r->Check("vorbisfile", reference.opened(),
           !r->referenceWithheld.empty()
               ? r->referenceWithheld
               : fmt::format("libvorbisfile cannot read a file the plug-in accepts ({})",
                             reference.openError()));
  TakeDescription(*description, reference, r);

  Demuxer demuxer(plugin, host);
  r->Check("mode", host.mode() == support::FileHost::kInitialMode,
           "opening did not give the host's mode value back");
  const std::optional<Bytes> codecPrivate = demuxer.CodecPrivate();
  const std::vector<Bytes> headers = HeadersOf(codecPrivate);
  // The walk is ahead of the plug-in's packets: what it says of a link or
  // of the setup header's page is known before their PCM comes.
  PcmComparer comparer(&reference, &scan.facts());
  const std::unique_ptr<ChainDecoder> chain = MakeDecoder(
      codecPrivate, headers, r->rate,
      [&](size_t link, const VorbisDecoder& decoder, const std::vector<int16_t>& pcm) {
        r->frames += static_cast<int64_t>(pcm.size()) / decoder.channels();
        if (reference.opened()) comparer.Feed(link, decoder, pcm);
      },
      r);
  PacketCheck packetCheck(&scan, scanFile);
  const std::string chainProblem =
      ReadPackets(demuxer, host, headers, chain.get(), &packetCheck, r, bytesRead);
  packetCheck.Finish();
  const support::PageFacts& pages = scan.facts();
  const std::string packetProblem = packetCheck.Problem();
  r->Check("packets", packetProblem.empty(), packetProblem);
  // The plug-in reads every page into one stream: the host gets the
  // packets of all the streams as if they were one.
  r->Check("streams", pages.maxStreams <= 1,
           fmt::format("several logical streams delivered as one: {} in a link, their {} "
                       "packets in one sequence",
                       pages.maxStreams, pages.oddities.packetCount));
  CheckAgainstPages(pages, reference, r);
  if (chain == nullptr) return;
  r->Check("links", chainProblem.empty(), chainProblem);
  if (!chainProblem.empty()) return;
  chain->Finish();
  r->rejectedPackets = chain->rejectedPackets();
  r->decodedLinks = static_cast<int64_t>(chain->links());
  if (!reference.opened()) return;
  r->compared = true;
  comparer.Finish();
  r->referenceFrames = comparer.referenceFrames();
  JudgePcm(comparer, reference, pages, packetProblem.empty(), chain->links(), r);
}

// The file, opened once for the reference side: its pages scanned, then
// read by libvorbisfile from the start. Closed when it goes.
class ReferenceFile {
 public:
  explicit ReferenceFile(const std::string& path)
      : file_(support::OpenRegularFile(path, &openError_)) {}
  ~ReferenceFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ReferenceFile(const ReferenceFile&) = delete;
  ReferenceFile& operator=(const ReferenceFile&) = delete;

  std::FILE* get() const { return file_; }
  const std::string& openError() const { return openError_; }

 private:
  std::string openError_;  // before file_, which its constructor fills it with
  std::FILE* file_;
};

}  // namespace

VerifyResult VerifyFile(const support::Plugin& plugin, const Input& input,
                        std::atomic<int64_t>* bytesRead) {
  VerifyResult r;
  r.file = input.label;
  // The page walk reads the file at its own pace, beside libvorbisfile.
  const ReferenceFile file(input.path), scanFile(input.path);
  if (file.get() == nullptr || scanFile.get() == nullptr) {
    r.verdict = Verdict::kError;
    r.problems.push_back("cannot open: " +
                         (file.get() == nullptr ? file.openError() : scanFile.openError()));
    return r;
  }
  support::PageScan scan(true);
  // Other files' records come and go on other threads.
  const int32_t liveBefore = VantrelLiveRecordsOnThread();
  try {
    const support::PageFacts whole = support::ScanPages(file.get());
    if (!support::SeekFile(file.get(), 0)) throw support::Error("cannot read the file again");
    const ReferenceInput given = ReferenceInputOf(whole);
    r.limitNotes.insert(r.limitNotes.end(), given.notes.begin(), given.notes.end());
    r.referenceWithheld = given.withheldText;
    support::VorbisfileReader reference = given.withheld ? support::VorbisfileReader()
                                          : given.spans
                                              ? support::VorbisfileReader(file.get(), given.kept)
                                              : support::VorbisfileReader(file.get());
    Verify(plugin, input, reference, scan, scanFile.get(), &r, bytesRead);
  } catch (const support::Error& e) {
    r.problems.push_back(e.what());
  }
  // The notes come from the whole walk, however far the checks got.
  try {
    scan.DropPackets();
    scan.Read(scanFile.get());
  } catch (const support::Error& e) {
    if (r.problems.empty() || r.problems.back() != e.what()) r.problems.push_back(e.what());
  }
  if (scan.ended()) {
    r.notes = FileNotes(scan.facts(), PluginFacts{r.accepted, r.bitRate, r.duration});
    for (const std::string& text : r.limitNotes) {
      r.notes.push_back({kVorbisfileLimit, std::string(kVorbisfileLimit) + ": " + text});
    }
  }
  const int32_t left = VantrelLiveRecordsOnThread() - liveBefore;
  r.Check("records", left == 0,
          fmt::format("{} records of the media-description library were not given back", left));
  if (r.verdict != Verdict::kNotVorbis || !r.problems.empty()) {
    r.verdict = r.problems.empty() ? Verdict::kPass : Verdict::kFail;
  }
  return r;
}

}  // namespace ogghost
