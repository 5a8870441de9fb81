/*
 * Reads times and counts strictly from text, and handles the words after "--", which the option
 * parser must not take for options. Those words are first cut out of the argument list; once the
 * parser has read the rest, they are handed to the command's positionals. A bad time, a stray word
 * or an Ogg file given as an option's value ends in UsageError, while the validators return their
 * message as text, empty for an accepted argument.
 */
#include "tools/ogghost/cli/command_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "tools/ogghost/cli/command_inputs.h"
#include "tools/ogghost/render/time.h"

namespace ogghost {

std::optional<Time100ns> ParseTime(const std::string& text, const std::string& what) {
  const bool decimal =
      !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos;
  char* end = nullptr;
  const double seconds = decimal ? std::strtod(text.c_str(), &end) : 0;
  // strtod must use up the whole text: "1.5e" stops before the "e" and gives nothing. When
  // `decimal` is false, `end` is still null and is not compared.
  if (!decimal || end != text.c_str() + text.size()) return std::nullopt;
  if (seconds < 0) {
    throw UsageError(
        fmt::format("{}: '{}' is a negative time; the host never seeks before the "
                    "start",
                    what, text));
  }
  // This comes before the conversion, so FromSeconds gets no time beyond the limit; "1e999"
  // overflows to infinity in strtod and is refused here.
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
        // strtoll stops at the terminator of an empty text too and returns 0, so without its own
        // test "" would pass where `least` is 0.
        if (text.empty() || *end != '\0' || value < least) {
          return fmt::format("must be a whole number, {} or more", least);
        }
        return std::string();
      },
      "");
}

CLI::Validator NotEmpty() {
  return CLI::Validator(
      [](std::string& text) {
        return text.empty() ? std::string("an empty argument names no file") : std::string();
      },
      "");
}

std::string HelpCommand(const CLI::App* command) {
  return command == nullptr ? std::string("ogghost --help")
                            : "ogghost " + command->get_name() + " --help";
}

std::vector<std::string> TakeAfterOptionsEnd(std::vector<std::string>* arguments) {
  const auto mark = std::find(arguments->begin(), arguments->end(), "--");
  if (mark == arguments->end()) return {};
  // Copied before the erase, which destroys these elements. A second "--" stays among the returned
  // words as a plain word.
  std::vector<std::string> after(mark + 1, arguments->end());
  arguments->erase(mark, arguments->end());
  return after;
}

void GiveToPositionals(CLI::App* command, const std::vector<std::string>& words) {
  if (words.empty()) return;
  const std::vector<CLI::Option*> positionals =
      command->get_options([](const CLI::Option* o) { return o->get_positional(); });
  std::vector<CLI::Option*> given;
  for (const std::string& word : words) {
    // The first positional with room takes the word. add_result raises its count, so once it is
    // full the next word goes to the positional after it.
    const auto open = std::find_if(positionals.begin(), positionals.end(), [](CLI::Option* o) {
      return static_cast<int>(o->count()) < o->get_items_expected_max();
    });
    if (open == positionals.end())
      throw UsageError("unexpected argument '" + word + "' (see " + HelpCommand(command) + ")");
    (*open)->add_result(word);
    // Each option is listed once, however many words it took, so its callback runs once, with all
    // of them, and only after every word has found a place.
    if (std::find(given.begin(), given.end(), *open) == given.end()) given.push_back(*open);
  }
  try {
    for (CLI::Option* option : given) option->run_callback();
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
}

void RefuseOggValue(const std::string& what, const std::string& value, const std::string& instead) {
  // A value that cannot be opened and has no Ogg name passes, as an output yet to be created must.
  if (!LooksLikeOgg(value)) return;
  throw UsageError(fmt::format("{} '{}' names an Ogg file, not {}; give the Ogg file as FILE", what,
                               value, instead));
}

}  // namespace ogghost
