// docs/ogghost.md against the tool: its copy of `ogghost help notes`, and a
// row in its table (of one short line) and a section for every command
// --help lists, and no row for a command the tool lacks; docs/json.md's
// examples against what the commands print.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/end_to_end/ogghost/tool_runner.h"

namespace ogghost_test {
namespace {

// The commands --help lists under "Subcommands:".
std::set<std::string> ToolCommands() {
  const ToolRun run = RunTool({"--help"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::set<std::string> names;
  std::istringstream in(run.out.substr(std::min(run.out.find("Subcommands:"), run.out.size())));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.size() > 2 && line.compare(0, 2, "  ") == 0) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    names.insert(name);
  }
  return names;
}

// The commands named by a table's rows: "| `ogghost NAME ..." (not an option).
// A row is one line of a table read in a terminal: one over 120 characters
// is named in `tooLong`.
std::set<std::string> TableCommands(const std::string& text, std::vector<std::string>* tooLong) {
  std::set<std::string> names;
  const std::string row = "\n| `ogghost ";
  for (size_t at = text.find(row); at != std::string::npos; at = text.find(row, at + 1)) {
    const size_t start = at + row.size();
    const size_t end = text.find_first_of(" `", start);
    const std::string name = text.substr(start, end - start);
    if (name[0] != '-') names.insert(name);
    const size_t length = std::min(text.find('\n', at + 1), text.size()) - (at + 1);
    if (length > 120) tooLong->push_back(name + ": " + std::to_string(length) + " characters");
  }
  return names;
}

TEST(OgghostDocs, HoldTheToolsTableOfNotes) {
  const ToolRun run = RunTool({"help", "notes"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NE(run.out.find("vorbisfile_limit"), std::string::npos) << run.out;
  const std::string doc = ReadText(fs::u8path(OGGHOST_DOC_PATH));
  EXPECT_NE(doc.find("```text\n" + run.out + "```\n"), std::string::npos)
      << OGGHOST_DOC_PATH << " does not hold `ogghost help notes` as it prints now:\n"
      << run.out;
}

TEST(OgghostDocs, NameEveryCommandAndNoOther) {
  const std::set<std::string> commands = ToolCommands();
  ASSERT_TRUE(commands.count("verify") == 1 && commands.count("help") == 1) << "--help changed";
  const std::string doc = ReadText(fs::u8path(OGGHOST_DOC_PATH));
  std::vector<std::string> tooLong;
  EXPECT_EQ(TableCommands(doc, &tooLong), commands) << OGGHOST_DOC_PATH;
  EXPECT_TRUE(tooLong.empty()) << OGGHOST_DOC_PATH << "'s rows over 120 characters: "
                               << ::testing::PrintToString(tooLong);
  for (const std::string& name : commands) {
    EXPECT_NE(doc.find("\n## `ogghost " + name + "`\n"), std::string::npos)
        << OGGHOST_DOC_PATH << " has no section on " << name;
  }
}

// Every key of a JSON value by its path ("files[].plugin.channels").
void KeyPaths(const nlohmann::json& value, const std::string& path, std::set<std::string>* keys) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      keys->insert(path + "." + key);
      KeyPaths(item, path + "." + key, keys);
    }
  } else if (value.is_array()) {
    for (const auto& item : value) KeyPaths(item, path + "[]", keys);
  }
}

class OgghostJsonDoc : public ToolTest {};

// Each example of docs/json.md, the block after the paragraph that names its
// command, has the keys that command prints on the built-in example, and no
// other.
TEST_F(OgghostJsonDoc, ExamplesHaveTheKeysTheToolPrints) {
  const std::string doc = ReadText(fs::u8path(JSON_DOC_PATH));
  const std::string wav = (dir_ / "song.wav").string();
  const struct {
    const char* paragraph;
    std::vector<std::string> arguments;
  } examples[] = {
      {"`info` (", {"info"}},
      {"`packets --from 5 --limit 1` (", {"packets", "--from", "5", "--limit", "1"}},
      {"`seek 5 --packets 1` (", {"seek", "5", "--packets", "1"}},
      {"`decode -o song.wav` (", {"decode", "-o", wav}},
      {"`verify` (", {"verify"}},
  };
  for (const auto& example : examples) {
    SCOPED_TRACE(example.paragraph);
    const size_t at = doc.find(std::string("\n") + example.paragraph);
    ASSERT_NE(at, std::string::npos) << JSON_DOC_PATH << " has no example of it";
    const std::string open = "```json\n";
    const size_t start = doc.find(open, at) + open.size();
    const size_t end = doc.find("```", start);
    ASSERT_TRUE(start > open.size() && end != std::string::npos) << JSON_DOC_PATH;
    std::set<std::string> documented, printed;
    KeyPaths(nlohmann::json::parse(doc.substr(start, end - start)), "", &documented);
    std::vector<std::string> arguments = example.arguments;
    arguments.push_back("--json");
    const ToolRun run = RunTool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    KeyPaths(run.Json(), "", &printed);
    EXPECT_EQ(documented, printed) << JSON_DOC_PATH;
  }
}

}  // namespace
}  // namespace ogghost_test
