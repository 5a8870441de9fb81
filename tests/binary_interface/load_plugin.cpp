// Loads the built plug-in the way the host does, at run time and by name,
// and checks what it hands back across the library boundary: the two
// exports (on Windows also by ordinal), the constant tables they return, and
// entries called through those tables, with the host's stream record passed
// by value and its callbacks called back.
//
// Usage: load_plugin PLUGIN-PATH   (on Windows a bare name is looked up
// beside this program, where the plug-in's own import, Vantrel.dll, is too).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/plugin_tables.h"
#include "hostkit/error.h"
#include "hostkit/platform.h"
#include "testkit/memory_host.h"

namespace {

int failures = 0;
int checks = 0;

void Check(bool ok, const char* what) {
  ++checks;
  if (!ok) {
    ++failures;
    std::printf("FAILED: %s\n", what);
  }
}

bool SameUtf16(const char16_t* field, int units, const char16_t* expected) {
  int i = 0;
  for (; expected[i] != 0; ++i) {
    if (i >= units || field[i] != expected[i]) return false;
  }
  for (; i < units; ++i) {  // the terminator, and zeros after it
    if (field[i] != 0) return false;
  }
  return true;
}

bool AllZero(const void* record, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

void CheckTables(const FileFormatInfo* formats, const DemuxerInfo* demuxers) {
  const FourCC ogg = MakeFourCC('O', 'G', 'G', ' ');
  Check(SameUtf16(formats[0].name, kTableNameUnits, u"OGG File"), "format name \"OGG File\"");
  Check(std::memcmp(&formats[0].fourcc, "OGG ", 4) == 0 && formats[0].fourcc == ogg,
        "format code \"OGG \" in memory order");
  Check(SameUtf16(formats[0].extensions, kTableNameUnits, u".ogg"), "extensions \".ogg\"");
  Check(formats[0].flags == 15, "format flags 15");
  Check(formats[0].getFileInfo != nullptr, "probe entry set");
  Check(AllZero(&formats[1], sizeof(FileFormatInfo)), "format table closed by a zero entry");

  Check(SameUtf16(demuxers[0].name, kTableNameUnits, u"OGG File Demuxer"),
        "demuxer name \"OGG File Demuxer\"");
  Check(std::memcmp(&demuxers[0].fourcc, "OGG ", 4) == 0, "demuxer code \"OGG \"");
  Check(demuxers[0].flags == 15, "demuxer flags 15");
  Check(demuxers[0].createDemuxer && demuxers[0].getSampleBufferSize && demuxers[0].readSample &&
            demuxers[0].seekTime && demuxers[0].releaseDemuxer && demuxers[0].getCodecPrivate,
        "all six demuxer entries set");
  Check(AllZero(&demuxers[1], sizeof(DemuxerInfo)), "demuxer table closed by a zero entry");
}

void CheckEntries(const FileFormatInfo& format, const DemuxerInfo& demuxer) {
  // Unusable arguments: 0 or null, and nothing of the host's is called.
  Check(demuxer.getSampleBufferSize(nullptr) == 0, "GetSampleBufferSize(null) is 0");
  Check(demuxer.readSample(nullptr, nullptr, 0) == 0, "ReadSample(null) is 0");
  Check(demuxer.seekTime(nullptr, 12345, 0, 0) == 0, "SeekTime(null) is 0");
  Check(demuxer.getCodecPrivate(nullptr, 0) == nullptr, "GetCodecPrivate(null) is null");
  demuxer.releaseDemuxer(nullptr);

  // Hosts over no bytes at all, logging what the plug-in called: a call
  // reaches a host's log only when the plug-in handed back that host's user.
  using support::HostCall;
  support::MemoryHost unavailable;
  unavailable.available = 0;
  Check(format.getFileInfo(unavailable.Callbacks()) == nullptr, "probe of an unavailable file");
  Check(unavailable.calls.size() == 1 && unavailable.Count(HostCall::kIsAvailable) == 1,
        "only IsAvailable, with our user");

  support::MemoryHost empty;
  Check(format.getFileInfo(empty.Callbacks()) == nullptr, "probe of an empty file is null");
  Check(empty.Count(HostCall::kRead) > 0, "the probe read through our record");

  // The record by value, a FourCC and two 32-bit values; then 64-bit results.
  support::MemoryHost opened;
  DemuxerHandle d = demuxer.createDemuxer(opened.Callbacks(), demuxer.fourcc, 0, 0);
  Check(d != nullptr, "CreateDemuxer over an empty file still gives a demuxer");
  if (d == nullptr) return;
  Check(opened.Count(HostCall::kRead) > 0, "opening read through our record");
  Check(demuxer.getSampleBufferSize(d) == kSampleBufferSize, "sample buffer size 131072");
  const size_t callsBefore = opened.calls.size();
  Check(demuxer.seekTime(d, 10000000, 0, 0) == 0, "SeekTime with a duration of 0 is 0");
  Check(opened.calls.size() == callsBefore, "SeekTime with a duration of 0 calls nothing");
  Check(demuxer.getCodecPrivate(d, 0) == nullptr, "no codec private data without headers");
  MediaSample sample{};
  Check(demuxer.readSample(d, &sample, 0) == 0, "nothing to read");
  demuxer.releaseDemuxer(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: %s PLUGIN\n", argv[0]);
    return 2;
  }
  std::unique_ptr<support::SharedLibrary> plugin;
  try {
    plugin = std::make_unique<support::SharedLibrary>(argv[1]);
  } catch (const support::Error& e) {
    std::printf("FAILED: cannot load %s: %s\n", argv[1], e.what());
    return 1;
  }
  auto getFileInfoSupport = plugin->FunctionOf<GetFileInfoSupportFn>("GetFileInfoSupport");
  auto getDemuxInfoArray = plugin->FunctionOf<GetDemuxInfoArrayFn>("GetDemuxInfoArray");
  Check(getFileInfoSupport != nullptr, "GetFileInfoSupport exported by name");
  Check(getDemuxInfoArray != nullptr, "GetDemuxInfoArray exported by name");
  if (getFileInfoSupport == nullptr || getDemuxInfoArray == nullptr) return 1;
#if defined(_WIN32)
  Check(plugin->FunctionOf<GetFileInfoSupportFn>(1u) == getFileInfoSupport,
        "GetFileInfoSupport is ordinal 1");
  Check(plugin->FunctionOf<GetDemuxInfoArrayFn>(2u) == getDemuxInfoArray,
        "GetDemuxInfoArray is ordinal 2");
#endif
  Check(support::SharedLibrary::FileHolding(reinterpret_cast<const void*>(getFileInfoSupport))
                .find("oggdemux") != std::string::npos,
        "the export lives in the plug-in's file");

  const FileFormatInfo* formats = getFileInfoSupport();
  const DemuxerInfo* demuxers = getDemuxInfoArray();
  Check(formats != nullptr && demuxers != nullptr, "both tables returned");
  if (formats == nullptr || demuxers == nullptr) return 1;
  Check(getFileInfoSupport() == formats && getDemuxInfoArray() == demuxers,
        "every call returns the same table");
  CheckTables(formats, demuxers);
  CheckEntries(formats[0], demuxers[0]);
  Check(plugin->Close(), "the plug-in unloads");

  std::printf("%d passed, %d failed\n", checks - failures, failures);
  return failures == 0 ? 0 : 1;
}
