// verify's report of each file: its row of the table, of fixed widths so
// that it is printed as soon as the file is done, and its JSON object.
#ifndef OGGHOST_BATCH_REPORT_H
#define OGGHOST_BATCH_REPORT_H

#include <cstddef>
#include <string>

#include "tools/ogghost/render/json.h"
#include "tools/ogghost/verify/verify_file.h"

namespace ogghost {

// A verdict's one spelling, in the JSON document and the table alike:
// "pass", "fail", "not_vorbis" or "error".
const char* VerdictName(Verdict verdict);

// How wide the table is (0: no limit), and its file column.
struct TableWidth {
  size_t total, file;
};

// The widths for a table of `columns` columns (0: no limit) whose longest
// file name takes `longest` columns.
TableWidth WidthFor(size_t columns, size_t longest);

// The table's titles.
std::string TitleRow(const TableWidth& width);

// The note kinds ("a,b,c") in `width` columns: the whole kinds that fit,
// then how many more ("a,+2"); the lines below the row give every note.
std::string NotesCell(const std::string& kinds, size_t width);

// A file's row, then each problem and note on lines of its own.
std::string TableRow(const TableWidth& width, const VerifyResult& r);

// A file's object in the JSON document.
Json VerifyJson(const VerifyResult& r);

}  // namespace ogghost

#endif  // OGGHOST_BATCH_REPORT_H
