// OGGDemuxer: everything one opened Ogg Vorbis file needs.
//
// Construction opens the file at once: header capture (header_capture.cpp),
// then the duration (duration.cpp) and the media description
// (description.cpp). The entries of the plug-in forward to ReadPacket
// (packet_reader.cpp), SeekToTime (time_seek.cpp) and BuildCodecPrivate
// (codec_private.cpp).
//
// The members are public, in the manner of libogg's state structs: the
// demuxer is plain state plus the operations on it, and the tests inspect
// that state directly.
#ifndef OGGDEMUX_DEMUX_OGG_DEMUXER_H
#define OGGDEMUX_DEMUX_OGG_DEMUXER_H

#include <ogg/ogg.h>

#include <cstdint>

#include "demux/header_window.h"
#include "host/host_stream.h"
#include "host/media_info.h"
#include "host/plugin_tables.h"

namespace oggdemux {

// The three Vorbis headers: identification, comment, setup.
constexpr int kHeaderPackets = 3;

// The largest Ogg page: a 27-byte header, 255 lacing values and 255
// segments of 255 bytes.
constexpr int64_t kMaxPageBytes = 27 + 255 + 255 * 255;
// More bytes than this without a whole page are no Ogg data: a page the span
// begins inside ends within its first kMaxPageBytes, and the whole page
// after it within the next.
constexpr int64_t kPagelessSpan = 2 * kMaxPageBytes;

// How much one opening or one seek may read before it stops where it is
// (ogg_demuxer.cpp): bytes, as a multiple of the bytes the host has served
// plus a margin, and passes beyond one per block read. The plug-in works
// within kWorkLimits; tests pass kNoWorkLimits to see unbounded work.
struct WorkLimits {
  int64_t bytesPerServedByte;
  int64_t bytes;
  int64_t passes;
};
constexpr WorkLimits kWorkLimits{8, int64_t{1} << 20, 16384};
constexpr WorkLimits kNoWorkLimits{0, INT64_MAX, INT64_MAX};

// Where opening stopped. Each state holds what the one before it holds:
//   kNotOpened   nothing kept and no host call made: no callbacks, a format
//                code not in the table, a call missing from the record, or
//                no memory for the copy of the callbacks
//   kRejected    the copy of the callbacks kept; no header set accepted
//                within the header window (capturedHeaders may hold the
//                last stream's first packets)
//   kAccepted    a header set accepted, sampleRate above 0 and the duration
//                measured; the library gave no description
//   kDescribed   accepted, and fileDescription built
enum class OpenState { kNotOpened, kRejected, kAccepted, kDescribed };

// A stream whose headers the caller has read already: what opening would
// have learned from it.
struct KnownStream {
  int32_t sampleRate;
  Time100ns duration;
};

class OGGDemuxer {
 public:
  // Opens the file over `callbacks` (which may be null) at once. Never fails;
  // where opening stopped is told by openState, what it kept by the members.
  // `formats` is the format table opening selects its entry from (see Open);
  // `limits` bounds the work of opening and of every seek.
  OGGDemuxer(const HostStreamCallbacks* callbacks, const FileFormatInfo* formats, FourCC format,
             int32_t creationValue, const WorkLimits& limits = kWorkLimits) noexcept;
  // A demuxer over a stream the caller knows (tests of the reader and the
  // seek over bytes of their own): it reads nothing at construction, keeps a
  // copy of `callbacks` and takes the stream's sample rate and duration as
  // given, in the state kAccepted with no headers captured, the framing
  // state empty and the host's stream wherever the host has it. Without the
  // calls opening needs, or without memory for the copy, it is kNotOpened.
  OGGDemuxer(const HostStreamCallbacks* callbacks, const KnownStream& stream,
             const WorkLimits& limits = kWorkLimits) noexcept;
  ~OGGDemuxer();

  OGGDemuxer(const OGGDemuxer&) = delete;
  OGGDemuxer& operator=(const OGGDemuxer&) = delete;

  // Returns 1 when the file was accepted and described, else 0. The format
  // entry is the first of `formats` whose code is `format`; the table ends
  // with an entry whose code is 0, which never matches. Read, Seek, GetSize
  // and ExchangeMode must all be set: a record without one opens nothing and
  // is called not at all. The table must
  // outlive the call; the demuxer keeps no reference to it.
  int32_t Open(const HostStreamCallbacks* hostCallbacks, const FileFormatInfo* formats,
               FourCC format) noexcept;

  // Releases what an earlier opening left and empties the framing state;
  // the state is kNotOpened afterwards.
  void Reset() noexcept;

  // Whether SeekToTime may be called: the file was accepted and its
  // duration is not 0.
  bool CanSeek() const noexcept { return openState >= OpenState::kAccepted && duration != 0; }

  // Delivers the next packet into `sample`, which must not be null. Returns 1
  // when a packet was delivered, 0 at the end of the data (sample untouched).
  int32_t ReadPacket(MediaSample* sample) noexcept;

  // Repositions to just before `requested` and returns the time settled on,
  // which is also left pending. Requires a non-zero duration.
  Time100ns SeekToTime(Time100ns requested) noexcept;

  // A new record holding the three headers in Xiph lacing, or null.
  ExtraData* BuildCodecPrivate() const noexcept;

  // The members, in declaration order.
  HostStreamCallbacks* callbacks;    // owned copy; null until opening made it
  FileDescription* fileDescription;  // owned; set only for an accepted file
  int32_t creationValue;             // kept, never consulted
  int32_t sampleBufferSize;          // 0 without callbacks, else kSampleBufferSize
  Time100ns duration;
  Time100ns pendingTime;       // stamps the next timeless packet read with a buffer
  ExtraData* capturedHeaders;  // owned; header packets in entries 0 to 2
  int32_t sampleRate;          // Hz, 0 until a header set was accepted
  ogg_sync_state syncState;
  ogg_stream_state streamState;
  ogg_page currentPage;
  ogg_packet currentPacket;

  OpenState openState;  // where opening stopped

  // The work bound of one opening and one seek (ogg_demuxer.cpp).
  WorkLimits workLimits;      // as constructed
  int32_t workBoundsReached;  // operations that stopped at the bound
  int64_t hostPosition;       // where the host's next Read starts, as far as we know
  int64_t servedEnd;          // the highest byte position the host has served
  // Where the file's pages end, once opening found bytes without a page
  // after them to the end of the file (a preallocated or partly downloaded
  // file); -1 otherwise. The seek's guesses then lie within the pages.
  int64_t dataEnd;

 private:
  // What one bounded operation has done so far.
  struct WorkCount {
    bool active;  // an opening or a seek is under way
    bool reached;
    int64_t bytes;
    int64_t passes;
  };

  // Every member as construction sets it before anything is opened.
  OGGDemuxer(int32_t creationValue, const WorkLimits& limits) noexcept;
  // Copies the host's record into callbacks, which must be null. Returns
  // false when a call opening needs is missing or no memory was had.
  bool KeepCallbacks(const HostStreamCallbacks* hostCallbacks) noexcept;

  // Values the first phase of opening hands the second.
  struct StreamInfo {
    int32_t channels;
    int32_t sampleRate;
    int32_t nominalBitRate;
  };

  // The first phase of opening: reads up to kHeaderWindowBytes (in
  // kHeaderReads blocks from a host that fills them), keeps the three
  // header packets, rewinds the host's stream. Returns 1 when a header
  // set was found, with what libvorbis learned in *info, else 0.
  int32_t CaptureHeaders(StreamInfo* info) noexcept;
  // The second phase: measures the duration, rewinds, builds the description.
  // Returns 1 when the description was built, 0 when the library gave none.
  int32_t DescribeFile(const FileFormatInfo& format, const StreamInfo& info) noexcept;
  void MeasureDuration(int32_t nominalBitRate) noexcept;
  void RefineDuration() noexcept;
  // After a pass proved that no page lies between pagelessFrom_ and the end
  // of the file: finds where the pages end by bisection and takes the last
  // packet's time from there (duration.cpp).
  void MeasurePagelessTail() noexcept;
  // Reads from the host's position until a page is found (true) or `span`
  // bytes or the end of the data have gone by without one (false).
  bool FindsPage(int64_t span) noexcept;
  // SeekToTime's passes. With `stopAtPagelessTail`, a pass that reads more
  // than kMaxPageBytes to the end of the data without finding a page ends
  // the seek, with pagelessFrom_ set to where it began.
  Time100ns Reposition(Time100ns requested, bool stopAtPagelessTail) noexcept;

  // Empties both Ogg states; the stream state is ready for serial number 0.
  void DiscardFramingState() noexcept;
  // Asks the host for `count` bytes (1 to kReadBlockSize) into the sync
  // state. Returns the number of bytes added, 0 at the end of the data, when
  // no space could be had or when the work bound is reached.
  int32_t ReadBlock(int32_t count = kReadBlockSize) noexcept;
  // Has the host move to `position` (origin 0); its result is ignored.
  void SeekHost(int64_t position) noexcept;
  // The work bound: an operation begins and ends, a pass may begin, the
  // bound was reached.
  void BeginBoundedWork() noexcept;
  void EndBoundedWork() noexcept;
  bool StartPass() noexcept;
  bool WorkAllowsRead() noexcept;
  bool WorkBoundReached() const noexcept { return work_.reached; }
  // Once the host has no more bytes: whole pages may still be buffered
  // behind bytes libogg has just skipped (ogg_sync_pageout gave -1). Puts
  // the first of them in currentPage and returns true, or returns false
  // when the sync state holds no whole page, or, within a seek or the
  // duration measurement, when no page has come since the framing state
  // was emptied.

  bool PageBehindSkippedBytes() noexcept;
  // Submits currentPage to the stream state, re-targeted to its serial number.
  void SubmitPage() noexcept;
  // Releases, in this order, the copy of the callbacks, the description and
  // the captured headers, whichever are held; each is null afterwards.
  void ReleaseOwnedRecords() noexcept;
  // Releases the captured-header record, if any.
  void ReleaseCapturedHeaders() noexcept;

  WorkCount work_;
  bool pageSinceDiscard_;  // a page was submitted since the framing state was emptied
  // The page-less tail (duration.cpp).
  int64_t passBytes_;       // bytes read since the framing state was emptied
  int64_t bytesSincePage_;  // bytes read since then or since the last page submitted
  int64_t lastPageEnd_;     // the host's position just past the last page submitted
  int64_t pagelessFrom_;    // where a pass that proved a page-less tail began; -1 if none
  bool pagelessTail_;  // opening found one: bounded work takes a span without a page as the end
};

}  // namespace oggdemux

#endif  // OGGDEMUX_DEMUX_OGG_DEMUXER_H
