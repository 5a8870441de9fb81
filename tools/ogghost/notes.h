// Why a file behaves as it does in the host: what in its pages makes the
// plug-in treat it differently from other players. Each kind of note is a
// row of one table (its name, what it means, the function that detects
// it); the notes, `ogghost help notes` and the tests all follow that table.
#ifndef OGGHOST_NOTES_H
#define OGGHOST_NOTES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "oracle/page_scan.h"

namespace ogghost {

struct FileNote {
  std::string kind;  // a NoteKind's name
  std::string text;  // for a person, one short clause
};

// What the plug-in made of the file.
struct PluginFacts {
  bool accepted = false;
  int32_t nominalBitRate = 0;
  double duration = 0;  // seconds
};

// One kind of note. `detect` gives the note's text, or nothing when the
// file has no such note; null for a kind verify gives from its comparison.
struct NoteKind {
  const char* name;
  const char* meaning;  // as `ogghost help notes` prints it
  std::optional<std::string> (*detect)(const support::PageFacts& pages, const PluginFacts& plugin);
};

// The kind of the notes verify gives where a known limit of libvorbisfile
// explains a difference; its row in NoteKinds() detects nothing itself.
constexpr const char* kVorbisfileLimit = "vorbisfile_limit";

// Every kind, in the order notes are given.
const std::vector<NoteKind>& NoteKinds();

// The notes for a file whose pages and plug-in facts these are, in the
// order of NoteKinds(); none for a plain file.
std::vector<FileNote> FileNotes(const support::PageFacts& pages, const PluginFacts& plugin);

}  // namespace ogghost

#endif  // OGGHOST_NOTES_H
