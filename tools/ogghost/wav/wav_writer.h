// 16-bit PCM WAV files, written whole or not at all; RF64 (EBU Tech 3306)
// where the samples pass what a RIFF header's 32-bit sizes can say. The
// samples go to a temporary file beside the output, created new under a
// name of its own (never an existing file, nor through a link), which takes
// the output's name only once everything is written; a failure or an
// interrupt removes it, so nothing is ever left under the output's name but
// a complete file. A file it replaces gives it its permission bits.
#ifndef OGGHOST_WAV_WRITER_H
#define OGGHOST_WAV_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ogghost {

// The channel mask WAVE_FORMAT_EXTENSIBLE gives `channels` Vorbis channels
// in WAV order (0 above 8 channels: no speaker assigned), and the Vorbis
// channel that WAV channel `index` holds.
uint32_t WavChannelMask(int channels);
int VorbisChannelOfWav(int channels, int index);

// The header of a WAV file of `dataBytes` bytes of samples. With
// `roomFor64`, a JUNK chunk after "WAVE" keeps the room of a ds64 chunk,
// which takes its place, and "RIFF" becomes "RF64", once the sizes pass 32
// bits, as FFmpeg's -rf64 auto writes it; without, the header is the plain
// one (44 bytes, or 68 for WAVE_FORMAT_EXTENSIBLE) oggdec writes, and
// sizes that do not fit throw Error.
std::vector<uint8_t> WavHeader(int rate, int channels, uint64_t dataBytes, bool roomFor64);

// Samples of more than this many bytes, by what a file's pages announce,
// are written with room for RF64 sizes: 4 GB, less than 4 GiB by a margin
// for granule positions that announce less audio than there is.
constexpr uint64_t kRoomFor64From = 4000000000u;

// What the temporary files' names end with.
constexpr const char* kPartialSuffix = ".ogghost-partial";

class WavWriter {
 public:
  // Creates the temporary file, its header with room for RF64 sizes when
  // `roomFor64`; throws Error when it cannot be created, or when `path`
  // names something other than a file it may replace.
  WavWriter(const std::string& path, int rate, int channels, bool roomFor64);
  // Removes the temporary file unless the output was published.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Interleaved samples in Vorbis channel order, written in WAV order;
  // throws Error when they cannot be written.
  void Write(const std::vector<int16_t>& samples);
  // Completes the header and closes the temporary file; throws Error when
  // anything could not be written.
  void Close();
  // Gives the closed temporary file the output's name; throws Error when
  // the rename fails.
  void Publish();

  const std::string& path() const { return path_; }
  // The temporary file's name.
  const std::string& partial() const { return partial_; }
  // Whether a file of the output's name was there when it was closed.
  bool replaces() const { return replaces_; }
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  int64_t frames() const;
  uint64_t bytes() const { return HeaderSize() + dataBytes_; }

 private:
  size_t HeaderSize() const;
  void WriteHeader();
  void Fail();
  std::string path_, partial_;
  std::FILE* file_ = nullptr;
  int rate_;
  int channels_;
  bool roomFor64_;
  uint64_t dataBytes_ = 0;
  bool published_ = false;
  bool replaces_ = false;
  int error_ = 0;  // errno of the first failed write, or -1
  std::vector<uint8_t> bytes_;
};

}  // namespace ogghost

#endif  // OGGHOST_WAV_WRITER_H
