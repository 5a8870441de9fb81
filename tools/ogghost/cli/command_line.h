// What the commands share in reading their command lines: the error for a
// bad one, times in seconds and counts.
#ifndef OGGHOST_COMMAND_LINE_H
#define OGGHOST_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/host_stream.h"
#include "hostkit/error.h"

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

// Accepts any argument but an empty one: "" names no file, and never means
// the built-in example.
CLI::Validator NotEmpty();

// Where a bad command line's message points: "ogghost decode --help" for
// a command's, "ogghost --help" without one.
std::string HelpCommand(const CLI::App* command);

// Takes out of `arguments` the first "--" and every argument after it, and
// returns those after it: arguments that are never options.
std::vector<std::string> TakeAfterOptionsEnd(std::vector<std::string>* arguments);

// Gives `words` to the positional arguments of `command`, which the parser
// has read, in order and as if they had come before its options, with the
// positionals' checks. Throws UsageError for a word none of them takes.
void GiveToPositionals(CLI::App* command, const std::vector<std::string>& words);

// Throws UsageError when an option's value names an Ogg file (by its name or
// its first bytes): a FILE that has gone astray, `what` being the option,
// and `instead` what the option takes.
void RefuseOggValue(const std::string& what, const std::string& value, const std::string& instead);

}  // namespace ogghost

#endif  // OGGHOST_COMMAND_LINE_H
