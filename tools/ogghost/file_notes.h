// Why a file behaves as it does in the host: what in its pages makes the
// plug-in treat it differently from other players. Read from the file with
// libogg (and libvorbis for the audio's block sizes), beside what the
// plug-in reported.
#ifndef OGGHOST_FILE_NOTES_H
#define OGGHOST_FILE_NOTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace ogghost {

struct FileNote {
  // chained, multiplexed, rejected, bitrate, granule or damaged.
  std::string kind;
  std::string text;  // for a person, one short clause
};

// What the plug-in made of the file.
struct PluginFacts {
  bool accepted = false;
  int32_t nominalBitRate = 0;
  double duration = 0;  // seconds
};

// The notes for the file at `path`, in a fixed order of kinds; none for a
// plain file. Throws Error when the file cannot be read.
std::vector<FileNote> FileNotes(const std::string& path, const PluginFacts& facts);

}  // namespace ogghost

#endif  // OGGHOST_FILE_NOTES_H
