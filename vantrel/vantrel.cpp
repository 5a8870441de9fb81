// Records of our own design that begin with the layouts the plug-in writes.
// A description owns a list of programs, a program a list of streams; an
// extra-data record owns the ZemoMalloc buffers its entries point to.
#include "vantrel/vantrel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Counted from every thread: a host uses the library from many at once.
std::atomic<int32_t> g_live{0};
// The same count for records made and freed on the calling thread, for a
// host that checks files on several threads at once.
thread_local int32_t t_live = 0;

void Made() {
  ++g_live;
  ++t_live;
}

void Freed() {
  --g_live;
  --t_live;
}

struct StreamRecord {
  StreamDescription description;  // first: the plug-in's view of the record
  int32_t kind;
  int32_t flags;
  FourCC codec;
  StreamRecord* next;
};

struct ProgramRecord {
  ProgramDescription description;  // first: the plug-in's view of the record
  int32_t number;
  int32_t flags;
  StreamRecord* streams;  // in the order they were added
  ProgramRecord* next;
};

struct FileRecord {
  FileDescription description;  // first: the plug-in's view of the record
  ProgramRecord* programs;      // in the order they were added
};

// ZemoMalloc buffers carry a small header so ReleaseExtraData can tell them.
struct BufferHeader {
  uint32_t magic;
  int32_t size;
  uint64_t align;
};
constexpr uint32_t kBufferMagic = 0x5A454D4Fu;

template <typename T>
T* Allocate() {
  void* memory = std::calloc(1, sizeof(T));
  if (memory != nullptr) Made();
  return static_cast<T*>(memory);
}

template <typename T>
void Free(T* record) {
  if (record == nullptr) return;
  std::free(record);
  Freed();
}

ProgramRecord* AsProgram(const ProgramDescription* program) {
  return reinterpret_cast<ProgramRecord*>(const_cast<ProgramDescription*>(program));
}

void FreePrograms(ProgramRecord* program) {
  while (program != nullptr) {
    ProgramRecord* nextProgram = program->next;
    for (StreamRecord* stream = program->streams; stream != nullptr;) {
      StreamRecord* nextStream = stream->next;
      Free(stream);
      stream = nextStream;
    }
    Free(program);
    program = nextProgram;
  }
}

}  // namespace

extern "C" {

VANTREL_API FileDescription* HOST_CALL MFICreate(void) {
  FileRecord* file = Allocate<FileRecord>();
  return file == nullptr ? nullptr : &file->description;
}

VANTREL_API int32_t HOST_CALL MFIAddProgram(FileDescription* description, int32_t a, int32_t b) {
  if (description == nullptr) return 0;
  auto* file = reinterpret_cast<FileRecord*>(description);
  ProgramRecord* program = Allocate<ProgramRecord>();
  if (program == nullptr) return 0;
  program->number = a;
  program->flags = b;
  ProgramRecord** tail = &file->programs;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = program;
  description->program = &program->description;
  return 1;
}

VANTREL_API StreamDescription* HOST_CALL MFIAddStream(ProgramDescription* programDescription,
                                                      int32_t a, int32_t b, FourCC codec) {
  if (programDescription == nullptr) return nullptr;
  ProgramRecord* program = AsProgram(programDescription);
  StreamRecord* stream = Allocate<StreamRecord>();
  if (stream == nullptr) return nullptr;
  stream->kind = a;
  stream->flags = b;
  stream->codec = codec;
  StreamRecord** tail = &program->streams;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = stream;
  return &stream->description;
}

VANTREL_API FileDescription* HOST_CALL MFIClone(FileDescription* description) {
  if (description == nullptr) return nullptr;
  const auto* source = reinterpret_cast<const FileRecord*>(description);
  FileRecord* copy = Allocate<FileRecord>();
  if (copy == nullptr) return nullptr;
  copy->description = source->description;
  copy->description.program = nullptr;
  copy->programs = nullptr;
  ProgramRecord** programTail = &copy->programs;
  for (const ProgramRecord* program = source->programs; program != nullptr;
       program = program->next) {
    ProgramRecord* programCopy = Allocate<ProgramRecord>();
    if (programCopy == nullptr) {
      MFIRelease(&copy->description);
      return nullptr;
    }
    *programCopy = *program;
    programCopy->streams = nullptr;
    programCopy->next = nullptr;
    *programTail = programCopy;
    programTail = &programCopy->next;
    if (&program->description == source->description.program) {
      copy->description.program = &programCopy->description;
    }
    StreamRecord** streamTail = &programCopy->streams;
    for (const StreamRecord* stream = program->streams; stream != nullptr; stream = stream->next) {
      StreamRecord* streamCopy = Allocate<StreamRecord>();
      if (streamCopy == nullptr) {
        MFIRelease(&copy->description);
        return nullptr;
      }
      *streamCopy = *stream;
      streamCopy->next = nullptr;
      *streamTail = streamCopy;
      streamTail = &streamCopy->next;
    }
  }
  return &copy->description;
}

VANTREL_API void HOST_CALL MFIRelease(FileDescription* description) {
  if (description == nullptr) return;
  auto* file = reinterpret_cast<FileRecord*>(description);
  FreePrograms(file->programs);
  Free(file);
}

VANTREL_API ExtraData* HOST_CALL MallocExtraData(void) { return Allocate<ExtraData>(); }

VANTREL_API void HOST_CALL ReleaseExtraData(ExtraData* record) {
  if (record == nullptr) return;
  for (void* data : record->data) {
    if (data == nullptr) continue;
    auto* header = static_cast<BufferHeader*>(data) - 1;
    if (header->magic != kBufferMagic) continue;  // not ours: leave it alone
    header->magic = 0;
    std::free(header);
    Freed();
  }
  Free(record);
}

VANTREL_API void* HOST_CALL ZemoMalloc(int32_t size) {
  if (size < 0) return nullptr;
  auto* header =
      static_cast<BufferHeader*>(std::malloc(sizeof(BufferHeader) + static_cast<size_t>(size)));
  if (header == nullptr) return nullptr;
  header->magic = kBufferMagic;
  header->size = size;
  Made();
  return header + 1;
}

VANTREL_API int32_t HOST_CALL VantrelLiveRecords(void) { return g_live.load(); }

VANTREL_API int32_t HOST_CALL VantrelLiveRecordsOnThread(void) { return t_live; }

VANTREL_API int32_t HOST_CALL VantrelStreamCount(const ProgramDescription* program) {
  if (program == nullptr) return 0;
  int32_t count = 0;
  for (const StreamRecord* s = AsProgram(program)->streams; s != nullptr; s = s->next) ++count;
  return count;
}

VANTREL_API const StreamDescription* HOST_CALL VantrelStream(const ProgramDescription* program,
                                                             int32_t index) {
  if (program == nullptr) return nullptr;
  const StreamRecord* s = AsProgram(program)->streams;
  for (int32_t i = 0; s != nullptr && i < index; ++i) s = s->next;
  return s == nullptr ? nullptr : &s->description;
}

VANTREL_API FourCC HOST_CALL VantrelStreamCodec(const StreamDescription* stream) {
  if (stream == nullptr) return 0;
  return reinterpret_cast<const StreamRecord*>(stream)->codec;
}

}  // extern "C"
