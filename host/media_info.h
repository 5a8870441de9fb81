// The media-description library the host supplies beside the plug-in: the
// records it makes and the eight functions the plug-in imports from it.
//
// Only the bytes the plug-in touches are laid out here. The library's own
// records may be larger; they must begin with these layouts.
#ifndef OGGDEMUX_HOST_MEDIA_INFO_H
#define OGGDEMUX_HOST_MEDIA_INFO_H

#include <cstddef>
#include <cstdint>

#include "host/abi.h"
#include "host/host_stream.h"

extern "C" {

// Up to eight buffers with their lengths (release/include/oggdemux_host.h).
constexpr int kExtraDataEntries = OGGDEMUX_EXTRA_DATA_ENTRIES;

// Name strings in the description records: zero-terminated UTF-16.
constexpr int kDescriptionNameUnits = 64;

struct ProgramDescription {
  uint8_t library0[8];
  double duration;  // seconds
};

struct FileDescription {
  FourCC fourcc;
  char16_t name[kDescriptionNameUnits];
  char16_t name2[kDescriptionNameUnits];
  uint8_t library260[132];
  double duration;  // seconds
  uint8_t library400[8];
  ProgramDescription* program;
};

struct StreamDescription {
  uint8_t library0[16];
  char16_t name[kDescriptionNameUnits];
  char16_t name2[kDescriptionNameUnits];
  uint8_t library272[128];
  double duration;  // seconds
  int32_t bitRate;
  uint8_t library412[44];
  int32_t sampleRate;
  int32_t channels;
  int32_t bitsPerSample;
  int32_t bytesPerSecond;
  double duration2;  // seconds
};

// A new, empty description, or null.
VANTREL_API FileDescription* HOST_CALL MFICreate(void);
// Adds a program; its address is left in description->program.
VANTREL_API int32_t HOST_CALL MFIAddProgram(FileDescription* description, int32_t a, int32_t b);
// Adds a stream with the given codec to a program; returns it, or null.
VANTREL_API StreamDescription* HOST_CALL MFIAddStream(ProgramDescription* program, int32_t a,
                                                      int32_t b, FourCC codec);
// An independent copy that outlives its source, or null.
VANTREL_API FileDescription* HOST_CALL MFIClone(FileDescription* description);
// Frees a description with its programs and streams.
VANTREL_API void HOST_CALL MFIRelease(FileDescription* description);
// A new record with every entry null and 0, or null.
VANTREL_API ExtraData* HOST_CALL MallocExtraData(void);
// Frees the record and every buffer its data entries hold.
VANTREL_API void HOST_CALL ReleaseExtraData(ExtraData* record);
// A buffer that ReleaseExtraData frees with the record holding it, or null.
VANTREL_API void* HOST_CALL ZemoMalloc(int32_t size);

}  // extern "C"

// The byte offsets the plug-in writes are the same on 32- and 64-bit builds.
static_assert(offsetof(FileDescription, fourcc) == 0, "fourcc at 0");
static_assert(offsetof(FileDescription, name) == 4, "name at 4");
static_assert(offsetof(FileDescription, name2) == 132, "name2 at 132");
static_assert(offsetof(FileDescription, duration) == 392, "duration at 392");
static_assert(offsetof(FileDescription, program) == 408, "program at 408");
static_assert(offsetof(ProgramDescription, duration) == 8, "program duration at 8");
static_assert(offsetof(StreamDescription, name) == 16, "name at 16");
static_assert(offsetof(StreamDescription, name2) == 144, "name2 at 144");
static_assert(offsetof(StreamDescription, duration) == 400, "duration at 400");
static_assert(offsetof(StreamDescription, bitRate) == 408, "bit rate at 408");
static_assert(offsetof(StreamDescription, sampleRate) == 456, "sample rate at 456");
static_assert(offsetof(StreamDescription, channels) == 460, "channels at 460");
static_assert(offsetof(StreamDescription, bitsPerSample) == 464, "16 at 464");
static_assert(offsetof(StreamDescription, bytesPerSecond) == 468, "bytes per second at 468");
static_assert(offsetof(StreamDescription, duration2) == 472, "duration again at 472");
static_assert(sizeof(StreamDescription) == 480, "stream record ends at 480");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(FileDescription, program) + sizeof(ProgramDescription*) == 412,
              "the program pointer ends the plug-in's bytes at 412");
#endif

#endif  // OGGDEMUX_HOST_MEDIA_INFO_H
