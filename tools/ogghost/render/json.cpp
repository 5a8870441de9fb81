/*
 * Turns values into JSON text and writes them to a stdio stream piece by piece. AppendJson walks a
 * value recursively, giving doubles to DecimalText, and keys and other scalars to JsonStringText.
 * A JsonStream opens the document in its constructor and places commas by two flags; the caller
 * then puts keys, fills arrays between BeginArray and EndArray, and calls End last, since nothing
 * else writes the closing brace. PrintJson runs that sequence for a document already built.
 */
#include "tools/ogghost/render/json.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "oracle/utf8.h"
#include "tools/ogghost/render/time.h"

namespace ogghost {

Json TimeJson(Time100ns time) { return time == kNoTime ? Json(nullptr) : Json(Seconds(time)); }

Json UnitsJson(Time100ns time) { return time == kNoTime ? Json(nullptr) : Json(time); }

void PutBitRate(Json* object, const std::string& prefix, int64_t raw) {
  (*object)[prefix + "_bps"] = raw > 0 ? Json(raw) : Json(nullptr);
  (*object)[prefix + "_raw"] = raw;
}

std::string DecimalText(double value) {
  if (!std::isfinite(value)) return "null";
  // The shortest digits that read back as `value`, which fmt may write with
  // an exponent; the decimal point is moved instead.
  const std::string shortest = fmt::format("{}", value);
  // For 9.07e-05 the mantissa is 9.07, the digits 907 and the exponent -5; the point, at 1 in the
  // mantissa, moves to -4, and the first branch below gives 0.0000907.
  const size_t e = shortest.find_first_of("eE");
  std::string mantissa = shortest.substr(0, e);
  const bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  const size_t dot = mantissa.find('.');
  std::string digits = mantissa;
  if (dot != std::string::npos) digits.erase(dot, 1);
  const long exponent =
      e == std::string::npos ? 0 : std::strtol(shortest.c_str() + e + 1, nullptr, 10);
  // Where the point falls among the digits.
  const long point = static_cast<long>(dot == std::string::npos ? mantissa.size() : dot) + exponent;
  const auto count = static_cast<long>(digits.size());
  std::string text;
  if (point <= 0) {
    text = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (point >= count) {
    // 1e+20 has one digit and its point at 21, so 20 zeros are added; the final .0 keeps a whole
    // number readable as a double.
    text = digits + std::string(static_cast<size_t>(point - count), '0') + ".0";
  } else {
    text = digits.substr(0, static_cast<size_t>(point)) + "." +
           digits.substr(static_cast<size_t>(point));
  }
  return (negative ? "-" : "") + text;
}

Json WithFileBytes(Json record) {
  const auto file = record.find("file");
  // find gives end() for a record that is not an object, so such a record also comes back
  // unchanged.
  if (file == record.end() || !file->is_string() || support::IsUtf8(file->get<std::string>())) {
    return record;
  }
  const std::string name = file->get<std::string>();
  std::string hex;
  for (const char c : name) hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
  // The object is rebuilt because ordered_json adds a new key at the end, and the hex must stand
  // right after the name. The name was copied above, before its value is moved out here.
  Json out = Json::object();
  for (auto& item : record.items()) {
    out[item.key()] = std::move(item.value());
    if (item.key() == "file") out["file_bytes_hex"] = hex;
  }
  return out;
}

std::string JsonStringText(const Json& value) {
  // nlohmann escapes the C0 controls only. DEL and the C1 controls (U+0080
  // to U+009F, which a terminal may act on as it does on ESC) are escaped
  // too; invalid UTF-8 is shown as U+FFFD.
  const std::string raw = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string text;
  text.reserve(raw.size());
  for (size_t at = 0; at < raw.size(); ++at) {
    const auto byte = static_cast<unsigned char>(raw[at]);
    // At the last byte next is 0, which fails the range test below.
    const auto next = at + 1 < raw.size() ? static_cast<unsigned char>(raw[at + 1]) : 0;
    if (byte == 0x7F) {
      text += "\\u007f";
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      text += fmt::format("\\u{:04x}", next);
      ++at;
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

namespace {

std::string Indent(size_t depth) { return std::string(2 * depth, ' '); }

// `value` as JSON text at `depth`, as nlohmann's dump(2) lays it out, with
// DecimalText's numbers.
void AppendJson(std::string* out, const Json& value, size_t depth) {
  switch (value.type()) {
    case Json::value_t::object:
    case Json::value_t::array: {
      const bool object = value.is_object();
      if (value.empty()) {
        *out += object ? "{}" : "[]";
        return;
      }
      *out += object ? "{\n" : "[\n";
      bool first = true;
      // For an array items() gives the indexes as keys, so keys are written for objects only.
      for (const auto& item : value.items()) {
        *out += (first ? "" : ",\n") + Indent(depth + 1);
        first = false;
        if (object) *out += JsonStringText(Json(item.key())) + ": ";
        AppendJson(out, item.value(), depth + 1);
      }
      *out += "\n" + Indent(depth) + (object ? "}" : "]");
      return;
    }
    case Json::value_t::number_float:
      *out += DecimalText(value.get<double>());
      return;
    default:
      // Comment headers may hold any bytes: invalid UTF-8 is shown as U+FFFD.
      *out += JsonStringText(value);
  }
}

}  // namespace

JsonStream::JsonStream(std::FILE* out) : out_(out) {
  std::fputs("{", out_);
  // firstKey_ is still true here, so this key gets no comma before it.
  Put("version", kJsonVersion);
}

void JsonStream::Key(const std::string& key) {
  fmt::print(out_, "{}\n  {}: ", firstKey_ ? "" : ",", JsonStringText(Json(key)));
  firstKey_ = false;
}

void JsonStream::Put(const std::string& key, const Json& value) {
  Key(key);
  std::string text;
  AppendJson(&text, value, 1);
  std::fputs(text.c_str(), out_);
}

void JsonStream::BeginArray(const std::string& key) {
  Key(key);
  std::fputs("[", out_);
  // Set again for each array, or a second array would open with a comma.
  firstItem_ = true;
}

void JsonStream::Item(const Json& value) {
  std::string text = firstItem_ ? "\n    " : ",\n    ";
  firstItem_ = false;
  AppendJson(&text, value, 2);
  std::fputs(text.c_str(), out_);
}

// With no Item since BeginArray the flag is still set, and the bracket closes at once as [].
void JsonStream::EndArray() { std::fputs(firstItem_ ? "]" : "\n  ]", out_); }

void JsonStream::End() { std::fputs("\n}\n", out_); }

void PrintJson(const Json& document) {
  JsonStream stream;
  for (const auto& item : document.items()) stream.Put(item.key(), item.value());
  stream.End();
}

}  // namespace ogghost
