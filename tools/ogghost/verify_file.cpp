#include "tools/ogghost/verify_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "tools/ogghost/error.h"
#include "tools/ogghost/file_host.h"
#include "tools/ogghost/plugin_calls.h"
#include "tools/ogghost/vorbis_decoder.h"
#include "vantrel/vantrel.h"

namespace ogghost {

namespace {

// The largest difference between the plug-in's duration and libvorbisfile's
// that verify accepts, in seconds.
constexpr double kDurationTolerance = 0.001;

// Compares the PCM the plug-in's packets decode to with libvorbisfile's, as
// both come, over the length libvorbisfile produces.
class PcmComparer {
 public:
  PcmComparer(VorbisfileReader* reference, int channels)
      : reference_(reference), channels_(channels > 0 ? channels : 1) {}

  void Feed(const std::vector<int16_t>& ours) {
    oursSamples_ += static_cast<int64_t>(ours.size());
    size_t at = 0;
    while (at < ours.size() && !referenceEnded_) {
      if (next_ == buffer_.size()) Refill();
      if (referenceEnded_) break;
      const size_t take = std::min(ours.size() - at, buffer_.size() - next_);
      if (!mismatch_) {
        for (size_t i = 0; i < take; ++i) {
          if (ours[at + i] != buffer_[next_ + i]) {
            const int64_t sample = compared_ + static_cast<int64_t>(i);
            mismatch_ = fmt::format(
                "PCM differs from libvorbisfile's at frame {}, channel {} ({} against {})",
                sample / channels_, sample % channels_, ours[at + i], buffer_[next_ + i]);
            break;
          }
        }
      }
      compared_ += static_cast<int64_t>(take);
      at += take;
      next_ += take;
    }
  }

  // Reads the rest of libvorbisfile's PCM, counting it.
  void Finish() {
    while (!referenceEnded_) {
      next_ = buffer_.size();
      Refill();
    }
  }

  int64_t oursFrames() const { return oursSamples_ / channels_; }
  int64_t referenceFrames() const { return referenceSamples_ / channels_; }
  // The first difference, or a shortfall; empty when the PCM matches.
  std::string Problem() const {
    if (mismatch_) return *mismatch_;
    if (reference_->failed()) return "libvorbisfile fails while decoding";
    if (oursSamples_ < referenceSamples_) {
      return fmt::format("decodes to {} frames, libvorbisfile to {}", oursFrames(),
                         referenceFrames());
    }
    return {};
  }

 private:
  void Refill() {
    buffer_.resize(1 << 16);
    const size_t got = reference_->Read(buffer_.data(), buffer_.size());
    buffer_.resize(got);
    next_ = 0;
    referenceSamples_ += static_cast<int64_t>(got);
    if (got == 0) referenceEnded_ = true;
  }

  VorbisfileReader* reference_;
  int64_t channels_;
  std::vector<int16_t> buffer_;
  size_t next_ = 0;
  bool referenceEnded_ = false;
  int64_t oursSamples_ = 0;
  int64_t referenceSamples_ = 0;
  int64_t compared_ = 0;
  std::optional<std::string> mismatch_;
};

void Verify(const Plugin& plugin, const Input& input, VerifyResult* r) {
  VorbisfileReader reference(input.path);
  r->referenceOpened = reference.opened();
  r->referenceRate = reference.rate();
  r->referenceChannels = reference.channels();
  r->referenceBitRate = reference.nominalBitRate();
  r->referenceDuration = reference.opened() ? reference.timeTotal() : 0;
  r->links = reference.links();

  FileHost host(input.path);
  const std::optional<DescriptionInfo> description = Probe(plugin, host);
  r->accepted = description.has_value();
  if (!description) {
    if (!reference.opened()) {
      r->status = "not-vorbis";
      return;
    }
    r->Check("accepted", false, "the plug-in rejects a file libvorbisfile reads");
    return;
  }
  r->Check("accepted", true, "");
  r->Check("vorbisfile", reference.opened(),
           fmt::format("libvorbisfile cannot read a file the plug-in accepts ({})",
                       reference.openError()));
  r->duration = description->duration;
  const StreamInfo* stream = description->streams.empty() ? nullptr : &description->streams[0];
  if (stream == nullptr) {
    r->Check("stream", false, "the description has no stream");
  } else {
    r->rate = stream->sampleRate;
    r->channels = stream->channels;
    r->bitRate = stream->bitRate;
  }
  if (reference.opened() && stream != nullptr) {
    r->Check("rate", r->rate == reference.rate(),
             fmt::format("rate {} Hz, libvorbisfile {} Hz", r->rate, reference.rate()));
    r->Check("channels", r->channels == reference.channels(),
             fmt::format("{} channels, libvorbisfile {}", r->channels, reference.channels()));
    r->Check("bitRate", r->bitRate == reference.nominalBitRate(),
             fmt::format("nominal bit rate {}, libvorbisfile {}", r->bitRate,
                         reference.nominalBitRate()));
    r->Check("duration", std::fabs(r->duration - reference.timeTotal()) <= kDurationTolerance,
             fmt::format("duration {:.6f} s, ov_time_total {:.6f} s", r->duration,
                         reference.timeTotal()));
  }

  Demuxer demuxer(plugin, host);
  r->Check("mode", host.mode() == FileHost::kInitialMode,
           "opening did not give the host's mode value back");
  const std::optional<Bytes> codecPrivate = demuxer.CodecPrivate();
  const std::vector<Bytes> headers = HeadersOf(codecPrivate);
  std::unique_ptr<VorbisDecoder> decoder;
  std::string decoderProblem;
  if (!codecPrivate) {
    decoderProblem = "GetCodecPrivate returned nothing";
  } else if (headers.empty()) {
    decoderProblem = "the codec private data is not Xiph-laced";
  } else {
    try {
      decoder = std::make_unique<VorbisDecoder>(headers);
    } catch (const Error& e) {
      decoderProblem = e.what();
    }
  }
  r->Check("codecPrivate", decoder != nullptr, decoderProblem);

  const bool comparable =
      decoder != nullptr && reference.opened() && decoder->channels() == reference.channels();
  PcmComparer comparer(&reference, decoder != nullptr ? decoder->channels() : 1);
  bool headersMatch = headers.size() == 3;
  Packet packet;
  std::vector<int16_t> pcm;
  while (demuxer.Read(&packet)) {
    const int64_t index = r->packets++;
    if (index < 3) {
      if (static_cast<size_t>(index) >= headers.size() ||
          packet.bytes != headers[static_cast<size_t>(index)]) {
        headersMatch = false;
      }
      continue;
    }
    ++r->audioPackets;
    if (decoder == nullptr) continue;
    pcm.clear();
    if (!decoder->Decode(packet.bytes, &pcm)) ++r->rejectedPackets;
    if (comparable) comparer.Feed(pcm);
    r->frames += static_cast<int64_t>(pcm.size()) / decoder->channels();
  }
  if (r->packets < 3) headersMatch = false;
  r->Check("headers", headersMatch,
           "the first packets delivered are not the headers in the codec private data");
  if (comparable) {
    comparer.Finish();
    r->referenceFrames = comparer.referenceFrames();
    const std::string problem = comparer.Problem();
    r->Check("pcm", problem.empty(), problem);
  } else if (decoder != nullptr && reference.opened()) {
    r->Check("pcm", false, "no PCM comparison: the channel counts differ");
  }
}

}  // namespace

VerifyResult VerifyFile(const Plugin& plugin, const Input& input) {
  VerifyResult r;
  r.file = input.label;
  const int32_t liveBefore = VantrelLiveRecords();
  try {
    Verify(plugin, input, &r);
  } catch (const Error& e) {
    r.problems.push_back(e.what());
  }
  try {
    r.notes = FileNotes(input.path, PluginFacts{r.accepted, r.bitRate, r.duration});
  } catch (const Error& e) {
    r.problems.push_back(e.what());
  }
  const int32_t left = VantrelLiveRecords() - liveBefore;
  r.Check("records", left == 0,
          fmt::format("{} records of the media-description library were not given back", left));
  if (r.status.empty() || !r.problems.empty()) r.status = r.problems.empty() ? "pass" : "fail";
  return r;
}

}  // namespace ogghost
