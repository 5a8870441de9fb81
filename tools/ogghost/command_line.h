// What the commands share in reading their command lines: the error for a
// bad one, times in seconds and counts.
#ifndef OGGHOST_COMMAND_LINE_H
#define OGGHOST_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "host/host_stream.h"
#include "support/error.h"

namespace ogghost {

// A bad command line: its message is printed as one line, exit status 2.
class UsageError : public support::Error {
 public:
  explicit UsageError(const std::string& message) : support::Error(message) {}
};

// A whole argument read as a decimal number of seconds (no hexadecimal, no
// infinity or NaN); nothing when it is not one. Throws UsageError, naming
// `what`, for a time the host could not ask for: below 0, or beyond a
// 64-bit count of 100 ns units.
std::optional<Time100ns> ParseTime(const std::string& text, const std::string& what);

// Accepts whole numbers of `least` or more.
CLI::Validator Count(long long least);

}  // namespace ogghost

#endif  // OGGHOST_COMMAND_LINE_H
