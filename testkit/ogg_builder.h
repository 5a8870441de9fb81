// Ogg data for tests, made in memory: real Vorbis streams from libvorbisenc,
// and crafted pages with chosen packets, granule positions and page breaks
// through libogg's encoding side. Every page written is recorded, so a test
// can work out expected byte positions and times from the page table.
#ifndef OGGDEMUX_TESTKIT_OGG_BUILDER_H
#define OGGDEMUX_TESTKIT_OGG_BUILDER_H

#include <ogg/ogg.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "oracle/page_table.h"
#include "oracle/xiph_lacing.h"

namespace support {

// One packet as a stream carries it.
struct Packet {
  Bytes bytes;
  int64_t granulepos = -1;
  bool bos = false;
  bool eos = false;
};

// A file being assembled from the pages of one or more logical streams.
struct OggFile {
  Bytes bytes;
  std::vector<PageInfo> pages;

  void Append(const Bytes& raw);  // bytes that are not pages
};

struct VorbisStream;

// Writes the pages of one logical stream into an OggFile.
class StreamWriter {
 public:
  StreamWriter(OggFile* file, int serial);
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // Queues a packet; the first packet of the stream is marked beginning of
  // stream unless `bos` says otherwise.
  void Add(const Packet& packet);
  // Writes every queued packet, on pages ending here (ogg_stream_flush).
  void Flush();
  // Writes the pages libogg considers full (ogg_stream_pageout).
  void PageOut();
  // Writes the three headers of `stream` as a Vorbis file begins: the
  // identification header on its own page, then the comment and setup
  // headers flushed onto the next page(s).
  void WriteHeaders(const VorbisStream& stream);
  // Leaves `count` page sequence numbers unused before the next page, as a
  // file with lost pages shows them.
  void SkipSequenceNumbers(int count);
  int serial() const { return serial_; }

 private:
  void Write(const ogg_page& page);
  OggFile* file_;
  int serial_;
  int64_t packetno_ = 0;
  ogg_stream_state state_;
};

// Parameters of a Vorbis stream encoded by libvorbisenc from generated tones.
struct VorbisParams {
  long rate = 44100;
  int channels = 2;
  double seconds = 1.0;
  float quality = 0.3f;       // -0.1 .. 1.0
  size_t commentBytes = 0;    // an extra comment of this many bytes
  std::string vendorComment;  // an extra "TITLE=" comment when not empty
};

// The packets of an encoded stream: three headers, then audio packets with
// libvorbisenc's granule positions (the last one flagged end of stream).
struct VorbisStream {
  Packet identification, comment, setup;
  std::vector<Packet> audio;
  long rate = 0;
  int channels = 0;
  long nominalBitRate = 0;
  int64_t lastGranule = 0;
};

VorbisStream EncodeVorbis(const VorbisParams& params);

// A libvorbisenc stream in VBR mode, with user comments in this order.
struct VorbisEncoding {
  long rate = 44100;
  int channels = 2;
  float quality = 0.3f;
  std::vector<std::pair<std::string, std::string>> tags;  // tag, value
};
// Fills `frames` frames of input from frame `first` on: buffer[channel][i].
using SampleFill = std::function<void(long first, long frames, float** buffer)>;
// `frames` frames of input, asked of `fill` in chunks of 1024 frames and
// encoded as they come. Throws Error when libvorbisenc refuses the settings.
VorbisStream EncodeVorbis(const VorbisEncoding& encoding, long frames, const SampleFill& fill);

// How the packets of a Vorbis file are put on pages.
struct Paging {
  int serial = 0x1234;
  // 0: libogg's own page breaks; N > 0: a page after every N audio packets.
  int audioPacketsPerPage = 0;
};

// One codebook of a crafted setup header: its code lengths written in the
// "ordered" form, a few bytes whatever the number of entries, and a value
// lookup of type 1 with one-bit values when `lookup` is set.
struct CraftedCodebook {
  uint32_t dimensions = 1;
  uint32_t entries = 1;
  bool lookup = false;
};

// A Vorbis setup header holding `books` (1 to 256) and nothing after them,
// as a file crafted to make a decoder allocate what the books declare would
// carry: libvorbis reads and allocates every book, then rejects the header.
Packet CraftedSetupHeader(const std::vector<CraftedCodebook>& books);

// A single-stream file: the identification header on its own page, comment
// and setup headers flushed onto the next page(s), then the audio.
OggFile MakeVorbisFile(const VorbisStream& stream, const Paging& paging = Paging());
OggFile MakeVorbisFile(const VorbisParams& params, const Paging& paging = Paging());

// The three header packets of `stream` joined with Xiph lacing.
Bytes XiphLacing(const VorbisStream& stream);

// Deterministic bytes that contain no capture pattern.
Bytes NotOggBytes(size_t size);

// `count` empty beginning-of-stream pages, each of a serial number of its
// own from 0x10000 on: streams that begin and hold nothing.
Bytes EmptyStreams(long count);

// A packet of `size` bytes filled with `fill`.
Packet MakePacket(size_t size, uint8_t fill, int64_t granulepos = -1);

// Appends the bytes and pages of `other` to `file`, the page offsets moved
// along (chained or multiplexed files, or pages behind bytes that are not Ogg).
void AppendFile(OggFile* file, const OggFile& other);

// Lets `edit` change the header of page `pageIndex` (its 27 fixed bytes and
// the segment table, not their sizes), then sets the CRC again so the page
// still passes libogg's check, and updates the page's entry.
void EditPageHeader(OggFile* file, size_t pageIndex, const std::function<void(uint8_t*)>& edit);

// Clears the beginning-of-stream flag of page `pageIndex` (EditPageHeader).
void ClearBeginningOfStream(OggFile* file, size_t pageIndex);

// Sets or clears the end-of-stream flag of page `pageIndex` (EditPageHeader).
void SetEndOfStream(OggFile* file, size_t pageIndex, bool eos);

// Cuts the file to its first `size` bytes; pages that no longer fit whole
// leave the page table.
void CutFile(OggFile* file, size_t size);

// The byte offset just past the page on which packet `packetIndex` (0-based,
// counted from the first page of stream `serial` in the file) ends, or 0 when
// no page of the file completes it.
size_t PageEndOfPacket(const OggFile& file, int serial, size_t packetIndex);

}  // namespace support

#endif  // OGGDEMUX_TESTKIT_OGG_BUILDER_H
