// A library loaded at run time, as the host loads the plug-in: dlopen and
// dlsym on Linux, LoadLibrary and GetProcAddress on Windows.
//
// On Windows a bare file name is looked for beside the running program, where
// the build puts every library; any other path is used as it is.
#ifndef OGGDEMUX_TESTS_BINARY_INTERFACE_PLUGIN_LIBRARY_H
#define OGGDEMUX_TESTS_BINARY_INTERFACE_PLUGIN_LIBRARY_H

#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace plugin_library {

class Library {
 public:
  explicit Library(const std::string& path) {
#if defined(_WIN32)
    std::string full = path;
    if (path.find_first_of("\\/") == std::string::npos) {
      char self[MAX_PATH];
      const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
      const std::string program(self, length);
      full = program.substr(0, program.find_last_of("\\/") + 1) + path;
    }
    handle_ = LoadLibraryA(full.c_str());
    if (handle_ == nullptr) error_ = "LoadLibrary(" + full + ") failed: " + LastError();
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = dlerror();
#endif
  }

  ~Library() { Close(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  // Why loading failed; empty when it did not.
  const std::string& Error() const { return error_; }

  // An exported function by name, or null.
  template <typename Fn>
  Fn Function(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<Fn>(reinterpret_cast<AnyFunction>(GetProcAddress(handle_, name)));
#else
    return reinterpret_cast<Fn>(dlsym(handle_, name));
#endif
  }

#if defined(_WIN32)
  // An exported function by ordinal, or null.
  template <typename Fn>
  Fn Function(unsigned ordinal) const {
    return reinterpret_cast<Fn>(reinterpret_cast<AnyFunction>(
        GetProcAddress(handle_, MAKEINTRESOURCEA(static_cast<WORD>(ordinal)))));
  }
#endif

  // Unloads the library; true when that succeeded or nothing was loaded.
  bool Close() {
    if (handle_ == nullptr) return true;
#if defined(_WIN32)
    const bool closed = FreeLibrary(handle_) != 0;
#else
    const bool closed = dlclose(handle_) == 0;
#endif
    handle_ = nullptr;
    return closed;
  }

  // The file of the loaded module that holds an address, or "" when none.
  static std::string FileHolding(const void* address) {
#if defined(_WIN32)
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module)) {
      return "";
    }
    char file[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, file, MAX_PATH);
    return std::string(file, length);
#else
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
#endif
  }

 private:
#if defined(_WIN32)
  typedef void (*AnyFunction)(void);

  static std::string LastError() { return std::to_string(GetLastError()); }

  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  std::string error_;
};

}  // namespace plugin_library

#endif  // OGGDEMUX_TESTS_BINARY_INTERFACE_PLUGIN_LIBRARY_H
