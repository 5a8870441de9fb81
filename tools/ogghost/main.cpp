// ogghost: a media host on the command line. It loads the plug-in exactly as
// the host does and shows what the plug-in makes of a file.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/error.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_loader.h"
#include "tools/ogghost/cli/command_line.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/render/json.h"
#include "tools/ogghost/text/text.h"

namespace {

using namespace ogghost;

// The commands, in the order --help lists them. Adding a command is one
// row here and its file (see commands.h).
constexpr Command kCommands[] = {
    {"info", "the plug-in's tables, the file's description, codec private data, opening cost",
     AddInfo},
    {"packets", "one row per packet the demuxer delivers", AddPackets},
    {"seek", "where SeekTime lands for each time, what it cost, and the packets after it", AddSeek},
    {"decode", "the codec private data and every audio packet through libvorbis, into a WAV file",
     AddDecode},
    {"verify", "checks every Ogg file against libvorbisfile's own decode", AddVerify},
    {"help", "help notes: the kinds of note verify gives; help COMMAND: its options", AddHelp},
};

// "info, packets, seek, decode or verify".
std::string CommandNames() {
  std::string names;
  const size_t count = std::size(kCommands);
  for (size_t i = 0; i < count; ++i) {
    names += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(kCommands[i].name);
  }
  return names;
}

// The name of `option` as the command line gave it ("-o" or "--output"),
// else its first long name.
std::string GivenName(const CLI::Option* option, const std::vector<std::string>& given) {
  for (const std::string& word : given) {
    const std::string name = word.substr(0, word.find('='));
    if (name.size() > 1 && name[0] == '-' && option->check_name(name)) return name;
  }
  return option->get_name();
}

// The options of `command` and the tool's own, which every command takes.
std::vector<const CLI::Option*> OptionsOf(const CLI::App& app, const CLI::App* command) {
  std::vector<const CLI::Option*> options = app.get_options();
  if (command != nullptr) {
    for (const CLI::Option* o : command->get_options()) options.push_back(o);
  }
  return options;
}

// A message of the command-line parser in the tool's own words, from what
// its option objects hold after the failed parse of `given`.
std::string UsageText(const CLI::App& app, const CLI::ParseError& e,
                      const std::vector<std::string>& given) {
  const CLI::App* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
  if (command == nullptr && !app.remaining().empty() && app.remaining().front()[0] != '-') {
    return fmt::format("unknown command '{}'", app.remaining().front());
  }
  const std::vector<const CLI::Option*> options = OptionsOf(app, command);
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::vector<std::string> extra = app.remaining();
    if (command != nullptr) {
      for (const std::string& s : command->remaining()) extra.push_back(s);
    }
    const std::string& first = extra.empty() ? std::string("?") : extra.front();
    if (first.size() < 2 || first[0] != '-') return fmt::format("unexpected argument '{}'", first);
    // One dash: a file's name more likely than a long option mistyped.
    if (command == nullptr || first.rfind("--", 0) == 0) {
      return fmt::format("unknown option '{}'", first);
    }
    return fmt::format(
        "unknown option '{0}'; a file whose name begins with '-' goes after '--': ogghost {1} -- "
        "{0}",
        first, command->get_name());
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    if (command == nullptr) return "a command is required: " + CommandNames();
    for (const CLI::Option* o : options) {
      if (o->get_required() && o->count() == 0) {
        const std::string name = o->get_snames().empty() ? "--" + o->get_lnames().front()
                                                         : "-" + o->get_snames().front();
        return fmt::format("{} needs {} {}", command->get_name(), name, o->get_type_name());
      }
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    for (const CLI::Option* o : options) {
      const int most = o->get_items_expected_max();
      if (most > 0 && static_cast<int>(o->count()) > most) {
        return fmt::format("{} is given {} times; it takes one {}", GivenName(o, given), o->count(),
                           o->get_type_name().empty() ? "value" : o->get_type_name());
      }
    }
    // An option that took no value: the last one named.
    for (auto word = given.rbegin(); word != given.rend(); ++word) {
      for (const CLI::Option* o : options) {
        if (o->count() == 0 && word->size() > 1 && (*word)[0] == '-' && o->check_name(*word)) {
          return fmt::format("{} needs a value", *word);
        }
      }
    }
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    // Our validators have let only whole numbers through: the one the
    // option's type cannot hold is too large.
    for (const CLI::Option* o : options) {
      if (o->count() == 0) continue;
      try {
        const_cast<CLI::Option*>(o)->run_callback();
      } catch (const CLI::ConversionError&) {
        return fmt::format("{}: '{}' is too large a number", GivenName(o, given),
                           o->results().back());
      } catch (const CLI::Error&) {
      }
    }
  }
  // Our own validators' messages, and any the parser words plainly.
  return e.what();
}

// --version was given: the plug-in is loaded once it is known.
struct VersionWanted {};

// Prints the tool's version, then loads the plug-in (the one given, or the
// one the tool finds) and prints its full path and, where the platform keeps
// one, its ProductVersion, with the commit. 0, or 1 when the plug-in cannot
// be loaded.
int PrintVersion(const std::string& pluginPath) {
  fmt::print("ogghost {}\n", OGGHOST_VERSION);
  std::fflush(stdout);
  const support::Plugin plugin = support::LoadPlugin(pluginPath);
  const support::PluginFile file = support::PluginFileOf(plugin);
  fmt::print("plug-in {}\n", TerminalText(file.path));
  if (!file.version.empty()) fmt::print("plug-in version {}\n", file.version);
  return kExitOk;
}

int Run(std::vector<std::string> arguments) {
  CLI::App app(
      "ogghost: loads the Ogg Vorbis demuxer plug-in as the media host does and shows "
      "what it makes of a file. With no FILE, every command uses a built-in example.",
      "ogghost");
  // A path such as /music/a.ogg is a path on every platform, never an
  // option: options are written with dashes everywhere.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  app.fallthrough();
  Options options;
  // Taken as soon as it is read, so that a --version after it loads it.
  app.add_option("--plugin", options.plugin,
                 "the plug-in to load (default: the one beside ogghost, or one folder up)")
      ->check(NotEmpty())
      ->type_name("PATH")
      ->trigger_on_parse();
  app.add_flag_callback(
         "--version", [] { throw VersionWanted(); },
         "the tool's version, and the plug-in's path and version (after --plugin PATH: that "
         "one)")
      ->trigger_on_parse();
  app.add_flag("--json", options.json, "machine-readable output");

  std::vector<std::pair<CLI::App*, Runner>> commands;
  for (const Command& command : kCommands) {
    CLI::App* sub = app.add_subcommand(command.name, command.summary);
    sub->footer(
        "With no FILE, the built-in example: 20 s of stereo tones the build made. --json (the "
        "output as JSON) and --plugin PATH go before or after the command's name.");
    commands.emplace_back(sub, command.add(sub));
  }

  // CLI11 hands a subcommand's words after "--" to the parent once its
  // positionals have a value; they are the command's own, so they are given
  // to it here.
  arguments.erase(arguments.begin());  // the program's name
  const std::vector<std::string> positionals = TakeAfterOptionsEnd(&arguments);
  const std::vector<std::string> given = arguments;
  std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
  try {
    app.parse(arguments);
  } catch (const VersionWanted&) {
    return PrintVersion(options.plugin);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const CLI::App* command =
        app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    throw UsageError(UsageText(app, e, given) + " (see " + HelpCommand(command) + ")");
  }
  RefuseOggValue("--plugin", options.plugin, "the plug-in's library");
  for (const auto& [sub, run] : commands) {
    if (!sub->parsed()) continue;
    GiveToPositionals(sub, positionals);
    return run(options);
  }
  return kExitUsage;  // not reached: the parser requires one command
}

// --json anywhere before a lone "--" asks for errors as JSON too.
bool JsonWanted(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--") return false;
    if (arguments[i] == "--json") return true;
  }
  return false;
}

// One line on standard error; with --json, the same as an object on
// standard output.
int Fail(bool json, const std::string& message, int status) {
  // The message may hold a file's name, or text from a file.
  PrintError(message);
  if (json) PrintJson(Json{{"error", {{"message", message}, {"exit_status", status}}}});
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  support::UseBinaryStandardOutput();
  int status = kExitFailure;
  bool json = false;
  try {
    // File names arrive in UTF-8 whatever the Windows code page.
    std::vector<std::string> arguments = support::Utf8Arguments(argc, argv);
    json = JsonWanted(arguments);
    status = Run(std::move(arguments));
  } catch (const UsageError& e) {
    status = Fail(json, e.what(), kExitUsage);
  } catch (const support::Error& e) {
    status = Fail(json, e.what(), kExitFailure);
  } catch (const std::exception& e) {
    status = Fail(json, std::string("unexpected failure: ") + e.what(), kExitFailure);
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "ogghost: cannot write the output\n");
    return kExitFailure;
  }
  return status;
}
