// libvorbisfile's own reading of a file, the reference the plug-in's packets
// are judged against: the links' formats and durations, and the PCM link by
// link (ov_open_callbacks, ov_info, ov_time_total, ov_read). Every part of
// the project that asks libvorbisfile opens it here.
#ifndef OGGDEMUX_ORACLE_VORBISFILE_READER_H
#define OGGDEMUX_ORACLE_VORBISFILE_READER_H

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace support {

class VorbisfileReader {
 public:
  // A reader given no file: never opened.
  VorbisfileReader() = default;
  // The file at `path`; throws Error when it cannot be opened. Whether
  // libvorbisfile reads it is `opened()`.
  explicit VorbisfileReader(const std::string& path);
  // An open file, read from where it stands; the caller closes it after
  // the reader is gone.
  explicit VorbisfileReader(std::FILE* file);
  // The same file as if it held only the byte ranges `kept` ([first,
  // second), in order, apart), one after another: libvorbisfile reads,
  // seeks and finds its end in them alone.
  VorbisfileReader(std::FILE* file, const std::vector<std::pair<int64_t, int64_t>>& kept);
  // `size` bytes at `data`, which must outlive the reader.
  VorbisfileReader(const uint8_t* data, size_t size);
  // Any source read through `callbacks` (their close_func, if any, is
  // called by ov_clear).
  VorbisfileReader(void* source, const ov_callbacks& callbacks);
  ~VorbisfileReader();
  VorbisfileReader(const VorbisfileReader&) = delete;
  VorbisfileReader& operator=(const VorbisfileReader&) = delete;

  bool opened() const { return opened_; }
  int openError() const { return openError_; }  // ov_open_callbacks' result
  int rate() const { return rate(0); }          // of the first link
  int channels() const { return channels(0); }
  // Of link `link`; 0 for a link the file does not have.
  int rate(long link) const;
  int channels(long link) const;
  double timeTotal(long link) const;  // ov_time_total of one link
  long nominalBitRate() const { return nominalBitRate_; }
  double timeTotal() const { return timeTotal_; }  // OV_EINVAL when unknown
  long links() const { return links_; }
  int holes() const { return holes_; }

  // Up to `count` interleaved 16-bit samples (a whole number of frames) of
  // one link into `out`, and that link's number into `link`; 0 at the end,
  // or when libvorbisfile fails, which `failed()` then tells. Holes in the
  // data are counted and passed over.
  size_t Read(int16_t* out, size_t count, long* link);
  bool failed() const { return failed_; }

  // Up to `frames` frames of one link as floats, one array per channel
  // (libvorbisfile's own, valid until the next read) into `pcm`, and that
  // link's number into `link`; 0 at the end or when libvorbisfile fails.
  // Holes are counted and passed over.
  long ReadFloat(float*** pcm, int frames, long* link);

  // The open file, for callers that time libvorbisfile's own calls (the
  // benchmark's seeks); null when it did not open.
  OggVorbis_File* file() { return opened_ ? &vf_ : nullptr; }

 private:
  void Open(void* source, const ov_callbacks& callbacks);
  // `read` (one ov_read call) again while it reports a hole, counting
  // them; a negative result other than a hole marks the reader failed.
  long PastHoles(const std::function<long()>& read);

  struct Memory {
    const uint8_t* data = nullptr;
    size_t size = 0, position = 0;
  };
  // The kept ranges as libvorbisfile sees them: range i begins at
  // starts[i] in the view, at kept[i].first in the file.
  struct View {
    std::FILE* file = nullptr;
    std::vector<std::pair<int64_t, int64_t>> kept;
    std::vector<int64_t> starts;
    int64_t size = 0, at = 0;
    size_t Read(uint8_t* out, size_t bytes);
  };
  std::FILE* stdioFile_ = nullptr;
  Memory memory_;
  View view_;
  OggVorbis_File vf_{};
  bool opened_ = false;
  int openError_ = 0;
  long nominalBitRate_ = 0;
  double timeTotal_ = 0;
  long links_ = 0;
  int holes_ = 0;
  bool failed_ = false;
  bool started_ = false;
  struct LinkFormat {
    int rate, channels;
    double seconds;  // ov_time_total
  };
  std::vector<LinkFormat> linkFormats_;
};

// All of a file's PCM as libvorbisfile decodes it, one vector of
// interleaved 16-bit samples per link.
struct ReferencePcm {
  bool opened = false;
  long links = 0;
  int rate = 0, channels = 0;  // of the first link
  long nominalBitRate = 0;
  double timeTotal = 0;
  bool failed = false;  // libvorbisfile failed part way
  std::vector<std::vector<int16_t>> pcm;
};

// Reads the file at `path` to its end; throws Error when it cannot be
// opened.
ReferencePcm ReadReferencePcm(const std::string& path);

}  // namespace support

#endif  // OGGDEMUX_ORACLE_VORBISFILE_READER_H
