#include <cstdio>

#include "bench/peers.h"

namespace bench {

namespace {

size_t VfRead(void* ptr, size_t size, size_t count, void* source) {
  const int64_t want = static_cast<int64_t>(size * count);
  const int32_t got = static_cast<MemoryStream*>(source)->Read(ptr, want);
  return size == 0 ? 0 : static_cast<size_t>(got) / size;
}

int VfSeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(source);
  int64_t to = offset;
  if (whence == SEEK_CUR) to += s->Position();
  if (whence == SEEK_END) to += s->Size();
  s->SeekTo(to);
  return 0;
}

long VfTell(void* source) {
  return static_cast<long>(static_cast<MemoryStream*>(source)->Position());
}

int VfClose(void*) { return 0; }

}  // namespace

VorbisFile::VorbisFile(MemoryStream* stream) {
  const ov_callbacks callbacks{VfRead, VfSeek, VfClose, VfTell};
  ok_ = ov_open_callbacks(stream, &file_, nullptr, 0, callbacks) == 0;
  if (!ok_) return;
  duration_ = static_cast<Time100ns>(ov_time_total(&file_, -1) * 1e7);
  rate_ = static_cast<int32_t>(ov_info(&file_, -1)->rate);
}

VorbisFile::~VorbisFile() {
  if (ok_) ov_clear(&file_);
}

Time100ns VorbisFile::Tell() { return ov_pcm_tell(&file_) * kUnitsPerSecond / rate_; }

Time100ns VorbisFile::SeekPage(Time100ns target) {
  ov_time_seek_page(&file_, static_cast<double>(target) / 1e7);
  return Tell();
}

Time100ns VorbisFile::SeekExact(Time100ns target) {
  ov_time_seek(&file_, static_cast<double>(target) / 1e7);
  return Tell();
}

}  // namespace bench
