// How much a Vorbis setup header's codebooks ask of libvorbis, and whether
// that is more than any real encoder writes.
//
// libvorbis sizes its codebook tables from the counts a setup header
// declares, not from the bytes it carries: a book with "ordered" code
// lengths declares up to 2^24 - 1 entries in about 12 bytes, and
// vorbis_synthesis_headerin allocates a byte per entry for it; the decoder
// set up after the headers allocates several words per entry more, and
// entries x dimensions values for a book with a value lookup. 256 such books
// fit in 8 KB and ask for gigabytes.
//
// CheckSetupHeader reads the codebook part of a setup header as libvorbis
// does, adds up what the books declare, and refuses the header when the
// totals pass bounds that no real encoder comes near. It needs nothing but
// the packet's bytes: no libogg or libvorbis state, no allocation, no I/O.
// The plug-in's header capture and the tool's own header reading run the
// header through it before they hand it to vorbis_synthesis_headerin.
#ifndef OGGDEMUX_CODEBOOK_LIMITS_CODEBOOK_LIMITS_H
#define OGGDEMUX_CODEBOOK_LIMITS_CODEBOOK_LIMITS_H

#include <cstddef>
#include <cstdint>

namespace codebook_limits {

// The bounds. Over 186 files of Debian's game and desktop packages and 124
// files of libvorbisenc (every quality, 8 to 192 kHz, 1 to 8 channels) and
// FFmpeg's own encoder, the largest setup header declares 19,413 entries in
// all (the largest book 6,561) and 85,928 lookup values. The bounds are 54
// and 48 times those, and keep what a decoder allocates for the codebooks
// to a few tens of megabytes.
constexpr int64_t kMaxTotalEntries = int64_t{1} << 20;
constexpr int64_t kMaxTotalLookupValues = int64_t{1} << 22;

// What the codebooks of one setup header declare, over the books read: a
// book counts once its sync pattern, dimensions and entries are read, as
// libvorbis allocates its length list then, even if the rest of the book
// turns out to be cut short or invalid.
struct CodebookDemand {
  int32_t declaredBooks = 0;      // the header's codebook count, 1 to 256; 0 if unread
  int32_t booksRead = 0;          // books whose entries count was read
  int64_t totalEntries = 0;       // entries over the books read
  int64_t largestEntries = 0;     // the largest book's entries
  int64_t totalLookupValues = 0;  // entries x dimensions over books with a value lookup
  bool complete = false;          // every declared book read whole and valid
};

enum class SetupVerdict {
  kNotSetupHeader,  // no Vorbis setup header (type 5, "vorbis"): nothing checked
  kWithinBounds,    // libvorbis may have it; whether it is valid is libvorbis's call
  kOverBounds,      // refuse the header: its codebooks ask for more than the bounds
};

struct SetupCheck {
  SetupVerdict verdict = SetupVerdict::kNotSetupHeader;
  CodebookDemand demand;
};

// Checks the packet of `size` bytes at `data` (null only with size 0). A
// header whose codebooks are cut short or invalid is within bounds unless
// the books read before the fault already pass them: libvorbis rejects it
// then, having allocated no more than those books ask for. Never throws.
SetupCheck CheckSetupHeader(const unsigned char* data, size_t size) noexcept;

// The verdict alone: true when the packet is a setup header over the bounds.
inline bool SetupHeaderOverBounds(const unsigned char* data, size_t size) noexcept {
  return CheckSetupHeader(data, size).verdict == SetupVerdict::kOverBounds;
}

}  // namespace codebook_limits

#endif  // OGGDEMUX_CODEBOOK_LIMITS_CODEBOOK_LIMITS_H
