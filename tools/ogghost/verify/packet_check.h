// verify's check of packets: those the plug-in delivers against the file's
// own, from the page walk.
#ifndef OGGHOST_VERIFY_PACKET_CHECK_H
#define OGGHOST_VERIFY_PACKET_CHECK_H

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "oracle/page_scan.h"
#include "oracle/xiph_lacing.h"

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

}  // namespace ogghost

#endif  // OGGHOST_VERIFY_PACKET_CHECK_H
