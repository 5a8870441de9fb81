// ogghost: a media host on the command line. It loads the plug-in exactly as
// the host does and shows what the plug-in makes of a file.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "tools/ogghost/commands.h"
#include "tools/ogghost/output.h"
#include "tools/ogghost/support_names.h"

namespace {

using namespace ogghost;

// A bad command line: its message is printed as one line, exit status 2.
class UsageError : public Error {
 public:
  explicit UsageError(const std::string& message) : Error(message) {}
};

// A whole argument read as a decimal number of seconds (no hexadecimal, no
// infinity or NaN), which the host could ask for: 0 or more, and within the
// range of a 64-bit count of 100 ns units.
std::optional<Time100ns> ParseTime(const std::string& text, const std::string& what) {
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

// Accepts whole numbers of `least` or more.
CLI::Validator Count(long long least) {
  return CLI::Validator(
      [least](std::string& text) {
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || value < least) {
          return fmt::format("must be a whole number, {} or more", least);
        }
        return std::string();
      },
      "");
}

// A message of the command-line parser in the tool's own words.
std::string UsageText(const CLI::App& app, const CLI::ParseError& e) {
  if (app.get_subcommands().empty() && !app.remaining().empty() &&
      app.remaining().front()[0] != '-') {
    return fmt::format("unknown command '{}'", app.remaining().front());
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::vector<std::string> extra = app.remaining();
    for (const CLI::App* sub : app.get_subcommands()) {
      for (const std::string& s : sub->remaining()) extra.push_back(s);
    }
    const std::string& first = extra.empty() ? std::string("?") : extra.front();
    if (first.size() > 1 && first[0] == '-') return fmt::format("unknown option '{}'", first);
    return fmt::format("unexpected argument '{}'", first);
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    if (app.get_subcommands().empty()) {
      return "a command is required: info, packets, seek, decode or verify";
    }
    if (std::strstr(e.what(), "--output") != nullptr) return "decode needs -o OUT.wav";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    const std::string text = e.what();
    const size_t colon = text.find(':');
    return fmt::format("{} needs a value",
                       colon == std::string::npos ? text : text.substr(0, colon));
  }
  // Our own validators' messages, and any the parser words plainly.
  return e.what();
}

// The tool's version, and the plug-in it loads when none is given.
std::string VersionText() {
  return fmt::format("ogghost {}\nplug-in {}", OGGHOST_VERSION, PluginFileName());
}

int Run(int argc, char** argv) {
  CLI::App app(
      "ogghost: loads the Ogg Vorbis demuxer plug-in as the media host does and shows "
      "what it makes of a file. With no FILE, every command uses a built-in example.",
      "ogghost");
  // A path such as /music/a.ogg is a path on every platform, never an
  // option: options are written with dashes everywhere.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  app.fallthrough();
  app.set_version_flag("--version", VersionText, "the tool's version and the plug-in it loads");

  Options options;
  app.add_option("--plugin", options.plugin,
                 "the plug-in to load (default: the one beside ogghost)")
      ->type_name("PATH");
  app.add_flag("--json", options.json, "machine-readable output");

  std::string file;
  CLI::App* info = app.add_subcommand(
      "info", "the plug-in's tables, the file's description, codec private data, opening cost");
  info->add_option("FILE", file, "an Ogg Vorbis file")->type_name("");

  std::string from;
  std::optional<int64_t> limit;
  CLI::App* packets = app.add_subcommand("packets", "one row per packet the demuxer delivers");
  packets->add_option("FILE", file, "an Ogg Vorbis file")->type_name("");
  packets->add_option("--from", from, "seek to SECONDS first")->type_name("SECONDS");
  packets->add_option("--limit", limit, "stop after N packets")->check(Count(0))->type_name("N");

  std::vector<std::string> seekArguments;
  int64_t packetsAfter = 3;
  CLI::App* seek = app.add_subcommand(
      "seek", "where SeekTime lands for each time, what it cost, and the packets after it");
  seek->add_option("ARGS", seekArguments,
                   "[FILE] SECONDS...: an Ogg Vorbis file, then times in seconds (default: "
                   "the start, the quarters and the end)")
      ->type_name("");
  seek->add_option("--packets", packetsAfter, "packets to show after each seek")
      ->check(Count(0))
      ->type_name("N");

  std::string output;
  CLI::App* decode = app.add_subcommand(
      "decode", "the codec private data and every audio packet through libvorbis, into a WAV file");
  decode->add_option("FILE", file, "an Ogg Vorbis file")->type_name("");
  decode->add_option("-o,--output", output, "the WAV file to write")
      ->required()
      ->type_name("OUT.wav");

  std::vector<std::string> paths;
  int jobs = 0;
  CLI::App* verify =
      app.add_subcommand("verify", "checks every Ogg file against libvorbisfile's own decode");
  verify->add_option("PATHS", paths, "files and folders (searched recursively)")->type_name("");
  verify->add_option("-j,--jobs", jobs, "files verified at once (default: one per core)")
      ->check(Count(1))
      ->type_name("N");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    throw UsageError(UsageText(app, e) + " (see ogghost --help)");
  }

  if (info->parsed()) return RunInfo(options, file);
  if (packets->parsed()) {
    std::optional<Time100ns> start;
    if (packets->count("--from") > 0) {
      start = ParseTime(from, "--from");
      if (!start) throw UsageError("--from: '" + from + "' is not a time in seconds");
    }
    return RunPackets(options, file, start, limit);
  }
  if (decode->parsed()) return RunDecode(options, file, output);
  if (verify->parsed()) return RunVerify(options, paths, jobs);
  // seek: a first argument that is not a time is the file.
  std::vector<Time100ns> targets;
  for (size_t i = 0; i < seekArguments.size(); ++i) {
    const std::optional<Time100ns> target = ParseTime(seekArguments[i], "seek");
    if (target) {
      targets.push_back(*target);
    } else if (i == 0) {
      file = seekArguments[i];
    } else {
      throw UsageError("seek: '" + seekArguments[i] + "' is not a time in seconds");
    }
  }
  return RunSeek(options, file, targets, packetsAfter);
}

// --json anywhere before a lone "--" asks for errors as JSON too.
bool JsonWanted(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

// One line on standard error; with --json, the same as an object on
// standard output.
int Fail(bool json, const std::string& message, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "ogghost: %s\n", message.c_str());
  if (json) PrintJson(Json{{"error", {{"message", message}, {"exit_status", status}}}});
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ogghost::UseBinaryStandardOutput();
  const bool json = JsonWanted(argc, argv);
  int status = kExitFailure;
  try {
    status = Run(argc, argv);
  } catch (const UsageError& e) {
    status = Fail(json, e.what(), kExitUsage);
  } catch (const ogghost::Error& e) {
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
