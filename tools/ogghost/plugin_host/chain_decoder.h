// The packets a demuxer delivers decoded link by link, as a host decodes a
// chained file: each link with its own headers.
#ifndef OGGHOST_CHAIN_DECODER_H
#define OGGHOST_CHAIN_DECODER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "oracle/page_scan.h"
#include "oracle/vorbis_decoder.h"

namespace ogghost {

// The granule position a packet's time was made from, or -1. The plug-in
// stamps a packet whose granule position is above 0 with granulepos x 10^7
// / rate, truncated; below 10^7 Hz distinct granule positions give distinct
// times, so the smallest granule position with that time is the one.
int64_t GranuleOfTime(int64_t time, int64_t rate);

// The packets a demuxer delivers from byte 0, decoded link by link: the
// first link with the headers of the codec private data, and each later
// link of a chained file with the three headers the plug-in delivers ahead
// of its audio. Each audio packet is decoded once the next packet shows
// whether it ends its link, so that libvorbis trims the link's end to its
// final granule position, flag or not.
class ChainDecoder {
 public:
  // PCM as it is completed: the link's number (0 the first), the decoder
  // of that link, the samples interleaved in Vorbis channel order.
  using Sink =
      std::function<void(size_t link, const VorbisDecoder& decoder, const std::vector<int16_t>&)>;

  // `headers` from the codec private data; `timeRate`, the sample rate the
  // plug-in's times are in (the description's). Throws Error when libvorbis
  // rejects the headers.
  ChainDecoder(const std::vector<Bytes>& headers, int64_t timeRate, Sink sink);

  // Which of the file's Vorbis identification headers, in order, begin a
  // link (those on a beginning-of-stream page), as the page walk finds them
  // (support::PageOddities::linkStarts), all at once or each before its
  // header is added; the others repeat the headers inside a link, and
  // decoding goes on past them with the link's decoder, as libvorbisfile
  // does. Where it is not given, an identification header after a link's
  // headers or audio begins the next link.
  void KnowLinkStarts(std::vector<bool> startsLink) { startsLink_ = std::move(startsLink); }
  void KnowLinkStart(bool startsLink) { startsLink_.push_back(startsLink); }

  // One delivered packet and its time (-1: none), with the file's own
  // packet in its place as the page walk gives it, when known. The file's
  // packet, where its bytes are these, gives the granule position and the
  // end-of-stream flag libogg would give this one (a time tells neither a
  // granule position of 0 or below nor the flag); otherwise the time gives
  // the granule position. Throws Error when a later link's headers are
  // incomplete or rejected.
  void Add(const Bytes& packet, int64_t time, const support::FilePacket* own = nullptr);
  // The end of the data: the last packet held is decoded as the end of its
  // link.
  void Finish();

  const VorbisDecoder& first() const { return *first_; }
  size_t links() const { return link_ + 1; }
  int64_t packets() const { return packets_; }
  int64_t headerPackets() const { return headerPackets_; }
  int64_t audioPackets() const { return audioPackets_; }
  int64_t rejectedPackets() const { return rejectedPackets_; }

 private:
  void DecodeHeld(bool endOfLink);
  void StartLink();

  int64_t timeRate_;
  Sink sink_;
  std::unique_ptr<VorbisDecoder> first_;
  std::unique_ptr<VorbisDecoder> later_;  // the current link's, from link 1 on
  VorbisDecoder* current_ = nullptr;
  size_t link_ = 0;
  int linkHeaders_ = 0;  // header packets delivered for the current link
  bool linkAudio_ = false;
  std::vector<bool> startsLink_;
  size_t identifications_ = 0;      // delivered so far
  bool repeating_ = false;          // within a repeated header set
  std::vector<Bytes> nextHeaders_;  // the next link's, while they come
  bool held_ = false;
  Bytes heldPacket_;
  int64_t heldGranule_ = -1;
  bool heldEnd_ = false;  // it ends an end-of-stream page
  std::vector<int16_t> pcm_;
  int64_t packets_ = 0, headerPackets_ = 0, audioPackets_ = 0, rejectedPackets_ = 0;
};

}  // namespace ogghost

#endif  // OGGHOST_CHAIN_DECODER_H
