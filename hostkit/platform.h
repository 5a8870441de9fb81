// The few things hosts of the plug-in need from the operating system, behind
// one small interface: loading a shared library and finding its symbols, the
// folder of the running executable, 64-bit file positioning and telling a
// terminal. Everything specific to POSIX or Windows lives in platform.cpp.
#ifndef OGGDEMUX_HOSTKIT_PLATFORM_H
#define OGGDEMUX_HOSTKIT_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hostkit/error.h"

namespace support {

// A shared library loaded at run time (dlopen / LoadLibrary), unloaded when
// the object goes.
class SharedLibrary {
 public:
  // Loads the library at `path`; throws Error with the loader's reason. On
  // Windows a bare file name is looked for beside the running program, where
  // the build puts every library; any other path is used as it is.
  explicit SharedLibrary(const std::string& path);
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&&) = delete;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of an exported symbol, or null (also once closed).
  void* Symbol(const char* name) const;
#if defined(_WIN32)
  // The address of the symbol exported with `ordinal`, or null.
  void* Symbol(unsigned ordinal) const;
#endif
  // An exported function by name or ordinal, or null.
  template <typename Function, typename Key>
  Function FunctionOf(Key key) const {
    return reinterpret_cast<Function>(Symbol(key));
  }

  // Unloads the library; true when that succeeded or nothing was loaded.
  bool Close();

  // The full path of the loaded module's file that holds an address, or ""
  // when none.
  static std::string FileHolding(const void* address);

 private:
  void* handle_;
};

// The file name a plug-in has on this platform: liboggdemux.so, oggdemux.dll.
std::string PluginFileName();

// The folder holding the running executable, without a trailing separator.
std::string ExecutableDirectory();

// Joins a folder and a file name with the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// The form of an absolute Windows path that the system's calls take at any
// length: "C:\a" or "C:/a" as "\\?\C:\a", "\\server\share\a" as
// "\\?\UNC\server\share\a", with backslashes for separators and "." and ".."
// resolved, since the system resolves neither in that form. A path already
// in that form (or "\\.\") and any other (relative, or "C:a") come back
// unchanged. Text only, on every platform; the file calls below use it on
// Windows for a path as long as MAX_PATH less a file name's room.
std::string ExtendedLengthPath(const std::string& path);

#if defined(_WIN32)
// One entry of a folder, "." and ".." left out.
struct FolderEntry {
  std::string name;     // UTF-8
  bool folder = false;  // a folder
  bool link = false;    // a symbolic link, a junction or another reparse point
};

// The entries of the folder at `path` (UTF-8), listed with calls that take
// a path of any length; false, with the system's reason in `why`, when the
// folder cannot be read.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* why);

// Whether `path` (UTF-8) is a folder, asked in a way that takes a path of
// any length.
bool IsFolder(const std::string& path);
#endif

// Whether a file exists at `path` (UTF-8) and can be opened for reading.
bool FileReadable(const std::string& path);

// The ProductVersion string of a Windows module's version resource, such as
// "1.1.0+g<commit>"; "" where the file has none, and on every other platform.
std::string ProductVersionOf(const std::string& path);

// The program's arguments in UTF-8, argv[0] first. On Windows they are read
// again from the wide command line, since argv holds them in the ANSI code
// page when the program runs without a UTF-8 one; elsewhere argv as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Opens a file by its UTF-8 name with std::fopen's modes; null on failure.
std::FILE* OpenFile(const std::string& path, const char* mode);
// Opens a regular file by its UTF-8 name for reading in binary. A folder,
// device, FIFO or socket is refused without being read or waited on: null,
// with `why` (when given) "it is a folder" or "not a regular file (a
// FIFO)"; on any other failure null, with the system's reason.
std::FILE* OpenRegularFile(const std::string& path, std::string* why = nullptr);
// Creates a file that did not exist and opens it for writing in binary: its
// name is `stem`, a random part, then `suffix`. Created exclusively and never
// through a link (O_CREAT | O_EXCL | O_NOFOLLOW; CREATE_NEW on Windows), so
// that no file already there, nor a link's target, is ever opened or
// truncated. The name made goes to `created`; null on failure, with the
// system's reason in `why` (when given).
std::FILE* CreateNewFile(const std::string& stem, const std::string& suffix, std::string* created,
                         std::string* why = nullptr);
// Gives the open `file` the permission bits of the regular file at `like`,
// as a copy that replaces it keeps them; false when `like` is not a regular
// file or the bits cannot be set. Windows has no such bits: false there.
bool TakePermissions(std::FILE* file, const std::string& like);
// Whether the paths `a` and `b` (UTF-8) name one file, whatever the names:
// the same device and inode, or on Windows the same volume and file ID (a
// hard link, a symbolic link followed, another spelling of the path). False
// when either cannot be looked up.
bool SameFile(const std::string& a, const std::string& b);
// Moves a C stream to a 64-bit byte offset from `whence` (SEEK_SET,
// SEEK_CUR, SEEK_END); false on failure.
bool SeekFile(std::FILE* file, int64_t offset, int whence = SEEK_SET);
// The position of a C stream, -1 on failure.
int64_t TellFile(std::FILE* file);
// The size of an open file in bytes, -1 on failure; the position is left
// undefined.
int64_t FileSize(std::FILE* file);

// Makes standard output write its bytes unchanged ("\n" stays "\n" on
// Windows too), so that the tool's output is the same on every platform.
void UseBinaryStandardOutput();

// True when the standard error stream is a terminal.
bool StderrIsTerminal();

// The width in columns of the terminal that standard output (`stream`
// stdout) or standard error (stderr) writes to; 0 when it is not a
// terminal or does not say.
int TerminalColumns(std::FILE* stream);

}  // namespace support

#endif  // OGGDEMUX_HOSTKIT_PLATFORM_H
