#include "tools/ogghost/batch/inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "hostkit/error.h"

namespace ogghost {

namespace fs = std::filesystem;

namespace {

Entry MakeEntry(const fs::path& path, const std::string& label, std::string unreadable) {
  Entry entry{{path.u8string(), label}, 0, std::move(unreadable)};
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  if (!error) entry.size = static_cast<int64_t>(size);
  return entry;
}

// Whether finding what a name is failed as it does for a link to nothing
// or a loop of links.
bool IsBrokenLink(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory ||
         error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory;
}

// The Ogg files under `folder`, and its folders that cannot be read.
void Search(const fs::path& folder, std::vector<Entry>* found) {
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    const fs::file_status status = it->status(typeError);
    if (typeError) {
      if (!IsBrokenLink(typeError)) {
        // The folder's names can be read, not what they name (a folder
        // without search permission, or a path past the system's longest):
        // the folder is a row of its own, as one that cannot be listed is.
        error = typeError;
        break;
      }
      // A link to nothing, or a loop of links: an Ogg name is worth a row.
      if (HasOggName(it->path().u8string())) {
        found->push_back(MakeEntry(it->path(), it->path().generic_u8string(),
                                   "cannot open: " + typeError.message()));
      }
      continue;
    }
    if (fs::is_directory(status)) {
      // A link to a folder is not followed, so that no folder is searched
      // twice and no loop is endless.
      if (!it->is_symlink(typeError)) Search(it->path(), found);
      continue;
    }
    // A file by its name or its first bytes; a FIFO or a device is not read,
    // but its Ogg name is worth a row (which says it is not a file).
    const std::string name = it->path().u8string();
    if (fs::is_regular_file(status) ? LooksLikeOgg(name) : HasOggName(name))
      found->push_back(MakeEntry(it->path(), it->path().generic_u8string(), ""));
  }
  if (error) {
    found->push_back(
        MakeEntry(folder, folder.generic_u8string(), "cannot read the folder: " + error.message()));
    found->back().folder = true;
  }
}

}  // namespace

std::vector<Entry> CollectInputs(const std::vector<std::string>& paths) {
  if (paths.empty()) {
    const Input example = Resolve("");
    return {MakeEntry(fs::u8path(example.path), example.label, "")};
  }
  std::vector<Entry> entries;
  for (const std::string& given : paths) {
    const fs::path path = fs::u8path(given);
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      // Verifying it says why it cannot be read, if it cannot.
      entries.push_back(MakeEntry(path, given, ""));
      continue;
    }
    std::vector<Entry> found;
    Search(path, &found);
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.input.label < b.input.label; });
    for (Entry& entry : found) entries.push_back(std::move(entry));
  }
  if (entries.empty()) throw support::Error("no Ogg files found");
  return entries;
}

}  // namespace ogghost
