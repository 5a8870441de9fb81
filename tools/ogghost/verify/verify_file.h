// verify's judgement of one file: the plug-in's description, codec private
// data and packets, decoded with libvorbis, against libvorbisfile's own
// reading of the same file.
#ifndef OGGHOST_VERIFY_FILE_H
#define OGGHOST_VERIFY_FILE_H

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/plugin_loader.h"
#include "tools/ogghost/cli/command_inputs.h"
#include "tools/ogghost/notes.h"

namespace ogghost {

// verify's verdict on a file: the plug-in passes or fails it, the file is not
// Ogg Vorbis for either reader, or it could not be judged at all.
enum class Verdict { kPass, kFail, kNotVorbis, kError };

struct VerifyResult {
  std::string file;
  // Judged from the problems once the checks have run; kError until then.
  Verdict verdict = Verdict::kError;
  std::vector<std::pair<std::string, bool>> checks;
  std::vector<std::string> problems;
  // What makes the file behave as it does in the host.
  std::vector<FileNote> notes;
  // Differences from libvorbisfile that a known limit of its own explains.
  std::vector<std::string> limitNotes;

  bool accepted = false;
  int32_t rate = 0, channels = 0, bitRate = 0;
  double duration = 0;
  // Counted as decode counts them; links as the chain decoder found them.
  int64_t packets = 0, headerPackets = 0, audioPackets = 0, rejectedPackets = 0, frames = 0;
  int64_t decodedLinks = 0;
  bool decoded = false;   // the codec private data gave a decoder
  bool compared = false;  // the PCM was compared with libvorbisfile's

  bool referenceOpened = false;
  std::string referenceWithheld;  // why libvorbisfile was not given the file, if it was not
  int referenceRate = 0, referenceChannels = 0;
  long referenceBitRate = 0, links = 0;
  double referenceDuration = 0;
  int64_t referenceFrames = 0;

  void Check(const char* name, bool passed, const std::string& problem) {
    checks.emplace_back(name, passed);
    if (!passed) problems.push_back(problem);
  }
};

// Verifies one file; every failure, an Error included, ends up in the
// result's problems. Safe to call on several threads at once, each with its
// own file. `bytesRead`, when given, follows how far into the file the
// plug-in has read.
VerifyResult VerifyFile(const support::Plugin& plugin, const Input& input,
                        std::atomic<int64_t>* bytesRead = nullptr);

}  // namespace ogghost

#endif  // OGGHOST_VERIFY_FILE_H
