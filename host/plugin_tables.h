// The two descriptor tables the plug-in's exports return, and the entry
// points they carry. The host reads these records byte by byte.
#ifndef OGGDEMUX_HOST_PLUGIN_TABLES_H
#define OGGDEMUX_HOST_PLUGIN_TABLES_H

#include <cstddef>
#include <cstdint>

#include "host/abi.h"
#include "host/host_stream.h"
#include "host/media_info.h"

extern "C" {

// Fixes the binary contract by which the host finds and calls the plug-in. A FileFormatInfo entry
// carries the probe, which needs no handle; a DemuxerInfo entry carries the calls that work on one
// open file. createDemuxer makes the handle, the reading, seeking and codec entries take it, and
// releaseDemuxer ends its life. Names sit inside the records as fixed arrays, so this constant
// also decides where later fields fall.
constexpr int kTableNameUnits = 128;

// An opaque demuxer as the host sees it.
typedef void* DemuxerHandle;

// The callbacks travel by value, so changing HostStreamCallbacks changes this call's stack layout
// too, 32 bytes on a 32-bit build.
typedef FileDescription*(HOST_CALL* GetFileInfoFn)(HostStreamCallbacks callbacks);
typedef DemuxerHandle(HOST_CALL* CreateDemuxerFn)(HostStreamCallbacks callbacks, FourCC format,
                                                  int32_t creationValue, int32_t ignored);
typedef int32_t(HOST_CALL* GetSampleBufferSizeFn)(DemuxerHandle demuxer);
typedef int32_t(HOST_CALL* ReadSampleFn)(DemuxerHandle demuxer, MediaSample* sample,
                                         int32_t ignored);
// Times are in 100-nanosecond units: 10000000 is one second.
typedef int64_t(HOST_CALL* SeekTimeFn)(DemuxerHandle demuxer, int64_t time, int32_t ignored1,
                                       int32_t ignored2);
typedef void(HOST_CALL* ReleaseDemuxerFn)(DemuxerHandle demuxer);
// The caller owns the returned record and frees it with ReleaseExtraData, buffers included.
typedef ExtraData*(HOST_CALL* GetCodecPrivateFn)(DemuxerHandle demuxer, int32_t ignored);

struct FileFormatInfo {
  char16_t name[kTableNameUnits];
  FourCC fourcc;
  char16_t extensions[kTableNameUnits];
  int32_t flags;
  GetFileInfoFn getFileInfo;
};

// Field order is part of the contract: the host finds each function by its offset, so a swapped or
// inserted field makes it call the wrong one.
struct DemuxerInfo {
  char16_t name[kTableNameUnits];
  FourCC fourcc;
  int32_t flags;
  CreateDemuxerFn createDemuxer;
  GetSampleBufferSizeFn getSampleBufferSize;
  ReadSampleFn readSample;
  SeekTimeFn seekTime;
  ReleaseDemuxerFn releaseDemuxer;
  GetCodecPrivateFn getCodecPrivate;
};

// The two exports, by name with C linkage.
typedef const FileFormatInfo*(HOST_CALL* GetFileInfoSupportFn)(void);
typedef const DemuxerInfo*(HOST_CALL* GetDemuxInfoArrayFn)(void);

}  // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFu
// 256 (name) + 4 + 256 (extensions) + 4 + 4 = 524; pointers are wider on 64-bit builds, hence the
// 32-bit condition.
static_assert(sizeof(FileFormatInfo) == 524, "FileFormatInfo is 524 bytes");
static_assert(offsetof(FileFormatInfo, fourcc) == 256, "fourcc at 256");
static_assert(offsetof(FileFormatInfo, extensions) == 260, "extensions at 260");
static_assert(offsetof(FileFormatInfo, flags) == 516, "flags at 516");
static_assert(offsetof(FileFormatInfo, getFileInfo) == 520, "getFileInfo at 520");
static_assert(sizeof(DemuxerInfo) == 288, "DemuxerInfo is 288 bytes");
static_assert(offsetof(DemuxerInfo, fourcc) == 256, "fourcc at 256");
static_assert(offsetof(DemuxerInfo, flags) == 260, "flags at 260");
static_assert(offsetof(DemuxerInfo, createDemuxer) == 264, "createDemuxer at 264");
static_assert(offsetof(DemuxerInfo, getSampleBufferSize) == 268, "getSampleBufferSize at 268");
static_assert(offsetof(DemuxerInfo, readSample) == 272, "readSample at 272");
static_assert(offsetof(DemuxerInfo, seekTime) == 276, "seekTime at 276");
static_assert(offsetof(DemuxerInfo, releaseDemuxer) == 280, "releaseDemuxer at 280");
static_assert(offsetof(DemuxerInfo, getCodecPrivate) == 284, "getCodecPrivate at 284");
#endif

#endif  // OGGDEMUX_HOST_PLUGIN_TABLES_H
