// verify's check of one file: the plug-in's description, codec private
// data and packets, decoded with libvorbis, against libvorbisfile's own
// reading of the same file.
#include "tools/ogghost/verify_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "support/error.h"
#include "support/file_host.h"
#include "support/page_scan.h"
#include "support/platform.h"
#include "support/plugin_loader.h"
#include "support/vorbisfile_reader.h"
#include "tools/ogghost/chain_decoder.h"
#include "tools/ogghost/plugin_calls.h"
#include "tools/ogghost/vorbis_headers.h"
#include "vantrel/vantrel.h"

namespace ogghost {

namespace {

// The largest difference between the plug-in's duration and libvorbisfile's
// that verify accepts, in seconds.
constexpr double kDurationTolerance = 0.001;

// Compares the PCM the plug-in's packets decode to with libvorbisfile's,
// link by link, as both come.
class PcmComparer {
 public:
  explicit PcmComparer(support::VorbisfileReader* reference) : reference_(reference) {}

  // PCM of link `link` decoded from the plug-in's packets.
  void Feed(size_t link, const VorbisDecoder& decoder, const std::vector<int16_t>& ours) {
    LinkPcm& l = At(link);
    l.rate = decoder.rate();
    l.channels = decoder.channels();
    const bool sameChannels = l.channels == reference_->channels(static_cast<long>(link));
    size_t at = 0;
    while (at < ours.size()) {
      if (next_ == buffer_.size() && !Refill()) break;  // libvorbisfile has ended
      if (bufferLink_ > link) break;                    // and this link with it
      if (bufferLink_ < link) {                         // an earlier link it has more of
        next_ = buffer_.size();
        continue;
      }
      const size_t take = std::min(ours.size() - at, buffer_.size() - next_);
      if (!mismatch_ && sameChannels) {
        for (size_t i = 0; i < take; ++i) {
          if (ours[at + i] != buffer_[next_ + i]) {
            const int64_t sample = chunkStart_ + static_cast<int64_t>(next_ + i);
            mismatch_ = fmt::format(
                "{}PCM differs from libvorbisfile's at frame {}, channel {} ({} against {})",
                LinkName(link), sample / l.channels, sample % l.channels, ours[at + i],
                buffer_[next_ + i]);
            break;
          }
        }
      }
      at += take;
      next_ += take;
    }
    l.ours += static_cast<int64_t>(ours.size());
  }

  // Reads the rest of libvorbisfile's PCM, counting it.
  void Finish(size_t links) {
    while (Refill()) {
    }
    if (links_.size() < links) links_.resize(links);
  }

  int64_t referenceFrames() const {
    int64_t frames = 0;
    for (size_t i = 0; i < links_.size(); ++i) frames += ReferenceFrames(i);
    return frames;
  }

  // The first difference: in the links' formats, in their PCM or in their
  // lengths; empty when everything matches.
  std::string Problem() const {
    for (size_t i = 0; i < links_.size(); ++i) {
      const LinkPcm& l = links_[i];
      const auto link = static_cast<long>(i);
      if (l.channels == 0) continue;  // no PCM of ours to judge
      if (link >= reference_->links()) {
        return fmt::format("{}libvorbisfile finds no such link", LinkName(i));
      }
      if (l.rate != reference_->rate(link) || l.channels != reference_->channels(link)) {
        return fmt::format("{}{} Hz, {} channels, libvorbisfile {} Hz, {} channels", LinkName(i),
                           l.rate, l.channels, reference_->rate(link), reference_->channels(link));
      }
    }
    if (mismatch_) return *mismatch_;
    if (reference_->failed()) return "libvorbisfile fails while decoding";
    for (size_t i = 0; i < links_.size(); ++i) {
      const int64_t ours = links_[i].channels > 0 ? links_[i].ours / links_[i].channels : 0;
      if (ours != ReferenceFrames(i)) {
        return fmt::format("{}decodes to {} frames, libvorbisfile to {}", LinkName(i), ours,
                           ReferenceFrames(i));
      }
    }
    return {};
  }

 private:
  struct LinkPcm {
    int rate = 0, channels = 0;       // ours; 0 before any PCM
    int64_t ours = 0, reference = 0;  // samples
  };

  LinkPcm& At(size_t link) {
    if (links_.size() <= link) links_.resize(link + 1);
    return links_[link];
  }

  int64_t ReferenceFrames(size_t link) const {
    const int channels = reference_->channels(static_cast<long>(link));
    return channels > 0 ? links_[link].reference / channels : 0;
  }

  // "link N: " in a chained file, nothing in a file of one link.
  std::string LinkName(size_t link) const {
    return reference_->links() > 1 || links_.size() > 1 ? fmt::format("link {}: ", link + 1)
                                                        : std::string();
  }

  // The next piece of libvorbisfile's PCM, counted; false at its end.
  bool Refill() {
    if (referenceEnded_) return false;
    buffer_.resize(1 << 16);
    long link = 0;
    const size_t got = reference_->Read(buffer_.data(), buffer_.size(), &link);
    buffer_.resize(got);
    next_ = 0;
    if (got == 0 || link < 0) {
      referenceEnded_ = true;
      return false;
    }
    bufferLink_ = static_cast<size_t>(link);
    LinkPcm& l = At(bufferLink_);
    chunkStart_ = l.reference;
    l.reference += static_cast<int64_t>(got);
    return true;
  }

  support::VorbisfileReader* reference_;
  std::vector<LinkPcm> links_;
  std::vector<int16_t> buffer_;
  size_t next_ = 0;
  size_t bufferLink_ = 0;
  int64_t chunkStart_ = 0;  // the link's samples before the buffer
  bool referenceEnded_ = false;
  std::optional<std::string> mismatch_;
};

// What libvorbisfile makes of the file.
void TakeReference(const support::VorbisfileReader& reference, VerifyResult* r) {
  r->referenceOpened = reference.opened();
  r->referenceRate = reference.rate();
  r->referenceChannels = reference.channels();
  r->referenceBitRate = reference.nominalBitRate();
  r->referenceDuration = reference.opened() ? reference.timeTotal() : 0;
  r->links = reference.links();
}

// The description's stream against libvorbisfile's first link, and the
// duration against its total (a chained file's: its last link's).
void CheckDescription(const Description& description, const support::VorbisfileReader& reference,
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
  r->Check("rate", r->rate == reference.rate(),
           fmt::format("rate {} Hz, libvorbisfile {} Hz", r->rate, reference.rate()));
  r->Check("channels", r->channels == reference.channels(),
           fmt::format("{} channels, libvorbisfile {}", r->channels, reference.channels()));
  r->Check(
      "bit_rate", r->bitRate == reference.nominalBitRate(),
      fmt::format("nominal bit rate {}, libvorbisfile {}", r->bitRate, reference.nominalBitRate()));
  // In a chained file the plug-in's times restart with each link, and its
  // duration is the time of the last link's last packet.
  const long last = reference.links() - 1;
  if (last == 0) {
    r->Check("duration", std::fabs(r->duration - reference.timeTotal()) <= kDurationTolerance,
             fmt::format("duration {:.6f} s, ov_time_total {:.6f} s", r->duration,
                         reference.timeTotal()));
  } else if (reference.rate(last) == r->rate) {
    r->Check("duration", std::fabs(r->duration - reference.timeTotal(last)) <= kDurationTolerance,
             fmt::format("duration {:.6f} s, ov_time_total of the last link {:.6f} s", r->duration,
                         reference.timeTotal(last)));
  }
}

// A chain decoder over the codec private data's headers whose PCM goes to
// `sink`, or null with why in the "codec_private" check.
std::unique_ptr<ChainDecoder> MakeDecoder(const std::optional<Bytes>& codecPrivate,
                                          const std::vector<Bytes>& headers, int64_t rate,
                                          ChainDecoder::Sink sink, VerifyResult* r) {
  std::unique_ptr<ChainDecoder> chain;
  std::string problem;
  if (!codecPrivate) {
    problem = "GetCodecPrivate returned nothing";
  } else if (headers.empty()) {
    problem = "the codec private data is not Xiph-laced";
  } else {
    try {
      chain = std::make_unique<ChainDecoder>(headers, rate, std::move(sink));
    } catch (const support::Error& e) {
      problem = e.what();
    }
  }
  r->Check("codec_private", chain != nullptr, problem);
  r->decoded = chain != nullptr;
  return chain;
}

// Every packet the demuxer delivers: the first three against the codec
// private data's headers, all counted as decode counts them (by the chain
// decoder; without one, by their kind alone) and decoded while the chain
// decoder takes them. Returns why a later link could not be decoded, or
// nothing.
std::string ReadPackets(Demuxer& demuxer, const support::FileHost& host,
                        const std::vector<Bytes>& headers, ChainDecoder* chain, VerifyResult* r,
                        std::atomic<int64_t>* bytesRead) {
  bool headersMatch = headers.size() == 3;
  std::string chainProblem;
  int64_t delivered = 0, headerPackets = 0;
  DeliveredPacket packet;
  while (demuxer.Read(&packet)) {
    const int64_t index = delivered++;
    if (index < 3 && (static_cast<size_t>(index) >= headers.size() ||
                      packet.bytes != headers[static_cast<size_t>(index)])) {
      headersMatch = false;
    }
    if (bytesRead != nullptr) bytesRead->store(host.position());
    if (IsVorbisHeader(packet.bytes)) ++headerPackets;
    if (chain == nullptr || !chainProblem.empty()) continue;
    try {
      chain->Add(packet.bytes, packet.time);
    } catch (const support::Error& e) {
      chainProblem = e.what();
    }
  }
  if (delivered < 3) headersMatch = false;
  r->Check("headers", headersMatch,
           "the first packets delivered are not the headers in the codec private data");
  r->packets = delivered;
  r->headerPackets = headerPackets;
  r->audioPackets = delivered - headerPackets;
  return chainProblem;
}

// Judges the plug-in's reading of the file against `reference`'s: the
// probe, the description, the opening, the packets and their PCM.
void Verify(const support::Plugin& plugin, const Input& input, support::VorbisfileReader& reference,
            VerifyResult* r, std::atomic<int64_t>* bytesRead) {
  TakeReference(reference, r);
  support::FileHost host(input.path);
  const std::optional<Description> description = Probe(plugin, host);
  r->accepted = description.has_value();
  if (!description) {
    if (!reference.opened()) {
      r->status = "not_vorbis";
      return;
    }
    r->Check("accepted", false, "the plug-in rejects a file libvorbisfile reads");
    return;
  }
  r->Check("accepted", true, "");
  r->Check("vorbisfile", reference.opened(),
           fmt::format("libvorbisfile cannot read a file the plug-in accepts ({})",
                       reference.openError()));
  CheckDescription(*description, reference, r);

  Demuxer demuxer(plugin, host);
  r->Check("mode", host.mode() == support::FileHost::kInitialMode,
           "opening did not give the host's mode value back");
  const std::optional<Bytes> codecPrivate = demuxer.CodecPrivate();
  const std::vector<Bytes> headers = HeadersOf(codecPrivate);
  PcmComparer comparer(&reference);
  const std::unique_ptr<ChainDecoder> chain = MakeDecoder(
      codecPrivate, headers, r->rate,
      [&](size_t link, const VorbisDecoder& decoder, const std::vector<int16_t>& pcm) {
        r->frames += static_cast<int64_t>(pcm.size()) / decoder.channels();
        if (reference.opened()) comparer.Feed(link, decoder, pcm);
      },
      r);
  const std::string chainProblem = ReadPackets(demuxer, host, headers, chain.get(), r, bytesRead);
  if (chain == nullptr) return;
  r->Check("links", chainProblem.empty(), chainProblem);
  if (!chainProblem.empty()) return;
  chain->Finish();
  r->rejectedPackets = chain->rejectedPackets();
  r->decodedLinks = static_cast<int64_t>(chain->links());
  if (!reference.opened()) return;
  r->compared = true;
  comparer.Finish(chain->links());
  r->referenceFrames = comparer.referenceFrames();
  const std::string problem = comparer.Problem();
  r->Check("pcm", problem.empty(), problem);
}

// The file, opened once for the reference side: its pages scanned, then
// read by libvorbisfile from the start. Closed when it goes.
class ReferenceFile {
 public:
  explicit ReferenceFile(const std::string& path) : file_(support::OpenFile(path, "rb")) {
    if (file_ == nullptr) openError_ = std::strerror(errno);
  }
  ~ReferenceFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ReferenceFile(const ReferenceFile&) = delete;
  ReferenceFile& operator=(const ReferenceFile&) = delete;

  std::FILE* get() const { return file_; }
  const std::string& openError() const { return openError_; }

 private:
  std::FILE* file_;
  std::string openError_;
};

}  // namespace

VerifyResult VerifyFile(const support::Plugin& plugin, const Input& input,
                        std::atomic<int64_t>* bytesRead) {
  VerifyResult r;
  r.file = input.label;
  const ReferenceFile file(input.path);
  if (file.get() == nullptr) {
    r.status = "error";
    r.problems.push_back("cannot open: " + file.openError());
    return r;
  }
  support::PageFacts pages;
  std::string scanProblem;
  try {
    pages = support::ScanPages(file.get());
  } catch (const support::Error& e) {
    scanProblem = e.what();
  }
  // Other files' records come and go on other threads.
  const int32_t liveBefore = VantrelLiveRecordsOnThread();
  try {
    if (!support::SeekFile(file.get(), 0)) throw support::Error("cannot read " + input.label);
    support::VorbisfileReader reference(file.get());
    Verify(plugin, input, reference, &r, bytesRead);
  } catch (const support::Error& e) {
    r.problems.push_back(e.what());
  }
  if (scanProblem.empty()) {
    r.notes = FileNotes(pages, PluginFacts{r.accepted, r.bitRate, r.duration});
  } else {
    r.problems.push_back(scanProblem);
  }
  const int32_t left = VantrelLiveRecordsOnThread() - liveBefore;
  r.Check("records", left == 0,
          fmt::format("{} records of the media-description library were not given back", left));
  if (r.status.empty() || !r.problems.empty()) r.status = r.problems.empty() ? "pass" : "fail";
  return r;
}

}  // namespace ogghost
