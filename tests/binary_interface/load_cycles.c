/* Loads and frees the plug-in again and again, as a host that loads it on
 * demand does, and opens a file in some of the cycles: each cycle must leave
 * nothing behind. The next TLS index must be the same at the end as at the
 * start (a DLL that takes one when it attaches and never frees it ends a
 * host after about a thousand cycles), and every open must read the same
 * packets as the first. Cycles 0, 100, 200, ... open the file, the odd ones
 * call one export, the others only load and free.
 *
 * Usage: load_cycles PLUGIN LIBRARY FILE CYCLES
 *   PLUGIN is oggdemux.dll, LIBRARY the media-description library it imports
 *   (loaded first and kept, as a host keeps its own), FILE an Ogg Vorbis file.
 * Built against the integrators' header alone, for Windows. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "oggdemux_host.h"

/* The file, in memory, as the host's stream. */
typedef struct {
  const unsigned char* bytes;
  long size;
  long at;
  int32_t mode;
} Stream;

static int32_t OGGDEMUX_CALL StreamRead(void* user, void* buffer, int32_t count) {
  Stream* stream = (Stream*)user;
  long left = stream->size - stream->at;
  long n = count < left ? count : left;
  if (n <= 0) return 0;
  memcpy(buffer, stream->bytes + stream->at, (size_t)n);
  stream->at += n;
  return (int32_t)n;
}

static int32_t OGGDEMUX_CALL StreamSeek(void* user, int64_t position, int32_t origin) {
  Stream* stream = (Stream*)user;
  (void)origin;
  stream->at = position < 0 ? 0 : position > stream->size ? stream->size : (long)position;
  return 0;
}

static int64_t OGGDEMUX_CALL StreamGetSize(void* user) { return ((Stream*)user)->size; }

static int32_t OGGDEMUX_CALL StreamExchangeMode(void* user, int32_t value) {
  Stream* stream = (Stream*)user;
  int32_t old = stream->mode;
  stream->mode = value;
  return old;
}

static int32_t OGGDEMUX_CALL StreamIsAvailable(void* user) {
  (void)user;
  return 1;
}

/* One open of the file through the plug-in's tables: the probe, then a
 * demuxer read to its end, a seek and the codec private data, everything
 * released. The packets read, or -1 when a step failed. */
static long OpenThroughTables(const DemuxerInfo* demuxer, const FileFormatInfo* format,
                              Stream* stream, MFIReleaseFn releaseDescription,
                              ReleaseExtraDataFn releaseExtraData) {
  static unsigned char buffer[OGGDEMUX_SAMPLE_BUFFER_SIZE];
  HostStreamCallbacks callbacks;
  FileDescription* description;
  DemuxerHandle handle;
  ExtraData* codecPrivate;
  MediaSample sample;
  long packets = 0;

  memset(&callbacks, 0, sizeof callbacks);
  callbacks.user = stream;
  callbacks.Read = StreamRead;
  callbacks.Seek = StreamSeek;
  callbacks.GetSize = StreamGetSize;
  callbacks.ExchangeMode = StreamExchangeMode;
  callbacks.IsAvailable = StreamIsAvailable;

  stream->at = 0;
  description = format->getFileInfo(callbacks);
  if (description == NULL) return -1;
  releaseDescription(description);

  stream->at = 0;
  handle = demuxer->createDemuxer(callbacks, format->fourcc, 0, 0);
  if (handle == NULL) return -1;
  codecPrivate = demuxer->getCodecPrivate(handle, 0);
  if (codecPrivate == NULL)
    packets = -1;
  else
    releaseExtraData(codecPrivate);
  memset(&sample, 0, sizeof sample);
  sample.buffer = buffer;
  while (packets >= 0 && demuxer->readSample(handle, &sample, 0) == 1) ++packets;
  if (demuxer->seekTime(handle, OGGDEMUX_UNITS_PER_SECOND, 0, 0) < 0) packets = -1;
  demuxer->releaseDemuxer(handle);
  return packets;
}

int main(int argc, char** argv) {
  HMODULE library;
  MFIReleaseFn releaseDescription;
  ReleaseExtraDataFn releaseExtraData;
  FILE* file;
  Stream stream;
  unsigned char* bytes;
  long cycles, cycle, firstPackets = -1;
  DWORD firstIndex, lastIndex;
  int failures = 0;

  if (argc != 5 || (cycles = atol(argv[4])) <= 0) {
    printf("usage: %s PLUGIN LIBRARY FILE CYCLES\n", argv[0]);
    return 2;
  }
  library = LoadLibraryA(argv[2]);
  if (library == NULL) {
    printf("FAILED: cannot load %s (error %lu)\n", argv[2], (unsigned long)GetLastError());
    return 1;
  }
  releaseDescription = (MFIReleaseFn)(void (*)(void))GetProcAddress(library, "MFIRelease");
  releaseExtraData =
      (ReleaseExtraDataFn)(void (*)(void))GetProcAddress(library, "ReleaseExtraData");
  file = fopen(argv[3], "rb");
  if (releaseDescription == NULL || releaseExtraData == NULL || file == NULL) {
    printf("FAILED: no MFIRelease or ReleaseExtraData in %s, or cannot open %s\n", argv[2],
           argv[3]);
    return 1;
  }
  fseek(file, 0, SEEK_END);
  memset(&stream, 0, sizeof stream);
  stream.size = ftell(file);
  rewind(file);
  bytes = (unsigned char*)malloc((size_t)stream.size);
  if (bytes == NULL || fread(bytes, 1, (size_t)stream.size, file) != (size_t)stream.size) {
    printf("FAILED: cannot read %s\n", argv[3]);
    return 1;
  }
  fclose(file);
  stream.bytes = bytes;

  /* The next free index, freed again at once, taken after the first cycle:
   * the library the host keeps takes one of its own when first used. */
  firstIndex = TLS_OUT_OF_INDEXES;
  for (cycle = 0; cycle < cycles && failures == 0; ++cycle) {
    HMODULE plugin = LoadLibraryA(argv[1]);
    GetFileInfoSupportFn formats;
    GetDemuxInfoArrayFn demuxers;
    if (plugin == NULL) {
      printf("FAILED: cycle %ld: cannot load %s (error %lu)\n", cycle, argv[1],
             (unsigned long)GetLastError());
      return 1;
    }
    formats = (GetFileInfoSupportFn)(void (*)(void))GetProcAddress(
        plugin, MAKEINTRESOURCEA(OGGDEMUX_ORDINAL_FILE_FORMATS));
    demuxers = (GetDemuxInfoArrayFn)(void (*)(void))GetProcAddress(
        plugin, MAKEINTRESOURCEA(OGGDEMUX_ORDINAL_DEMUXERS));
    if (formats == NULL || demuxers == NULL) {
      printf("FAILED: cycle %ld: no export at ordinal 1 or 2\n", cycle);
      ++failures;
    } else if (cycle % 100 == 0) {
      long packets =
          OpenThroughTables(demuxers(), formats(), &stream, releaseDescription, releaseExtraData);
      if (firstPackets < 0) firstPackets = packets;
      if (packets <= 0 || packets != firstPackets) {
        printf("FAILED: cycle %ld: %ld packets read, %ld in the first\n", cycle, packets,
               firstPackets);
        ++failures;
      }
    } else if (cycle % 2 == 1) {
      /* Loaded, one export called, freed: the cheapest cycle a host makes. */
      if (formats()->fourcc != OGGDEMUX_FOURCC('O', 'G', 'G', ' ')) ++failures;
    }
    if (!FreeLibrary(plugin)) {
      printf("FAILED: cycle %ld: FreeLibrary (error %lu)\n", cycle, (unsigned long)GetLastError());
      ++failures;
    }
    if (cycle == 0) {
      firstIndex = TlsAlloc();
      TlsFree(firstIndex);
    }
  }
  lastIndex = TlsAlloc();
  TlsFree(lastIndex);
  if (lastIndex != firstIndex) {
    printf("FAILED: the next TLS index is %lu after %ld cycles, %lu after the first\n",
           (unsigned long)lastIndex, cycles, (unsigned long)firstIndex);
    ++failures;
  }
  free(bytes);
  FreeLibrary(library);
  if (failures == 0) {
    printf(
        "%ld load and free cycles, %ld packets at each open, next TLS index %lu after the first "
        "and the last\n",
        cycles, firstPackets, (unsigned long)firstIndex);
  }
  return failures == 0 ? 0 : 1;
}
