/*
 * Adds up verify's results and writes the totals, as the closing JSON document or as text for the
 * terminal. Each result passes once through Count; both writers then only read the tally, so they
 * agree on the numbers.
 */
#include "tools/ogghost/batch/tally.h"

#include <fmt/format.h>

#include <algorithm>

#include "tools/ogghost/text/text.h"

namespace ogghost {

void VerifyTally::Count(const VerifyResult& r, bool folder) {
  // A folder that could not be read leaves before the files are counted, so the four verdict
  // counts add up to `files`.
  if (folder) {
    ++unreadableFolders;
    return;
  }
  ++files;
  if (!r.notes.empty()) ++noted;
  // Counts notes, not files: one file with two notes of the same kind adds 1 to `noted` but 2 to
  // that kind. New kinds go at the end, in the order first met.
  for (const FileNote& note : r.notes) {
    auto it = std::find_if(kinds.begin(), kinds.end(),
                           [&note](const auto& k) { return k.first == note.kind; });
    if (it == kinds.end()) {
      kinds.emplace_back(note.kind, 1);
    } else {
      ++it->second;
    }
  }
  switch (r.verdict) {
    case Verdict::kPass:
      ++passed;
      break;
    case Verdict::kFail:
      ++failed;
      break;
    case Verdict::kNotVorbis:
      ++notVorbis;
      break;
    case Verdict::kError:
      ++errors;
      break;
  }
}

Json VerifyDocument(const Json& files, const VerifyTally& t, bool interrupted) {
  // Starts as an object so that a run without notes gives {}, not null.
  Json byKind = Json::object();
  for (const auto& [kind, count] : t.kinds) byKind[kind] = count;
  return Json{{"files", files},
              {"summary",
               {{"files", t.files},
                {"passed", t.passed},
                {"failed", t.failed},
                {"not_vorbis", t.notVorbis},
                {"errors", t.errors},
                {"unreadable_folders", t.unreadableFolders}}},
              {"note_counts", {{"files", t.noted}, {"by_kind", byKind}}},
              {"interrupted", interrupted}};
}

std::string SummaryText(const VerifyTally& t, size_t columns) {
  // "unreadable" is the error count, which also takes in files whose verifying threw.
  std::string files =
      fmt::format("verified {}: {} passed, {} failed, {} not Ogg Vorbis, {} unreadable",
                  CountOf(t.files, "file"), t.passed, t.failed, t.notVorbis, t.errors);
  if (t.unreadableFolders > 0) {
    files += fmt::format("; {} could not be read", CountOf(t.unreadableFolders, "folder"));
  }
  std::string text = WrapText(files, columns, "", "");
  if (t.noted == 0) return text;
  std::string byKind;
  for (const auto& [kind, count] : t.kinds) {
    byKind += fmt::format("{}{} {}", byKind.empty() ? "" : ", ", count, kind);
  }
  return text + WrapText(fmt::format("{} of {} have notes: {}", t.noted, t.files, byKind), columns,
                         "", "");
}

}  // namespace ogghost
