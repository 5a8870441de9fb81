/*
 * Decodes delivered packets one step behind their arrival: Add holds each audio packet until the
 * next packet or Finish shows whether it was its link's last. Header packets drive the change of
 * links: an identification header may close the current link, and the third header gathered for a
 * later link creates its decoder. PCM leaves through the sink, tagged with its link's number.
 */
#include "tools/ogghost/plugin_host/chain_decoder.h"

#include <climits>
#include <string>
#include <utility>

#include "host/host_stream.h"
#include "hostkit/error.h"
#include "oracle/vorbis_headers.h"

namespace ogghost {

int64_t GranuleOfTime(int64_t time, int64_t rate) {
  if (time < 0 || rate <= 0 || rate >= kUnitsPerSecond) return -1;
  const int64_t whole = time / kUnitsPerSecond, part = time % kUnitsPerSecond;
  if (whole > (INT64_MAX - rate) / rate) return -1;  // not a product that fitted
  // Rounds up to undo the truncation in the stamp. At 44100 Hz granule 1 is stamped 226, and (226
  // * 44100 + 9999999) / 10^7 gives 1 again. Splitting off whole seconds keeps the products small,
  // and the last term is at most rate, which the check above leaves room for.
  return whole * rate + (part * rate + kUnitsPerSecond - 1) / kUnitsPerSecond;
}

ChainDecoder::ChainDecoder(const std::vector<Bytes>& headers, int64_t timeRate, Sink sink)
    : timeRate_(timeRate),
      sink_(std::move(sink)),
      first_(std::make_unique<VorbisDecoder>(headers)),
      current_(first_.get()) {}

void ChainDecoder::Add(const Bytes& packet, int64_t time, const support::FilePacket* own) {
  ++packets_;
  if (IsVorbisHeader(packet)) {
    ++headerPackets_;
    // An identification header after the current link's own headers or
    // audio begins the next link of a chained file.
    const bool identification = packet[0] == 1;
    const size_t which = identification ? identifications_++ : 0;
    // Repeated headers leave the held packet and the decoder untouched. An identification header
    // beyond the known list falls through to the rule below.
    if (identification && which < startsLink_.size() && !startsLink_[which]) {
      repeating_ = true;
      return;
    }
    if (identification) repeating_ = false;
    if (repeating_) return;  // the rest of a repeated header set
    // The file's very first identification header fails this test, as nothing has been counted
    // yet, so link 0 keeps the decoder built in the constructor.
    if (identification && (linkAudio_ || linkHeaders_ >= 3)) {
      // Must come before link_ and current_ change: the held packet belongs to the old link's
      // decoder and number.
      if (held_) DecodeHeld(true);
      ++link_;
      linkHeaders_ = 0;
      linkAudio_ = false;
      current_ = nullptr;
      later_.reset();
      nextHeaders_.clear();
    }
    ++linkHeaders_;
    // Null only between a later link's start and its third header; link 0 does not gather its
    // headers here.
    if (current_ == nullptr) {
      nextHeaders_.push_back(packet);
      if (nextHeaders_.size() == 3) StartLink();
    }
    return;
  }
  ++audioPackets_;
  if (current_ == nullptr) {
    throw support::Error("link " + std::to_string(link_ + 1) + " has " +
                         std::to_string(nextHeaders_.size()) +
                         " of its three headers before its audio");
  }
  linkAudio_ = true;
  // Another audio packet in the same link proves the held one was not the last.
  if (held_) DecodeHeld(false);
  heldPacket_ = packet;
  // The file's packet is believed only if size and hash both match; otherwise the time stands in
  // and no end-of-stream flag is assumed.
  const bool known = own != nullptr && own->bytes == static_cast<int64_t>(packet.size()) &&
                     own->hash == support::PacketHash(packet.data(), packet.size());
  heldGranule_ = known ? own->granulepos : GranuleOfTime(time, timeRate_);
  heldEnd_ = known && own->endOfStream;
  held_ = true;
}

void ChainDecoder::Finish() {
  if (held_) DecodeHeld(true);
}

void ChainDecoder::StartLink() {
  later_ = std::make_unique<VorbisDecoder>(nextHeaders_, link_);
  current_ = later_.get();
  nextHeaders_.clear();
}

void ChainDecoder::DecodeHeld(bool endOfLink) {
  // A packet the decoder refuses is counted, and decoding goes on. At a link's end, Finish can add
  // samples to the same buffer, so the sink gets them in one call.
  held_ = false;
  pcm_.clear();
  if (!current_->Decode(heldPacket_, heldGranule_, heldEnd_ || endOfLink, &pcm_)) {
    ++rejectedPackets_;
  }
  if (endOfLink) current_->Finish(&pcm_);
  if (!pcm_.empty()) sink_(link_, *current_, pcm_);
}

}  // namespace ogghost
