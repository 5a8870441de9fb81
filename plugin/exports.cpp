// The plug-in's two exports and the constant descriptor tables they return.
#include "host/plugin_tables.h"
#include "plugin/entries.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace oggdemux {

namespace {

constexpr int32_t kTableFlags = 15;

// One entry each, closed by an entry of zero bytes.
const FileFormatInfo kFileFormats[2] = {
    {u"OGG File", kOggFourCC, u".ogg", kTableFlags, &GetFileInfo},
    {},
};

const DemuxerInfo kDemuxers[2] = {
    {u"OGG File Demuxer", kOggFourCC, kTableFlags, &CreateDemuxer, &GetSampleBufferSize,
     &ReadSample, &SeekTime, &ReleaseDemuxer, &GetCodecPrivate},
    {},
};

}  // namespace

const FileFormatInfo* FileFormatTable() noexcept { return kFileFormats; }

}  // namespace oggdemux

extern "C" {

OGGDEMUX_EXPORT const FileFormatInfo* HOST_CALL GetFileInfoSupport(void) {
  return oggdemux::kFileFormats;
}

OGGDEMUX_EXPORT const DemuxerInfo* HOST_CALL GetDemuxInfoArray(void) { return oggdemux::kDemuxers; }

#if defined(_WIN32)
// The library needs no set-up or clean-up for any reason it is called with.
BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
#endif

}  // extern "C"
