// verify's summary of a run: the files by result and by note kind, as a
// closing line for people and as the JSON document's totals.
#ifndef OGGHOST_BATCH_TALLY_H
#define OGGHOST_BATCH_TALLY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/ogghost/render/json.h"
#include "tools/ogghost/verify/verify_file.h"

namespace ogghost {

// What the summary says: files by result, and files with notes, with how
// many carry a note of each kind, in the order kinds first appear.
// A folder that cannot be read is counted apart: it is not a file.
struct VerifyTally {
  int64_t files = 0, passed = 0, failed = 0, notVorbis = 0, errors = 0;
  int64_t unreadableFolders = 0;
  int64_t noted = 0;
  std::vector<std::pair<std::string, int64_t>> kinds;
  // The row of a file, or of a folder that could not be read.
  void Count(const VerifyResult& r, bool folder);
  bool Ok() const { return failed == 0 && errors == 0 && unreadableFolders == 0; }
};

// The JSON document: the files' objects, then the totals, and whether a
// signal cut the run short.
Json VerifyDocument(const Json& files, const VerifyTally& t, bool interrupted);

// The summary's lines, wrapped to `columns` (0: unbroken), each ending in a
// newline.
std::string SummaryText(const VerifyTally& t, size_t columns);

}  // namespace ogghost

#endif  // OGGHOST_BATCH_TALLY_H
