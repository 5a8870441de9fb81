/* minimal_host.c: the least a host does with oggdemux.dll. It loads the
 * media-description library and the plug-in from its own folder, finds the
 * two exports by ordinal, probes a file through its own stream callbacks,
 * opens a demuxer, reads every packet, seeks, and releases everything.
 *
 *   minimal_host FILE [SECONDS]      (seeks to SECONDS, default 10)
 *
 * Build (32-bit Windows, C89 and the header alone), then put oggdemux.dll
 * and Vantrel.dll (the host's own, or tools\Vantrel.dll) beside the .exe:
 *   i686-w64-mingw32-gcc -std=c89 -Iinclude examples/minimal_host.c -o minimal_host.exe
 *   cl /Iinclude examples\minimal_host.c shell32.lib */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "oggdemux_host.h"

/* The stream callbacks, over a file the host opened. */
static int32_t OGGDEMUX_CALL FileRead(void* user, void* buffer, int32_t count) {
  return (int32_t)fread(buffer, 1, (size_t)count, (FILE*)user);
}
static int32_t OGGDEMUX_CALL FileSeek(void* user, int64_t position, int32_t origin) {
  (void)origin; /* always 0: from the start */
  return _fseeki64((FILE*)user, position, SEEK_SET);
}
static int64_t OGGDEMUX_CALL FileGetSize(void* user) {
  FILE* file = (FILE*)user;
  int64_t at = _ftelli64(file), size;
  _fseeki64(file, 0, SEEK_END);
  size = _ftelli64(file);
  _fseeki64(file, at, SEEK_SET);
  return size;
}
static int32_t hostMode = 0; /* the host's mode value; the plug-in saves and restores it */
static int32_t OGGDEMUX_CALL FileExchangeMode(void* user, int32_t value) {
  int32_t old = hostMode;
  (void)user;
  hostMode = value;
  return old;
}
static int32_t OGGDEMUX_CALL FileIsAvailable(void* user) { return user != NULL; }

static void PrintName(const OggdemuxChar16* name) {
  int i;
  for (i = 0; i < OGGDEMUX_TABLE_NAME_UNITS && name[i] != 0; ++i) putchar((char)name[i]);
}

/* A module beside this program, or NULL. */
static HMODULE LoadBeside(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  wchar_t* slash = wcsrchr(path, L'\\');
  if (length == 0 || length >= MAX_PATH || slash == NULL) return NULL;
  if ((size_t)(slash + 1 - path) + wcslen(name) >= MAX_PATH) return NULL;
  wcscpy(slash + 1, name);
  return LoadLibraryW(path);
}

int main(void) {
  int argc = 0, status = 1;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  HMODULE library, plugin;
  MFIReleaseFn releaseDescription;
  ReleaseExtraDataFn releaseExtraData;
  GetFileInfoSupportFn getFormats;
  GetDemuxInfoArrayFn getDemuxers;
  const FileFormatInfo* format;
  const DemuxerInfo* demuxer;
  HostStreamCallbacks callbacks;
  FileDescription* description;
  DemuxerHandle handle;
  ExtraData* codecPrivate;
  MediaSample sample;
  void* buffer;
  FILE* file;
  long packets = 0, timed = 0;
  double bytes = 0, seconds = 10;
  int64_t target, landed;

  if (argv == NULL || argc < 2 || argc > 3) {
    fprintf(stderr, "usage: minimal_host FILE [SECONDS]\n");
    return 2;
  }
  if (argc == 3) seconds = wcstod(argv[2], NULL);
  /* The plug-in imports Vantrel.dll: it must be loadable first. */
  library = LoadBeside(L"Vantrel.dll");
  plugin = library != NULL ? LoadBeside(L"oggdemux.dll") : NULL;
  if (plugin == NULL) {
    fprintf(stderr, "cannot load Vantrel.dll and oggdemux.dll (error %lu)\n", GetLastError());
    return 1;
  }
  releaseDescription = (MFIReleaseFn)(void (*)(void))GetProcAddress(library, "MFIRelease");
  releaseExtraData =
      (ReleaseExtraDataFn)(void (*)(void))GetProcAddress(library, "ReleaseExtraData");
  getFormats = (GetFileInfoSupportFn)(void (*)(void))GetProcAddress(
      plugin, MAKEINTRESOURCEA(OGGDEMUX_ORDINAL_FILE_FORMATS));
  getDemuxers = (GetDemuxInfoArrayFn)(void (*)(void))GetProcAddress(
      plugin, MAKEINTRESOURCEA(OGGDEMUX_ORDINAL_DEMUXERS));
  file = _wfopen(argv[1], L"rb");
  buffer = malloc(OGGDEMUX_SAMPLE_BUFFER_SIZE);
  if (!releaseDescription || !releaseExtraData || !getFormats || !getDemuxers || !file || !buffer) {
    fprintf(stderr, "missing an export, the file or memory\n");
    return 1;
  }
  format = getFormats();
  demuxer = getDemuxers();
  printf("format: ");
  PrintName(format->name);
  printf(" (");
  PrintName(format->extensions);
  printf("), demuxer: ");
  PrintName(demuxer->name);
  printf("\n");

  /* The record goes by value; a demuxer keeps its own copy. */
  memset(&callbacks, 0, sizeof callbacks);
  callbacks.user = file;
  callbacks.Read = FileRead;
  callbacks.Seek = FileSeek;
  callbacks.GetSize = FileGetSize;
  callbacks.ExchangeMode = FileExchangeMode;
  callbacks.IsAvailable = FileIsAvailable;

  description = format->getFileInfo(callbacks);
  if (description == NULL) {
    printf("probe: not an Ogg Vorbis file the plug-in takes\n");
  } else {
    printf("probe: described\n");
    releaseDescription(description);
    _fseeki64(file, 0, SEEK_SET);
    /* A demuxer comes back even for a file it rejects; its packets have no time. */
    handle = demuxer->createDemuxer(callbacks, format->fourcc, 0, 0);
    if (handle != NULL) {
      codecPrivate = demuxer->getCodecPrivate(handle, 0);
      if (codecPrivate != NULL) {
        printf("codec private data: %ld bytes\n", (long)codecPrivate->size[0]);
        releaseExtraData(codecPrivate);
      }
      /* The three headers come first; most packets carry no time (-1). */
      memset(&sample, 0, sizeof sample);
      sample.buffer = buffer;
      while (demuxer->readSample(handle, &sample, 0) == 1) {
        ++packets;
        bytes += sample.length;
        if (sample.time != OGGDEMUX_NO_TIME) ++timed;
      }
      printf("packets: %ld, bytes: %.0f, with a time: %ld\n", packets, bytes, timed);
      target = (int64_t)(seconds * OGGDEMUX_UNITS_PER_SECOND);
      landed = demuxer->seekTime(handle, target, 0, 0);
      printf("seek to %.0f: landed at %.0f (100 ns units)\n", (double)target, (double)landed);
      demuxer->releaseDemuxer(handle);
      status = 0;
    }
  }
  free(buffer);
  fclose(file);
  FreeLibrary(plugin);
  FreeLibrary(library);
  LocalFree(argv);
  return status;
}
