// POSIX and Windows implementations of platform.h.
#include "hostkit/platform.h"

#include "hostkit/error.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <winver.h>

#include <cwchar>
#include <vector>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#endif

#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace support {

namespace {

// The system's words for an errno value; safe on any thread.
std::string SystemReason(int error) { return std::generic_category().message(error); }

// Null, with `reason` in `why` when it is asked for.
std::FILE* Refused(std::string* why, const std::string& reason) {
  if (why != nullptr) *why = reason;
  return nullptr;
}

// 64 random bits as 16 hexadecimal digits, for names no other file has.
std::string RandomPart() {
  std::random_device device;
  // The shift binds tighter than the XOR: one draw fills the upper 32 bits, the other the lower.
  const uint64_t bits = static_cast<uint64_t>(device()) << 32 ^ device();
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  // Digit i takes bits 4i to 4i+3, so the lowest four bits come first: a value ending in 1F gives
  // a text starting "f1".
  for (size_t i = 0; i < text.size(); ++i) text[i] = kDigits[(bits >> (4 * i)) & 0xF];
  return text;
}

// Tries a new random name until one is free; a name taken by something
// else (a file, a link, a folder) is never opened.
constexpr int kCreateAttempts = 100;

}  // namespace

std::string ExtendedLengthPath(const std::string& path) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  const size_t n = path.size();
  if (n >= 4 && separator(path[0]) && separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
      separator(path[3])) {
    return path;
  }
  std::string result;
  size_t from = 0, kept = 0;  // the parts ".." never takes away
  // The separator after the colon is required: "C:name" is relative to that drive's current folder
  // and has no full form that its text alone could give.
  const bool drive = n >= 3 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && separator(path[2]);
  if (drive) {
    result = "\\\\?\\" + path.substr(0, 2);
    from = 2;
  } else if (n >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2])) {
    // "\\server\share\x" becomes "\\?\UNC\server\share\x"; the two leading separators are skipped
    // because the prefix replaces them.
    result = "\\\\?\\UNC";
    from = 2;
    kept = 2;  // the server and the share
  } else {
    return path;
  }
  std::vector<std::string> parts;
  // `at` lands on n + 1 after the last part, which ends the loop. A trailing separator yields one
  // empty part, dropped below.
  for (size_t at = from; at <= n;) {
    size_t end = at;
    while (end < n && !separator(path[end])) ++end;
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      // A ".." at the root stays at the root. On a share the first two parts are kept, so
      // "\\server\share\.." still names the share.
      if (parts.size() > kept) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  for (const std::string& part : parts) result += "\\" + part;
  // Without the final backslash, "\\?\C:" would name the volume itself and not its root folder.
  if (parts.empty()) result += "\\";  // a drive's root
  return result;
}

#if defined(_WIN32)

namespace {

// Converts in two calls, the first asking for the length and the second filling the string. Empty
// text returns early because the system call treats a length of 0 as an error. The length is
// passed explicitly, so no terminating zero is counted.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The way back from Widen, with the same two calls and the same early return for empty text.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

// Call this straight after the failing call: another system call in between may replace the
// thread's error code.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
  // through the cast pointer; LocalFree gives it back. IGNORE_INSERTS leaves placeholders such as
  // %1 alone, as no arguments are passed for them.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a full stop and a line break, which would split the one-line
  // errors built from them.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// `path` for the system's file calls: from MAX_PATH less a file name's room
// on, the extended-length form of its full path, which they take at any
// length.
std::wstring FileWide(const std::string& path) {
  const std::wstring wide = Widen(path);
  // MAX_PATH is 260, so a path of up to 247 units goes through as it is and one of 248 takes the
  // long form.
  if (wide.size() < MAX_PATH - 12) return wide;
  // Asked with no buffer, the call returns the size needed with the terminating zero; the second
  // call returns the length without it. A second result of `size` or more means that the path no
  // longer fits, for instance after a change of the current folder.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return wide;
  full.resize(got);
  // The prefix needs a full path, so this step comes after GetFullPathNameW.
  return Widen(ExtendedLengthPath(Narrow(full)));
}

}  // namespace

// Appends to `entries` without clearing it. When the listing fails midway, the entries found until
// then stay in it, so a caller must look at the result before using them.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* why) {
  std::wstring pattern = FileWide(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  const HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    if (why != nullptr) *why = LastErrorText();
    return false;
  }
  // Ends the search on each way out, also when storing an entry throws.
  struct Closer {
    HANDLE handle;
    ~Closer() { FindClose(handle); }
  } closer{find};
  do {
    // In a do-while, `continue` goes on to the condition, so the next entry is still fetched.
    if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) continue;
    FolderEntry entry;
    entry.name = Narrow(data.cFileName);
    entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link to a folder carries both attributes, so `folder` and `link` can both be true; a
    // caller walking down a tree must look at `link` too if it is not to follow links.
    entry.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entries->push_back(std::move(entry));
  } while (FindNextFileW(find, &data));
  // FindNextFileW returns false at the end and on failure alike; only the error code tells them
  // apart.
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    if (why != nullptr) *why = LastErrorText();
    return false;
  }
  return true;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(FileWide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

SharedLibrary::SharedLibrary(const std::string& path) : handle_(nullptr) {
  // A bare file name is taken from the program's own folder, which keeps the system's library
  // search order out of the choice. A path with a separator is used as given.
  const std::string full =
      path.find_first_of("\\/") == std::string::npos ? JoinPath(ExecutableDirectory(), path) : path;
  handle_ = LoadLibraryW(Widen(full).c_str());
  if (handle_ == nullptr) throw Error("cannot load the plug-in " + full + ": " + LastErrorText());
}

SharedLibrary::~SharedLibrary() { Close(); }

void* SharedLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

// The ordinal travels in the low 16 bits of the name argument, which is how GetProcAddress tells a
// number from a string.
void* SharedLibrary::Symbol(unsigned ordinal) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
}

// Clears the handle even when freeing fails, so the library is not freed twice. A repeated call,
// such as the destructor's after an explicit Close, does nothing and returns true.
bool SharedLibrary::Close() {
  if (handle_ == nullptr) return true;
  const bool closed = FreeLibrary(static_cast<HMODULE>(handle_)) != 0;
  handle_ = nullptr;
  return closed;
}

std::string SharedLibrary::FileHolding(const void* address) {
  HMODULE module = nullptr;
  // UNCHANGED_REFCOUNT takes no reference on the module, so there is nothing to free afterwards.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return "";
  }
  std::wstring file(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(module, file.data(), static_cast<DWORD>(file.size()));
  file.resize(length);
  return Narrow(file);
}

std::string PluginFileName() { return "oggdemux.dll"; }

std::string ExecutableDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw Error("cannot find the tool's own folder: " + LastErrorText());
    // A result equal to the buffer's size means the path was cut off, so the buffer doubles, from
    // 260 to 520 to 1040, until the path fits with room to spare.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return Narrow(slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

// Returns an empty string when the file has no version resource or when one of the lookups fails.
std::string ProductVersionOf(const std::string& path) {
  const std::wstring file = Widen(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return "";
  // The string tables are named by language and code page; the first pair
  // the resource lists is its own.
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
      length < sizeof(Translation)) {
    return "";
  }
  // Points into `data`, as does the later value, so the text has to be copied out before `data`
  // goes.
  const Translation* first = static_cast<const Translation*>(value);
  wchar_t key[64];
  // Language 0x0409 with code page 0x04b0 gives the key "\StringFileInfo\040904b0\ProductVersion".
  std::swprintf(key, sizeof key / sizeof key[0], L"\\StringFileInfo\\%04x%04x\\ProductVersion",
                first->language, first->codePage);
  if (!VerQueryValueW(data.data(), key, &value, &length) || length == 0) return "";
  std::wstring version(static_cast<const wchar_t*>(value), length);
  while (!version.empty() && version.back() == L'\0') version.pop_back();
  return Narrow(version);
}

// On Windows argv arrives in the process's narrow code page, which may be unable to hold a file's
// name. The wide command line is split again instead and converted to UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    // Not the command line the runtime split: keep what it gave.
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(FileWide(path).c_str(), Widen(mode).c_str());
}

std::FILE* OpenRegularFile(const std::string& path, std::string* why) {
  const std::wstring wide = FileWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // Asked before opening, because opening a folder would fail with a mere "permission denied".
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Refused(why, "it is a folder");
  }
  std::FILE* file = _wfopen(wide.c_str(), L"rb");
  if (file == nullptr) return Refused(why, SystemReason(errno));
  // Opening a console, a device or a pipe does not wait; reading it might.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    std::fclose(file);
    return Refused(why, "not a regular file (a device or a pipe)");
  }
  return file;
}

// Makes names such as "out.", 16 random digits and ".tmp" for the stem "out" and the suffix
// ".tmp". `created` is set on success alone, and the caller then owns the open file.
std::FILE* CreateNewFile(const std::string& stem, const std::string& suffix, std::string* created,
                         std::string* why) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string name = stem + "." + RandomPart() + suffix;
    // CREATE_NEW fails where anything, a link included, has the name.
    const HANDLE handle = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // Only a taken name is worth another try; an error such as a missing folder would come back
      // with every name.
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return Refused(why, std::system_category().message(static_cast<int>(error)));
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileW(Widen(name).c_str());
      return Refused(why, SystemReason(errno));
    }
    // Ownership moves up in steps: the descriptor now owns the handle, and the stream will own the
    // descriptor. So from here a failure closes the descriptor alone, not the handle as well.
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
      // Saved first, since closing and deleting may change errno.
      const int error = errno;
      _close(fd);
      DeleteFileW(Widen(name).c_str());
      return Refused(why, SystemReason(error));
    }
    *created = name;
    return file;
  }
  return Refused(why, "no free name for a new file");
}

// Copies nothing on Windows, and reports that with false.
bool TakePermissions(std::FILE*, const std::string&) { return false; }

namespace {

// The volume and file ID of the file at `path`, followed through links;
// false when it cannot be opened to ask.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  // No access asked for: only the file's attributes are read. A folder
  // needs FILE_FLAG_BACKUP_SEMANTICS.
  const HANDLE handle =
      CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return got;
}

}  // namespace

// A file index is unique only within its volume, so both are compared. If either path cannot be
// opened the answer is false, which therefore does not prove that the files differ.
bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return FileIdentity(a, &x) && FileIdentity(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// The 64-bit call is needed because `long`, which plain fseek takes, has 32 bits on Windows.
bool SeekFile(std::FILE* file, int64_t offset, int whence) {
  return _fseeki64(file, offset, whence) == 0;
}

int64_t TellFile(std::FILE* file) { return _ftelli64(file); }

// Asks the descriptor and leaves the stream's position alone, unlike the POSIX version below.
// Callers shared by both must seek before they read.
int64_t FileSize(std::FILE* file) {
  const int64_t size = _filelengthi64(_fileno(file));
  return size < 0 ? -1 : size;
}

// In text mode the runtime would write each line feed as a carriage return and a line feed, which
// spoils binary output.
void UseBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int TerminalColumns(std::FILE* stream) {
  if (_isatty(_fileno(stream)) == 0) return 0;
  const HANDLE console = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return 0;
  // Both edges are inclusive: columns 0 to 119 make 120. This is the visible window, which can be
  // narrower than the console's buffer.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

#else

// RTLD_NOW resolves the library's functions at once, so a missing import fails here with a message
// and not in the middle of a later call. RTLD_LOCAL keeps its symbols from serving libraries
// loaded afterwards.
SharedLibrary::SharedLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    // Reading dlerror also clears it, so the text is fetched once and kept.
    const char* reason = dlerror();
    throw Error("cannot load the plug-in " + path + ": " +
                (reason != nullptr ? reason : "unknown reason"));
  }
}

SharedLibrary::~SharedLibrary() { Close(); }

void* SharedLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

// As on Windows, the handle is cleared whatever dlclose answers, and closing again returns true.
bool SharedLibrary::Close() {
  if (handle_ == nullptr) return true;
  const bool closed = dlclose(handle_) == 0;
  handle_ = nullptr;
  return closed;
}

std::string SharedLibrary::FileHolding(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  // The loader keeps the name it was given; the file's own path is wanted.
  char* full = realpath(info.dli_fname, nullptr);
  // When the path cannot be resolved, for instance because the file has been removed since, the
  // loader's name is the best answer left.
  if (full == nullptr) return info.dli_fname;
  std::string path(full);
  std::free(full);
  return path;
}

std::string PluginFileName() { return "liboggdemux.so"; }

std::string ExecutableDirectory() {
  std::string path(PATH_MAX, '\0');
  // readlink writes no terminating zero, so the returned length alone tells where the path ends.
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) throw Error("cannot find the tool's own folder");
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

std::string ProductVersionOf(const std::string&) { return ""; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

namespace {

// What a file that is not a regular one is, for a person.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a file";
  return std::string("not a regular file (") + kind + ")";
}

}  // namespace

// Returns an open stream that the caller must close, or null with the reason in `why`. Links are
// followed, so a link to a regular file is accepted.
std::FILE* OpenRegularFile(const std::string& path, std::string* why) {
  // Asked first, so that a socket (which cannot be opened) is named as one.
  struct stat status;
  // A failing stat is not reported here: the open below fails in its turn and supplies the reason.
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return Refused(why, KindOf(status.st_mode));
  }
  // Without waiting for a FIFO's writer, should one have taken the file's
  // place since; what was opened is asked again.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Refused(why, SystemReason(errno));
  std::string reason;
  // fstat asks about the descriptor, thus about the very file that was opened, whatever the path
  // names by now.
  if (fstat(fd, &status) != 0) {
    reason = SystemReason(errno);
  } else if (!S_ISREG(status.st_mode)) {
    reason = KindOf(status.st_mode);
  } else {
    const int flags = fcntl(fd, F_GETFL);
    // O_NONBLOCK was wanted for the open alone; the stream gets its descriptor back in the
    // ordinary blocking mode.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) reason = SystemReason(errno);
  }
  std::FILE* file = reason.empty() ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    // An empty reason here means that fdopen failed, and errno must be read before close can
    // change it. The descriptor is still ours then, as fdopen takes it over only on success.
    if (reason.empty()) reason = SystemReason(errno);
    close(fd);
    return Refused(why, reason);
  }
  return file;
}

std::FILE* CreateNewFile(const std::string& stem, const std::string& suffix, std::string* created,
                         std::string* why) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string name = stem + "." + RandomPart() + suffix;
    // O_CREAT with O_EXCL creates the file or fails in one step, even where the name is a dangling
    // link. The process's umask narrows the 0666.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Refused(why, SystemReason(errno));
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
      // Kept before the clean-up, which may change errno; the unlink removes the empty file just
      // made.
      const int error = errno;
      close(fd);
      unlink(name.c_str());
      return Refused(why, SystemReason(error));
    }
    *created = name;
    return file;
  }
  return Refused(why, "no free name for a new file");
}

// Gives the open file the permission bits of the file at `like`, so 04755 there becomes 0755 here.
// Returns false when `like` is missing or not a regular file, or when the change is refused.
bool TakePermissions(std::FILE* file, const std::string& like) {
  struct stat status;
  if (stat(like.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // Set-user and set-group bits are not carried onto new contents.
  return fchmod(fileno(file), status.st_mode & 0777) == 0;
}

// An inode number is unique only within its device, so both are compared. stat follows links, so a
// link and its target count as the same file, as do two hard links.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat x, y;
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

bool SeekFile(std::FILE* file, int64_t offset, int whence) {
  return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

int64_t TellFile(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }

int64_t FileSize(std::FILE* file) {
  // Moves the stream to its end and leaves it there; a stream that cannot seek, such as a pipe,
  // gives -1.
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(file);
  return size < 0 ? -1 : static_cast<int64_t>(size);
}

// POSIX streams do not translate line ends, so there is nothing to switch.
void UseBinaryStandardOutput() {}

bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

int TerminalColumns(std::FILE* stream) {
  struct winsize size {};
  // The request fails on anything but a terminal. A terminal that does not know its width reports
  // 0 columns, so callers must take 0 as "unknown" in either case.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

#endif

// Finds out by opening the file, which leaves the judgement of permissions and links to the
// system; the answer holds for this moment only.
bool FileReadable(const std::string& path) {
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) {
  // The emptied source makes its destructor's Close do nothing, so the library is closed once, by
  // the new owner.
  other.handle_ = nullptr;
}

}  // namespace support
