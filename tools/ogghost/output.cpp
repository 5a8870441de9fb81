/*
 * Turns the values the commands gather into text, JSON, aligned tables and a progress line. Times
 * travel as whole 100 ns units and become decimal text or doubles at the edge, with kNoTime shown
 * as null or "none". The JSON builders return plain objects for a caller to combine, and PrintJson
 * adds the version and writes to standard output. A Table holds its rows until Print, because
 * column widths depend on every row. Progress draws on standard error, apart from the results.
 */
#include "tools/ogghost/output.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "support/error.h"
#include "support/host_counters.h"
#include "support/platform.h"
#include "tools/ogghost/vorbis_headers.h"

namespace ogghost {

namespace {

// |time| / 10^7 and |time| mod 10^7, without overflow at INT64_MIN.
void SplitTime(Time100ns time, uint64_t* whole, uint64_t* fraction) {
  // Negating after the cast is defined for unsigned values, where negating the signed minimum is
  // not. For -15000000 the magnitude is 15000000, so whole is 1 and fraction 5000000.
  const uint64_t magnitude =
      time < 0 ? 0 - static_cast<uint64_t>(time) : static_cast<uint64_t>(time);
  *whole = magnitude / static_cast<uint64_t>(kUnitsPerSecond);
  *fraction = magnitude % static_cast<uint64_t>(kUnitsPerSecond);
}

// Bytes count as UTF-8 text units in a table only at their lead bytes.
size_t DisplayWidth(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
  // as one column.
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

// Does not test for kNoTime; TimeJson does that before calling here.
double Seconds(Time100ns time) {
  // A division in x87 extended precision can round twice; the decimal text
  // read back by strtod is rounded once, to the nearest double.
  uint64_t whole = 0, fraction = 0;
  SplitTime(time, &whole, &fraction);
  // The sign is written apart from the digits because whole is a magnitude: -5000000 becomes
  // "-0.5000000", though its whole part is 0.
  const std::string text = fmt::format("{}{}.{:07}", time < 0 ? "-" : "", whole, fraction);
  return std::strtod(text.c_str(), nullptr);
}

Time100ns FromSeconds(double seconds) {
  // The finite test has to be there for NaN, which compares false with everything and would pass
  // the length test alone.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLongestSeconds) {
    throw support::Error(fmt::format("{} is not a time in seconds the plug-in can take", seconds));
  }
  // Rounds to the nearest unit, so a product landing a hair below a whole unit does not lose that
  // unit as truncation would.
  return static_cast<Time100ns>(std::llround(seconds * static_cast<double>(kUnitsPerSecond)));
}

std::string TimeText(Time100ns time) {
  // kNoTime is itself a Time100ns value, so it must be caught before the split or it would print
  // as a time.
  if (time == kNoTime) return "none";
  uint64_t whole = 0, fraction = 0;
  SplitTime(time, &whole, &fraction);
  return fmt::format("{}{}.{:07}", time < 0 ? "-" : "", whole, fraction);
}

Json TimeJson(Time100ns time) { return time == kNoTime ? Json(nullptr) : Json(Seconds(time)); }

Json UnitsJson(Time100ns time) { return time == kNoTime ? Json(nullptr) : Json(time); }

// Adds two members to the object: prefix "bit_rate" gives bit_rate_bps, null unless the value is
// positive, and bit_rate_raw, the value as it came. A raw -1 thus stays visible beside a null
// rate.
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
  // Starts as an explicit array so that no notes print as [] and not as null.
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
    PutBitRate(&stream, "bit_rate", s.bitRate);
    // Derived from the bit rate: not set when it is not.
    stream["bytes_per_second"] = s.bytesPerSecond > 0 ? Json(s.bytesPerSecond) : Json(nullptr);
    stream["bits_per_sample"] = s.bitsPerSample;
    streams.push_back(stream);
  }
  // Stays null without a program, so a reader can tell that from a program whose stream list is
  // empty.
  Json program = nullptr;
  if (d.hasProgram) program = Json{{"duration_seconds", d.programDuration}, {"streams", streams}};
  return Json{{"format", d.format},
              {"name", d.name},
              {"name2", d.name2},
              {"duration_seconds", d.duration},
              {"program", program}};
}

// Keeps the packet's length and kind but not its bytes, so a long listing does not hold the audio
// data.
PacketRow RowOf(int64_t index, const DeliveredPacket& packet) {
  return PacketRow{index, packet.bytes.size(), packet.time, PacketKind(packet.bytes)};
}

// Gives the time twice: as seconds for reading and as the exact integer of 100 ns units. Both are
// null when the packet has no time.
Json PacketJson(const PacketRow& row) {
  return Json{{"index", row.index},
              {"length_bytes", row.length},
              {"time_seconds", TimeJson(row.time)},
              {"time_100ns", UnitsJson(row.time)},
              {"kind", row.kind}};
}

void PrintJson(const Json& document) {
  // The version goes in first and the document's members are copied over it, so a top-level member
  // named "version" would replace it.
  Json versioned = Json{{"version", kJsonVersion}};
  for (const auto& item : document.items()) versioned[item.key()] = item.value();
  // Comment headers may hold any bytes: invalid UTF-8 is shown as U+FFFD.
  const std::string text = versioned.dump(2, ' ', false, Json::error_handler_t::replace);
  // The text is passed as an argument, not as the format string, since its braces would be read as
  // format fields.
  fmt::print("{}\n", text);
}

Table::Table(std::vector<Column> columns, std::string indent)
    : columns_(std::move(columns)), indent_(std::move(indent)) {}

void Table::Add(std::vector<std::string> row) {
  // Short rows are filled with empty cells and extra cells are dropped, which lets Print index
  // each row by column without a check.
  row.resize(columns_.size());
  rows_.push_back(std::move(row));
}

void Table::Print(std::FILE* out) const {
  // The first pass finds each column's widest cell, title included; lines are written only after
  // that.
  std::vector<size_t> widths(columns_.size());
  for (size_t c = 0; c < columns_.size(); ++c) {
    widths[c] = DisplayWidth(columns_[c].title);
    for (const auto& row : rows_) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text = indent_;
    for (size_t c = 0; c < cells.size(); ++c) {
      // Cannot wrap below zero, because the column's width was taken as the maximum over these
      // same cells.
      const std::string pad(widths[c] - DisplayWidth(cells[c]), ' ');
      // The last column gets no separator, and no padding when left-aligned. Spaces still left at
      // the end, from empty cells for example, are trimmed below.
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
  };
  std::vector<std::string> titles;
  // A table whose titles are all empty prints without a heading line.
  bool anyTitle = false;
  for (const auto& column : columns_) {
    titles.push_back(column.title);
    anyTitle = anyTitle || !column.title.empty();
  }
  if (anyTitle) line(titles);
  for (const auto& row : rows_) line(row);
}

// Output that is redirected gets no bar, which keeps the cursor control sequences out of logs.
Progress::Progress(std::string label, int64_t total, bool wanted)
    : label_(std::move(label)), total_(total), active_(wanted && support::StderrIsTerminal()) {}

Progress::~Progress() { Done(); }

void Progress::Update(int64_t done, const std::string& detail) {
  if (!active_) return;
  // Limits done to 0..total_. A total of 0 or less skips the division and shows 100%.
  const int64_t clamped = std::min<int64_t>(std::max<int64_t>(done, 0), total_);
  const int percent = total_ <= 0 ? 100 : static_cast<int>(clamped * 100 / total_);
  // Redraws only on a visible change, so callers may update as often as they like.
  if (percent == lastPercent_ && detail == lastDetail_) return;
  lastPercent_ = percent;
  lastDetail_ = detail;
  constexpr int kWidth = 30;
  // Rounds down: 50 of 200 is 25%, which fills 7 of the 30 places.
  const int filled = percent * kWidth / 100;
  const std::string bar = std::string(static_cast<size_t>(filled), '#') +
                          std::string(static_cast<size_t>(kWidth - filled), '.');
  std::string shown = detail;
  // Keeps the tail of a long detail: at most 37 bytes after the three dots, 40 in all.
  if (shown.size() > 40) {
    // Cut at the start of a character, so that the text stays UTF-8.
    size_t from = shown.size() - 37;
    while (from < shown.size() && (static_cast<unsigned char>(shown[from]) & 0xC0) == 0x80) ++from;
    shown = "..." + shown.substr(from);
  }
  // Carriage return and erase-to-end-of-line overwrite the previous bar in place, even when the
  // new text is shorter.
  fmt::print(stderr, "\r\033[K{} [{}] {:3}% {}", label_, bar, percent, shown);
  std::fflush(stderr);
}

// Clears the bar for a while, so other text can be printed. Setting lastPercent_ to -1 makes the
// next Update redraw even if nothing changed.
void Progress::Hide() {
  if (!active_ || lastPercent_ < 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  lastPercent_ = -1;
}

// Ends the display for good: later updates are ignored, and a second call, such as the
// destructor's, does nothing.
void Progress::Done() {
  if (!active_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  active_ = false;
}

}  // namespace ogghost
