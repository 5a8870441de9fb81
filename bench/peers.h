// The peers the plug-in is measured against, each over a MemoryStream:
// libvorbisfile (always) and FFmpeg's libavformat (when it was found at
// configure time: BENCH_HAVE_AVFORMAT). Kept apart on purpose: a peer
// measured against the plug-in shares no code with it.
#ifndef OGGDEMUX_BENCH_PEERS_H
#define OGGDEMUX_BENCH_PEERS_H

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <vector>

#include "bench/harness.h"
#include "oracle/vorbisfile_reader.h"

namespace bench {

// libvorbisfile through support's reader over the stream: ov_time_total for
// the duration, ov_time_seek_page / ov_time_seek on its file to seek.
class VorbisFile {
 public:
  explicit VorbisFile(MemoryStream* stream);  // opens and measures the duration
  VorbisFile(const VorbisFile&) = delete;
  VorbisFile& operator=(const VorbisFile&) = delete;

  bool ok() const { return ok_; }
  Time100ns duration() const { return duration_; }
  // Seeks and returns where decoding resumes (ov_pcm_tell), in 100 ns units.
  Time100ns SeekPage(Time100ns target);
  Time100ns SeekExact(Time100ns target);

 private:
  Time100ns Tell();
  support::VorbisfileReader reader_;
  bool ok_ = false;
  Time100ns duration_ = 0;
  int32_t rate_ = 0;
};

#if BENCH_HAVE_AVFORMAT
// libavformat's Ogg demuxer over a custom AVIOContext with 4096-byte reads,
// the input format given (no probing), av_read_frame, av_seek_frame.
class AvDemuxer {
 public:
  explicit AvDemuxer(MemoryStream* stream);  // avformat_open_input
  ~AvDemuxer();
  AvDemuxer(const AvDemuxer&) = delete;
  AvDemuxer& operator=(const AvDemuxer&) = delete;

  bool ok() const { return format_ != nullptr; }
  Time100ns duration() const;
  // The next packet; false at the end. *data/*size stay valid until the next
  // call.
  bool ReadPacket(const uint8_t** data, int* size);
  DemuxTotals ReadAll();
  // av_seek_frame on the audio stream, backwards (to a point at or before
  // the target, as a player asks).
  void Seek(Time100ns target);

 private:
  struct AVFormatContext* format_ = nullptr;
  struct AVIOContext* io_ = nullptr;
  struct AVPacket* packet_ = nullptr;
  MemoryStream* stream_;
};
#endif

}  // namespace bench

#endif  // OGGDEMUX_BENCH_PEERS_H
