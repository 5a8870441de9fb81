// verify's check of packets: those the plug-in delivers against the file's
// own, from the page walk, read and decoded as they come.
#ifndef OGGHOST_VERIFY_PACKET_CHECK_H
#define OGGHOST_VERIFY_PACKET_CHECK_H

#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/file_host.h"
#include "oracle/page_scan.h"
#include "oracle/xiph_lacing.h"
#include "tools/ogghost/plugin_host/chain_decoder.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"
#include "tools/ogghost/verify/verify_file.h"

namespace ogghost {

using support::Bytes;

// The packets the plug-in delivers against the file's own, taken from the
// page walk in step with them, so that few are held at once: the first
// difference in their number, bytes or time.
class PacketCheck {
 public:
  PacketCheck(support::PageScan* scan, std::FILE* file) : scan_(scan), file_(file) {}

  // One delivered packet; returns the file's packet in its place, or null
  // where the file has no more.
  const support::FilePacket* Add(const Bytes& bytes, int64_t time) {
    const size_t index = delivered_++;
    if (!scan_->TakePacket(file_, &expected_)) return nullptr;
    ++taken_;
    if (!problem_.empty()) return &expected_;
    const auto size = static_cast<int64_t>(bytes.size());
    if (size != expected_.bytes) {
      problem_ =
          fmt::format("packet {}: {} bytes, the file's has {}", index, size, expected_.bytes);
    } else if (support::PacketHash(bytes.data(), bytes.size()) != expected_.hash) {
      problem_ = fmt::format("packet {}: its {} bytes differ from the file's", index, size);
    } else if (expected_.timeFixed && time != expected_.time) {
      problem_ = fmt::format("packet {}: time {}, its page's granule position gives {}", index,
                             time, expected_.time);
    }
    return &expected_;
  }

  // The end of the delivered packets: the file's others are counted and
  // the walk read to its end.
  void Finish() {
    support::FilePacket rest;
    while (scan_->TakePacket(file_, &rest)) ++taken_;
    scan_->Read(file_);
  }

  // Why the packets are not the file's; empty when they are.
  std::string Problem() const {
    if (!problem_.empty() || delivered_ == taken_) return problem_;
    return fmt::format("{} packets delivered, the file holds {}", delivered_, taken_);
  }

 private:
  support::PageScan* scan_;
  std::FILE* file_;
  size_t delivered_ = 0, taken_ = 0;
  support::FilePacket expected_;
  std::string problem_;
};

// A chain decoder over the codec private data's headers whose PCM goes to
// `sink`, or null with why in the "codec_private" check.
std::unique_ptr<ChainDecoder> MakeDecoder(const std::optional<Bytes>& codecPrivate,
                                          const std::vector<Bytes>& headers, int64_t rate,
                                          ChainDecoder::Sink sink, VerifyResult* r);

// Every packet the demuxer delivers: the first three against the codec
// private data's headers, all against the file's own packets, all counted
// as decode counts them (by the chain decoder; without one, by their kind
// alone) and decoded while the chain decoder takes them. Returns why a
// later link could not be decoded, or nothing.
std::string ReadPackets(Demuxer& demuxer, const support::FileHost& host,
                        const std::vector<Bytes>& headers, ChainDecoder* chain,
                        PacketCheck* packetCheck, VerifyResult* r, std::atomic<int64_t>* bytesRead);

}  // namespace ogghost

#endif  // OGGHOST_VERIFY_PACKET_CHECK_H
