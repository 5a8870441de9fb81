// JSON for programs, as ffprobe-like documents: deterministic (keys in a fixed
// order, no timings, no addresses, times derived from integers only), printed
// as they are made.
#ifndef OGGHOST_RENDER_JSON_H
#define OGGHOST_RENDER_JSON_H

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "host/host_stream.h"

namespace ogghost {

using Json = nlohmann::ordered_json;

// A time for JSON: its seconds, or null for -1; and its 100 ns units, or
// null for -1.
Json TimeJson(Time100ns time);
Json UnitsJson(Time100ns time);

// The version of the JSON documents' layout, the first key of every one.
constexpr int kJsonVersion = 1;

// A bit rate (or a rate in bytes) of 0 or below means "not set": null,
// beside the raw value, under `prefix` + "_bps" and `prefix` + "_raw".
void PutBitRate(Json* object, const std::string& prefix, int64_t raw);

// A number with a fraction as JSON text: the shortest decimal that reads
// back as the same double, never with an exponent ("0.0000907", "20.0").
std::string DecimalText(double value);

// A string (or a key) as JSON text: nlohmann's escapes, and DEL and the C1
// controls as \u007f and \u0085; bytes that are not UTF-8 as U+FFFD.
std::string JsonStringText(const Json& value);

// `record` with, right after its "file", a "file_bytes_hex" of the name's
// bytes when the name is not UTF-8: the JSON text shows such a name with
// U+FFFD for each bad byte, and two names could then read alike.
Json WithFileBytes(Json record);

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

}  // namespace ogghost

#endif  // OGGHOST_RENDER_JSON_H
