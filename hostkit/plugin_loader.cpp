#include "hostkit/plugin_loader.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "hostkit/error.h"

namespace support {

namespace {

// A table longer than this has lost its closing entry.
constexpr size_t kMostTableEntries = 64;

template <typename Entry>
std::vector<const Entry*> TableEntries(const Entry* first, const char* table) {
  std::vector<const Entry*> entries;
  for (const Entry* entry = first; entry->fourcc != 0; ++entry) {
    if (entries.size() == kMostTableEntries) {
      throw Error(std::string("the plug-in's ") + table + " table has no closing entry");
    }
    entries.push_back(entry);
  }
  return entries;
}

template <typename Function>
void RequireEntry(Function entry, const char* name) {
  if (entry == nullptr) throw Error(std::string("the plug-in's demuxer has no ") + name + " entry");
}

// A plug-in's path in full, without "..": one named by the user is read from
// the current folder as every other path is, so that a bare name never sends
// the loader to its search path (LD_LIBRARY_PATH, the system's folders).
std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full =
      std::filesystem::absolute(std::filesystem::u8path(path), error);
  return error ? path : full.lexically_normal().u8string();
}

}  // namespace

std::string DefaultPluginPath() {
  const std::string folder = ExecutableDirectory();
  const std::string beside = JoinPath(folder, PluginFileName());
  if (FileReadable(beside)) return beside;
  const std::string above = JoinPath(JoinPath(folder, ".."), PluginFileName());
  if (FileReadable(above)) return above;
  throw Error("no " + PluginFileName() + " beside the tool (" + beside + ") or one folder up (" +
              above + "); give one with --plugin PATH");
}

PluginFile PluginFileOf(const Plugin& plugin) {
  PluginFile file;
  void* entry = plugin.library.Symbol("GetFileInfoSupport");
  file.path = entry != nullptr ? SharedLibrary::FileHolding(entry) : std::string();
  if (file.path.empty()) file.path = plugin.path;
  file.version = ProductVersionOf(file.path);
  return file;
}

Plugin LoadPlugin(const std::string& path) {
  const std::string full = FullPath(path.empty() ? DefaultPluginPath() : path);
  const SharedLibrary library(full);
  // The exports are plain C functions; their addresses come back as data
  // pointers from the loader and are converted the way the loader intends.
  void* formatsExport = library.Symbol("GetFileInfoSupport");
  void* demuxersExport = library.Symbol("GetDemuxInfoArray");
  if (formatsExport == nullptr) throw Error(full + " lacks the export GetFileInfoSupport");
  if (demuxersExport == nullptr) throw Error(full + " lacks the export GetDemuxInfoArray");
  // The plug-in keeps a load of its own, taken while this one holds it.
  return PluginOfExports(full, reinterpret_cast<GetFileInfoSupportFn>(formatsExport),
                         reinterpret_cast<GetDemuxInfoArrayFn>(demuxersExport));
}

Plugin PluginOfExports(const std::string& path, GetFileInfoSupportFn getFormats,
                       GetDemuxInfoArrayFn getDemuxers) {
  Plugin plugin(path);
  const FileFormatInfo* formats = getFormats();
  const DemuxerInfo* demuxers = getDemuxers();
  if (formats == nullptr) throw Error("the plug-in's GetFileInfoSupport returned no table");
  if (demuxers == nullptr) throw Error("the plug-in's GetDemuxInfoArray returned no table");
  plugin.formats = TableEntries(formats, "file format");
  plugin.demuxers = TableEntries(demuxers, "demuxer");
  if (plugin.formats.empty()) throw Error("the plug-in offers no file format");

  plugin.format = plugin.formats.front();
  if (plugin.format->getFileInfo == nullptr) {
    throw Error("the plug-in's file format has no GetFileInfo entry");
  }
  for (const DemuxerInfo* demuxer : plugin.demuxers) {
    if (demuxer->fourcc == plugin.format->fourcc) {
      plugin.demuxer = demuxer;
      break;
    }
  }
  if (plugin.demuxer == nullptr) {
    throw Error("the plug-in offers no demuxer for its format '" +
                FourCCText(plugin.format->fourcc) + "'");
  }
  const DemuxerInfo& d = *plugin.demuxer;
  RequireEntry(d.createDemuxer, "CreateDemuxer");
  RequireEntry(d.getSampleBufferSize, "GetSampleBufferSize");
  RequireEntry(d.readSample, "ReadSample");
  RequireEntry(d.seekTime, "SeekTime");
  RequireEntry(d.releaseDemuxer, "ReleaseDemuxer");
  RequireEntry(d.getCodecPrivate, "GetCodecPrivate");
  return plugin;
}

const LoadedEntries& LoadOnce(const std::string& path) {
  // Node-based, so an entry stays where it is while others are added.
  static std::mutex mutex;
  static std::map<std::string, std::pair<std::unique_ptr<Plugin>, LoadedEntries>> loaded;
  const std::lock_guard<std::mutex> lock(mutex);
  auto found = loaded.find(path);
  if (found == loaded.end()) {
    found = loaded.emplace(path, std::make_pair(nullptr, LoadedEntries())).first;
    try {
      found->second.first = std::make_unique<Plugin>(LoadPlugin(path));
      found->second.second.format = found->second.first->format;
      found->second.second.demuxer = found->second.first->demuxer;
    } catch (const Error& e) {
      found->second.second.error = e.what();
    }
  }
  return found->second.second;
}

std::string Utf8(const char16_t* text, size_t units) {
  std::string out;
  for (size_t i = 0; i < units && text[i] != 0; ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;  // a lone surrogate
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string FourCCText(FourCC code) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned>((code >> (8 * i)) & 0xFFu);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

}  // namespace support
