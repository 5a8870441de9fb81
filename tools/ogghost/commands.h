// The commands of ogghost, as main.cpp's table lists them. Each command's
// file gives one function that adds its arguments and options to its
// parser and returns what runs it once the command line is parsed. A run
// returns the process's exit status and throws support::Error for a
// failure that ends it (printed as one line by main).
#ifndef OGGHOST_COMMANDS_H
#define OGGHOST_COMMANDS_H

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "hostkit/plugin_loader.h"
#include "tools/ogghost/cli/command_inputs.h"
#include "tools/ogghost/render/json.h"

namespace ogghost {

struct Options {
  std::string plugin;  // empty: the plug-in beside the tool
  bool json = false;
};

// Exit statuses: 0 success, 1 a failure or a verification mismatch, 2 a
// command line the tool does not understand.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Runs a parsed command with the options common to all.
using Runner = std::function<int(const Options& options)>;

// One row of the table of commands: its name and summary for --help, and
// the function that adds its arguments and options to `command` (bound to
// state the returned runner reads).
struct Command {
  const char* name;
  const char* summary;
  Runner (*add)(CLI::App* command);
};

// The commands' own parts, one file each.
Runner AddInfo(CLI::App* command);
Runner AddPackets(CLI::App* command);
Runner AddSeek(CLI::App* command);
Runner AddDecode(CLI::App* command);
Runner AddVerify(CLI::App* command);
Runner AddHelp(CLI::App* command);

// What `info --json` prints of one file: its probe, opening, pages and
// notes; throws support::Error where info fails.
Json InfoRecord(const support::Plugin& plugin, const Input& input);

}  // namespace ogghost

#endif  // OGGHOST_COMMANDS_H
