// What ogghost info collects of a file, and its text form (info_text.cpp);
// info.cpp collects it and gives its JSON.
#ifndef OGGHOST_COMMANDS_INFO_H
#define OGGHOST_COMMANDS_INFO_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_stream.h"
#include "hostkit/host_counters.h"
#include "hostkit/plugin_loader.h"
#include "oracle/page_scan.h"
#include "oracle/vorbis_headers.h"
#include "tools/ogghost/notes.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"

namespace ogghost {

// One link as its pages give it, with its length in time.
struct InfoLink {
  const support::LinkFacts* pages = nullptr;
  Time100ns duration = kNoTime;
};

// An Opus, FLAC or Speex stream's duration by its last granule position
// (less Opus's pre-skip), as ogginfo and ffprobe give it; kNoTime for a
// Vorbis stream, whose link gives its duration exactly, and where the pages
// do not tell.
Time100ns StreamDuration(const support::StreamFacts& s);

// Everything info shows.
struct InfoFacts {
  const support::Plugin* plugin = nullptr;
  std::string label;
  int64_t size = 0;
  std::string rejection;  // why the plug-in rejects the file; empty when it accepts it
  std::optional<Description> description;
  support::HostCounters probeCost;
  std::optional<support::HostCounters> openCost;
  std::optional<int32_t> bufferSize;
  std::optional<Bytes> codecPrivate;
  std::vector<Bytes> headers;  // of the codec private data
  std::optional<HeaderInfo> headerInfo;
  support::PageFacts pages;
  std::vector<InfoLink> links;
  Time100ns duration = kNoTime;  // of every link
  std::optional<int64_t> bitRate;
  std::vector<FileNote> notes;
};

// The text of everything info shows, on standard output.
void PrintInfo(const InfoFacts& f);

}  // namespace ogghost

#endif  // OGGHOST_COMMANDS_INFO_H
