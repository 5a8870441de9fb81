// What a command works on: a file the user named, or the built-in example;
// and the checks every command makes before it goes on.
#ifndef OGGHOST_COMMAND_INPUTS_H
#define OGGHOST_COMMAND_INPUTS_H

#include <string>

#include "oracle/page_scan.h"

namespace ogghost {

struct Input {
  std::string path;   // to open
  std::string label;  // to print
};

// How the built-in example is named in every output, so that the output
// does not depend on where the tool was built.
constexpr const char* kExampleLabel = "<example>";

// `file`, or the built-in example beside the tool when it is empty; throws
// support::Error when the example is missing.
Input Resolve(const std::string& file);

// Whether `path` has an Ogg name (.ogg, .oga, in any case), or else names a
// regular file that begins as an Ogg page does. Never waits on a FIFO. When
// the file cannot be opened to tell, false, with the system's reason in
// `unopened` where it is given.
bool HasOggName(const std::string& path);
bool LooksLikeOgg(const std::string& path, std::string* unopened = nullptr);

// What a command says of a file the plug-in's probe rejects, whose pages
// these are: its name, and why.
std::string RejectedMessage(const Input& input, const support::PageFacts& pages);

// Throws the error for a file the plug-in's probe rejects, saying why.
[[noreturn]] void Rejected(const Input& input);

}  // namespace ogghost

#endif  // OGGHOST_COMMAND_INPUTS_H
