// What ogghost shows on a terminal: text from files escaped, the progress
// bar and the table as wide as the terminal, and verify stopped by a signal.
// The terminal is a pseudo-terminal of a known width.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/end_to_end/ogghost/tool_runner.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
extern char** environ;
#endif

namespace ogghost_test {
namespace {

// A short mono file whose comments are `tags`.
Bytes TaggedFile(const std::vector<std::pair<std::string, std::string>>& tags) {
  support::VorbisEncoding encoding;
  encoding.rate = 8000;
  encoding.channels = 1;
  encoding.tags = tags;
  const VorbisStream stream = support::EncodeVorbis(
      encoding, 4000, [](long, long frames, float** b) { std::fill(b[0], b[0] + frames, 0.0f); });
  return support::MakeVorbisFile(stream).bytes;
}

// `count` U+FFFD characters.
std::string Replacements(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xef\xbf\xbd";
  return text;
}

class OgghostTerminalText : public ToolTest {};

TEST_F(OgghostTerminalText, ShowsControlsEscapedAndBrokenUtf8AsReplacement) {
#if defined(_WIN32)
  // A Windows name holds no control characters.
  const std::string name = "a]0;title.ogg", shownName = name;
  const std::string missingName = "gone[2J.ogg", shownMissing = missingName;
#else
  const std::string name = "a\x1b]0;title\x07.ogg", shownName = "a\\x1b]0;title\\x07.ogg";
  const std::string missingName = "gone\x1b[2J.ogg", shownMissing = "gone\\x1b[2J.ogg";
#endif
  const fs::path file = dir_ / name;
  WriteFile(file,
            TaggedFile({{"TITLE", "red\x1b[31m"},
                        {"ARTIST", "two\nlines\tand\ra return"},
                        {"ALBUM", "caf\xe9 \xc3\xa9t\xc3\xa9 \xe2\x82"},
                        {"GENRE",
                         "csi\xc2\x9b"
                         "2J del\x7f"},
                        // A right-to-left override and an isolate.
                        {"DESCRIPTION", "x\xe2\x80\xaegpj.exe \xe2\x81\xa6y"},
                        // Overlong, a surrogate, past U+10FFFF; then a 4-byte character.
                        {"COMMENT", "\xc0\x80 \xed\xa0\x80 \xf4\x90\x80\x80 \xf0\x9f\x8e\xb5"}}));

  const ToolRun info = RunTool({"info", file.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const std::string& line : {
           "file " + (dir_ / shownName).string() + " (",
           std::string("  TITLE=red\\x1b[31m\n"),
           std::string("  ARTIST=two\\nlines\\tand\\ra return\n"),
           // A lone Latin-1 byte, and a sequence cut short: U+FFFD for each byte.
           std::string("  ALBUM=caf") + Replacements(1) + " \xc3\xa9t\xc3\xa9 " + Replacements(2) +
               "\n",
           std::string("  GENRE=csi\\u009b2J del\\x7f\n"),
           std::string("  DESCRIPTION=x\\u202egpj.exe \\u2066y\n"),
           std::string("  COMMENT=") + Replacements(2) + " " + Replacements(3) + " " +
               Replacements(4) + " \xf0\x9f\x8e\xb5\n",
       }) {
    EXPECT_NE(info.out.find(line), std::string::npos) << line << "\nin:\n" << info.out;
  }

  const ToolRun verify = RunTool({"verify", file.string()});
  const ToolRun missing = RunTool({"info", (dir_ / missingName).string()});
  // A file the plug-in rejects is named in the rejection's line.
  WriteFile(dir_ / missingName, support::NotOggBytes(100));
  const ToolRun rejected = RunTool({"info", (dir_ / missingName).string()});
  const ToolRun rejectedJson = RunTool({"--json", "info", (dir_ / missingName).string()});
  EXPECT_NE(rejected.err.find(shownMissing + ": the plug-in rejects"), std::string::npos)
      << rejected.err;
  EXPECT_NE(verify.out.find(shownName.substr(shownName.size() - 8) + " "), std::string::npos)
      << verify.out;
  EXPECT_NE(missing.err.find(shownMissing + ": No such file"), std::string::npos) << missing.err;
  for (const ToolRun* run : {&info, &verify, &missing, &rejected, &rejectedJson}) {
    for (const std::string& text : {run->out, run->err}) {
      // Windows ends a line of standard error with \r\n.
      const std::string lines = std::regex_replace(text, std::regex("\r\n"), "\n");
      EXPECT_EQ(lines.find_first_of("\x1b\x07\r\x7f"), std::string::npos) << text;
    }
  }
  // JSON keeps the text itself, escaped by JSON's rules, DEL and the C1
  // controls with them.
  const ToolRun infoJson = RunTool({"info", file.string(), "--json"});
  const json j = infoJson.Json();
  EXPECT_EQ(j["codec_private"]["comments"]["user_comments"][0], "TITLE=red\x1b[31m");
  EXPECT_EQ(j["codec_private"]["comments"]["tags"]["GENRE"][0],
            "csi\xc2\x9b"
            "2J del\x7f");
  EXPECT_NE(infoJson.out.find("csi\\u009b2J del\\u007f"), std::string::npos) << infoJson.out;
  EXPECT_EQ(infoJson.out.find_first_of("\x7f"), std::string::npos);
  EXPECT_EQ(infoJson.out.find("\xc2\x9b"), std::string::npos);
}

#if !defined(_WIN32)

// A name that is not UTF-8 shows U+FFFD in JSON, where two names could read
// alike: its bytes come beside it.
TEST_F(OgghostTerminalText, JsonGivesTheBytesOfANameThatIsNotUtf8) {
  const fs::path file = dir_ / "caf\xe9.ogg";
  WriteFile(file, support::MakeVorbisFile(VorbisParams{8000, 1, 0.2}).bytes);
  std::string hex;
  for (const char c : file.string()) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  const json info = RunTool({"--json", "info", file.string()}).Json();
  EXPECT_EQ(info["file_bytes_hex"], hex) << info.dump(1);
  const json row = RunTool({"--json", "verify", file.string()}).Json()["files"][0];
  EXPECT_EQ(row["file_bytes_hex"], hex) << row.dump(1);
  fs::rename(file, dir_ / "cafe.ogg");
  const json plain = RunTool({"--json", "info", (dir_ / "cafe.ogg").string()}).Json();
  EXPECT_FALSE(plain.contains("file_bytes_hex"));
}

#endif  // !_WIN32

#if !defined(_WIN32)

// Everything a run of ogghost wrote to a pseudo-terminal of `columns`
// columns (its standard output and error), and how it ended.
struct TerminalRun {
  std::string text;
  int status = -1;
};

TerminalRun RunOnTerminal(const std::vector<std::string>& arguments, int columns) {
  std::vector<std::string> args = {BesideTests(OGGHOST_NAME)};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  TerminalRun run;
  if (pid < 0) return run;
  char buffer[4096];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
    run.text.append(buffer, got);
  close(terminal);
  waitpid(pid, &run.status, 0);
  return run;
}

// The pieces of a terminal's text between carriage returns and newlines,
// without the sequence that clears a line.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text + "\n") {
    if (c != '\r' && c != '\n') {
      piece += c;
      continue;
    }
    if (piece.rfind("\x1b[K", 0) == 0) piece.erase(0, 3);
    if (!piece.empty()) pieces.push_back(piece);
    piece.clear();
  }
  return pieces;
}

size_t Columns(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

class OgghostTerminal : public ToolTest {};

TEST_F(OgghostTerminal, DrawsABarThatFitsAndNeverGoesBack) {
  // The first file is the longest, so that the others are done while it is
  // still read: the bar counts their bytes as well as its own.
  const fs::path lib = dir_ / ("a folder with a name long enough to be shortened in the bar");
  WriteFile(lib / "0.ogg",
            LongChain(support::EncodeVorbis(VorbisParams{8000, 1, 10.0, 0.0f}), 200));
  // Together about as many bytes as the first, each quick to verify.
  const Bytes other = support::MakeVorbisFile(VorbisParams{22050, 1, 50.0}).bytes;
  for (int i = 1; i < 8; ++i) WriteFile(lib / (std::to_string(i) + "_short_file.ogg"), other);
  for (int columns : {60, 100}) {
    SCOPED_TRACE(columns);
    const TerminalRun run = RunOnTerminal({"verify", "-j", "4", lib.string()}, columns);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.text;
    const std::regex bar(R"(^verify \[[#.]+\] +(\d+)%( .*)?$)");
    std::vector<int> percents;
    size_t rows = 0;
    for (const std::string& piece : Pieces(run.text)) {
      std::smatch match;
      if (std::regex_match(piece, match, bar)) {
        percents.push_back(std::stoi(match[1]));
        EXPECT_LT(Columns(piece), static_cast<size_t>(columns)) << piece;  // never wraps
      } else {
        EXPECT_LE(Columns(piece), static_cast<size_t>(columns)) << piece;
        rows += piece.find(".ogg") != std::string::npos ? 1 : 0;
      }
    }
    EXPECT_EQ(rows, 8u) << run.text;
    ASSERT_FALSE(percents.empty()) << run.text;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << run.text;
    // The bar is cleared before the summary, and not drawn after it.
    const std::string text = run.text;
    EXPECT_LT(text.rfind("\r\x1b[K"), text.find("verified 8 files")) << text;
  }
}

// Starts ogghost with `arguments`, its standard output into a pipe read from
// `*out` and its standard error into `err`; its process id.
pid_t Start(const std::vector<std::string>& arguments, int* out, const fs::path& err) {
  std::vector<std::string> args = {BesideTests(OGGHOST_NAME)};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  *out = pipeEnds[0];
  return pid;
}

TEST_F(OgghostTerminal, VerifyStoppedByASignalSummarisesTheRowsDoneAndEndsByIt) {
  const Bytes song = support::MakeVorbisFile(VorbisParams{22050, 1, 1.0}).bytes;
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i)
    WriteFile(dir_ / "lib" / (std::to_string(1000 + i) + ".ogg"), song);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    int out = -1;
    const pid_t pid = Start({"verify", "-j", "1", (dir_ / "lib").string()}, &out, dir_ / "err");
    ASSERT_GT(pid, 0);
    // Signalled once the titles and a first row are out, that is while it
    // verifies.
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while (std::count(text.begin(), text.end(), '\n') < 2 &&
           (got = read(out, buffer, sizeof buffer)) > 0) {
      text.append(buffer, got);
    }
    kill(pid, sig);
    while ((got = read(out, buffer, sizeof buffer)) > 0) text.append(buffer, got);
    close(out);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;

    const size_t rows = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) - 2;
    ASSERT_GE(rows, 1u) << text;
    ASSERT_LT(rows, static_cast<size_t>(kFiles)) << text;
    const std::string summary = "verified " + std::to_string(rows) + " file";
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1).rfind(summary, 0), 0u) << text;
    const Bytes err = ReadFile(dir_ / "err");
    EXPECT_NE(std::string(err.begin(), err.end())
                  .find("interrupted after " + std::to_string(rows) + " of 200 files"),
              std::string::npos);
  }
}

#endif  // !_WIN32

}  // namespace
}  // namespace ogghost_test
