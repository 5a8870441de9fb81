#include "tools/ogghost/render/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "hostkit/platform.h"
#include "oracle/utf8.h"

namespace ogghost {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Where each character of UTF-8 `text` starts.
std::vector<size_t> CharacterStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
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
      const size_t cut = CharacterStarts(word)[room()];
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

std::string BitRateText(int64_t raw) { return raw > 0 ? std::to_string(raw) : "-"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void PrintError(const std::string& message) {
  std::fflush(stdout);
  fmt::print(stderr, "ogghost: {}\n", TerminalText(message));
}

}  // namespace ogghost
