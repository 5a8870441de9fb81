// ogghost help [TOPIC]: the kinds of note verify gives, printed from the
// table that gives them (notes.cpp), or a command's help; with no topic,
// the same as --help.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tools/ogghost/cli/command_line.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/notes.h"
#include "tools/ogghost/render/json.h"
#include "tools/ogghost/text/text.h"

namespace ogghost {

namespace {

void PrintNoteKinds(bool json) {
  const std::vector<NoteKind>& kinds = NoteKinds();
  if (json) {
    Json rows = Json::array();
    for (const NoteKind& kind : kinds) {
      // A kind with a `detect` function is found from the file's pages; one without comes from the
      // comparison.
      rows.push_back({{"kind", kind.name},
                      {"meaning", kind.meaning},
                      {"from", kind.detect != nullptr ? "pages" : "comparison"}});
    }
    PrintJson(Json{{"note_kinds", rows}});
    return;
  }
  // The longest name sets the column: if it has 10 characters, each meaning starts after 12, the
  // two extra being the gap.
  size_t nameWidth = 0;
  for (const NoteKind& kind : kinds) nameWidth = std::max(nameWidth, std::strlen(kind.name));
  const size_t columns = OutputColumns(stdout);
  std::string text = WrapText(
      "Notes name what makes a file behave differently in the host. verify gives them in this "
      "order, each with a text that says where and what it means; all but " +
          std::string(kVorbisfileLimit) + " come from the file's pages (info shows those too).",
      columns, "", "");
  text += "\n";
  // Lines after a meaning's first are indented by the same width, so the text stays in its column
  // beside the names.
  const std::string later(nameWidth + 2, ' ');
  for (const NoteKind& kind : kinds) {
    text += WrapText(kind.meaning, columns, fmt::format("{:<{}}", kind.name, nameWidth + 2), later);
  }
  std::fputs(text.c_str(), stdout);
}

}  // namespace

// Binds TOPIC to a shared string, since the parser fills it after this function has returned and
// the runner reads it later still. The command must already belong to its parent, whose name and
// subcommands the runner uses.
Runner AddHelp(CLI::App* command) {
  auto topic = std::make_shared<std::string>();
  const CLI::Option* given =
      command->add_option("TOPIC", *topic, "notes (the kinds of note verify gives), or a command");
  CLI::App* tool = command->get_parent();
  return [topic, given, tool](const Options& options) {
    // Tested before the commands, so "notes" means the note kinds even if a command had that name.
    if (*topic == "notes") {
      PrintNoteKinds(options.json);
      return kExitOk;
    }
    // The count tells a topic left out from an empty one: an empty TOPIC goes on to the search and
    // ends as unknown.
    if (given->count() == 0) {
      // help() would give the help of the command parsed: this one.
      std::fputs(tool->get_formatter()
                     ->make_help(tool, tool->get_name(), CLI::AppFormatMode::Normal)
                     .c_str(),
                 stdout);
      return kExitOk;
    }
    // The filter accepts every subcommand; without one, get_subcommands would list only those
    // parsed, here help itself.
    for (const CLI::App* sub : tool->get_subcommands([](CLI::App*) { return true; })) {
      if (sub->get_name() == *topic) {
        // The tool's name is passed as the prefix, so that the usage line shows the command as it
        // is typed.
        std::fputs(sub->help(tool->get_name()).c_str(), stdout);
        return kExitOk;
      }
    }
    throw UsageError(fmt::format("help: unknown topic '{}': notes, or a command", *topic));
  };
}

}  // namespace ogghost
