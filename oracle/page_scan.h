// One walk over a file's pages with libogg, apart from the plug-in's own
// reading: what the pages say about the file's shape (links, logical
// streams, damage) and about its first Vorbis stream (where its headers
// end, the first granule position against the samples its audio gives);
// what ogginfo warns about and libvorbisfile trips on (PageOddities); and
// the file's own packets with the times the plug-in must give them, for
// verify to hold the plug-in's packets against (no plug-in code here).
// One follower per logical stream reads its packets; each fact is gathered
// page by page, so a new one is a member and a few lines in WalkStream or
// StreamPacket.
#ifndef OGGDEMUX_ORACLE_PAGE_SCAN_H
#define OGGDEMUX_ORACLE_PAGE_SCAN_H

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codebook_limits/codebook_limits.h"
#include "oracle/page_table.h"

namespace support {

// The codec a logical stream's first packet announces.
enum class Codec { kVorbis, kTheora, kOpus, kFlac, kSpeex, kSkeleton, kUnknown };

// "Vorbis", "Theora", "Opus", "FLAC", "Speex", "Skeleton" or "unknown".
const char* CodecName(Codec codec);

// What a Vorbis identification and comment header say.
struct VorbisHeaderInfo {
  int rate = 0;
  int channels = 0;
  // As the identification header gives them: 0 or below means not set.
  long upperBitRate = 0, nominalBitRate = 0, lowerBitRate = 0;
  std::string vendor;
  std::vector<std::string> comments;  // as stored: "KEY=value", or not
};

// The fields of `info` and `comment`, which libvorbis has filled from at
// least the first two headers.
VorbisHeaderInfo HeaderInfoOf(const vorbis_info& info, const vorbis_comment& comment);

// One logical stream: its pages, from its first (a beginning-of-stream
// page, or for a stream whose beginning is not in the file any page of a
// serial number not yet seen).
struct StreamFacts {
  size_t link = 0;  // its index in PageFacts::linkList
  int serial = 0;
  Codec codec = Codec::kUnknown;
  int64_t pages = 0;
  // From an audio stream's identification header (Vorbis, Opus, FLAC,
  // Speex), the first packet of its first page: the rate its granule
  // positions count in (48,000 for Opus, whatever rate it was made from)
  // and its channels; 0 where not known.
  int rate = 0;
  int channels = 0;
  int64_t preSkip = 0;       // Opus: the samples its decoder drops at the start
  int64_t lastGranule = -1;  // of its last page that has one
};

// Of `packet` (`size` bytes), the first packet of a stream of `codec`: the
// rate, channels and (Opus) pre-skip of its identification header, into
// `facts`; nothing where the header is short or not one of these codecs.
void ReadIdentification(Codec codec, const unsigned char* packet, size_t size, StreamFacts* facts);

// One link of a chain: it starts at a run of beginning-of-stream pages, and
// only there (headers repeated without one do not start a link). What it
// holds is its first Vorbis stream's.
struct LinkFacts {
  int64_t offset = 0;  // of its first page
  // The serial number of its first stream, and whether it is the one of
  // the link before (readers that tell links apart by serial number see
  // one link there).
  int serial = 0;
  bool serialOfPrevious = false;
  std::optional<int> vorbisSerial;
  // Its identification and comment headers, when libvorbis takes both.
  std::optional<VorbisHeaderInfo> vorbis;
  // Its samples by the granule positions: the last page's (-1 and other
  // negative values are none) less where the audio starts, which the first
  // audio page's granule position gives against the samples its packets
  // decode to (Vorbis I: a later start is an offset, an earlier one samples
  // to drop). -1 when no page gives one.
  int64_t frames = -1;
};

// The shortest stretch between pages that PageFacts::pageless records.
constexpr int64_t kPagelessStretch = 65536;

// What codebooks over the bounds declare, for a person: "declares
// codebooks of N entries (M in one book), past the bound of B: libvorbis
// would allocate for each".
std::string CodebookDemandText(const codebook_limits::CodebookDemand& demand);

// The hash FilePacket keeps of a packet's bytes (FNV-1a, 64 bits).
uint64_t PacketHash(const uint8_t* data, size_t size);

// One packet as the file holds it (libogg, a stream state per logical
// stream), of any stream, in the order a reader of the pages meets it.
struct FilePacket {
  uint64_t hash = 0;  // FNV-1a of its bytes
  int64_t bytes = 0;
  // The time its granule position gives, in 100 ns units, as the plug-in
  // is documented to stamp a packet read after opening: granulepos above 0
  // gives granulepos x 10^7 / the first link's rate, truncated; the first
  // packet otherwise 0, any other -1. timeFixed is false past the product's
  // 64-bit range, where the stamp is not defined.
  int64_t time = -1;
  bool timeFixed = true;
  // What libogg gives it from its page: the page's granule position when
  // it is the last packet to end there (-1 otherwise), and the
  // end-of-stream flag, which only that packet carries.
  int64_t granulepos = -1;
  bool endOfStream = false;
  // A Vorbis identification header; startsLink when on a
  // beginning-of-stream page, not when repeated inside a stream.
  bool identification = false;
  bool startsLink = false;
};

// What the pages say beyond the plug-in's own reading, for the notes and
// the limits of libvorbisfile: counts and the first occurrence of each.
struct PageOddities {
  // The first Vorbis identification header's format.
  int rate = 0, channels = 0;

  int64_t sequenceGaps = 0;                // pages whose sequence number is not the one expected
  uint32_t gapExpected = 0, gapFound = 0;  // sequence numbers, as the pages hold them
  int gapSerial = 0;

  int64_t eosMissing = 0;     // logical streams whose last page lacks the end-of-stream flag
  int64_t pagesAfterEos = 0;  // pages of a stream after its first end-of-stream page
  int64_t eosFlagged = 0;     // of them, flagged end of stream again
  // Of the first Vorbis stream: the granule position of the page before
  // its first end-of-stream page (the frames every reader agrees on).
  int64_t granuleBeforeEos = -1;

  // The setup header's page of a Vorbis stream carrying audio packets or a
  // granule position other than 0 (the first such stream's figures).
  int64_t framingStreams = 0;
  int64_t setupPageAudio = 0;    // audio packets completed on that page
  int64_t setupPageGranule = 0;  // its granule position
  // In the first link: the granule position of the first page after the
  // setup header's that has one above 0, the frames within which a reader
  // that mishandles that page's audio differs.
  int64_t framingWindow = 0;

  // Header packets after a stream's first three, with no
  // beginning-of-stream page: the count and the first one's index among
  // the file's packets.
  int64_t repeatedHeaders = 0;
  int64_t repeatedAt = -1;  // counting every stream's packets from 0

  // User comments without '=' and not UTF-8 (the first of each: its
  // number from 1, in the first comment header that has one).
  int64_t commentsWithoutEquals = 0, commentsNotUtf8 = 0;
  int64_t firstWithoutEquals = 0, firstNotUtf8 = 0;

  // Granule positions below 0 other than -1, and ones below the stream's
  // previous granule position: counts, the first value and page number.
  int64_t negativeGranules = 0, negativeValue = 0;
  uint32_t negativePage = 0;
  int64_t backwardGranules = 0, backwardFrom = 0, backwardTo = 0;
  uint32_t backwardPage = 0;
  // Of the first Vorbis stream: its pages that complete audio packets, and
  // of them those with granule position -1, which Vorbis I never gives one.
  int64_t audioPages = 0, untimedAudioPages = 0;

  // Setup headers whose codebooks declare more than the bounds, which
  // libvorbis is never given: the count, and the first one's link and
  // demand.
  int64_t setupOverBounds = 0;
  size_t overBoundsLink = 0;
  codebook_limits::CodebookDemand overBounds;

  // Packets of every stream, and of the Vorbis identification headers
  // among them whether each is on a beginning-of-stream page (in order;
  // FilePacket::startsLink of each).
  int64_t packetCount = 0;
  std::vector<bool> linkStarts;
};

// What one pass over the pages finds.
struct PageFacts {
  std::vector<LinkFacts> linkList;
  std::vector<StreamFacts> streams;  // in the order their first pages come
  int maxStreams = 0;                // logical streams in one link, at most
  int64_t skipped = 0;               // bytes that are not part of a page
  int64_t fileSize = 0;
  int64_t pageCount = 0;  // whole pages that pass libogg's check
  int64_t trailing = 0;   // bytes after the last whole page: a cut page
  // The file's first bytes are an Ogg page's, whole or cut, whose first
  // packet begins as a Vorbis identification header.
  bool beginsAsVorbis = false;
  int64_t pagesEnd = 0;  // just past the last whole page
  // Stretches between whole pages, longer than kPagelessStretch, that hold
  // none (a hole, or bytes no page is found in): [first, second).
  std::vector<std::pair<int64_t, int64_t>> pageless;
  // Of the first link's first Vorbis stream (linkList[0].vorbisSerial):
  // the end of the page completing its setup header, the granule position
  // of its first page that completes audio packets, whether that is its
  // last page, and the samples those packets decode to.
  int64_t headerEnd = -1;
  bool granuleKnown = false;
  bool granuleOnLastPage = false;
  int64_t firstGranule = 0;
  int64_t samplesBefore = 0;
  int64_t lastPacketFrames = 0;  // of those, the ones its last packet completes
  PageOddities oddities;
};

class PageScan {
 public:
  // `keepPackets`: each packet is kept for TakePacket until taken.
  explicit PageScan(bool keepPackets = false);
  ~PageScan();
  PageScan(const PageScan&) = delete;
  PageScan& operator=(const PageScan&) = delete;

  // Reads `file` from where it stands to its end; throws Error when libogg
  // has no memory for its pages.
  void Read(std::FILE* file);
  // Reads the next piece of `file` (64 KiB) and walks its pages; false
  // once the file has ended, the facts then complete. Throws as Read does.
  bool Step(std::FILE* file);
  // The next packet not yet taken, reading `file` as far as it takes (a
  // piece at a time, so that few packets are held at once); false at the
  // end of the packets. Only with keepPackets.
  bool TakePacket(std::FILE* file, FilePacket* packet);
  // Keeps no more packets, dropping those not taken: for a caller that
  // has what it needs of them and reads on for the facts.
  void DropPackets() {
    keepPackets_ = false;
    kept_.clear();
  }
  bool ended() const { return ended_; }
  // The facts so far; complete once Step has returned false.
  const PageFacts& facts() const { return facts_; }

 private:
  struct Stream;
  struct LinkVorbis;
  void Page(ogg_page& page, int64_t end);
  void StartLink(const ogg_page& page, int64_t offset);
  void MergeLinksFrom(const Stream& earlier);
  Stream* StreamOfPage(const ogg_page& page);
  void WalkStream(Stream& stream, ogg_page& page, int64_t end);
  void StreamPacket(Stream& stream, const ogg_packet& op);
  void FollowLinkVorbis(Stream& stream, const ogg_page& page, int64_t end);
  void LinkVorbisPacket(Stream& stream, const ogg_packet& op);
  void EndStream(const Stream& stream);

  PageFacts facts_;
  PageWalker walker_;
  bool previousBos_ = false;
  int streamsInLink_ = 0;
  std::map<int, std::unique_ptr<Stream>> streams_;  // by serial
  std::vector<std::unique_ptr<Stream>> replaced_;   // by a later link with their serial
  int64_t pendingTime_ = 0;                         // the plug-in's pending time after opening
  bool keepPackets_;
  std::deque<FilePacket> kept_;
  std::vector<uint8_t> chunk_;
  bool ended_ = false;
};

// The facts of the whole of `file`, read from where it stands.
PageFacts ScanPages(std::FILE* file);
// The facts of the file at `path`; throws Error when it cannot be opened,
// or is not a regular file (a device or a FIFO is not read).
PageFacts ScanFilePages(const std::string& path);

}  // namespace support

#endif  // OGGDEMUX_ORACLE_PAGE_SCAN_H
