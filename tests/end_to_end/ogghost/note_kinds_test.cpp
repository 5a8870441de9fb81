// The README's list of note kinds is ogghost's table of them: every kind
// with the meaning the table gives, and no kind the table lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tools/ogghost/notes.h"

namespace ogghost_test {
namespace {

// The README's paragraph on notes, its white space folded to single spaces.
std::string NotesParagraph() {
  std::ifstream in(README_PATH, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t start = text.find("Notes name what");
  const size_t end = text.find("\n\n", start);
  if (start == std::string::npos) return {};
  return std::regex_replace(text.substr(start, end - start), std::regex("\\s+"), " ");
}

TEST(OgghostNoteKinds, AreTheReadmesListWithTheirMeanings) {
  const std::string paragraph = NotesParagraph();
  ASSERT_FALSE(paragraph.empty()) << "no paragraph on notes in " << README_PATH;
  std::set<std::string> table;
  for (const ogghost::NoteKind& kind : ogghost::NoteKinds()) {
    table.insert(kind.name);
    EXPECT_NE(paragraph.find("`" + std::string(kind.name) + "` (" + kind.meaning + ")"),
              std::string::npos)
        << "the README does not give " << kind.name << " as: " << kind.meaning;
  }
  std::set<std::string> listed;
  const std::regex named("`([a-z_]+)` \\(");
  for (auto it = std::sregex_iterator(paragraph.begin(), paragraph.end(), named);
       it != std::sregex_iterator(); ++it) {
    listed.insert((*it)[1]);
  }
  EXPECT_EQ(listed, table) << "the README lists other kinds than ogghost's table";
}

}  // namespace
}  // namespace ogghost_test
