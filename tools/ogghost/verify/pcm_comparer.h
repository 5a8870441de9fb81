// verify's comparison of PCM: the plug-in's packets decoded, against
// libvorbisfile's own decode of the file, link by link as both come, in
// constant memory.
#ifndef OGGHOST_VERIFY_PCM_COMPARER_H
#define OGGHOST_VERIFY_PCM_COMPARER_H

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oracle/page_scan.h"
#include "oracle/vorbis_decoder.h"
#include "oracle/vorbisfile_reader.h"
#include "tools/ogghost/text/text.h"
#include "tools/ogghost/verify/vorbisfile_limits.h"

namespace ogghost {

// A polynomial hash of a link's interleaved samples, with the hashes of its
// prefixes that end on a frame within kKeptFrames of the start or of a
// marked frame: enough to tell at the end, in constant memory, whether one
// link's PCM is another's with frames cut out at its start or at a frame
// where the two part.
class PcmHash {
 public:
  static constexpr int64_t kKeptFrames = 65536;

  explicit PcmHash(int channels) : channels_(channels > 0 ? channels : 1) {}

  void Add(const int16_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      value_ = value_ * kBase + static_cast<uint16_t>(data[i]);
      if (++samples_ % channels_ != 0) continue;
      boundary_ = value_;
      if (static_cast<int64_t>(start_.size()) <= kKeptFrames) start_.push_back(value_);
      if (marked_ && static_cast<int64_t>(window_.size()) <= kKeptFrames) window_.push_back(value_);
    }
  }
  // Keeps the prefixes from the frame the samples added so far are in.
  void Mark() {
    marked_ = true;
    mark_ = samples_ / channels_;
    window_.assign(1, boundary_);
  }
  // Whether frames [from, to) of this PCM are frames [otherFrom, ...) of
  // `other`'s, as many; `to` -1: to the end.
  bool RangeIs(int64_t from, int64_t to, const PcmHash& other, int64_t otherFrom) const {
    if (to < 0) to = samples_ / channels_;
    const int64_t n = to - from;
    if (n < 0 || channels_ != other.channels_ || other.samples_ / channels_ < otherFrom + n) {
      return false;
    }
    const std::optional<uint64_t> a = Range(from, to), b = other.Range(otherFrom, otherFrom + n);
    return a && b && *a == *b;
  }
  // Whether `shorter` is this PCM with `cut` frames taken out at `frame`.
  bool CutTo(const PcmHash& shorter, int64_t frame, int64_t cut) const {
    const std::optional<uint64_t> before = Prefix(frame), through = Prefix(frame + cut);
    if (!before || !through || cut <= 0 || channels_ != shorter.channels_ ||
        samples_ - shorter.samples_ != cut * channels_) {
      return false;
    }
    const uint64_t rest = value_ - *through * Power(samples_ - (frame + cut) * channels_);
    return *before * Power(shorter.samples_ - frame * channels_) + rest == shorter.value_;
  }

 private:
  static constexpr uint64_t kBase = 0x9e3779b97f4a7c15ull;  // odd: a unit modulo 2^64

  // kBase to the power `n`, modulo 2^64.
  static uint64_t Power(int64_t n) {
    uint64_t result = 1, base = kBase;
    for (auto e = static_cast<uint64_t>(n); e > 0; e >>= 1, base *= base) {
      if (e & 1) result *= base;
    }
    return result;
  }
  // The hash of frames [from, to), where the prefixes are kept.
  std::optional<uint64_t> Range(int64_t from, int64_t to) const {
    const std::optional<uint64_t> before = from * channels_ == samples_ ? value_ : Prefix(from);
    const std::optional<uint64_t> through = to * channels_ == samples_ ? value_ : Prefix(to);
    if (!before || !through) return std::nullopt;
    return *through - *before * Power((to - from) * channels_);
  }
  std::optional<uint64_t> Prefix(int64_t frame) const {
    if (frame >= 0 && frame < static_cast<int64_t>(start_.size())) {
      return start_[static_cast<size_t>(frame)];
    }
    if (marked_ && frame >= mark_ && frame - mark_ < static_cast<int64_t>(window_.size())) {
      return window_[static_cast<size_t>(frame - mark_)];
    }
    return std::nullopt;
  }

  int64_t channels_;
  uint64_t value_ = 0, boundary_ = 0;
  int64_t samples_ = 0;
  std::vector<uint64_t> start_{0};  // the prefix of 0 frames is empty
  bool marked_ = false;
  int64_t mark_ = 0;
  std::vector<uint64_t> window_;
};

// Compares the PCM the plug-in's packets decode to with libvorbisfile's,
// link by link as libvorbisfile tells them, as both come: the first
// differing frame, the frames of each, and for the first link whether one
// is the other with frames cut out at its start or at that first
// difference (PcmHash).
class PcmComparer {
 public:
  // `pages`, the walk's facts so far, tells which of libvorbisfile's links
  // holds each of ours.
  PcmComparer(support::VorbisfileReader* reference, const support::PageFacts* pages)
      : reference_(reference), pages_(pages) {}

  // PCM of our link `link` decoded from the plug-in's packets; the walk has
  // passed the link's first page by then.
  void Feed(size_t link, const VorbisDecoder& decoder, const std::vector<int16_t>& ours) {
    if (link >= linkMap_.size()) linkMap_ = ReferenceLinks(*pages_, link + 1);
    const size_t target = linkMap_[link];
    // Refill() grows links_ when libvorbisfile reaches a later link first,
    // so the link's entry is looked up again after each one, never held.
    {
      LinkPcm& l = At(target);
      l.rate = decoder.rate();
      l.channels = decoder.channels();
      if (l.comparison.ours.empty() || l.comparison.ours.back() != link) {
        l.comparison.ours.push_back(link);
        l.comparison.oursLinkFrames.push_back(0);
      }
      l.comparison.oursLinkFrames.back() += static_cast<int64_t>(ours.size()) / l.channels;
      l.ours += static_cast<int64_t>(ours.size());
      if (target == 0 && !l.oursHash) l.oursHash = std::make_unique<PcmHash>(l.channels);
    }
    const int channels = decoder.channels();
    const bool sameChannels = channels == reference_->channels(static_cast<long>(target));
    size_t at = 0;
    while (at < ours.size()) {
      if (next_ == buffer_.size() && !Refill()) break;  // libvorbisfile has ended
      if (bufferLink_ > target) break;                  // and this link with it
      if (bufferLink_ < target) {                       // an earlier link it has more of
        HashReference(buffer_.size() - next_);
        next_ = buffer_.size();
        continue;
      }
      size_t take = std::min(ours.size() - at, buffer_.size() - next_);
      LinkPcm& l = links_[target];
      LinkComparison& c = l.comparison;
      if (sameChannels && c.firstDifference < 0) {
        const auto from = ours.begin() + static_cast<std::ptrdiff_t>(at);
        const auto to = from + static_cast<std::ptrdiff_t>(take);
        const size_t i = static_cast<size_t>(
            std::mismatch(from, to, buffer_.begin() + static_cast<std::ptrdiff_t>(next_)).first -
            from);
        if (i < take) {
          const int64_t sample = chunkStart_ + static_cast<int64_t>(next_ + i);
          c.firstDifference = sample / channels;
          c.firstDifferenceText = fmt::format("channel {} ({} against {})", sample % channels,
                                              ours[at + i], buffer_[next_ + i]);
          HashOurs(l, ours.data() + at, i);
          HashReference(i);
          at += i;
          next_ += i;
          take -= i;
          if (l.oursHash) l.oursHash->Mark();
          if (l.referenceHash) l.referenceHash->Mark();
        }
      }
      HashOurs(l, ours.data() + at, take);
      HashReference(take);
      at += take;
      next_ += take;
    }
    HashOurs(links_[target], ours.data() + at, ours.size() - at);
  }

  // Reads the rest of libvorbisfile's PCM, counting it, and sets each
  // link's comparison.
  void Finish() {
    do {
      HashReference(buffer_.size() - next_);
      next_ = buffer_.size();
    } while (Refill());
    for (size_t i = 0; i < links_.size(); ++i) {
      LinkPcm& l = links_[i];
      LinkComparison& c = l.comparison;
      c.oursFrames = l.channels > 0 ? l.ours / l.channels : 0;
      c.referenceFrames = ReferenceFrames(i);
      if (!l.oursHash || !l.referenceHash || l.channels != reference_->channels(0)) continue;
      const int64_t more = c.referenceFrames - c.oursFrames;
      const PcmHash& longer = more < 0 ? *l.oursHash : *l.referenceHash;
      const PcmHash& shorter = more < 0 ? *l.referenceHash : *l.oursHash;
      const int64_t cut = more < 0 ? -more : more;
      c.shifted = longer.CutTo(shorter, 0, cut);
      c.cutAtDifference = c.firstDifference >= 0 && longer.CutTo(shorter, c.firstDifference, cut);
      // libvorbis trims a start from the PCM of the packet with the first
      // granule position: libvorbisfile's frames [drop, at) are our first
      // ones, and from `at` on the two are one.
      const support::PageFacts& pages = *pages_;
      const int64_t drop = pages.samplesBefore - pages.firstGranule;
      const int64_t at = pages.samplesBefore - pages.lastPacketFrames;
      if (i == 0 && more == 0 && pages.granuleKnown && drop > 0 && drop <= pages.lastPacketFrames &&
          at >= drop && l.referenceHash->RangeIs(drop, at, *l.oursHash, 0) &&
          l.referenceHash->RangeIs(at, -1, *l.oursHash, at)) {
        c.startTrimmedAt = at;
      }
    }
  }

  int64_t referenceFrames() const {
    int64_t frames = 0;
    for (size_t i = 0; i < links_.size(); ++i) frames += ReferenceFrames(i);
    return frames;
  }

  size_t links() const { return links_.size(); }
  const LinkComparison& comparison(size_t link) const { return links_[link].comparison; }
  // The link's format against libvorbisfile's; empty when they agree or
  // there is no PCM of ours to judge.
  std::string FormatProblem(size_t link) const {
    const LinkPcm& l = links_[link];
    const auto i = static_cast<long>(link);
    if (l.channels == 0) return {};
    if (i >= reference_->links()) return "libvorbisfile finds no such link";
    if (l.rate != reference_->rate(i) || l.channels != reference_->channels(i)) {
      return fmt::format("{} Hz, {}, libvorbisfile {} Hz, {}", l.rate,
                         CountOf(l.channels, "channel"), reference_->rate(i),
                         CountOf(reference_->channels(i), "channel"));
    }
    return {};
  }

 private:
  struct LinkPcm {
    int rate = 0, channels = 0;       // ours; 0 before any PCM
    int64_t ours = 0, reference = 0;  // samples
    LinkComparison comparison;
    std::unique_ptr<PcmHash> oursHash, referenceHash;  // the first link's only
  };

  void HashOurs(LinkPcm& l, const int16_t* samples, size_t count) {
    if (l.oursHash) l.oursHash->Add(samples, count);
  }
  // The next `count` samples of the buffer, as they are taken.
  void HashReference(size_t count) {
    if (count == 0 || bufferLink_ >= links_.size()) return;
    const std::unique_ptr<PcmHash>& hash = links_[bufferLink_].referenceHash;
    if (hash) hash->Add(buffer_.data() + next_, count);
  }

  LinkPcm& At(size_t link) {
    if (links_.size() <= link) links_.resize(link + 1);
    return links_[link];
  }

  int64_t ReferenceFrames(size_t link) const {
    const int channels = reference_->channels(static_cast<long>(link));
    return channels > 0 ? links_[link].reference / channels : 0;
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
    if (bufferLink_ == 0 && !l.referenceHash) {
      l.referenceHash = std::make_unique<PcmHash>(reference_->channels(0));
    }
    return true;
  }

  support::VorbisfileReader* reference_;
  const support::PageFacts* pages_;
  std::vector<size_t> linkMap_;  // ours to libvorbisfile's
  std::vector<LinkPcm> links_;
  std::vector<int16_t> buffer_;
  size_t next_ = 0;
  size_t bufferLink_ = 0;
  int64_t chunkStart_ = 0;  // the link's samples before the buffer
  bool referenceEnded_ = false;
};

}  // namespace ogghost

#endif  // OGGHOST_VERIFY_PCM_COMPARER_H
