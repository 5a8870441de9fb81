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
#include <string>

#include "host/plugin_tables.h"
#include "tests/binary_interface/plugin_library.h"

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

// A host stream over no bytes at all, recording what the plug-in called.
struct EmptyHost {
  int calls = 0;
  int reads = 0;
  int wrongUser = 0;
  int32_t available = 1;
};

EmptyHost* Host(void* user) { return static_cast<EmptyHost*>(user); }

void Called(void* user, EmptyHost* expected) {
  ++expected->calls;
  if (user != expected) ++expected->wrongUser;
}

EmptyHost* current = nullptr;

int32_t HOST_CALL Read(void* user, void* /*buffer*/, int32_t /*count*/) {
  Called(user, current);
  ++Host(user)->reads;
  return 0;
}
int32_t HOST_CALL Seek(void* user, int64_t /*position*/, int32_t /*origin*/) {
  Called(user, current);
  return 0;
}
int64_t HOST_CALL GetSize(void* user) {
  Called(user, current);
  return 0;
}
int32_t HOST_CALL ExchangeMode(void* user, int32_t value) {
  Called(user, current);
  return value;
}
int32_t HOST_CALL IsAvailable(void* user) {
  Called(user, current);
  return Host(user)->available;
}

HostStreamCallbacks CallbacksFor(EmptyHost* host) {
  current = host;
  HostStreamCallbacks callbacks{};
  callbacks.user = host;
  callbacks.Read = &Read;
  callbacks.Seek = &Seek;
  callbacks.GetSize = &GetSize;
  callbacks.ExchangeMode = &ExchangeMode;
  callbacks.IsAvailable = &IsAvailable;
  return callbacks;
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

  EmptyHost unavailable;
  unavailable.available = 0;
  Check(format.getFileInfo(CallbacksFor(&unavailable)) == nullptr, "probe of an unavailable file");
  Check(unavailable.calls == 1 && unavailable.wrongUser == 0, "only IsAvailable, with our user");

  EmptyHost empty;
  Check(format.getFileInfo(CallbacksFor(&empty)) == nullptr, "probe of an empty file is null");
  Check(empty.reads > 0 && empty.wrongUser == 0, "the probe read through our record");

  // The record by value, a FourCC and two 32-bit values; then 64-bit results.
  EmptyHost opened;
  DemuxerHandle d = demuxer.createDemuxer(CallbacksFor(&opened), demuxer.fourcc, 0, 0);
  Check(d != nullptr, "CreateDemuxer over an empty file still gives a demuxer");
  if (d == nullptr) return;
  Check(opened.reads > 0 && opened.wrongUser == 0, "opening read through our record");
  Check(demuxer.getSampleBufferSize(d) == kSampleBufferSize, "sample buffer size 131072");
  const int callsBefore = opened.calls;
  Check(demuxer.seekTime(d, 10000000, 0, 0) == 0, "SeekTime with a duration of 0 is 0");
  Check(opened.calls == callsBefore, "SeekTime with a duration of 0 calls nothing");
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
  plugin_library::Library plugin(argv[1]);
  if (!plugin.Loaded()) {
    std::printf("FAILED: cannot load %s: %s\n", argv[1], plugin.Error().c_str());
    return 1;
  }
  auto getFileInfoSupport = plugin.Function<GetFileInfoSupportFn>("GetFileInfoSupport");
  auto getDemuxInfoArray = plugin.Function<GetDemuxInfoArrayFn>("GetDemuxInfoArray");
  Check(getFileInfoSupport != nullptr, "GetFileInfoSupport exported by name");
  Check(getDemuxInfoArray != nullptr, "GetDemuxInfoArray exported by name");
  if (getFileInfoSupport == nullptr || getDemuxInfoArray == nullptr) return 1;
#if defined(_WIN32)
  Check(plugin.Function<GetFileInfoSupportFn>(1u) == getFileInfoSupport,
        "GetFileInfoSupport is ordinal 1");
  Check(plugin.Function<GetDemuxInfoArrayFn>(2u) == getDemuxInfoArray,
        "GetDemuxInfoArray is ordinal 2");
#endif
  Check(plugin_library::Library::FileHolding(reinterpret_cast<const void*>(getFileInfoSupport))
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
  Check(plugin.Close(), "the plug-in unloads");

  std::printf("%d passed, %d failed\n", checks - failures, failures);
  return failures == 0 ? 0 : 1;
}
