// ogghost's output kept as text: every command, in text and JSON, on the
// built-in example and on small files made here (plain, mono, chained,
// multiplexed, damaged, headers past the window, not Ogg), compared with a
// recording of what the tool printed and wrote. Each run has a file of its
// own in the recording's folder: the command, its exit status, its standard
// output and standard error as they were, and the size and hash of each file
// it wrote; inputs.txt names the input files by size and hash. A change in
// any byte a user sees fails its run, and the failure shows the difference.
//
// To record anew after a deliberate change of output, run
// scripts/record-outputs.sh (this test with OGGHOST_RECORD_OUTPUTS=1), then
// read the change with git diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/end_to_end/ogghost/tool_runner.h"

namespace ogghost_test {
namespace {

using support::OggFile;

// FNV-1a, 64 bits: stable on every target, enough to tell two files apart.
std::string Hash(const Bytes& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The files the runs read, by name: each is made the same way on every run.
std::map<std::string, Bytes> MakeFixtures() {
  const VorbisStream stereo = support::EncodeVorbis(VorbisParams{44100, 2, 1.0});
  const VorbisStream mono = support::EncodeVorbis(VorbisParams{22050, 1, 0.5});
  std::map<std::string, Bytes> files;
  files["plain.ogg"] = support::MakeVorbisFile(stereo).bytes;
  files["mono.ogg"] = support::MakeVorbisFile(mono).bytes;

  OggFile chained = support::MakeVorbisFile(stereo);
  support::Paging second;
  second.serial = 0x5678;
  support::AppendFile(&chained, support::MakeVorbisFile(mono, second));
  files["chained.ogg"] = chained.bytes;

  files["multiplexed.ogg"] = Multiplexed(stereo, mono).bytes;

  OggFile damaged;
  damaged.Append(support::NotOggBytes(64));
  support::AppendFile(&damaged, support::MakeVorbisFile(stereo));
  damaged.bytes.resize(damaged.bytes.size() - 300);  // a cut last page
  files["damaged.ogg"] = damaged.bytes;

  VorbisParams wide{44100, 2, 0.5};
  wide.commentBytes = 45000;
  files["window.ogg"] = support::MakeVorbisFile(wide).bytes;
  files["not-ogg.ogg"] = support::NotOggBytes(5000);
  return files;
}

struct Case {
  std::string name;                    // also its file's name, with .txt
  std::vector<std::string> arguments;  // "{dir}": the fixtures' folder, "{out}": written files
};

// The runs, each named as its file is. An empty FILE is the built-in example.
std::vector<Case> Cases(const std::map<std::string, Bytes>& fixtures) {
  std::vector<Case> runs;
  std::vector<std::string> files = {""};
  for (const auto& entry : fixtures) files.push_back("{dir}/" + entry.first);
  for (const std::string& f : files) {
    const std::string name = f.empty() ? "example" : f.substr(6, f.size() - 10);
    auto with = [&f](std::vector<std::string> arguments) {
      if (!f.empty()) arguments.insert(arguments.begin() + 1, f);
      return arguments;
    };
    const std::string wav = f.empty() ? "example" : f.substr(6);
    runs.push_back({name + "-info", with({"info"})});
    runs.push_back({name + "-info-json", with({"info", "--json"})});
    runs.push_back({name + "-packets", with({"packets", "--limit", "40"})});
    runs.push_back({name + "-packets-json-from",
                    with({"packets", "--json", "--from", "0.4", "--limit", "5"})});
    runs.push_back({name + "-seek", with({"seek"})});
    runs.push_back({name + "-seek-json-times",
                    with({"seek", "--json", "0", "0.25", "0.9", "100", "--packets", "2"})});
    runs.push_back({name + "-decode", with({"decode", "-o", "{out}/" + wav + ".wav"})});
    runs.push_back(
        {name + "-decode-json", with({"decode", "--json", "-o", "{out}/" + wav + ".j.wav"})});
    runs.push_back({name + "-verify", with({"verify"})});
    runs.push_back({name + "-verify-json", with({"verify", "--json"})});
  }
  runs.push_back({"example-packets-all", {"packets"}});
  runs.push_back({"folder-verify", {"verify", "-j", "3", "{dir}"}});
  runs.push_back({"folder-verify-json", {"verify", "--json", "-j", "1", "{dir}"}});
  runs.push_back({"missing-file", {"info", "{dir}/missing.ogg"}});
  runs.push_back({"missing-file-json", {"packets", "--json", "{dir}/missing.ogg"}});
  runs.push_back({"bad-time", {"packets", "--from", "soon"}});
  runs.push_back({"bad-seek-time", {"seek", "{dir}/plain.ogg", "1", "x"}});
  runs.push_back({"decode-without-output", {"decode", "--json"}});
  runs.push_back({"unknown-command", {"play"}});
  runs.push_back({"no-command", {}});
  runs.push_back({"bad-jobs", {"verify", "-j", "0"}});
  runs.push_back({"help", {"--help"}});
  runs.push_back({"seek-help", {"seek", "--help"}});
  runs.push_back({"help-notes", {"help", "notes"}});
  runs.push_back({"help-notes-json", {"help", "notes", "--json"}});
  runs.push_back({"help-command", {"help", "decode"}});
  runs.push_back({"help-unknown-topic", {"help", "play"}});
  return runs;
}

// A section of a recording: the text as it was, and a mark where it does not
// end a line, so that a lost or added last newline shows too.
std::string Section(const std::string& title, const std::string& text) {
  std::string section = "--- " + title + "\n" + text;
  if (!text.empty() && text.back() != '\n') section += "\n\\ no newline at the end\n";
  return section;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `expected` against `now` as a unified diff of one hunk, with two lines of
// context and at most 120 lines of it shown.
std::string Diff(const std::string& expected, const std::string& now) {
  const std::vector<std::string> a = Lines(expected), b = Lines(now);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = a.size() - head - tail, m = b.size() - head - tail;
  std::vector<std::string> hunk;
  for (size_t i = head >= 2 ? head - 2 : 0; i < head; ++i) hunk.push_back(" " + a[i]);
  if (n * m <= 4000000) {
    // The longest common run of lines of the two middles, by dynamic programming.
    std::vector<uint32_t> common((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return common[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                              : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        hunk.push_back(" " + a[head + i++]);
        ++j;
      } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
        hunk.push_back("-" + a[head + i++]);
      } else {
        hunk.push_back("+" + b[head + j++]);
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) hunk.push_back("-" + a[head + i]);
    for (size_t j = 0; j < m; ++j) hunk.push_back("+" + b[head + j]);
  }
  for (size_t i = a.size() - tail; i < a.size() - tail + std::min<size_t>(tail, 2); ++i) {
    hunk.push_back(" " + a[i]);
  }
  std::string text = "@@ -" + std::to_string(head >= 2 ? head - 1 : 1) + " +" +
                     std::to_string(head >= 2 ? head - 1 : 1) + " @@\n";
  for (size_t k = 0; k < hunk.size() && k < 120; ++k) text += hunk[k] + "\n";
  if (hunk.size() > 120) text += "... " + std::to_string(hunk.size() - 120) + " more lines\n";
  return text;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

class OgghostOutput : public ToolTest {};

TEST_F(OgghostOutput, IsWhatWasRecordedForEveryCommand) {
  const std::map<std::string, Bytes> fixtures = MakeFixtures();
  // verify's file column is as wide as the longest name: the fixtures'
  // folder has one length on every run, whatever the length of the test's.
  const fs::path dir = dir_ /
                       ("in" + std::string(std::max<size_t>(1, 160 - dir_.string().size()), '_')),
                 out = dir_ / "out";
  fs::create_directories(out);
  std::map<std::string, std::string> recording;  // file name: text
  std::string inputs = "--- the input files: size in bytes, FNV-1a 64\n";
  for (const auto& [name, bytes] : fixtures) {
    WriteFile(dir / name, bytes);
    inputs += name + " " + std::to_string(bytes.size()) + " " + Hash(bytes) + "\n";
  }
  const Bytes example = ReadFile(BesideTests("ogghost-example.ogg"));
  inputs += "the built-in example " + std::to_string(example.size()) + " " + Hash(example) + "\n";
  recording["inputs.txt"] = inputs;

  for (const Case& r : Cases(fixtures)) {
    std::vector<std::string> args;
    std::string command = "ogghost";
    for (const std::string& a : r.arguments) {
      args.push_back(Replace(Replace(a, "{dir}", dir.string()), "{out}", out.string()));
      command += " " + a;
    }
    const ToolRun run = RunTool(args);
    std::string text = command + "\n" + "--- exit status " + std::to_string(run.status) + "\n" +
                       Section("standard output", run.out) + Section("standard error", run.err);
    std::set<std::string> written;
    for (const auto& file : fs::directory_iterator(out)) {
      const Bytes bytes = ReadFile(file.path());
      written.insert(file.path().filename().string() + " " + std::to_string(bytes.size()) + " " +
                     Hash(bytes) + "\n");
      fs::remove(file.path());
    }
    if (!written.empty()) text += "--- written files: size in bytes, FNV-1a 64\n";
    for (const std::string& line : written) text += line;
    // Where the files are and where the plug-in was loaded from are not
    // part of what is kept: neither as they are, nor with a Windows path's
    // backslashes escaped (JSON) or turned to slashes (a folder's files).
    for (const auto& [path, name] :
         {std::pair{dir.string(), "{dir}"}, std::pair{out.string(), "{out}"},
          std::pair{BesideTests(""), "{bin}/"}}) {
      for (const std::string& form :
           {Replace(path, "\\", "\\\\"), path, Replace(path, "\\", "/")}) {
        text = Replace(text, form, name);
      }
    }
    recording[r.name + ".txt"] = text;
  }

  // linux-x64's outputs are the reference; another target's folder holds
  // only the runs whose output differs there.
  const fs::path shared = fs::u8path(OUTPUTS_SHARED_DIR), own = fs::u8path(OUTPUTS_TARGET_DIR);
  const bool reference = shared == own;
  const char* record = std::getenv("OGGHOST_RECORD_OUTPUTS");
  if (record && *record) {
    fs::create_directories(own);
    for (const auto& file : fs::directory_iterator(own)) {
      if (file.path().extension() == ".txt") fs::remove(file.path());
    }
    int count = 0;
    for (const auto& [name, text] : recording) {
      if (reference || ReadText(shared / name) != text) {
        WriteText(own / name, text);
        ++count;
      }
    }
    GTEST_SKIP() << "recorded " << count << " files into " << own.u8string();
  }

  auto expected = [&](const std::string& name) {
    return fs::exists(own / name) ? own / name : shared / name;
  };
  // Other inputs than the recorded ones make every other run differ: one
  // failure that names the cause says more.
  const std::string recordedInputs = ReadText(expected("inputs.txt"));
  ASSERT_EQ(recordedInputs, inputs)
      << "the files made here (libvorbisenc) or the built-in example differ from those recorded "
         "in "
      << expected("inputs.txt").u8string() << ":\n"
      << Diff(recordedInputs, inputs);
  const fs::path now = fs::u8path(ACTUAL_OUTPUTS_DIR);
  fs::remove_all(now);
  fs::create_directories(now);
  for (const auto& [name, text] : recording) {
    const fs::path path = expected(name);
    const std::string was = ReadText(path);
    if (was == text) continue;
    WriteText(now / name, text);
    ADD_FAILURE() << (was.empty() ? "no recording " : "the output differs from ") << path.u8string()
                  << " (now in " << (now / name).u8string() << "):\n"
                  << Diff(was, text);
  }
  for (const fs::path& folder : {shared, own}) {
    for (const auto& file : fs::directory_iterator(folder)) {
      const std::string name = file.path().filename().u8string();
      if (file.path().extension() == ".txt" && recording.count(name) == 0) {
        ADD_FAILURE() << "a recording of no run: " << file.path().u8string();
      }
    }
  }
}

}  // namespace
}  // namespace ogghost_test
