// Loads the plug-in as the media host does: the shared library at run time,
// its two exports, and from then on only the function pointers in the tables
// they return. Checks the tables before anything calls through them.
#ifndef OGGDEMUX_HOSTKIT_PLUGIN_LOADER_H
#define OGGDEMUX_HOSTKIT_PLUGIN_LOADER_H

#include <cstddef>
#include <string>
#include <vector>

#include "host/plugin_tables.h"
#include "hostkit/error.h"
#include "hostkit/platform.h"

namespace support {

struct Plugin {
  explicit Plugin(const std::string& libraryPath) : path(libraryPath), library(libraryPath) {}

  std::string path;
  SharedLibrary library;
  // The entries of each table before its closing entry (fourcc 0).
  std::vector<const FileFormatInfo*> formats;
  std::vector<const DemuxerInfo*> demuxers;
  // The format a host probes with, and the demuxer offered for its code.
  const FileFormatInfo* format = nullptr;
  const DemuxerInfo* demuxer = nullptr;
};

// The plug-in a host program loads when given none: the one beside the
// running executable, or else the one a folder up (a release keeps the tool
// in tools/ below the plug-in). Throws Error naming both places when neither
// holds one.
std::string DefaultPluginPath();

// Loads the plug-in at `path` (DefaultPluginPath() when empty), a path from
// the current folder, and checks its exports and tables; throws Error with
// a one-line reason. The plug-in's `path` is then its full path.
Plugin LoadPlugin(const std::string& path);

// The plug-in whose two exports are `getFormats` and `getDemuxers`, held
// by the library at `path` ("" for the running program, which holds them
// when the plug-in is linked into it), its tables checked as LoadPlugin
// checks them; throws Error with a one-line reason.
Plugin PluginOfExports(const std::string& path, GetFileInfoSupportFn getFormats,
                       GetDemuxInfoArrayFn getDemuxers);

// The plug-in's entries as a test program wants them: loaded on first use
// and kept for the whole program; both null, with the reason in `error`,
// when the plug-in could not be loaded.
struct LoadedEntries {
  const FileFormatInfo* format = nullptr;
  const DemuxerInfo* demuxer = nullptr;
  std::string error;
};
const LoadedEntries& LoadOnce(const std::string& path);

// The plug-in's file, in full, and its ProductVersion, which names the commit
// it was built from ("" where it has none: every platform but Windows).
struct PluginFile {
  std::string path;
  std::string version;
};
PluginFile PluginFileOf(const Plugin& plugin);

// A table or description string (zero-terminated UTF-16, at most `units`
// units) as UTF-8.
std::string Utf8(const char16_t* text, size_t units);

// A four-character code as text, bytes outside printable ASCII as \xNN.
std::string FourCCText(FourCC code);

}  // namespace support

#endif  // OGGDEMUX_HOSTKIT_PLUGIN_LOADER_H
