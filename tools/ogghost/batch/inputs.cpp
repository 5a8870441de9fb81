#include "tools/ogghost/batch/inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "hostkit/error.h"
#include "hostkit/platform.h"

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

// A file found in a folder, shown as `label`: a row when its name or its
// first bytes say Ogg, or when it cannot be opened to tell; a FIFO or a
// device (not `regular`) is not read, but its Ogg name is worth a row
// (which says it is not a file).
void Found(const fs::path& path, const std::string& label, bool regular,
           std::vector<Entry>* found) {
  const std::string name = path.u8string();
  std::string unopened;
  if (regular ? LooksLikeOgg(name, &unopened) : HasOggName(name)) {
    found->push_back(MakeEntry(path, label, ""));
  } else if (!unopened.empty()) {
    found->push_back(MakeEntry(path, label, "cannot open: " + unopened));
  }
}

void Unreadable(const fs::path& folder, const std::string& label, const std::string& why,
                std::vector<Entry>* found) {
  found->push_back(MakeEntry(folder, label, "cannot read the folder: " + why));
  found->back().folder = true;
}

#if defined(_WIN32)

// The Ogg files under `folder`, and its folders that cannot be read, listed
// with calls that take a path of any length (`folder` is in the
// extended-length form); each shown under `shown`, the folder as given, with
// the system's separators.
void Search(const fs::path& folder, const fs::path& shown, std::vector<Entry>* found) {
  std::vector<support::FolderEntry> list;
  std::string why;
  if (!support::ListFolder(folder.u8string(), &list, &why)) {
    Unreadable(folder, shown.u8string(), why, found);
    return;
  }
  for (const support::FolderEntry& entry : list) {
    const fs::path name = fs::u8path(entry.name);
    const fs::path label = (shown / name).make_preferred();
    if (entry.folder) {
      // A link or junction to a folder is not followed, so that no folder
      // is searched twice and no loop is endless.
      if (!entry.link) Search(folder / name, label, found);
      continue;
    }
    Found(folder / name, label.u8string(), true, found);
  }
}

#else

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
    const std::string label = it->path().u8string();
    if (typeError) {
      if (!IsBrokenLink(typeError)) {
        // The folder's names can be read, not what they name (a folder
        // without search permission, or a path past the system's longest):
        // the folder is a row of its own, as one that cannot be listed is.
        error = typeError;
        break;
      }
      // A link to nothing, or a loop of links: an Ogg name is worth a row.
      if (HasOggName(label)) {
        found->push_back(MakeEntry(it->path(), label, "cannot open: " + typeError.message()));
      }
      continue;
    }
    if (fs::is_directory(status)) {
      // A link to a folder is not followed, so that no folder is searched
      // twice and no loop is endless.
      if (!it->is_symlink(typeError)) Search(it->path(), found);
      continue;
    }
    Found(it->path(), label, fs::is_regular_file(status), found);
  }
  if (error) Unreadable(folder, folder.u8string(), error.message(), found);
}

#endif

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
#if defined(_WIN32)
    const bool folder = support::IsFolder(given);
#else
    const bool folder = fs::is_directory(path, error);
#endif
    if (!folder) {
      // Verifying it says why it cannot be read, if it cannot.
      entries.push_back(MakeEntry(path, given, ""));
      continue;
    }
    std::vector<Entry> found;
#if defined(_WIN32)
    // Walked in the extended-length form of its full path, which a path
    // given in that form already is.
    std::string walk = support::ExtendedLengthPath(given);
    if (walk.rfind("\\\\", 0) != 0) {
      const fs::path full = fs::absolute(path, error);
      walk = error ? given : support::ExtendedLengthPath(full.u8string());
    }
    Search(fs::u8path(walk), path, &found);
#else
    Search(path, &found);
#endif
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.input.label < b.input.label; });
    for (Entry& entry : found) entries.push_back(std::move(entry));
  }
  if (entries.empty()) throw support::Error("no Ogg files found");
  return entries;
}

}  // namespace ogghost
