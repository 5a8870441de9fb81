// The built plug-in as a host meets it: loaded at run time, reached through
// its two exports and the tables they return only, its media-description
// records served by our libvantrel.so.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/plugin_tables.h"
#include "hostkit/error.h"
#include "hostkit/platform.h"
#include "testkit/memory_host.h"
#include "testkit/named_cases.h"
#include "testkit/ogg_builder.h"
#include "vantrel/vantrel.h"

namespace {

using fixtures::operator<<;

using namespace support;

// Reads up to the first zero unit, so the field must hold a terminator; units after it are not
// compared.
std::u16string Text(const char16_t* units) { return std::u16string(units); }

// Looks at raw bytes, so padding inside a record counts too: a table's closing entry passes only
// when the whole of it is zero.
bool AllZero(const void* p, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

std::string LibraryHolding(const void* address) {
  return support::SharedLibrary::FileHolding(address);
}

// Loads the plug-in afresh for each test and unloads it afterwards. The table pointers lead into
// the loaded library, so they are good only until TearDown closes it.
class LoadedPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The count has to start at 0 because the tests compare it with absolute numbers, such as 2
    // after a demuxer's release, not with a difference.
    ASSERT_EQ(VantrelLiveRecords(), 0);
    try {
      library_ = std::make_unique<support::SharedLibrary>(OGGDEMUX_PLUGIN_PATH);
    } catch (const support::Error& e) {
      // FAIL leaves SetUp; googletest then skips the test body but still runs TearDown, which is
      // why that checks library_ for null.
      FAIL() << e.what();
    }
    auto formats = library_->FunctionOf<GetFileInfoSupportFn>("GetFileInfoSupport");
    auto demuxers = library_->FunctionOf<GetDemuxInfoArrayFn>("GetDemuxInfoArray");
    ASSERT_NE(formats, nullptr);
    ASSERT_NE(demuxers, nullptr);
    getFormats_ = formats;
    getDemuxers_ = demuxers;
    // Entry 0 is the one real entry of each table; entry 1 is the zero entry that closes it.
    format_ = &formats()[0];
    demuxer_ = &demuxers()[0];
  }

  void TearDown() override {
    // Counted before the library is closed, so a test must have released every record it was given
    // by the time its body ends.
    EXPECT_EQ(VantrelLiveRecords(), 0) << "records left with the library";
    if (library_ != nullptr) {
      EXPECT_TRUE(library_->Close());
    }
  }

  std::unique_ptr<support::SharedLibrary> library_;
  GetFileInfoSupportFn getFormats_ = nullptr;
  GetDemuxInfoArrayFn getDemuxers_ = nullptr;
  const FileFormatInfo* format_ = nullptr;
  const DemuxerInfo* demuxer_ = nullptr;
};

TEST_F(LoadedPlugin, ExportsTheTwoTablesAndNothingElseOfOurs) {
  // The fixture kept the address from its first call, so this second call shows that the table
  // stays in place.
  EXPECT_EQ(getFormats_(), format_);
  EXPECT_EQ(getDemuxers_(), demuxer_);
  EXPECT_EQ(Text(format_->name), u"OGG File");
  // Comparing memory checks the order of the four bytes, which comparing integers would not spell
  // out.
  EXPECT_EQ(std::memcmp(&format_->fourcc, "OGG ", 4), 0);
  EXPECT_EQ(Text(format_->extensions), u".ogg");
  EXPECT_EQ(format_->flags, 15);
  EXPECT_TRUE(AllZero(&format_[1], sizeof(FileFormatInfo)));
  EXPECT_EQ(Text(demuxer_->name), u"OGG File Demuxer");
  EXPECT_EQ(std::memcmp(&demuxer_->fourcc, "OGG ", 4), 0);
  EXPECT_EQ(demuxer_->flags, 15);
  EXPECT_TRUE(AllZero(&demuxer_[1], sizeof(DemuxerInfo)));

  // The tables and the entries they carry are the plug-in's own.
  const std::string plugin = LibraryHolding(reinterpret_cast<void*>(getFormats_));
  EXPECT_EQ(LibraryHolding(format_), plugin);
  EXPECT_EQ(LibraryHolding(reinterpret_cast<void*>(demuxer_->createDemuxer)), plugin);
  EXPECT_EQ(LibraryHolding(reinterpret_cast<void*>(format_->getFileInfo)), plugin);
  // The entries are reached through the tables only.
  for (const char* name : {"CreateDemuxer", "GetSampleBufferSize", "ReadSample", "SeekTime",
                           "ReleaseDemuxer", "GetCodecPrivate", "GetFileInfo"}) {
    EXPECT_EQ(library_->FunctionOf<void (*)()>(name), nullptr) << name;
  }
#if !defined(_WIN32)
  // The media-description functions the plug-in looks up are libvantrel's.
  // (A DLL's imports are checked in its import table instead.)
  auto create = library_->FunctionOf<void (*)()>("MFICreate");
  // The name is found although the function lives in another library, since a dlsym lookup through
  // a handle also searches that library's dependencies.
  ASSERT_NE(create, nullptr);
  // Equal addresses mean that the test and the plug-in share one copy of the library, so
  // VantrelLiveRecords here also counts the plug-in's records.
  EXPECT_EQ(create, reinterpret_cast<void (*)()>(&MFICreate));
  EXPECT_NE(LibraryHolding(reinterpret_cast<void*>(create)), plugin);
#endif
}

TEST_F(LoadedPlugin, AVorbisFileThroughTheTables) {
  const VorbisStream stream = EncodeVorbis(VorbisParams());
  MemoryHost host(MakeVorbisFile(stream).bytes);
  DemuxerHandle d = demuxer_->createDemuxer(host.Callbacks(), format_->fourcc, 0, 0);
  ASSERT_NE(d, nullptr);
  // Its description, headers and their buffers come from libvantrel.
  EXPECT_GT(VantrelLiveRecords(), 0);
  EXPECT_EQ(demuxer_->getSampleBufferSize(d), kSampleBufferSize);

  ExtraData* codecPrivate = demuxer_->getCodecPrivate(d, 0);
  ASSERT_NE(codecPrivate, nullptr);
  const Bytes laced = XiphLacing(stream);
  // The sizes must agree before the memcmp below, which reads laced.size() bytes from the record.
  ASSERT_EQ(codecPrivate->size[0], static_cast<int32_t>(laced.size()));
  EXPECT_EQ(std::memcmp(codecPrivate->data[0], laced.data(), laced.size()), 0);

  std::vector<uint8_t> buffer(kSampleBufferSize);
  MediaSample sample{};
  sample.buffer = buffer.data();
  // Fetching the codec private data has not used up the headers: the first sample is still the
  // identification header, stamped 0.
  ASSERT_EQ(demuxer_->readSample(d, &sample, 0), 1);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + sample.length), stream.identification.bytes);
  EXPECT_EQ(sample.time, 0);
  EXPECT_EQ(demuxer_->seekTime(d, 0, 0, 0), 0);

  demuxer_->releaseDemuxer(d);
  // What the host was given stays until the host releases it.
  EXPECT_EQ(VantrelLiveRecords(), 2) << "the codec private record and its buffer";
  // Takes the count from 2 back to 0, which TearDown expects.
  ReleaseExtraData(codecPrivate);

  MemoryHost probeHost(MakeVorbisFile(stream).bytes);
  FileDescription* description = format_->getFileInfo(probeHost.Callbacks());
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->fourcc, format_->fourcc);
  MFIRelease(description);
}

struct BadFile {
  const char* name;
  // A function, not the bytes, so each host gets a newly built file when the test runs.
  Bytes (*file)();
  FourCC format;
  // Whether getCodecPrivate should return a record for this file.
  bool codecPrivate;
};

// Three packets, as many as Vorbis has headers, but without Vorbis content. The demuxer still
// hands out codec private data for them, while the probe gives no description.
Bytes NotVorbisFile() {
  OggFile file;
  StreamWriter writer(&file, 0x77);
  for (uint8_t i = 1; i <= 3; ++i) {
    writer.Add(MakePacket(64, i));
    writer.Flush();
  }
  return file.bytes;
}

// The last case is a valid Vorbis file; only the code passed to createDemuxer is wrong, so the
// missing codec private data comes from the code and not from the bytes.
const BadFile kBadFiles[] = {
    {"NotOgg", [] { return NotOggBytes(30000); }, kOggFourCC, false},
    {"OggButNotVorbis", NotVorbisFile, kOggFourCC, true},
    {"UnknownFormat", [] { return MakeVorbisFile(VorbisParams()).bytes; }, kVorbisFourCC, false},
};

class LoadedPluginBadFiles : public LoadedPlugin, public ::testing::WithParamInterface<BadFile> {};

TEST_P(LoadedPluginBadFiles, GiveADemuxerAndNoDescription) {
  const BadFile& c = GetParam();
  MemoryHost host(c.file());
  DemuxerHandle d = demuxer_->createDemuxer(host.Callbacks(), c.format, 0, 0);
  ASSERT_NE(d, nullptr);
  // Asks for one second, 10000000 units of 100 ns, and must get 0 back, not the requested time.
  EXPECT_EQ(demuxer_->seekTime(d, 10000000, 0, 0), 0);
  ExtraData* codecPrivate = demuxer_->getCodecPrivate(d, 0);
  EXPECT_EQ(codecPrivate != nullptr, c.codecPrivate);
  if (codecPrivate != nullptr) ReleaseExtraData(codecPrivate);
  demuxer_->releaseDemuxer(d);

  // The probe takes no code from its caller, so the UnknownFormat case is left out here: its bytes
  // are good Vorbis, and a null description could not be expected.
  if (c.format == format_->fourcc) {  // the probe always opens with the format's code
    MemoryHost probeHost(c.file());
    EXPECT_EQ(format_->getFileInfo(probeHost.Callbacks()), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(LoadedPlugin, LoadedPluginBadFiles, ::testing::ValuesIn(kBadFiles),
                         fixtures::CaseName());

}  // namespace
