extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <cstdio>

#include "bench/peers.h"

namespace bench {

namespace {

constexpr int kIoBlock = 4096;

// Read callback for libavformat. The 0 that Read gives at the end of the data is turned into
// AVERROR_EOF, because a custom input must not report the end as 0 bytes.
int AvRead(void* opaque, uint8_t* buffer, int size) {
  const int32_t got = static_cast<MemoryStream*>(opaque)->Read(buffer, size);
  return got == 0 ? AVERROR_EOF : got;
}

int64_t AvSeek(void* opaque, int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(opaque);
  if (whence & AVSEEK_SIZE) {
    ++s->counters.sizeQueries;
    return s->Size();
  }
  // The force bit is cleared so that whence can be compared with the plain SEEK_ values. With 5000
  // bytes, offset -100 and SEEK_END go to 4900.
  whence &= ~AVSEEK_FORCE;
  int64_t to = offset;
  if (whence == SEEK_CUR) to += s->Position();
  if (whence == SEEK_END) to += s->Size();
  s->SeekTo(to);
  return s->Position();
}

}  // namespace

AvDemuxer::AvDemuxer(MemoryStream* stream) : stream_(stream) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBlock));
  io_ = avio_alloc_context(buffer, kIoBlock, 0, stream, AvRead, nullptr, AvSeek);
  format_ = avformat_alloc_context();
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&format_, nullptr, av_find_input_format("ogg"), nullptr) < 0) {
    format_ = nullptr;  // freed by avformat_open_input
  }
  packet_ = av_packet_alloc();
}

AvDemuxer::~AvDemuxer() {
  av_packet_free(&packet_);
  if (format_ != nullptr) avformat_close_input(&format_);
  // libavformat may have replaced the buffer handed to avio_alloc_context, so the one io_ holds
  // now is freed, and before the context that points to it.
  if (io_ != nullptr) av_freep(&io_->buffer);
  avio_context_free(&io_);
}

Time100ns AvDemuxer::duration() const {
  return av_rescale(format_->duration, kUnitsPerSecond, AV_TIME_BASE);
}

bool AvDemuxer::ReadPacket(const uint8_t** data, int* size) {
  // The packet of the previous call is released here, so the data handed out stays valid only
  // until the next read.
  av_packet_unref(packet_);
  if (av_read_frame(format_, packet_) < 0) return false;
  *data = packet_->data;
  *size = packet_->size;
  return true;
}

DemuxTotals AvDemuxer::ReadAll() {
  DemuxTotals t;
  while (av_read_frame(format_, packet_) >= 0) {
    ++t.packets;
    t.bytes += packet_->size;
    av_packet_unref(packet_);
  }
  return t;
}

void AvDemuxer::Seek(Time100ns target) {
  const AVStream* s = format_->streams[0];
  // At a time base of 1/44100, a target of 15000000 (1.5 s) becomes 66150.
  const int64_t ts = av_rescale_q(target, AVRational{1, 10000000}, s->time_base);
  av_seek_frame(format_, 0, ts, AVSEEK_FLAG_BACKWARD);
}

}  // namespace bench
