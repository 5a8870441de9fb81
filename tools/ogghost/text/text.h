// Text for a person on a terminal: file text made safe to show, counts with
// their nouns, and text fitted to the terminal's columns as it shows them.
#ifndef OGGHOST_TEXT_TEXT_H
#define OGGHOST_TEXT_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hostkit/error.h"

namespace ogghost {

// Text from a file (tags, the vendor string, file names) as it may reach a
// terminal: control characters escaped (a newline as \n, a tab as \t, a
// carriage return as \r, others as \x1b; C1 controls and the bidirectional
// formatting characters, such as U+202E, as \u009b and \u202e), and bytes
// that are not UTF-8 as U+FFFD, one for each (support::WellFormedUtf8). Every text printer passes
// such text through it; JSON is escaped by its own rules instead.
std::string TerminalText(const std::string& text);

// "1 channel", "2 channels", "0 channels": a count and its noun, made plural
// with an "s".
std::string CountOf(int64_t count, const std::string& noun);

// The columns UTF-8 text takes on a terminal: two for an East Asian Wide
// or Fullwidth character (CJK, most emoji), none for a combining mark or a
// zero-width character, one for any other (and for a byte that is not
// UTF-8, shown as U+FFFD).
size_t TextColumns(const std::string& text);
// `text` in at most `width` columns: as it is when it fits, else its start
// and its end with "..." between (a long file name keeps its folder's start
// and its own name's end).
std::string ShortenMiddle(const std::string& text, size_t width);
// `text` broken at spaces into lines of at most `width` columns, the first
// after `indent`, the others after `later` (a word longer than a line is
// broken where the line ends), each ending in a newline; `width` 0: one
// line, unbroken.
std::string WrapText(const std::string& text, size_t width, const std::string& indent,
                     const std::string& later);

// The columns the tool's lines fit on `stream` (stdout or stderr): the width
// of the terminal it writes to, or 80 when that is not known.
size_t OutputColumns(std::FILE* stream);
constexpr size_t kDefaultColumns = 80;

// The columns a table on standard output fits: COLUMNS when it is a whole
// number above 0, else the width of the terminal standard output is, else
// 0: no limit, for a pipe or a file, which gets whole lines.
size_t TableColumns();

// A string in double quotes, for tables.
std::string Quoted(const std::string& text);

// A bit rate for a table: "128000" or "-" when not set.
std::string BitRateText(int64_t raw);

// Standard output could not be written (its reader, such as head, has
// gone): the command ends there.
class OutputFailed : public support::Error {
 public:
  OutputFailed() : support::Error("cannot write the output") {}
};

// A failure's one line on standard error: "ogghost: " and `message`, made
// safe for the terminal.
void PrintError(const std::string& message);

}  // namespace ogghost

#endif  // OGGHOST_TEXT_TEXT_H
