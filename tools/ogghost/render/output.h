// What the tool prints: aligned tables for people, JSON for programs, and a
// progress bar on a terminal. JSON output is deterministic: keys in a fixed
// order, no timings, no addresses, times derived from integers only.
#ifndef OGGHOST_OUTPUT_H
#define OGGHOST_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/host_stream.h"
#include "hostkit/error.h"
#include "hostkit/host_counters.h"
#include "tools/ogghost/notes.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"

namespace ogghost {

using Json = nlohmann::ordered_json;

// A Time100ns in seconds, the double nearest the exact decimal value, the
// same on every platform whatever its floating-point unit.
double Seconds(Time100ns time);
// The longest time, in seconds, whose count of 100 ns units fits 64 bits
// with room to spare.
constexpr double kLongestSeconds = 9.2e11;
// Seconds as a Time100ns, rounded to the nearest unit; throws Error when
// `seconds` is not a finite time the 64-bit count can hold.
Time100ns FromSeconds(double seconds);

// A time for a person: "12.3456789" (seven decimals), or "none" for -1.
std::string TimeText(Time100ns time);
// A time for JSON: its seconds, or null for -1; and its 100 ns units, or
// null for -1.
Json TimeJson(Time100ns time);
Json UnitsJson(Time100ns time);

// The version of the JSON documents' layout, the first key of every one.
constexpr int kJsonVersion = 1;

// A bit rate (or a rate in bytes) of 0 or below means "not set": null,
// beside the raw value, under `prefix` + "_bps" and `prefix` + "_raw".
void PutBitRate(Json* object, const std::string& prefix, int64_t raw);
// A bit rate for a table: "128000" or "-" when not set.
std::string BitRateText(int64_t raw);

// Text from a file (tags, the vendor string, file names) as it may reach a
// terminal: control characters escaped (a newline as \n, a tab as \t, a
// carriage return as \r, others as \x1b; C1 controls as \u009b), and bytes
// that are not UTF-8 as U+FFFD, one for each (support::WellFormedUtf8). Every text printer passes
// such text through it; JSON is escaped by its own rules instead.
std::string TerminalText(const std::string& text);

// "1 channel", "2 channels", "0 channels": a count and its noun, made plural
// with an "s".
std::string CountOf(int64_t count, const std::string& noun);

// The columns UTF-8 text takes on a terminal: one per character.
size_t TextColumns(const std::string& text);
// `text` in at most `width` columns: as it is when it fits, else its start
// and its end with "..." between (a long file name keeps its folder's start
// and its own name's end).
std::string ShortenMiddle(const std::string& text, size_t width);
// `text` broken at spaces into lines of at most `width` columns, the first
// after `indent`, the others after `later` (a word longer than a line is
// broken where the line ends), each ending in a newline.
std::string WrapText(const std::string& text, size_t width, const std::string& indent,
                     const std::string& later);

// The columns the tool's lines fit on `stream` (stdout or stderr): the width
// of the terminal it writes to, or 80 when that is not known.
size_t OutputColumns(std::FILE* stream);
constexpr size_t kDefaultColumns = 80;

// A string in double quotes, and seconds as "12.345 s", for tables.
std::string Quoted(const std::string& text);
std::string DurationText(double seconds);

Json CountersJson(const support::HostCounters& counters);
// Notes as info and verify give them: [{"kind": ..., "text": ...}, ...].
Json NotesJson(const std::vector<FileNote>& notes);
Json DescriptionJson(const Description& description);
// What a listing shows of one delivered packet: its place in the listing,
// length, time (kNoTime: none) and PacketKind.
struct PacketRow {
  int64_t index = 0;
  size_t length = 0;
  Time100ns time = kNoTime;
  const char* kind = "other";
};
PacketRow RowOf(int64_t index, const DeliveredPacket& packet);
Json PacketJson(const PacketRow& row);

// A number with a fraction as JSON text: the shortest decimal that reads
// back as the same double, never with an exponent ("0.0000907", "20.0").
std::string DecimalText(double value);

// A JSON document printed as it is made, two spaces an indent, so that a
// listing of any length takes no more memory than one of its items: the
// "version" key first, then the keys as they are put, an array's items as
// they come. Strings that are not UTF-8 show U+FFFD.
class JsonStream {
 public:
  explicit JsonStream(std::FILE* out = stdout);
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;

  void Put(const std::string& key, const Json& value);
  void BeginArray(const std::string& key);
  void Item(const Json& value);
  void EndArray();
  // Closes the document and ends its line.
  void End();

 private:
  void Key(const std::string& key);
  std::FILE* out_;
  bool firstKey_ = true;
  bool firstItem_ = true;
};

// Standard output could not be written (its reader, such as head, has
// gone): the command ends there.
class OutputFailed : public support::Error {
 public:
  OutputFailed() : support::Error("cannot write the output") {}
};

// A failure's one line on standard error: "ogghost: " and `message`, made
// safe for the terminal.
void PrintError(const std::string& message);

// Prints a JSON document, after a "version" key, and a newline on standard
// output.
void PrintJson(const Json& document);

// A command's record printed by one of its two printers: as JSON when
// `json`, else as text.
template <class Record>
void PrintRecord(bool json, const Record& record, Json (*toJson)(const Record&),
                 void (*print)(const Record&)) {
  if (json) {
    PrintJson(toJson(record));
  } else {
    print(record);
  }
}

// Columns of text, each as wide as its widest cell; numbers right-aligned.
class Table {
 public:
  struct Column {
    std::string title;
    bool right = false;
    size_t width = 0;  // the least width, for rows printed as they come
  };
  explicit Table(std::vector<Column> columns, std::string indent = "");
  void Add(std::vector<std::string> row);
  void Print(std::FILE* out = stdout) const;

  // Rows printed as they come, in the columns' least widths (wider where a
  // cell does not fit): the titles, then one row at a time.
  void PrintTitles(std::FILE* out = stdout) const;
  void PrintRow(std::vector<std::string> row, std::FILE* out = stdout) const;

 private:
  void PrintLine(const std::vector<std::string>& cells, const std::vector<size_t>& widths,
                 std::FILE* out) const;
  std::vector<size_t> LeastWidths() const;
  std::vector<Column> columns_;
  std::string indent_;
  std::vector<std::vector<std::string>> rows_;
};

// One line of a progress bar: the label, the bar, the percentage and the
// detail (a file's name, shortened in the middle) in fewer than `width`
// columns, so that the terminal never wraps it.
std::string ProgressLine(const std::string& label, int percent, const std::string& detail,
                         size_t width);

// A one-line bar on standard error, drawn only when that is a terminal and
// `wanted`, as wide as the terminal is at each redraw; erased when done. It
// never goes backwards: a count below one shown before is not shown.
class Progress {
 public:
  Progress(std::string label, int64_t total, bool wanted);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(int64_t done, const std::string& detail = std::string());
  // Erases the bar, to be drawn again by the next Update, so that a line can
  // be printed on the terminal.
  void Hide();
  void Done();

 private:
  std::string label_;
  int64_t total_;
  bool active_;
  int64_t done_ = 0;  // the most shown so far
  int lastPercent_ = -1;
  std::string lastDetail_;
};

}  // namespace ogghost

#endif  // OGGHOST_OUTPUT_H
