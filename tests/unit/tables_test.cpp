// The two descriptor tables, byte by byte, as the host reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/plugin_tables.h"
#include "plugin/entries.h"
#include "testkit/library_test.h"
#include "testkit/memory_host.h"
#include "testkit/ogg_builder.h"
#include "testkit/recording_library.h"

extern "C" {
const FileFormatInfo* HOST_CALL GetFileInfoSupport(void);
const DemuxerInfo* HOST_CALL GetDemuxInfoArray(void);
}

namespace {

using Bytes = std::vector<uint8_t>;

// The layout the host reads. Up to the first pointer the offsets are those of
// the 32-bit build on every build; pointers then follow one after another.
constexpr size_t kFormatFourCC = 256, kFormatExtensions = 260, kFormatFlags = 516,
                 kFormatGetFileInfo = 520;
// Both pointer offsets, 520 and 264, are multiples of 8, so 8-byte pointers need no padding before
// them and the offsets hold on a 64-bit build too.
constexpr size_t kDemuxerFourCC = 256, kDemuxerFlags = 260, kDemuxerEntries = 264;

// Writes two bytes per character and no terminator: the image must already be zero there and the
// field long enough. In "OGG File" the F has index 4 and lands in bytes 8 and 9.
void PutText(Bytes* image, size_t offset, const char* ascii) {
  for (size_t i = 0; ascii[i] != 0; ++i) {
    (*image)[offset + 2 * i] = static_cast<uint8_t>(ascii[i]);  // UTF-16, little-endian
    (*image)[offset + 2 * i + 1] = 0;
  }
}

void PutBytes(Bytes* image, size_t offset, const void* value, size_t size) {
  std::memcpy(image->data() + offset, value, size);
}

// fn is a local copy of the function pointer, so &fn yields the bytes of the address itself, 4 or
// 8 by build. A template, because each entry has its own signature.
template <typename Fn>
void PutPointer(Bytes* image, size_t offset, Fn fn) {
  PutBytes(image, offset, &fn, sizeof fn);
}

// Returns a copy, so an image taken earlier still shows the old bytes if the record changes later.
Bytes ImageOf(const void* record, size_t size) {
  const auto* p = static_cast<const uint8_t*>(record);
  return Bytes(p, p + size);
}

// Which byte differs first, for a readable failure.
std::string FirstDifference(const Bytes& actual, const Bytes& expected) {
  // Only the common length is compared here; {1, 2} against {1, 3} gives "byte 1: 2, expected 3".
  for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(actual[i]) + ", expected " +
             std::to_string(expected[i]);
    }
  }
  return actual.size() == expected.size() ? "none" : "sizes differ";
}

class Tables : public fixtures::LibraryTest {};

TEST_F(Tables, FormatEntryByteByByte) {
  // The size must end right after the last pointer (528 with 8-byte pointers), so the byte
  // comparison never meets padding, whose content is not defined.
  static_assert(sizeof(FileFormatInfo) == kFormatGetFileInfo + sizeof(void*), "no padding");
  // Starting from zeros also makes the test demand zeros in the unused rest of each text field.
  Bytes expected(sizeof(FileFormatInfo), 0);
  PutText(&expected, 0, "OGG File");
  PutBytes(&expected, kFormatFourCC, "OGG ", 4);
  PutText(&expected, kFormatExtensions, ".ogg");
  const int32_t flags = 15;
  PutBytes(&expected, kFormatFlags, &flags, 4);
  PutPointer(&expected, kFormatGetFileInfo, &oggdemux::GetFileInfo);

  const FileFormatInfo* table = GetFileInfoSupport();
  ASSERT_NE(table, nullptr);
  const Bytes actual = ImageOf(&table[0], sizeof(FileFormatInfo));
  EXPECT_EQ(actual, expected) << FirstDifference(actual, expected);
  EXPECT_EQ(ImageOf(&table[1], sizeof(FileFormatInfo)), Bytes(sizeof(FileFormatInfo), 0))
      << "the closing entry is all zero";
}

TEST_F(Tables, DemuxerEntryByteByByte) {
  static_assert(sizeof(DemuxerInfo) == kDemuxerEntries + 6 * sizeof(void*), "no padding");
  Bytes expected(sizeof(DemuxerInfo), 0);
  PutText(&expected, 0, "OGG File Demuxer");
  PutBytes(&expected, kDemuxerFourCC, "OGG ", 4);
  const int32_t flags = 15;
  PutBytes(&expected, kDemuxerFlags, &flags, 4);
  // Entry n lies at 264 + n x slot: SeekTime, entry 3, is at 288 with 8-byte pointers and at 276
  // with 4-byte ones. Two entries swapped in the table would fail the comparison.
  const size_t slot = sizeof(void*);
  PutPointer(&expected, kDemuxerEntries + 0 * slot, &oggdemux::CreateDemuxer);
  PutPointer(&expected, kDemuxerEntries + 1 * slot, &oggdemux::GetSampleBufferSize);
  PutPointer(&expected, kDemuxerEntries + 2 * slot, &oggdemux::ReadSample);
  PutPointer(&expected, kDemuxerEntries + 3 * slot, &oggdemux::SeekTime);
  PutPointer(&expected, kDemuxerEntries + 4 * slot, &oggdemux::ReleaseDemuxer);
  PutPointer(&expected, kDemuxerEntries + 5 * slot, &oggdemux::GetCodecPrivate);

  const DemuxerInfo* table = GetDemuxInfoArray();
  ASSERT_NE(table, nullptr);
  const Bytes actual = ImageOf(&table[0], sizeof(DemuxerInfo));
  EXPECT_EQ(actual, expected) << FirstDifference(actual, expected);
  EXPECT_EQ(ImageOf(&table[1], sizeof(DemuxerInfo)), Bytes(sizeof(DemuxerInfo), 0))
      << "the closing entry is all zero";
}

// Opening a file reads the format entry; neither table ever changes.
TEST_F(Tables, EveryCallReturnsTheSameUnchangedTable) {
  const FileFormatInfo* formats = GetFileInfoSupport();
  const DemuxerInfo* demuxers = GetDemuxInfoArray();
  // Two records each, so that the closing zero entry is watched as well as the real one.
  const Bytes formatsBefore = ImageOf(formats, 2 * sizeof(FileFormatInfo));
  const Bytes demuxersBefore = ImageOf(demuxers, 2 * sizeof(DemuxerInfo));
  const support::Bytes file = support::MakeVorbisFile(support::VorbisParams()).bytes;
  for (int i = 0; i < 3; ++i) {
    support::MemoryHost host(file);
    // Called through the table's own pointers and with the table's own fourcc, not by function
    // name, so the entries are shown to work as well as to match.
    DemuxerHandle demuxer = demuxers[0].createDemuxer(host.Callbacks(), formats[0].fourcc, 0, 0);
    ASSERT_NE(demuxer, nullptr);
    demuxers[0].releaseDemuxer(demuxer);
    // These compare addresses, so a fresh table with equal content would fail; the content is
    // compared after the loop.
    EXPECT_EQ(GetFileInfoSupport(), formats);
    EXPECT_EQ(GetDemuxInfoArray(), demuxers);
  }
  EXPECT_EQ(support::Library().Live(), 0);
  EXPECT_EQ(ImageOf(formats, 2 * sizeof(FileFormatInfo)), formatsBefore);
  EXPECT_EQ(ImageOf(demuxers, 2 * sizeof(DemuxerInfo)), demuxersBefore);
}

}  // namespace
