/* oggdemux_host.h: what a host needs to load oggdemux.dll, the Ogg Vorbis
 * demuxer plug-in, and drive it. Plain C (C89 with <stdint.h>), usable from
 * C++; no packing pragma is needed, every field lies at its natural
 * alignment. The byte offsets are those of 32-bit Windows and are checked at
 * compile time below. INSTALL.txt tells the order of a host's calls.
 *
 * The plug-in exports two functions, by name and by ordinal; each returns a
 * constant table that lives as long as the DLL is loaded. Everything else is
 * reached through the function pointers in those tables. Every function and
 * callback here uses the C calling convention (cdecl), OGGDEMUX_CALL. */
#ifndef OGGDEMUX_HOST_H
#define OGGDEMUX_HOST_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define OGGDEMUX_CALL __cdecl
#else
#define OGGDEMUX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The exports, with their ordinals. Neither takes an argument. */
#define OGGDEMUX_EXPORT_FILE_FORMATS "GetFileInfoSupport"
#define OGGDEMUX_ORDINAL_FILE_FORMATS 1
#define OGGDEMUX_EXPORT_DEMUXERS "GetDemuxInfoArray"
#define OGGDEMUX_ORDINAL_DEMUXERS 2

/* A time in 100-nanosecond units; OGGDEMUX_NO_TIME (-1) means none. */
typedef int64_t Time100ns;
#define OGGDEMUX_NO_TIME (-1)
#define OGGDEMUX_UNITS_PER_SECOND 10000000

/* Four ASCII characters in memory order, read as a little-endian value:
 * "OGG " is the format, "VBIS" the codec. */
typedef uint32_t FourCC;
#define OGGDEMUX_FOURCC(a, b, c, d)                                 \
  ((FourCC)(unsigned char)(a) | ((FourCC)(unsigned char)(b) << 8) | \
   ((FourCC)(unsigned char)(c) << 16) | ((FourCC)(unsigned char)(d) << 24))

/* Names in the tables: zero-terminated UTF-16, zeros after the end. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1900))
typedef char16_t OggdemuxChar16;
#else
typedef uint16_t OggdemuxChar16;
#endif
#define OGGDEMUX_TABLE_NAME_UNITS 128

/* The value of both tables' flags. */
#define OGGDEMUX_TABLE_FLAGS 15

/* The bytes of a file, as the host hands them over: eight 32-bit slots,
 * passed BY VALUE to CreateDemuxer and GetFileInfo. A demuxer keeps a copy,
 * so the record may go when the call returns; the functions and user must
 * stay valid until the demuxer is released. Every call gets user first. */
typedef int32_t(OGGDEMUX_CALL* HostReadFn)(void* user, void* buffer, int32_t count);
typedef int32_t(OGGDEMUX_CALL* HostSeekFn)(void* user, int64_t position, int32_t origin);
typedef int64_t(OGGDEMUX_CALL* HostGetSizeFn)(void* user);
typedef int32_t(OGGDEMUX_CALL* HostExchangeModeFn)(void* user, int32_t value);
typedef int32_t(OGGDEMUX_CALL* HostIsAvailableFn)(void* user);

typedef struct HostStreamCallbacks {
  void* user;                      /* the host's own value */
  HostReadFn Read;                 /* stores up to count (4096) bytes; the count, 0 at the end */
  HostSeekFn Seek;                 /* origin 0: the next Read starts at position; result ignored */
  void* unused1;                   /* never called */
  HostGetSizeFn GetSize;           /* the file's size in bytes */
  HostExchangeModeFn ExchangeMode; /* sets the host's mode value, returns the old one */
  HostIsAvailableFn IsAvailable;   /* 0: GetFileInfo stops at once */
  void* unused2;                   /* never called */
} HostStreamCallbacks;

/* One packet, in the host's record. Bytes 0-15 and anything past 47 are
 * never touched. buffer is the host's, of OGGDEMUX_SAMPLE_BUFFER_SIZE bytes,
 * or null for no copy. */
typedef struct MediaSample {
  uint8_t host[16];
  Time100ns time;  /* the packet's time, or OGGDEMUX_NO_TIME */
  Time100ns time2; /* the same */
  void* buffer;    /* read: where the packet goes */
  int32_t length;  /* the packet's length */
  int32_t zero;    /* 0 */
  int32_t length2; /* the packet's length again */
} MediaSample;

#define OGGDEMUX_SAMPLE_BUFFER_SIZE 131072

/* Up to eight buffers and their lengths, made by the host's
 * media-description library (Vantrel.dll) and freed with its
 * ReleaseExtraData. The codec private data fills entry 0. */
#define OGGDEMUX_EXTRA_DATA_ENTRIES 8
typedef struct ExtraData {
  void* data[OGGDEMUX_EXTRA_DATA_ENTRIES];
  int32_t size[OGGDEMUX_EXTRA_DATA_ENTRIES];
} ExtraData;

/* A file's description, made by the host's media-description library and
 * freed with its MFIRelease; its layout is the library's. */
typedef struct FileDescription FileDescription;

/* The two functions of the media-description library a host calls to free
 * what the plug-in hands it. */
typedef void(OGGDEMUX_CALL* MFIReleaseFn)(FileDescription* description);
typedef void(OGGDEMUX_CALL* ReleaseExtraDataFn)(ExtraData* record);

/* A demuxer, opaque to the host. */
typedef void* DemuxerHandle;

/* The entries. Arguments named ignored are never read. */
typedef FileDescription*(OGGDEMUX_CALL* GetFileInfoFn)(HostStreamCallbacks callbacks);
typedef DemuxerHandle(OGGDEMUX_CALL* CreateDemuxerFn)(HostStreamCallbacks callbacks, FourCC format,
                                                      int32_t creationValue, int32_t ignored);
typedef int32_t(OGGDEMUX_CALL* GetSampleBufferSizeFn)(DemuxerHandle demuxer);
typedef int32_t(OGGDEMUX_CALL* ReadSampleFn)(DemuxerHandle demuxer, MediaSample* sample,
                                             int32_t ignored);
typedef int64_t(OGGDEMUX_CALL* SeekTimeFn)(DemuxerHandle demuxer, int64_t time, int32_t ignored1,
                                           int32_t ignored2);
typedef void(OGGDEMUX_CALL* ReleaseDemuxerFn)(DemuxerHandle demuxer);
typedef ExtraData*(OGGDEMUX_CALL* GetCodecPrivateFn)(DemuxerHandle demuxer, int32_t ignored);

/* The formats the plug-in reads, 524 bytes each; an entry whose fourcc is 0
 * ends the table. */
typedef struct FileFormatInfo {
  OggdemuxChar16 name[OGGDEMUX_TABLE_NAME_UNITS];       /* "OGG File" */
  FourCC fourcc;                                        /* "OGG " */
  OggdemuxChar16 extensions[OGGDEMUX_TABLE_NAME_UNITS]; /* ".ogg" */
  int32_t flags;                                        /* 15 */
  GetFileInfoFn getFileInfo;
} FileFormatInfo;

/* The demuxers the plug-in offers, 288 bytes each; an entry whose fourcc is
 * 0 ends the table. */
typedef struct DemuxerInfo {
  OggdemuxChar16 name[OGGDEMUX_TABLE_NAME_UNITS]; /* "OGG File Demuxer" */
  FourCC fourcc;                                  /* "OGG " */
  int32_t flags;                                  /* 15 */
  CreateDemuxerFn createDemuxer;
  GetSampleBufferSizeFn getSampleBufferSize;
  ReadSampleFn readSample;
  SeekTimeFn seekTime;
  ReleaseDemuxerFn releaseDemuxer;
  GetCodecPrivateFn getCodecPrivate;
} DemuxerInfo;

/* The two exports. */
typedef const FileFormatInfo*(OGGDEMUX_CALL* GetFileInfoSupportFn)(void);
typedef const DemuxerInfo*(OGGDEMUX_CALL* GetDemuxInfoArrayFn)(void);

/* The layout, checked where pointers are 32 bits: a compile error names the
 * field that moved. */
#define OGGDEMUX_CHECK(name, holds) typedef char oggdemux_check_##name[(holds) ? 1 : -1]
OGGDEMUX_CHECK(sample_time, offsetof(MediaSample, time) == 16);
OGGDEMUX_CHECK(sample_time2, offsetof(MediaSample, time2) == 24);
#if UINTPTR_MAX == 0xFFFFFFFFu
OGGDEMUX_CHECK(callbacks_size, sizeof(HostStreamCallbacks) == 32);
OGGDEMUX_CHECK(callbacks_read, offsetof(HostStreamCallbacks, Read) == 4);
OGGDEMUX_CHECK(callbacks_seek, offsetof(HostStreamCallbacks, Seek) == 8);
OGGDEMUX_CHECK(callbacks_get_size, offsetof(HostStreamCallbacks, GetSize) == 16);
OGGDEMUX_CHECK(callbacks_exchange_mode, offsetof(HostStreamCallbacks, ExchangeMode) == 20);
OGGDEMUX_CHECK(callbacks_is_available, offsetof(HostStreamCallbacks, IsAvailable) == 24);
OGGDEMUX_CHECK(callbacks_unused2, offsetof(HostStreamCallbacks, unused2) == 28);
OGGDEMUX_CHECK(sample_size, sizeof(MediaSample) == 48);
OGGDEMUX_CHECK(sample_buffer, offsetof(MediaSample, buffer) == 32);
OGGDEMUX_CHECK(sample_length, offsetof(MediaSample, length) == 36);
OGGDEMUX_CHECK(sample_zero, offsetof(MediaSample, zero) == 40);
OGGDEMUX_CHECK(sample_length2, offsetof(MediaSample, length2) == 44);
OGGDEMUX_CHECK(extra_data_size, sizeof(ExtraData) == 64);
OGGDEMUX_CHECK(extra_data_sizes, offsetof(ExtraData, size) == 32);
OGGDEMUX_CHECK(format_size, sizeof(FileFormatInfo) == 524);
OGGDEMUX_CHECK(format_fourcc, offsetof(FileFormatInfo, fourcc) == 256);
OGGDEMUX_CHECK(format_extensions, offsetof(FileFormatInfo, extensions) == 260);
OGGDEMUX_CHECK(format_flags, offsetof(FileFormatInfo, flags) == 516);
OGGDEMUX_CHECK(format_get_file_info, offsetof(FileFormatInfo, getFileInfo) == 520);
OGGDEMUX_CHECK(demuxer_size, sizeof(DemuxerInfo) == 288);
OGGDEMUX_CHECK(demuxer_fourcc, offsetof(DemuxerInfo, fourcc) == 256);
OGGDEMUX_CHECK(demuxer_flags, offsetof(DemuxerInfo, flags) == 260);
OGGDEMUX_CHECK(demuxer_create, offsetof(DemuxerInfo, createDemuxer) == 264);
OGGDEMUX_CHECK(demuxer_buffer_size, offsetof(DemuxerInfo, getSampleBufferSize) == 268);
OGGDEMUX_CHECK(demuxer_read, offsetof(DemuxerInfo, readSample) == 272);
OGGDEMUX_CHECK(demuxer_seek, offsetof(DemuxerInfo, seekTime) == 276);
OGGDEMUX_CHECK(demuxer_release, offsetof(DemuxerInfo, releaseDemuxer) == 280);
OGGDEMUX_CHECK(demuxer_codec_private, offsetof(DemuxerInfo, getCodecPrivate) == 284);
#endif

#ifdef __cplusplus
}
#endif

#endif /* OGGDEMUX_HOST_H */
