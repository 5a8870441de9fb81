// ogghost's output kept as it is: every command, in text and JSON, on the
// built-in example and on small files made here (plain, mono, chained,
// multiplexed, damaged, headers past the window, not Ogg), compared with a
// recording of what the tool printed and wrote. A run is recorded as a hash
// of its exit status, standard output, standard error and written files, so
// a change in any byte of what a user sees shows here.
//
// To record anew after a deliberate change of output, run the test with
// OGGHOST_RECORD_OUTPUTS set to tests/end_to_end/ogghost/expected_outputs.tsv
// (from the checkout) and --gtest_filter='OgghostOutput.*'.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/end_to_end/ogghost/tool_runner.h"

namespace ogghost_test {
namespace {

using support::OggFile;

// FNV-1a, 64 bits: stable on every target, enough to tell two outputs apart.
uint64_t Hash(const std::string& text, uint64_t hash = 14695981039346656037ull) {
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string HashText(uint64_t hash) {
  std::ostringstream out;
  out << std::hex << hash;
  return out.str();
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

// The runs, by name. "{dir}" is the fixtures' folder, "{out}" a folder for
// written files; an empty FILE is the built-in example.
std::vector<std::pair<std::string, std::vector<std::string>>> Runs(
    const std::map<std::string, Bytes>& fixtures) {
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
  std::vector<std::string> files = {""};
  for (const auto& entry : fixtures) files.push_back("{dir}/" + entry.first);
  for (const std::string& f : files) {
    const std::string name = f.empty() ? "example" : f.substr(6);
    auto with = [&f](std::vector<std::string> arguments) {
      if (!f.empty()) arguments.insert(arguments.begin() + 1, f);
      return arguments;
    };
    runs.push_back({name + " info", with({"info"})});
    runs.push_back({name + " info json", with({"info", "--json"})});
    runs.push_back({name + " packets", with({"packets", "--limit", "40"})});
    runs.push_back({name + " packets json from",
                    with({"packets", "--json", "--from", "0.4", "--limit", "5"})});
    runs.push_back({name + " seek", with({"seek"})});
    runs.push_back({name + " seek json times",
                    with({"seek", "--json", "0", "0.25", "0.9", "100", "--packets", "2"})});
    runs.push_back({name + " decode", with({"decode", "-o", "{out}/" + name + ".wav"})});
    runs.push_back(
        {name + " decode json", with({"decode", "--json", "-o", "{out}/" + name + ".j.wav"})});
    runs.push_back({name + " verify", with({"verify"})});
    runs.push_back({name + " verify json", with({"verify", "--json"})});
  }
  runs.push_back({"example packets all", {"packets"}});
  runs.push_back({"folder verify", {"verify", "-j", "3", "{dir}"}});
  runs.push_back({"folder verify json", {"verify", "--json", "-j", "1", "{dir}"}});
  runs.push_back({"missing file", {"info", "{dir}/missing.ogg"}});
  runs.push_back({"missing file json", {"packets", "--json", "{dir}/missing.ogg"}});
  runs.push_back({"bad time", {"packets", "--from", "soon"}});
  runs.push_back({"bad seek time", {"seek", "{dir}/plain.ogg", "1", "x"}});
  runs.push_back({"decode without output", {"decode", "--json"}});
  runs.push_back({"unknown command", {"play"}});
  runs.push_back({"no command", {}});
  runs.push_back({"bad jobs", {"verify", "-j", "0"}});
  runs.push_back({"help", {"--help"}});
  runs.push_back({"seek help", {"seek", "--help"}});
  return runs;
}

class OgghostOutput : public ToolTest {};

TEST_F(OgghostOutput, IsWhatWasRecordedForEveryCommand) {
  const std::map<std::string, Bytes> fixtures = MakeFixtures();
  const fs::path dir = dir_ / "in", out = dir_ / "out";
  fs::create_directories(out);
  uint64_t inputs = Hash("");
  for (const auto& [name, bytes] : fixtures) {
    WriteFile(dir / name, bytes);
    inputs = Hash(std::string(bytes.begin(), bytes.end()), Hash(name, inputs));
  }
  const Bytes example = ReadFile(BesideTests("ogghost-example.ogg"));
  inputs = Hash(std::string(example.begin(), example.end()), inputs);

  struct Seen {
    std::string name, hash, text;
  };
  std::vector<Seen> got = {{"inputs", HashText(inputs), ""}};
  for (const auto& [name, arguments] : Runs(fixtures)) {
    std::vector<std::string> args;
    for (const std::string& a : arguments) {
      args.push_back(Replace(Replace(a, "{dir}", dir.string()), "{out}", out.string()));
    }
    const ToolRun run = RunTool(args);
    std::string seen = std::to_string(run.status) + "\n" + run.out + "\n" + run.err;
    for (const auto& written : fs::directory_iterator(out)) {
      const Bytes bytes = ReadFile(written.path());
      seen += "\n" + written.path().filename().string() + " " +
              HashText(Hash(std::string(bytes.begin(), bytes.end())));
      fs::remove(written.path());
    }
    // Where the files are and where the plug-in was loaded from are not
    // part of what is kept.
    seen = Replace(Replace(seen, dir.string(), "{dir}"), out.string(), "{out}");
    seen = Replace(seen, BesideTests(""), "{bin}/");
    got.push_back({name, HashText(Hash(seen)), seen});
  }

  if (const char* record = std::getenv("OGGHOST_RECORD_OUTPUTS")) {
    std::ofstream file(record, std::ios::binary);
    for (const Seen& s : got) file << s.name << '\t' << s.hash << '\n';
    ASSERT_TRUE(file.good()) << record;
    GTEST_SKIP() << "recorded " << got.size() << " runs into " << record;
  }
  std::map<std::string, std::string> expected;
  std::ifstream file(EXPECTED_OUTPUTS, std::ios::binary);
  ASSERT_TRUE(file.good()) << "no recording at " << EXPECTED_OUTPUTS;
  for (std::string line; std::getline(file, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
  }
  if (expected["inputs"] != got[0].hash) {
    // libvorbisenc's floating point can differ between targets (x87 against
    // SSE2): other inputs, whose outputs were never recorded.
    GTEST_SKIP() << "the example or the files made here differ from the recorded ones (inputs "
                 << got[0].hash << ", recorded " << expected["inputs"] << ")";
  }
  for (size_t i = 1; i < got.size(); ++i) {
    EXPECT_EQ(got[i].hash, expected[got[i].name])
        << "ogghost " << got[i].name << ": the output differs from the recording; now:\n"
        << got[i].text.substr(0, 4000);
  }
  EXPECT_EQ(got.size(), expected.size()) << "runs were added or dropped since the recording";
}

}  // namespace
}  // namespace ogghost_test
