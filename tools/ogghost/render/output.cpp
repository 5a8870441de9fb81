/*
 * Shapes the tool's values for two kinds of reader: text in columns for a terminal, and JSON.
 * Times pass through SplitTime, so their text and their seconds come from the same integer digits.
 * Table cells and progress details go through TerminalText before their columns are counted,
 * because escapes lengthen them. The JSON builders return ordered objects, which PrintJson feeds
 * to a JsonStream and closes with End. Table either gathers rows with Add and sizes its columns in
 * Print, or prints row by row in its least widths. Progress redraws one line on standard error
 * until Done.
 */
#include "tools/ogghost/render/output.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hostkit/error.h"
#include "hostkit/host_counters.h"
#include "hostkit/platform.h"
#include "oracle/utf8.h"
#include "oracle/vorbis_headers.h"

namespace ogghost {

namespace {

// |time| / 10^7 and |time| mod 10^7, without overflow at INT64_MIN.
void SplitTime(Time100ns time, uint64_t* whole, uint64_t* fraction) {
  // The cast comes before the negation, since unsigned subtraction wraps where negating INT64_MIN
  // as a signed value is undefined: -1 becomes 2^64 - 1, and 0 minus that is 1.
  const uint64_t magnitude =
      time < 0 ? 0 - static_cast<uint64_t>(time) : static_cast<uint64_t>(time);
  *whole = magnitude / static_cast<uint64_t>(kUnitsPerSecond);
  *fraction = magnitude % static_cast<uint64_t>(kUnitsPerSecond);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Where each character of UTF-8 `text` starts.
std::vector<size_t> CharacterStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a character starts one: C3 A9 61 has its starts at 0 and 2.
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
  }
  return starts;
}

// Well-formed UTF-8 `text` with its control characters escaped: C0
// controls and DEL as \n, \t, \r or \x1b, C1 controls (U+0080 to U+009F,
// which a terminal may act on as it does on ESC) as \u009b.
std::string EscapeControls(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      // The three named escapes are tested first, or a newline would come out here as \x0a.
      shown += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      shown += fmt::format("\\u{:04x}", next);
      ++at;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace

std::string TerminalText(const std::string& text) {
  // Repair comes before escaping: EscapeControls reads 0xC2 and the byte after it as one
  // character, which holds only in well-formed text.
  return EscapeControls(support::WellFormedUtf8(text));
}

std::string CountOf(int64_t count, const std::string& noun) {
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

size_t TextColumns(const std::string& text) { return CharacterStarts(text).size(); }

std::string ShortenMiddle(const std::string& text, size_t width) {
  const std::vector<size_t> starts = CharacterStarts(text);
  if (starts.size() <= width) return text;
  if (width <= 3) return std::string(width, '.');
  // More of the end is kept: a file's own name is there.
  const size_t keep = width - 3;
  // At width 20, 17 characters are kept, 5 from the start and 12 from the end. At width 4 head is
  // 0 and tail 1; tail is never 0, so the index into starts stays in range.
  const size_t head = keep / 3;
  const size_t tail = keep - head;
  return text.substr(0, starts[head]) + "..." + text.substr(starts[starts.size() - tail]);
}

std::string WrapText(const std::string& text, size_t width, const std::string& indent,
                     const std::string& later) {
  std::string wrapped, line;
  // The columns a line's text may take after its indent, 20 at the least.
  auto room = [&] {
    const size_t used = (wrapped.empty() ? indent : later).size();
    // The comparison keeps the unsigned subtraction from wrapping when the indent is wider than
    // the line. With width 10 and an indent of 4 the room is 20, so such lines run past width.
    return std::max<size_t>(width > used ? width - used : 0, 20);
  };
  auto endLine = [&] {
    // The first call leaves wrapped non-empty, which switches both this line and room() from
    // indent to later.
    wrapped += (wrapped.empty() ? indent : later) + line + "\n";
    line.clear();
  };
  size_t from = 0;
  // The bound is inclusive so that empty text still passes once; after the last word from is size
  // + 1 and the loop ends. Neighbouring spaces give empty words, which are dropped below, so a run
  // of spaces shrinks to one.
  while (from <= text.size()) {
    size_t end = text.find(' ', from);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && TextColumns(line) + 1 + TextColumns(word) > room()) endLine();
    // A word longer than a line goes on lines of its own, broken.
    while (TextColumns(word) > room()) {
      if (!line.empty()) endLine();
      // Cutting at a character's start keeps a multi-byte character whole.
      const size_t cut = CharacterStarts(word)[room()];
      line = word.substr(0, cut);
      endLine();
      word = word.substr(cut);
    }
    if (!word.empty()) line += (line.empty() ? "" : " ") + word;
  }
  // Empty text still gives one line, holding the indent alone.
  if (!line.empty() || wrapped.empty()) endLine();
  return wrapped;
}

size_t OutputColumns(std::FILE* stream) {
  const int columns = support::TerminalColumns(stream);
  return columns > 0 ? static_cast<size_t>(columns) : kDefaultColumns;
}

double Seconds(Time100ns time) {
  // A division in x87 extended precision can round twice; the decimal text
  // read back by strtod is rounded once, to the nearest double.
  uint64_t whole = 0, fraction = 0;
  SplitTime(time, &whole, &fraction);
  // The sign is written apart from the number, because -5 units have a whole part of 0 and would
  // lose it: they give -0.0000005. The padding to seven digits keeps each digit in its decimal
  // place.
  const std::string text = fmt::format("{}{}.{:07}", time < 0 ? "-" : "", whole, fraction);
  return std::strtod(text.c_str(), nullptr);
}

Time100ns FromSeconds(double seconds) {
  // The check must precede llround, whose result is unspecified outside its range; 9.2e11 seconds
  // make 9.2e18 units, just under the 64-bit limit. NaN needs the first test, as it compares false
  // with the limit.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLongestSeconds) {
    throw support::Error(fmt::format("{} is not a time in seconds the plug-in can take", seconds));
  }
  return static_cast<Time100ns>(std::llround(seconds * static_cast<double>(kUnitsPerSecond)));
}

std::string TimeText(Time100ns time) {
  if (time == kNoTime) return "none";
  uint64_t whole = 0, fraction = 0;
  SplitTime(time, &whole, &fraction);
  return fmt::format("{}{}.{:07}", time < 0 ? "-" : "", whole, fraction);
}

Json TimeJson(Time100ns time) { return time == kNoTime ? Json(nullptr) : Json(Seconds(time)); }

// The exact integer, given beside TimeJson's double because a double cannot hold every count of
// units above 2^53.
Json UnitsJson(Time100ns time) { return time == kNoTime ? Json(nullptr) : Json(time); }

void PutBitRate(Json* object, const std::string& prefix, int64_t raw) {
  (*object)[prefix + "_bps"] = raw > 0 ? Json(raw) : Json(nullptr);
  (*object)[prefix + "_raw"] = raw;
}

std::string BitRateText(int64_t raw) { return raw > 0 ? std::to_string(raw) : "-"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string DurationText(double seconds) { return fmt::format("{:.3f} s", seconds); }

Json CountersJson(const support::HostCounters& c) {
  return Json{{"reads", c.reads},
              {"bytes", c.bytes},
              {"seeks", c.seeks},
              {"size_queries", c.sizeQueries},
              {"mode_exchanges", c.modeExchanges},
              {"availability_checks", c.availabilityChecks}};
}

Json NotesJson(const std::vector<FileNote>& notes) {
  // Made an array explicitly, so that no notes print as [] and not as null.
  Json out = Json::array();
  for (const FileNote& note : notes) out.push_back(Json{{"kind", note.kind}, {"text", note.text}});
  return out;
}

Json DescriptionJson(const Description& d) {
  Json streams = Json::array();
  for (const DescribedStream& s : d.streams) {
    Json stream = Json{{"codec", s.codec},
                       {"name", s.name},
                       {"name2", s.name2},
                       {"duration_seconds", s.duration},
                       {"duration2_seconds", s.duration2},
                       {"sample_rate_hz", s.sampleRate},
                       {"channels", s.channels}};
    // Adds two keys after channels: in an ordered object the order of these statements is the
    // order in print.
    PutBitRate(&stream, "bit_rate", s.bitRate);
    // Derived from the bit rate: not set when it is not.
    stream["bytes_per_second"] = s.bytesPerSecond > 0 ? Json(s.bytesPerSecond) : Json(nullptr);
    stream["bits_per_sample"] = s.bitsPerSample;
    streams.push_back(stream);
  }
  Json program = nullptr;
  // Without a program the key stays, with null as its value, and the streams gathered above are
  // left out.
  if (d.hasProgram) program = Json{{"duration_seconds", d.programDuration}, {"streams", streams}};
  return Json{{"format", d.format},
              {"name", d.name},
              {"name2", d.name2},
              {"duration_seconds", d.duration},
              {"program", program}};
}

PacketRow RowOf(int64_t index, const DeliveredPacket& packet) {
  // The row keeps the packet's length and not its bytes. Its kind is a bare pointer, so the text
  // PacketKind returns must outlive the row.
  return PacketRow{index, packet.bytes.size(), packet.time, PacketKind(packet.bytes)};
}

Json PacketJson(const PacketRow& row) {
  return Json{{"index", row.index},
              {"length_bytes", row.length},
              {"time_seconds", TimeJson(row.time)},
              {"time_100ns", UnitsJson(row.time)},
              {"kind", row.kind}};
}

std::string DecimalText(double value) {
  // JSON has no NaN or infinity, so both become null.
  if (!std::isfinite(value)) return "null";
  // The shortest digits that read back as `value`, which fmt may write with
  // an exponent; the decimal point is moved instead.
  const std::string shortest = fmt::format("{}", value);
  const size_t e = shortest.find_first_of("eE");
  std::string mantissa = shortest.substr(0, e);
  // The sign is set aside so that the positions below count digits only, and is put back at the
  // end.
  const bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  const size_t dot = mantissa.find('.');
  std::string digits = mantissa;
  if (dot != std::string::npos) digits.erase(dot, 1);
  // npos is tested first because e + 1 would wrap to 0 and strtol would read the mantissa as the
  // exponent.
  const long exponent =
      e == std::string::npos ? 0 : std::strtol(shortest.c_str() + e + 1, nullptr, 10);
  // Where the point falls among the digits.
  const long point = static_cast<long>(dot == std::string::npos ? mantissa.size() : dot) + exponent;
  const auto count = static_cast<long>(digits.size());
  std::string text;
  if (point <= 0) {
    text = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (point >= count) {
    // For 1.5e+16 the digits are 15 and the point is at 17, so 15 zeros follow them, then .0.
    text = digits + std::string(static_cast<size_t>(point - count), '0') + ".0";
  } else {
    // 0.25 has the digits 025 and its point at 1, which gives 0 and 25 around the point.
    text = digits.substr(0, static_cast<size_t>(point)) + "." +
           digits.substr(static_cast<size_t>(point));
  }
  return (negative ? "-" : "") + text;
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
      // Handled apart because the general path would put a line break between the two brackets.
      if (value.empty()) {
        *out += object ? "{}" : "[]";
        return;
      }
      *out += object ? "{\n" : "[\n";
      bool first = true;
      for (const auto& item : value.items()) {
        *out += (first ? "" : ",\n") + Indent(depth + 1);
        first = false;
        // Keys must be well-formed UTF-8: dump() without an error handler throws on other bytes,
        // while string values below have them replaced.
        if (object) *out += Json(item.key()).dump() + ": ";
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
      *out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

JsonStream::JsonStream(std::FILE* out) : out_(out) {
  std::fputs("{", out_);
  Put("version", kJsonVersion);
}

void JsonStream::Key(const std::string& key) {
  // The comma goes before a key, not after a value, so no step needs to know which key is the
  // last.
  fmt::print(out_, "{}\n  {}: ", firstKey_ ? "" : ",", Json(key).dump());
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
  firstItem_ = true;
}

void JsonStream::Item(const Json& value) {
  std::string text = firstItem_ ? "\n    " : ",\n    ";
  firstItem_ = false;
  // Items sit at depth 2, the four spaces written above; AppendJson uses the depth only for the
  // lines inside the item and its closing bracket.
  AppendJson(&text, value, 2);
  std::fputs(text.c_str(), out_);
}

void JsonStream::EndArray() { std::fputs(firstItem_ ? "]" : "\n  ]", out_); }

void JsonStream::End() { std::fputs("\n}\n", out_); }

void PrintError(const std::string& message) {
  // Output still buffered is written first, so that on a shared terminal the message comes after
  // it.
  std::fflush(stdout);
  fmt::print(stderr, "ogghost: {}\n", TerminalText(message));
}

void PrintJson(const Json& document) {
  JsonStream stream;
  for (const auto& item : document.items()) stream.Put(item.key(), item.value());
  stream.End();
}

Table::Table(std::vector<Column> columns, std::string indent)
    : columns_(std::move(columns)), indent_(std::move(indent)) {}

void Table::Add(std::vector<std::string> row) {
  // Short rows get empty cells and extra cells are dropped, so Print can index each row by column.
  // Cells are escaped before they are stored, and the widths are then measured on the text that is
  // printed.
  row.resize(columns_.size());
  for (std::string& cell : row) cell = TerminalText(cell);
  rows_.push_back(std::move(row));
}

void Table::PrintLine(const std::vector<std::string>& cells, const std::vector<size_t>& widths,
                      std::FILE* out) const {
  std::string text = indent_;
  for (size_t c = 0; c < cells.size(); ++c) {
    const size_t columns = TextColumns(cells[c]);
    // A cell wider than its column gets no padding; without the comparison the unsigned difference
    // would wrap to a huge count.
    const std::string pad(widths[c] > columns ? widths[c] - columns : 0, ' ');
    const bool last = c + 1 == cells.size();
    if (columns_[c].right) {
      text += pad + cells[c];
    } else {
      text += cells[c];
      if (!last) text += pad;
    }
    if (!last) text += "  ";
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  fmt::print(out, "{}\n", text);
}

std::vector<size_t> Table::LeastWidths() const {
  std::vector<size_t> widths;
  for (const Column& column : columns_) {
    widths.push_back(std::max(column.width, TextColumns(column.title)));
  }
  return widths;
}

void Table::Print(std::FILE* out) const {
  std::vector<size_t> widths = LeastWidths();
  for (size_t c = 0; c < columns_.size(); ++c) {
    // Widths only grow from the least ones, so every row has to be added before Print for the
    // columns to line up.
    for (const auto& row : rows_) widths[c] = std::max(widths[c], TextColumns(row[c]));
  }
  std::vector<std::string> titles;
  bool anyTitle = false;
  for (const auto& column : columns_) {
    titles.push_back(column.title);
    anyTitle = anyTitle || !column.title.empty();
  }
  // The title line is left out only when all titles are empty.
  if (anyTitle) PrintLine(titles, widths, out);
  for (const auto& row : rows_) PrintLine(row, widths, out);
}

void Table::PrintTitles(std::FILE* out) const {
  std::vector<std::string> titles;
  for (const auto& column : columns_) titles.push_back(column.title);
  PrintLine(titles, LeastWidths(), out);
}

void Table::PrintRow(std::vector<std::string> row, std::FILE* out) const {
  row.resize(columns_.size());
  for (std::string& cell : row) cell = TerminalText(cell);
  // Each row is laid out without knowledge of the others: a cell wider than its column shifts the
  // rest of its own row only.
  PrintLine(row, LeastWidths(), out);
}

Progress::Progress(std::string label, int64_t total, bool wanted)
    : label_(std::move(label)), total_(total), active_(wanted && support::StderrIsTerminal()) {}

Progress::~Progress() { Done(); }

std::string ProgressLine(const std::string& label, int percent, const std::string& detail,
                         size_t width) {
  // The last column is left free: writing it makes some terminals wrap.
  const size_t room = width > 0 ? width - 1 : 0;
  const size_t fixed = TextColumns(label) + 4 + 4;  // " [", "] ", "100%"
  const size_t spare = room > fixed ? room - fixed : 0;
  // The bar leaves 20 columns for the detail when it can, and takes 10 to 30 itself, or less when
  // fewer are spare. With width 50 and a label of 7 columns, room is 49, spare 34 and the bar 14.
  const size_t barWidth =
      std::min<size_t>(30, std::max(spare > 20 ? spare - 20 : 0, std::min<size_t>(10, spare)));
  // percent must lie in 0 to 100, as Update ensures; above that, barWidth - filled would wrap.
  const auto filled = static_cast<size_t>(percent) * barWidth / 100;
  std::string line = fmt::format("{} [{}{}] {:3}%", label, std::string(filled, '#'),
                                 std::string(barWidth - filled, '.'), percent);
  const size_t used = TextColumns(line);
  if (!detail.empty() && room > used + 5) {
    // Escaping comes before shortening, as it can add columns. The condition above leaves the
    // detail at least 5 columns; in the example of width 50 the line has used 29, and it gets 19.
    line += " " + ShortenMiddle(TerminalText(detail), room - used - 1);
  }
  return line;
}

void Progress::Update(int64_t done, const std::string& detail) {
  if (!active_) return;
  // The count is held between 0 and total_, then never let below the highest one so far.
  done_ = std::max(done_, std::min<int64_t>(std::max<int64_t>(done, 0), total_));
  // The division rounds down, so 999 of 1000 shows 99 and 100 appears only when the count reaches
  // total_. An empty total counts as complete.
  const int percent = total_ <= 0 ? 100 : static_cast<int>(done_ * 100 / total_);
  // Skips redraws that would change nothing. lastPercent_ starts at -1, which no percentage
  // equals, so the first call draws.
  if (percent == lastPercent_ && detail == lastDetail_) return;
  lastPercent_ = percent;
  lastDetail_ = detail;
  // The carriage return and the erase sequence clear the line in place, so a shorter text leaves
  // no remains of a longer one. No newline follows, which keeps the cursor on the bar's line.
  fmt::print(stderr, "\r\033[K{}", ProgressLine(label_, percent, detail, OutputColumns(stderr)));
  std::fflush(stderr);
}

void Progress::Hide() {
  if (!active_ || lastPercent_ < 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  // Makes the next Update draw even if percentage and detail are unchanged; done_ is kept, so the
  // bar resumes where it was.
  lastPercent_ = -1;
}

void Progress::Done() {
  if (!active_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  // From here Update, Hide and a second Done return at once, so the destructor may follow an
  // explicit Done.
  active_ = false;
}

}  // namespace ogghost
