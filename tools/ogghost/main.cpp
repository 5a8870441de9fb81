// ogghost: a media host on the command line. It loads the plug-in exactly as
// the host does and shows what the plug-in makes of a file.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "tools/ogghost/commands.h"
#include "tools/ogghost/error.h"
#include "tools/ogghost/platform.h"

namespace {

using namespace ogghost;

// A whole argument read as a number of seconds.
bool ParseSeconds(const std::string& text, double* seconds) {
  if (text.empty()) return false;
  char* end = nullptr;
  *seconds = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// Accepts whole numbers of 0 or more.
const CLI::Validator kCount(
    [](std::string& text) {
      char* end = nullptr;
      const long long value = std::strtoll(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || value < 0)
        return std::string("must be a whole number, 0 or more");
      return std::string();
    },
    "");

int Run(int argc, char** argv) {
  CLI::App app(
      "ogghost: loads the Ogg Vorbis demuxer plug-in as the media host does and shows "
      "what it makes of a file. With no FILE, every command uses a built-in example.",
      "ogghost");
  app.require_subcommand(1);
  app.fallthrough();

  Options options;
  app.add_option("--plugin", options.plugin,
                 "the plug-in to load (default: the one beside ogghost)")
      ->type_name("PATH");
  app.add_flag("--json", options.json, "machine-readable output");

  std::string file;
  CLI::App* info = app.add_subcommand(
      "info", "the plug-in's tables, the file's description, codec private data, opening cost");
  info->add_option("FILE", file, "an Ogg Vorbis file")->type_name("");

  std::optional<double> from;
  std::optional<int64_t> limit;
  CLI::App* packets = app.add_subcommand("packets", "one row per packet the demuxer delivers");
  packets->add_option("FILE", file, "an Ogg Vorbis file")->type_name("");
  packets->add_option("--from", from, "seek to SECONDS first")->type_name("SECONDS");
  packets->add_option("--limit", limit, "stop after N packets")->check(kCount)->type_name("N");

  std::vector<std::string> seekArguments;
  int64_t packetsAfter = 3;
  CLI::App* seek = app.add_subcommand(
      "seek", "where SeekTime lands for each time, what it cost, and the packets after it");
  seek->add_option("ARGS", seekArguments,
                   "[FILE] SECONDS...: an Ogg Vorbis file, then times in seconds (default: "
                   "the start, the quarters and the end)")
      ->type_name("");
  seek->add_option("--packets", packetsAfter, "packets to show after each seek")
      ->check(kCount)
      ->type_name("N");

  std::string output;
  CLI::App* decode = app.add_subcommand(
      "decode", "the codec private data and every audio packet through libvorbis, into a WAV file");
  decode->add_option("FILE", file, "an Ogg Vorbis file")->type_name("");
  decode->add_option("-o,--output", output, "the WAV file to write")
      ->required()
      ->type_name("OUT.wav");

  std::vector<std::string> paths;
  CLI::App* verify =
      app.add_subcommand("verify", "checks every Ogg file against libvorbisfile's own decode");
  verify->add_option("PATHS", paths, "files and folders (searched recursively)")->type_name("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::vector<std::string> extra = app.remaining();
    if (app.get_subcommands().empty() && !extra.empty()) {
      std::fprintf(stderr, "ogghost: unknown command '%s' (see ogghost --help)\n",
                   extra.front().c_str());
      return kExitUsage;
    }
    std::fprintf(stderr, "ogghost: %s (see ogghost --help)\n", e.what());
    return kExitUsage;
  }

  if (info->parsed()) return RunInfo(options, file);
  if (packets->parsed()) return RunPackets(options, file, from, limit);
  if (decode->parsed()) return RunDecode(options, file, output);
  if (verify->parsed()) return RunVerify(options, paths);
  // seek: a first argument that is not a time is the file.
  std::vector<double> targets;
  for (size_t i = 0; i < seekArguments.size(); ++i) {
    double seconds = 0;
    if (ParseSeconds(seekArguments[i], &seconds)) {
      targets.push_back(seconds);
    } else if (i == 0) {
      file = seekArguments[i];
    } else {
      std::fprintf(stderr, "ogghost: seek: '%s' is not a time in seconds (see ogghost --help)\n",
                   seekArguments[i].c_str());
      return kExitUsage;
    }
  }
  return RunSeek(options, file, targets, packetsAfter);
}

}  // namespace

int main(int argc, char** argv) {
  ogghost::UseBinaryStandardOutput();
  try {
    const int status = Run(argc, argv);
    if (std::fflush(stdout) != 0) {
      std::fprintf(stderr, "ogghost: cannot write the output\n");
      return kExitFailure;
    }
    return status;
  } catch (const ogghost::Error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "ogghost: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "ogghost: unexpected failure: %s\n", e.what());
  }
  return kExitFailure;
}
