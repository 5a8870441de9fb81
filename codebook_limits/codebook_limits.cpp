// The codebook part of a Vorbis setup header, read as libvorbis reads it
// (the Vorbis I codebook format), only to add up what the books declare.
//
// A bit reader of its own rather than libogg's oggpack: the check is to
// need nothing but the packet's bytes, so that a reader of headers that
// links no libogg state can use it as it is. It follows oggpack_read's
// contract: bits are taken from the least significant end of each byte, and
// once a read runs past the end every later read fails too.
#include "codebook_limits/codebook_limits.h"

namespace codebook_limits {

namespace {

constexpr uint32_t kCodebookSync = 0x564342;  // "BCV"
constexpr int kSetupType = 5;
constexpr size_t kCommonHeaderBytes = 7;  // the type byte and "vorbis"

class BitReader {
 public:
  BitReader(const unsigned char* data, size_t size) noexcept : data_(data), size_(size) {}

  // Reads `bits` (0 to 32) bits; false past the end, from then on always.
  bool Read(int bits, uint32_t* value) noexcept {
    if (failed_ || static_cast<uint64_t>(bits) > BitsLeft()) {
      failed_ = true;
      return false;
    }
    uint32_t result = 0;
    for (int i = 0; i < bits; ++i) {
      const uint32_t byte = data_[position_ >> 3];
      result |= ((byte >> (position_ & 7u)) & 1u) << i;
      ++position_;
    }
    *value = result;
    return true;
  }

  // Skips `bits` bits at once (a book's lookup values); false past the end.
  bool Skip(uint64_t bits) noexcept {
    if (failed_ || bits > BitsLeft()) {
      failed_ = true;
      return false;
    }
    position_ += bits;
    return true;
  }

  uint64_t BitsLeft() const noexcept { return static_cast<uint64_t>(size_) * 8 - position_; }

 private:
  const unsigned char* data_;
  size_t size_;
  uint64_t position_ = 0;
  bool failed_ = false;
};

// The number of bits needed to write v (0 for 0).
int ILog(uint32_t v) noexcept {
  int bits = 0;
  while (v != 0) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

// The largest v whose dim-th power does not exceed entries (at least 1):
// the number of values of a lookup of type 1.
uint64_t LookupType1Values(uint32_t entries, uint32_t dim) noexcept {
  const auto powerAtMost = [&](uint64_t v) {  // v^dim <= entries
    uint64_t acc = 1;
    for (uint32_t i = 0; i < dim; ++i) {
      acc *= v;
      if (acc > entries) return false;
    }
    return true;
  };
  uint64_t low = 1, high = entries < 1 ? 1 : entries;  // powerAtMost(low) holds
  while (low < high) {
    const uint64_t middle = low + (high - low + 1) / 2;
    if (powerAtMost(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// Reads one codebook, adding it to `demand` as soon as its size is known.
// Returns false when the book is cut short or invalid: libvorbis stops there.
bool ReadCodebook(BitReader* bits, CodebookDemand* demand) noexcept {
  uint32_t sync = 0, dim = 0, entries = 0;
  if (!bits->Read(24, &sync) || sync != kCodebookSync) return false;
  if (!bits->Read(16, &dim) || !bits->Read(24, &entries)) return false;
  if (ILog(dim) + ILog(entries) > 24) return false;
  // libvorbis allocates the book's length list here, before reading it.
  ++demand->booksRead;
  demand->totalEntries += entries;
  if (entries > demand->largestEntries) demand->largestEntries = entries;

  uint32_t ordered = 0;
  if (!bits->Read(1, &ordered)) return false;
  if (ordered == 0) {
    uint32_t sparse = 0, flag = 1, length = 0;
    if (!bits->Read(1, &sparse)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
      if (sparse != 0 && !bits->Read(1, &flag)) return false;
      if (flag != 0 && !bits->Read(5, &length)) return false;
    }
  } else {
    uint32_t length = 0;
    if (!bits->Read(5, &length)) return false;
    ++length;
    for (uint32_t i = 0; i < entries;) {
      uint32_t count = 0;
      if (!bits->Read(ILog(entries - i), &count)) return false;
      // Lengths run up to 32 bits, and no length has more codewords than
      // its bits can tell apart.
      if (length > 32 || count > entries - i || (count > 0 && ((count - 1) >> (length - 1)) > 1)) {
        return false;
      }
      i += count;
      ++length;
    }
  }

  uint32_t lookup = 0;
  if (!bits->Read(4, &lookup)) return false;
  if (lookup == 0) return true;
  if (lookup > 2) return false;
  uint32_t minimum = 0, delta = 0, valueBits = 0, sequence = 0;
  if (!bits->Read(32, &minimum) || !bits->Read(32, &delta) || !bits->Read(4, &valueBits) ||
      !bits->Read(1, &sequence)) {
    return false;
  }
  ++valueBits;
  // The decoder unpacks entries x dimensions values for either type; the
  // header stores the type-1 values once and the type-2 values per entry.
  demand->totalLookupValues += static_cast<int64_t>(entries) * dim;
  const uint64_t stored = lookup == 1 ? (dim == 0 ? 0 : LookupType1Values(entries, dim))
                                      : static_cast<uint64_t>(entries) * dim;
  return bits->Skip(stored * valueBits);
}

bool OverBounds(const CodebookDemand& demand) noexcept {
  return demand.totalEntries > kMaxTotalEntries || demand.totalLookupValues > kMaxTotalLookupValues;
}

}  // namespace

SetupCheck CheckSetupHeader(const unsigned char* data, size_t size) noexcept {
  SetupCheck check;
  if (data == nullptr || size < kCommonHeaderBytes || data[0] != kSetupType) return check;
  static constexpr unsigned char kVorbis[] = {'v', 'o', 'r', 'b', 'i', 's'};
  for (size_t i = 0; i < sizeof kVorbis; ++i) {
    if (data[1 + i] != kVorbis[i]) return check;
  }
  check.verdict = SetupVerdict::kWithinBounds;
  BitReader bits(data + kCommonHeaderBytes, size - kCommonHeaderBytes);
  uint32_t count = 0;
  if (!bits.Read(8, &count)) return check;
  check.demand.declaredBooks = static_cast<int32_t>(count) + 1;
  bool whole = true;
  for (int32_t book = 0; book < check.demand.declaredBooks && whole; ++book) {
    whole = ReadCodebook(&bits, &check.demand);
    if (OverBounds(check.demand)) {
      check.verdict = SetupVerdict::kOverBounds;
      return check;
    }
  }
  check.demand.complete = whole;
  return check;
}

}  // namespace codebook_limits
