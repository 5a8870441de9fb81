/*
 * Reads times and counts from command-line text, accepting an argument only when the whole of it
 * is a number in range.
 */
#include "tools/ogghost/command_line.h"

#include <fmt/format.h>

#include <cstdlib>

#include "tools/ogghost/output.h"

namespace ogghost {

std::optional<Time100ns> ParseTime(const std::string& text, const std::string& what) {
  // Letters other than e and E are kept out because strtod would also read "inf", "nan" and
  // "0x10"; a NaN would slip past both range checks below.
  const bool decimal =
      !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos;
  char* end = nullptr;
  const double seconds = decimal ? std::strtod(text.c_str(), &end) : 0;
  if (!decimal || end != text.c_str() + text.size()) return std::nullopt;
  if (seconds < 0) {
    throw UsageError(
        fmt::format("{}: '{}' is a negative time; the host never seeks before the "
                    "start",
                    what, text));
  }
  if (seconds > kLongestSeconds) {
    throw UsageError(
        fmt::format("{}: '{}' is later than the longest time the plug-in takes "
                    "({:.0f} s)",
                    what, text, kLongestSeconds));
  }
  return FromSeconds(seconds);
}

CLI::Validator Count(long long least) {
  return CLI::Validator(
      [least](std::string& text) {
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // An accepted argument gives an empty message. "12x" fails because strtoll stops at the
        // "x".
        if (text.empty() || *end != '\0' || value < least) {
          return fmt::format("must be a whole number, {} or more", least);
        }
        return std::string();
      },
      "");
}

}  // namespace ogghost
