// The tool's own reading of a file, apart from the plug-in's: the page walk
// with every packet taken as verify takes them, the notes and the rejection
// reason from its facts, info's record, and verify's judgement of the file
// against libvorbisfile. The plug-in is linked in, with the stand-in of the
// media-description library, and loaded from the running program as a
// host loads it; the input goes to a file of its own, as the commands read
// files by name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/plugin_tables.h"
#include "hostkit/error.h"
#include "hostkit/plugin_loader.h"
#include "oracle/page_scan.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/notes.h"
#include "tools/ogghost/plugin_host/rejection.h"
#include "tools/ogghost/verify/verify_file.h"

extern "C" {
const FileFormatInfo* HOST_CALL GetFileInfoSupport(void);
const DemuxerInfo* HOST_CALL GetDemuxInfoArray(void);
}

namespace {

// A finding: what the tool's reading promises and broke.
void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "tool_fuzzer: %s\n", what);
  std::abort();
}

const support::Plugin& LinkedPlugin() {
  static const support::Plugin plugin =
      support::PluginOfExports("", GetFileInfoSupport, GetDemuxInfoArray);
  return plugin;
}

// The file each input is written to: one per process, for -jobs and -fork,
// removed when the process ends.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/tool_fuzzer_" +
           std::to_string(getpid()) + ".ogg";
  }();
  static const bool removedAtExit = std::atexit([] { std::remove(path.c_str()); }) == 0;
  (void)removedAtExit;
  return path;
}

// The walk on its own, every packet taken in step with the pages.
void Walk(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  Check(file != nullptr, "the input's file opens");
  support::PageScan scan(true);
  support::FilePacket packet;
  int64_t packets = 0;
  while (scan.TakePacket(file, &packet)) ++packets;
  std::fclose(file);
  const support::PageFacts& facts = scan.facts();
  Check(scan.ended(), "the walk ends");
  Check(packets == facts.oddities.packetCount, "every packet the walk counts is taken");
  Check(facts.pagesEnd <= facts.fileSize && facts.skipped <= facts.fileSize,
        "the walk's offsets lie inside the file");
  for (const support::LinkFacts& link : facts.linkList) {
    Check(link.offset >= 0 && link.offset < facts.fileSize, "a link starts inside the file");
  }
  ogghost::FileNotes(facts, ogghost::PluginFacts{false, 0, 0});
  ogghost::FileNotes(facts, ogghost::PluginFacts{true, 128000, 1.0});
  ogghost::RejectionReason(facts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Check(out != nullptr, "the input's file can be written");
    Check(std::fwrite(data, 1, size, out) == size && std::fclose(out) == 0,
          "the input's file is written whole");
  }
  Walk(path);
  const ogghost::Input input{path, "input.ogg"};
  try {
    (void)ogghost::InfoRecord(LinkedPlugin(), input).dump();
  } catch (const support::Error&) {
    // info fails such a file with a one-line reason.
  }
  const ogghost::VerifyResult result = ogghost::VerifyFile(LinkedPlugin(), input);
  Check(result.verdict != ogghost::Verdict::kPass || result.problems.empty(),
        "a pass has no problem");
  Check(result.verdict == ogghost::Verdict::kPass ||
            result.verdict == ogghost::Verdict::kNotVorbis || !result.problems.empty(),
        "a failure or an error names its cause");
  return 0;
}
