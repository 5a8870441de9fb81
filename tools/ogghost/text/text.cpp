#include "tools/ogghost/text/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "hostkit/platform.h"
#include "oracle/utf8.h"

namespace ogghost {

namespace {

struct CodeRange {
  char32_t first, last;
};
#include "tools/ogghost/text/width_table.inc"

bool InRanges(const CodeRange* begin, const CodeRange* end, char32_t code) {
  const CodeRange* at = std::upper_bound(
      begin, end, code, [](char32_t c, const CodeRange& range) { return c < range.first; });
  return at != begin && code <= (at - 1)->last;
}

// The columns a terminal gives one character: 2 for East Asian Wide and
// Fullwidth ones, 0 for combining marks and zero-width ones, else 1.
size_t CharacterColumns(char32_t code) {
  if (code < 0x300) return 1;
  if (InRanges(std::begin(kZeroWidth), std::end(kZeroWidth), code)) return 0;
  return InRanges(std::begin(kWide), std::end(kWide), code) ? 2 : 1;
}

// One character of UTF-8 text: where it starts and the columns it takes. A
// byte of no well-formed sequence is one character of one column, as the
// U+FFFD that stands for it.
struct Character {
  size_t start, columns;
};

std::vector<Character> Characters(const std::string& text) {
  std::vector<Character> characters;
  for (size_t at = 0; at < text.size();) {
    const size_t length = support::Utf8SequenceLength(text, at);
    if (length == 0) {
      characters.push_back({at++, 1});
      continue;
    }
    char32_t code = static_cast<unsigned char>(text[at]);
    if (length > 1) code &= 0x7Fu >> length;
    for (size_t i = 1; i < length; ++i) {
      code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    characters.push_back({at, CharacterColumns(code)});
    at += length;
  }
  return characters;
}

// The end of the longest start of `text` that takes at most `width`
// columns, its characters being `characters`.
size_t FittingStart(const std::vector<Character>& characters, size_t size, size_t width) {
  size_t used = 0;
  for (const Character& c : characters) {
    if (used + c.columns > width) return c.start;
    used += c.columns;
  }
  return size;
}

// The bidirectional formatting character starting at `at` in well-formed
// UTF-8 `text`, or 0: U+061C, U+200E and U+200F, U+202A to U+202E and
// U+2066 to U+2069, which reorder the text shown after them (a name could
// show another name, or hide part of a line).
char32_t BidiControlAt(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  if (byte(0) == 0xD8 && byte(1) == 0x9C) return 0x061C;
  if (byte(0) != 0xE2) return 0;
  const char32_t c = 0x2000 | static_cast<char32_t>((byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
  const bool bidi =
      (byte(1) == 0x80 || byte(1) == 0x81) &&
      (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069));
  return bidi ? c : 0;
}

// Well-formed UTF-8 `text` with its control characters escaped: C0
// controls and DEL as \n, \t, \r or \x1b, C1 controls (U+0080 to U+009F,
// which a terminal may act on as it does on ESC) and the bidirectional
// formatting characters as \u009b and \u202e.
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
      shown += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      shown += fmt::format("\\u{:04x}", next);
      ++at;
    } else if (const char32_t bidi = BidiControlAt(text, at)) {
      shown += fmt::format("\\u{:04x}", static_cast<uint32_t>(bidi));
      at += bidi == 0x061C ? 1 : 2;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

}  // namespace

std::string TerminalText(const std::string& text) {
  return EscapeControls(support::WellFormedUtf8(text));
}

std::string CountOf(int64_t count, const std::string& noun) {
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

size_t TextColumns(const std::string& text) {
  size_t columns = 0;
  for (const Character& c : Characters(text)) columns += c.columns;
  return columns;
}

std::string ShortenMiddle(const std::string& text, size_t width) {
  if (TextColumns(text) <= width) return text;
  if (width <= 3) return std::string(width, '.');
  // More of the end is kept, and all of a file's own name where it fits
  // beside a sixth of the width for the start: names in one folder differ
  // at their ends.
  const size_t keep = width - 3;
  const size_t slash = text.find_last_of("/\\");
  const size_t name = slash == std::string::npos ? 0 : TextColumns(text.substr(slash));
  const size_t head = keep - std::max(keep - keep / 3, std::min(keep - keep / 6, name));
  const std::vector<Character> characters = Characters(text);
  size_t tailStart = text.size(), tail = 0;
  for (auto c = characters.rbegin(); c != characters.rend(); ++c) {
    if (tail + c->columns > keep - head) break;
    tail += c->columns;
    tailStart = c->start;
  }
  // A wide character that does not fit leaves its column to the start.
  const size_t headEnd = FittingStart(characters, text.size(), keep - tail);
  return text.substr(0, headEnd) + "..." + text.substr(tailStart);
}

std::string WrapText(const std::string& text, size_t width, const std::string& indent,
                     const std::string& later) {
  if (width == 0) return indent + text + "\n";
  std::string wrapped, line;
  // The columns a line's text may take after its indent, 20 at the least.
  auto room = [&] {
    const size_t used = (wrapped.empty() ? indent : later).size();
    return std::max<size_t>(width > used ? width - used : 0, 20);
  };
  auto endLine = [&] {
    wrapped += (wrapped.empty() ? indent : later) + line + "\n";
    line.clear();
  };
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find(' ', from);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && TextColumns(line) + 1 + TextColumns(word) > room()) endLine();
    // A word longer than a line goes on lines of its own, broken.
    while (TextColumns(word) > room()) {
      if (!line.empty()) endLine();
      // Never 0: a line has room for 20 columns, a character takes 2 at most.
      const size_t cut = FittingStart(Characters(word), word.size(), room());
      line = word.substr(0, cut);
      endLine();
      word = word.substr(cut);
    }
    if (!word.empty()) line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty() || wrapped.empty()) endLine();
  return wrapped;
}

size_t OutputColumns(std::FILE* stream) {
  const int columns = support::TerminalColumns(stream);
  return columns > 0 ? static_cast<size_t>(columns) : kDefaultColumns;
}

size_t TableColumns() {
  if (const char* given = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long columns = std::strtol(given, &end, 10);
    if (end != given && *end == '\0' && columns > 0) return static_cast<size_t>(columns);
  }
  const int columns = support::TerminalColumns(stdout);
  return columns > 0 ? static_cast<size_t>(columns) : 0;
}

std::string BitRateText(int64_t raw) { return raw > 0 ? std::to_string(raw) : "-"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void PrintError(const std::string& message) {
  std::fflush(stdout);
  fmt::print(stderr, "ogghost: {}\n", TerminalText(message));
}

}  // namespace ogghost
