/*
 * Adds up verify's results and reports the totals, as JSON or as wrapped text. Count takes one
 * file's result at a time; the report functions only read the tally, so they come after the last
 * Count. Count does not raise `files`, which both reports print, so the tally's owner must set it.
 */
#include "tools/ogghost/verify/tally.h"

#include <fmt/format.h>

#include <algorithm>

#include "tools/ogghost/render/text.h"

namespace ogghost {

// A file with two notes of one kind adds 1 to `noted` but 2 to that kind, so the kinds can sum to
// more than `noted`.
void VerifyTally::Count(const VerifyResult& r) {
  if (!r.notes.empty()) ++noted;
  for (const FileNote& note : r.notes) {
    auto it = std::find_if(kinds.begin(), kinds.end(),
                           [&note](const auto& k) { return k.first == note.kind; });
    if (it == kinds.end()) {
      // Appending keeps kinds in the order first met, which PrintSummary prints.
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

Json VerifyDocument(const Json& files, const VerifyTally& t) {
  // Made an object up front, so a run without notes gives {} rather than null.
  Json byKind = Json::object();
  for (const auto& [kind, count] : t.kinds) byKind[kind] = count;
  return Json{{"files", files},
              {"summary",
               {{"files", t.files},
                {"passed", t.passed},
                {"failed", t.failed},
                {"not_vorbis", t.notVorbis},
                {"errors", t.errors}}},
              {"note_counts", {{"files", t.noted}, {"by_kind", byKind}}}};
}

void PrintSummary(const VerifyTally& t, size_t columns) {
  fmt::print("{}", WrapText(fmt::format("verified {}: {} passed, {} failed, {} not Ogg Vorbis, {} "
                                        "unreadable",
                                        CountOf(t.files, "file"), t.passed, t.failed, t.notVorbis,
                                        t.errors),
                            columns, "", ""));
  // With no notes, the second sentence would end in an empty list.
  if (t.noted == 0) return;
  std::string byKind;
  for (const auto& [kind, count] : t.kinds) {
    byKind += fmt::format("{}{} {}", byKind.empty() ? "" : ", ", count, kind);
  }
  fmt::print("{}", WrapText(fmt::format("{} of {} have notes: {}", t.noted, t.files, byKind),
                            columns, "", ""));
}

}  // namespace ogghost
