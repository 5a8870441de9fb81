#include "tests/end_to_end/ogghost/tool_runner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ogghost_test {

namespace fs = std::filesystem;

namespace {}  // namespace

std::string ShellQuote(const std::string& argument) {
#if defined(_WIN32)
  return "\"" + argument + "\"";
#else
  std::string quoted = "'";
  for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

namespace {

// A file that cannot be opened reads as an empty string, with no error.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Numbers the runs within one process from 0, so successive runs get different output files.
int Counter() {
  static int next = 0;
  return next++;
}

// Tests run in parallel, each program in a process of its own.
std::string ProcessId() {
#if defined(_WIN32)
  return std::to_string(GetCurrentProcessId());
#else
  return std::to_string(getpid());
#endif
}

}  // namespace

std::string BesideTests(const std::string& name) {
#if defined(_WIN32)
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // Drops the unused NUL padding, which would otherwise stay inside the path.
  path.resize(length);
  return (fs::path(path).parent_path() / name).u8string();
#else
  return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
#endif
}

nlohmann::json ToolRun::Json() const {
  try {
    return nlohmann::json::parse(out);
  } catch (const nlohmann::json::exception& e) {
    // The failure is non-fatal: the caller carries on with a null value.
    ADD_FAILURE() << "not JSON (" << e.what() << "):\n" << out << "\nstderr:\n" << err;
    return nlohmann::json();
  }
}

ToolRun RunTool(const std::vector<std::string>& arguments) {
  return RunToolAt(BesideTests(OGGHOST_NAME), arguments);
}

ToolRun RunToolAt(const std::string& program, const std::vector<std::string>& arguments) {
  const fs::path base =
      fs::temp_directory_path() / ("ogghost_run_" + ProcessId() + "_" + std::to_string(Counter()));
  const fs::path outPath = base.string() + ".out";
  const fs::path errPath = base.string() + ".err";
  std::string command = ShellQuote(program);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  command += " >" + ShellQuote(outPath.u8string()) + " 2>" + ShellQuote(errPath.u8string());
#if defined(_WIN32)
  // cmd /c drops the first and the last quote of a line that starts with one.
  command = "\"" + command + " <NUL\"";
#else
  command += " </dev/null";
#endif
#if defined(_WIN32)
  // The command in UTF-16, so that names outside the ANSI code page reach
  // the tool as they are.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, command.data(), static_cast<int>(command.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, command.data(), static_cast<int>(command.size()), wide.data(),
                      size);
  const int raw = _wsystem(wide.c_str());
#else
  const int raw = std::system(command.c_str());
#endif
  ToolRun run;
#if defined(_WIN32)
  run.status = raw;
#else
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  std::error_code ignored;
  fs::remove(outPath, ignored);
  fs::remove(errPath, ignored);
  return run;
}

Bytes LongChain(const VorbisStream& stream, int links) {
  support::OggFile chain;
  for (int i = 0; i < links; ++i) {
    support::Paging paging;
    // Three links get serials 0x200, 0x201 and 0x202.
    paging.serial = 0x200 + i;
    support::AppendFile(&chain, support::MakeVorbisFile(stream, paging));
  }
  return chain.bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed assertion leaves only this function; the calling test continues.
  ASSERT_TRUE(out.good()) << path;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path) { return Slurp(path); }

void ToolTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    // Parameterized tests have slashes in their names, which would otherwise nest folders: A/B and
    // C/0 give A_B_C_0.
    if (c == '/') c = '_';
  }
  dir_ = fs::temp_directory_path() / ("ogghost_test_" + ProcessId() + "_" + name);
  // A reused process id could leave an old folder here. Errors throw in SetUp, but TearDown
  // ignores them.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

void ToolTest::TearDown() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// Two Vorbis streams side by side: both identification pages first, then
// each stream's other headers and audio.
support::OggFile Multiplexed(const VorbisStream& a, const VorbisStream& b) {
  support::OggFile file;
  // Both writers append to the same file, so the order of calls below sets the order of pages.
  support::StreamWriter first(&file, 0x1111), second(&file, 0x2222);
  first.Add(a.identification);
  first.Flush();
  second.Add(b.identification);
  second.Flush();
  for (auto [writer, stream] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
    writer->Add(stream->comment);
    writer->Add(stream->setup);
    writer->Flush();
  }
  // The first stream's audio is written and flushed completely before the second's begins.
  for (auto [writer, stream] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
    for (const support::Packet& packet : stream->audio) {
      writer->Add(packet);
      writer->PageOut();
    }
    writer->Flush();
  }
  return file;
}

// Two Vorbis streams as a merge of a short file and a longer one lays them
// out: the first stream's headers, then the whole of the second, from its
// beginning-of-stream page to its end-of-stream page, then the first
// stream's audio. The second begins while the first is open.
support::OggFile Overlapping(const VorbisStream& a, const VorbisStream& b) {
  support::OggFile file;
  support::StreamWriter first(&file, 0x1111), second(&file, 0x2222);
  first.WriteHeaders(a);
  second.WriteHeaders(b);
  for (auto [writer, stream] : {std::pair{&second, &b}, std::pair{&first, &a}}) {
    for (const support::Packet& packet : stream->audio) writer->Add(packet);
    writer->Flush();
  }
  return file;
}

}  // namespace ogghost_test
