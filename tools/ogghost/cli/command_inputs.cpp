/*
 * Turns a command's FILE argument into a path to open and a label to print, tells Ogg files from
 * others, and words the refusal of a file the plug-in rejects. The name is tested first, and the
 * file is opened only when its name does not settle it.
 */
#include "tools/ogghost/cli/command_inputs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "hostkit/error.h"
#include "hostkit/platform.h"
#include "tools/ogghost/example/example_generator.h"
#include "tools/ogghost/notes.h"
#include "tools/ogghost/plugin_host/rejection.h"

namespace ogghost {

Input Resolve(const std::string& file) {
  if (!file.empty()) return {file, file};
  const std::string path = support::JoinPath(support::ExecutableDirectory(), kExampleFileName);
  // With the error_code overload a file-system failure gives false, so it too ends in the message
  // below and not in a filesystem_error.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), error)) {
    throw support::Error("the built-in example is missing: " + path +
                         " (the build makes it beside the tool)");
  }
  return {path, kExampleLabel};
}

bool HasOggName(const std::string& path) {
  std::string extension = std::filesystem::u8path(path).extension().u8string();
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // of a UTF-8 name can be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".ogg" || extension == ".oga";
}

bool LooksLikeOgg(const std::string& path, std::string* unopened) {
  if (HasOggName(path)) return true;
  std::FILE* file = support::OpenRegularFile(path, unopened);
  if (file == nullptr) return false;
  char start[4] = {};
  // A file shorter than four bytes fails the count, and memcmp is then skipped.
  const bool ogg = std::fread(start, 1, 4, file) == 4 && std::memcmp(start, "OggS", 4) == 0;
  std::fclose(file);
  return ogg;
}

std::string RejectedMessage(const Input& input, const support::PageFacts& pages) {
  return input.label + ": the plug-in rejects this file: " + RejectionReason(pages);
}

void Rejected(const Input& input) {
  throw support::Error(RejectedMessage(input, support::ScanFilePages(input.path)));
}

}  // namespace ogghost
