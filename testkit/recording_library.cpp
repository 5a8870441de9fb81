/*
 * Keeps a tree of records behind the plain description pointers it hands out: a file owns its
 * programs, a program its streams. The exported functions begin with Enter, which logs the call
 * and tells whether it is to fail, then build, copy or free records and adjust the live counts.
 * Once the caller has released all it was given, those counts are back where they began. The state
 * is global and unlocked, so calls must not overlap.
 */
#include "testkit/recording_library.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace support {

// The description must stay the first member: its address is handed out and cast back to the
// record. The streams are held by pointer so that their addresses survive growth of the vector.
struct ProgramRecord {
  ProgramDescription description;
  std::vector<std::unique_ptr<StreamRecord>> streams;
};

namespace {

struct FileRecord {
  FileDescription description;
  std::vector<std::unique_ptr<ProgramRecord>> programs;
};

LibraryState g_state;
std::set<void*> g_buffers;

// Logs a call and tells whether it is the one chosen to fail.
bool Enter(const char* name) {
  g_state.calls.push_back(name);
  // With failAt set to 2 for a name, its second call fails while the first and third go through.
  const int n = ++g_state.callCounts[name];
  auto it = g_state.failAt.find(name);
  return it != g_state.failAt.end() && it->second == n;
}

FileRecord* AsFile(const FileDescription* d) {
  return reinterpret_cast<FileRecord*>(const_cast<FileDescription*>(d));
}

}  // namespace

int LibraryState::CountOf(const std::string& name) const {
  auto it = callCounts.find(name);
  return it == callCounts.end() ? 0 : it->second;
}

LibraryState& Library() { return g_state; }

// Leaves the live counts and g_buffers as they are, since records made earlier still exist and
// count down when released.
void ResetLibrary() {
  g_state.calls.clear();
  g_state.failAt.clear();
  g_state.callCounts.clear();
  g_state.programArguments.clear();
}

std::vector<const StreamRecord*> StreamsOf(const FileDescription* description) {
  std::vector<const StreamRecord*> out;
  for (const auto& program : AsFile(description)->programs) {
    for (const auto& stream : program->streams) out.push_back(stream.get());
  }
  return out;
}

int ProgramCountOf(const FileDescription* description) {
  return static_cast<int>(AsFile(description)->programs.size());
}

}  // namespace support

using support::FileRecord;
using support::ProgramRecord;
using support::StreamRecord;

namespace support {
namespace {
void FreeFile(FileRecord* file) {
  delete file;
  --g_state.liveDescriptions;
}
}  // namespace
}  // namespace support

extern "C" {

FileDescription* HOST_CALL MFICreate(void) {
  if (support::Enter("MFICreate")) return nullptr;
  auto* file = new support::FileRecord();
  std::memset(&file->description, 0, sizeof file->description);
  ++support::g_state.liveDescriptions;
  return &file->description;
}

int32_t HOST_CALL MFIAddProgram(FileDescription* description, int32_t a, int32_t b) {
  // A failing call adds no program and leaves the description's pointer as it was.
  if (support::Enter("MFIAddProgram") || description == nullptr) return 0;
  support::g_state.programArguments.push_back({a, b});
  auto program = std::make_unique<ProgramRecord>();
  std::memset(&program->description, 0, sizeof program->description);
  // The newest program becomes the one the description shows. Moving the unique_ptr below does not
  // move the record, so the address holds.
  description->program = &program->description;
  support::AsFile(description)->programs.push_back(std::move(program));
  return 1;
}

StreamDescription* HOST_CALL MFIAddStream(ProgramDescription* program, int32_t a, int32_t b,
                                          FourCC codec) {
  if (support::Enter("MFIAddStream") || program == nullptr) return nullptr;
  auto* record = reinterpret_cast<ProgramRecord*>(program);
  auto stream = std::make_unique<StreamRecord>();
  std::memset(&stream->description, 0, sizeof stream->description);
  stream->a = a;
  stream->b = b;
  stream->codec = codec;
  record->streams.push_back(std::move(stream));
  return &record->streams.back()->description;
}

FileDescription* HOST_CALL MFIClone(FileDescription* description) {
  if (support::Enter("MFIClone") || description == nullptr) return nullptr;
  const FileRecord* source = support::AsFile(description);
  auto* copy = new FileRecord();
  copy->description = source->description;
  // The copied pointer leads into the source, so it is cleared here and set below to the copy of
  // the same program; otherwise it would dangle after the source's release.
  copy->description.program = nullptr;
  for (const auto& program : source->programs) {
    auto p = std::make_unique<ProgramRecord>();
    p->description = program->description;
    for (const auto& stream : program->streams) {
      p->streams.push_back(std::make_unique<StreamRecord>(*stream));
    }
    if (&program->description == source->description.program) {
      copy->description.program = &p->description;
    }
    copy->programs.push_back(std::move(p));
  }
  ++support::g_state.liveDescriptions;
  return &copy->description;
}

void HOST_CALL MFIRelease(FileDescription* description) {
  support::Enter("MFIRelease");
  if (description != nullptr) support::FreeFile(support::AsFile(description));
}

ExtraData* HOST_CALL MallocExtraData(void) {
  if (support::Enter("MallocExtraData")) return nullptr;
  auto* record = static_cast<ExtraData*>(std::calloc(1, sizeof(ExtraData)));
  ++support::g_state.liveExtraData;
  return record;
}

void HOST_CALL ReleaseExtraData(ExtraData* record) {
  support::Enter("ReleaseExtraData");
  if (record == nullptr) return;
  for (void* data : record->data) {
    // The erase both checks that ZemoMalloc made the buffer and forgets it, so a pointer found in
    // two slots is freed once and a foreign one is left alone.
    if (data != nullptr && support::g_buffers.erase(data) == 1) {
      std::free(data);
      --support::g_state.liveBuffers;
    }
  }
  std::free(record);
  --support::g_state.liveExtraData;
}

void* HOST_CALL ZemoMalloc(int32_t size) {
  if (support::Enter("ZemoMalloc") || size < 0) return nullptr;
  // malloc(0) may return null, which a caller could take for a failure, so a size of zero asks for
  // one byte.
  void* buffer = std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
  support::g_buffers.insert(buffer);
  ++support::g_state.liveBuffers;
  return buffer;
}

}  // extern "C"
