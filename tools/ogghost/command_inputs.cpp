/*
 * Resolves a command's FILE argument to a path and a label, words the plug-in's refusal, and
 * splits codec private data into its headers.
 */
#include "tools/ogghost/command_inputs.h"

#include <filesystem>

#include "tools/ogghost/example_generator.h"
#include "tools/ogghost/support_names.h"

namespace ogghost {

Input Resolve(const std::string& file) {
  if (!file.empty()) return {file, file};
  const std::string path = JoinPath(ExecutableDirectory(), kExampleFileName);
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), error)) {
    throw Error("the built-in example is missing: " + path +
                " (the build makes it beside the tool)");
  }
  return {path, kExampleLabel};
}

void Rejected(const Input& input) {
  throw Error(input.label +
              ": the plug-in rejects this file: it is not Ogg Vorbis, or its Vorbis headers "
              "do not end within its first 40960 bytes");
}

// Missing data and data that SplitXiphLacing refuses both give an empty list, so a caller cannot
// tell them apart; errors of other types pass through.
std::vector<Bytes> HeadersOf(const std::optional<Bytes>& codecPrivate) {
  if (!codecPrivate) return {};
  try {
    return SplitXiphLacing(*codecPrivate);
  } catch (const Error&) {
    return {};
  }
}

}  // namespace ogghost
