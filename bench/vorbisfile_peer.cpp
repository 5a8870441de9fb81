/*
 * Lets libvorbisfile read a MemoryStream through C callbacks, and converts its seconds and PCM
 * positions to and from 100 ns units. The constructor takes the duration and rate only if opening
 * succeeded. Tell divides by that rate, so seek only when ok() is true.
 */
#include <cstdio>

#include "bench/peers.h"

namespace bench {

namespace {

size_t VfRead(void* ptr, size_t size, size_t count, void* source) {
  const int64_t want = static_cast<int64_t>(size * count);
  const int32_t got = static_cast<MemoryStream*>(source)->Read(ptr, want);
  // Counts whole items, as fread does: 10 bytes at size 4 give 2.
  return size == 0 ? 0 : static_cast<size_t>(got) / size;
}

int VfSeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(source);
  int64_t to = offset;
  if (whence == SEEK_CUR) to += s->Position();
  // An offset of -100 from the end of 5000 bytes gives 4900; SEEK_SET uses the offset unchanged.
  if (whence == SEEK_END) to += s->Size();
  s->SeekTo(to);
  return 0;
}

long VfTell(void* source) {
  return static_cast<long>(static_cast<MemoryStream*>(source)->Position());
}

int VfClose(void*) { return 0; }

}  // namespace

VorbisFile::VorbisFile(MemoryStream* stream)
    : reader_(stream, ov_callbacks{VfRead, VfSeek, VfClose, VfTell}) {
  ok_ = reader_.opened();
  if (!ok_) return;
  duration_ = static_cast<Time100ns>(reader_.timeTotal() * 1e7);
  rate_ = reader_.rate();
}

// libvorbisfile's own seeks are what is measured: called on its file.
Time100ns VorbisFile::Tell() { return ov_pcm_tell(reader_.file()) * kUnitsPerSecond / rate_; }

Time100ns VorbisFile::SeekPage(Time100ns target) {
  ov_time_seek_page(reader_.file(), static_cast<double>(target) / 1e7);
  return Tell();
}

Time100ns VorbisFile::SeekExact(Time100ns target) {
  ov_time_seek(reader_.file(), static_cast<double>(target) / 1e7);
  return Tell();
}

}  // namespace bench
