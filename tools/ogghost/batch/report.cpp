#include "tools/ogghost/batch/report.h"

#include <fmt/format.h>

#include <algorithm>

#include "tools/ogghost/records.h"
#include "tools/ogghost/text/text.h"

namespace ogghost {

namespace {

// The table's columns after the file's: result, rate, channels, bit rate,
// seconds, each with the two spaces before it, and the two before the notes.
constexpr size_t kFixedColumns = 10 + 6 + 2 + 7 + 9 + 5 * 2 + 2;
// The notes' column takes at least this many, the file's at least
// kLeastFileColumns; the file's gets the rest, as much as its longest name
// takes, so that names are whole wherever they fit.
constexpr size_t kLeastNoteColumns = 7;  // "2 notes"
constexpr size_t kLeastFileColumns = 12;

Json Known(bool known, const Json& value) { return known ? value : Json(nullptr); }

// `text` (ours, or made safe for the terminal) in a cell of `width`
// columns: shortened in the middle, padded on the left or the right.
std::string Pad(const std::string& text, size_t width, bool right) {
  const std::string cell = ShortenMiddle(text, width);
  const std::string pad(width - std::min(width, TextColumns(cell)), ' ');
  return right ? pad + cell : cell + pad;
}

// The verdict in the table, where words are spaced.
std::string ResultText(Verdict verdict) {
  return verdict == Verdict::kNotVorbis ? "not vorbis" : VerdictName(verdict);
}

// One row of the table, of fixed widths so that it can be printed before
// the later rows are known, in `width`; then each problem on lines of its
// own.
std::string RowText(const TableWidth& width, const std::string& file, const std::string& result,
                    const std::string& rate, const std::string& channels,
                    const std::string& bitRate, const std::string& seconds,
                    const std::string& notes) {
  std::string line = Pad(TerminalText(file), width.file, false) + "  " + Pad(result, 10, false) +
                     "  " + Pad(rate, 6, true) + "  " + Pad(channels, 2, true) + "  " +
                     Pad(bitRate, 7, true) + "  " + Pad(seconds, 9, true) + "  ";
  const size_t used = TextColumns(line);
  if (width.total == 0) {
    line += notes;
  } else {
    line += NotesCell(notes, width.total > used ? width.total - used : kLeastNoteColumns);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// `text` under a row: made safe for the terminal, indented, wrapped at
// spaces to the table's width, its later lines indented further, so that
// none of it is cut.
std::string Indented(const std::string& text, const TableWidth& width) {
  return WrapText(TerminalText(text), width.total, "    ", "      ");
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPass:
      return "pass";
    case Verdict::kFail:
      return "fail";
    case Verdict::kNotVorbis:
      return "not_vorbis";
    case Verdict::kError:
      break;
  }
  return "error";
}

TableWidth WidthFor(size_t columns, size_t longest) {
  const size_t names = std::max<size_t>(longest, 4);  // "file"
  if (columns == 0) return {0, names};
  const size_t rest = kFixedColumns + kLeastNoteColumns;
  const size_t room = columns > rest + kLeastFileColumns ? columns - rest : kLeastFileColumns;
  return {columns, std::min(names, room)};
}

std::string TitleRow(const TableWidth& width) {
  return RowText(width, "file", "result", "rate", "ch", "bit/s", "seconds", "notes");
}

std::string NotesCell(const std::string& kinds, size_t width) {
  if (TextColumns(kinds) <= width) return kinds;
  std::string shown;
  size_t left = static_cast<size_t>(std::count(kinds.begin(), kinds.end(), ',')) + 1;
  for (size_t from = 0; from < kinds.size();) {
    size_t end = kinds.find(',', from);
    if (end == std::string::npos) end = kinds.size();
    const std::string next = (shown.empty() ? "" : shown + ",") + kinds.substr(from, end - from);
    const std::string more = fmt::format(",+{}", left - 1);
    if (TextColumns(next) + (left > 1 ? more.size() : 0) > width) break;
    shown = next;
    --left;
    from = end + 1;
  }
  if (shown.empty()) {
    // Not even one kind fits: how many there are, each named on its line
    // below the row, rather than a kind cut into an unknown word.
    const std::string count = CountOf(static_cast<int64_t>(left), "note");
    return TextColumns(count) <= width ? count : ShortenMiddle(kinds, width);
  }
  return shown + fmt::format(",+{}", left);
}

std::string TableRow(const TableWidth& width, const VerifyResult& r) {
  const bool d = r.accepted;
  std::string kinds;
  for (const FileNote& note : r.notes) kinds += (kinds.empty() ? "" : ",") + note.kind;
  std::string text =
      RowText(width, r.file, ResultText(r.verdict), d ? std::to_string(r.rate) : "-",
              d ? std::to_string(r.channels) : "-", d ? BitRateText(r.bitRate) : "-",
              d ? fmt::format("{:.3f}", r.duration) : "-", kinds.empty() ? "-" : kinds);
  for (const std::string& p : r.problems) text += Indented(p, width);
  for (const FileNote& note : r.notes) text += Indented(note.text, width);
  return text;
}

Json VerifyJson(const VerifyResult& r) {
  Json checks = Json::object();
  for (const auto& [name, passed] : r.checks) checks[name] = passed;
  // An error row never learnt what the plug-in or libvorbisfile make of
  // the file: null, not false.
  const bool tried = r.verdict != Verdict::kError;
  const bool described = r.accepted;
  Json plugin = Json{{"accepted", Known(tried, r.accepted)},
                     {"sample_rate_hz", Known(described, r.rate)},
                     {"channels", Known(described, r.channels)}};
  plugin["bit_rate_bps"] = described && r.bitRate > 0 ? Json(r.bitRate) : Json(nullptr);
  plugin["bit_rate_raw"] = Known(described, r.bitRate);
  plugin["duration_seconds"] = Known(described, r.duration);
  plugin["packets"] = Known(described, r.packets);
  plugin["header_packets"] = Known(described, r.headerPackets);
  plugin["audio_packets"] = Known(described, r.audioPackets);
  plugin["rejected_packets"] = Known(r.decoded, r.rejectedPackets);
  plugin["links"] = Known(r.decoded, r.decodedLinks);
  plugin["frames"] = Known(r.decoded, r.frames);

  const bool opened = r.referenceOpened;
  Json vorbisfile = Json{{"opened", Known(tried, opened)},
                         {"sample_rate_hz", Known(opened, r.referenceRate)},
                         {"channels", Known(opened, r.referenceChannels)}};
  vorbisfile["bit_rate_bps"] =
      opened && r.referenceBitRate > 0 ? Json(r.referenceBitRate) : Json(nullptr);
  vorbisfile["bit_rate_raw"] = Known(opened, r.referenceBitRate);
  // ov_time_total gives a negative error code for a file it cannot time.
  vorbisfile["duration_seconds"] = Known(opened && r.referenceDuration >= 0, r.referenceDuration);
  vorbisfile["frames"] = Known(r.compared, r.referenceFrames);
  vorbisfile["links"] = Known(opened, r.links);
  return WithFileBytes(Json{{"file", r.file},
                            {"status", VerdictName(r.verdict)},
                            {"plugin", plugin},
                            {"vorbisfile", vorbisfile},
                            {"checks", checks},
                            {"problems", r.problems},
                            {"notes", NotesJson(r.notes)}});
}

}  // namespace ogghost
