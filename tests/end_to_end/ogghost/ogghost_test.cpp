// ogghost run as a person or a script would: on the built-in example and on
// files made here with libvorbisenc, its JSON output checked against what
// the encoder made and against libvorbisfile, and its error paths. decode
// has its own file, ogghost_decode_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tests/end_to_end/ogghost/tool_runner.h"
#include "tests/fixtures/ogg_builder.h"

namespace ogghost_test {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::VorbisParams;
using fixtures::VorbisStream;
using nlohmann::json;

constexpr int64_t kUnits = 10000000;

// The Xiph-laced size of three headers.
size_t LacedSize(size_t s0, size_t s1, size_t s2) { return 3 + s0 / 255 + s1 / 255 + s0 + s1 + s2; }

// ---- info ------------------------------------------------------------------

TEST(OgghostInfo, DescribesTheBuiltInExample) {
  const ToolRun run = RunTool({"info", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const json j = run.Json();
  EXPECT_EQ(j["file"], "<example>");

  const json& plugin = j["plugin"];
  ASSERT_EQ(plugin["formats"].size(), 1u);
  EXPECT_EQ(plugin["formats"][0]["name"], "OGG File");
  EXPECT_EQ(plugin["formats"][0]["fourcc"], "OGG ");
  EXPECT_EQ(plugin["formats"][0]["extensions"], ".ogg");
  EXPECT_EQ(plugin["formats"][0]["flags"], 15);
  ASSERT_EQ(plugin["demuxers"].size(), 1u);
  EXPECT_EQ(plugin["demuxers"][0]["name"], "OGG File Demuxer");
  EXPECT_EQ(plugin["demuxers"][0]["fourcc"], "OGG ");
  EXPECT_EQ(plugin["sampleBufferSize"], 131072);

  const json& d = j["description"];
  EXPECT_EQ(d["format"], "OGG ");
  EXPECT_EQ(d["name"], "OGG File");
  EXPECT_EQ(d["name2"], "OGG File");
  EXPECT_NEAR(d["duration"].get<double>(), 20.0, 0.05);
  EXPECT_EQ(d["program"]["duration"], d["duration"]);
  ASSERT_EQ(d["program"]["streams"].size(), 1u);
  const json& s = d["program"]["streams"][0];
  EXPECT_EQ(s["name"], "Vorbis Audio");
  EXPECT_EQ(s["sampleRate"], 44100);
  EXPECT_EQ(s["channels"], 2);
  EXPECT_EQ(s["bytesPerSecond"], s["bitRate"].get<int>() / 8);
  EXPECT_EQ(s["bitsPerSample"], 16);
  EXPECT_EQ(s["duration"], d["duration"]);

  const json& headers = j["codecPrivate"]["headers"];
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0], 30);  // a Vorbis identification header
  EXPECT_EQ(j["codecPrivate"]["size"], LacedSize(headers[0], headers[1], headers[2]));
  EXPECT_EQ(j["codecPrivate"]["codec"], "Vorbis");

  // The probe asks IsAvailable first; opening then reads and seeks, and
  // never reads the whole file twice over.
  const json& probe = j["cost"]["probe"];
  EXPECT_EQ(probe["availabilityChecks"], 1);
  EXPECT_GT(probe["reads"].get<int>(), 0);
  EXPECT_GT(probe["seeks"].get<int>(), 0);
  EXPECT_LE(probe["bytes"].get<int64_t>(), 2 * j["size"].get<int64_t>());
  EXPECT_EQ(j["cost"]["open"]["availabilityChecks"], 0);
  EXPECT_EQ(j["cost"]["open"]["reads"], probe["reads"]);
}

TEST(OgghostInfo, LoadsThePluginGivenWithPluginLikeTheOneBesideIt) {
  const ToolRun beside = RunTool({"info", "--json"});
  const ToolRun given = RunTool({"--plugin", BesideTests(PLUGIN_NAME), "info", "--json"});
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out, beside.out);
}

struct Shape {
  long rate;
  int channels;
  double seconds;
};

void PrintTo(const Shape& shape, std::ostream* os) {
  *os << shape.rate << " Hz, " << shape.channels << " channels, " << shape.seconds << " s";
}

class OgghostInfoOnFiles : public ToolTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(OgghostInfoOnFiles, ReportsWhatTheEncoderMade) {
  const Shape shape = GetParam();
  const VorbisStream stream = fixtures::EncodeVorbis({shape.rate, shape.channels, shape.seconds});
  const fs::path file = dir_ / "file.ogg";
  WriteFile(file, fixtures::MakeVorbisFile(stream).bytes);

  const ToolRun run = RunTool({"info", file.string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  const json& s = j["description"]["program"]["streams"][0];
  EXPECT_EQ(s["sampleRate"], shape.rate);
  EXPECT_EQ(s["channels"], shape.channels);
  EXPECT_EQ(s["bitRate"], stream.nominalBitRate);
  const int64_t duration = stream.lastGranule * kUnits / shape.rate;
  EXPECT_DOUBLE_EQ(j["description"]["duration"].get<double>(), static_cast<double>(duration) / 1e7);
  EXPECT_EQ(j["codecPrivate"]["headers"],
            json({stream.identification.bytes.size(), stream.comment.bytes.size(),
                  stream.setup.bytes.size()}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, OgghostInfoOnFiles,
                         ::testing::Values(Shape{22050, 1, 3.0}, Shape{48000, 6, 1.5}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::to_string(info.param.rate) + "Hz_" +
                                  std::to_string(info.param.channels) + "ch";
                         });

// ---- packets ---------------------------------------------------------------

class OgghostPackets : public ToolTest {};

TEST_F(OgghostPackets, ListsEveryPacketWithItsTime) {
  // Four audio packets a page: the fourth of each page carries its granule
  // position, and so a time; the identification header is stamped 0.
  const VorbisStream stream = fixtures::EncodeVorbis({44100, 2, 2.0});
  fixtures::Paging paging;
  paging.audioPacketsPerPage = 4;
  const fs::path file = dir_ / "file.ogg";
  WriteFile(file, fixtures::MakeVorbisFile(stream, paging).bytes);

  const ToolRun run = RunTool({"packets", file.string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  const json& packets = j["packets"];
  ASSERT_EQ(packets.size(), 3 + stream.audio.size());
  EXPECT_EQ(j["count"], packets.size());
  EXPECT_TRUE(j["from"].is_null());

  const fixtures::Packet* headers[] = {&stream.identification, &stream.comment, &stream.setup};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(packets[i]["length"], headers[i]->bytes.size()) << i;
    EXPECT_EQ(packets[i]["kind"], "header") << i;
  }
  EXPECT_EQ(packets[0]["time100ns"], 0);
  EXPECT_EQ(packets[0]["time"], 0.0);
  EXPECT_TRUE(packets[1]["time"].is_null());
  EXPECT_TRUE(packets[2]["time100ns"].is_null());

  for (size_t a = 0; a < stream.audio.size(); ++a) {
    const json& p = packets[3 + a];
    ASSERT_EQ(p["index"], 3 + a);
    EXPECT_EQ(p["length"], stream.audio[a].bytes.size()) << a;
    EXPECT_EQ(p["kind"], "audio") << a;
    const bool endsPage = a % 4 == 3 || a + 1 == stream.audio.size();
    const int64_t granule = stream.audio[a].granulepos;
    if (endsPage && granule > 0) {
      const int64_t units = granule * kUnits / 44100;
      EXPECT_EQ(p["time100ns"], units) << a;
      EXPECT_DOUBLE_EQ(p["time"].get<double>(), static_cast<double>(units) / 1e7) << a;
    } else {
      EXPECT_TRUE(p["time"].is_null()) << a;
      EXPECT_TRUE(p["time100ns"].is_null()) << a;
    }
  }
}

TEST_F(OgghostPackets, StartsFromASeekAndStopsAtTheLimit) {
  const ToolRun run = RunTool({"packets", "--from", "7.5", "--limit", "5", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  EXPECT_EQ(j["limit"], 5);
  EXPECT_EQ(j["from"]["target100ns"], 75000000);
  const int64_t landed = j["from"]["landed100ns"];
  EXPECT_GT(landed, 75000000 - 2000000);  // within the seek's acceptance window
  ASSERT_EQ(j["packets"].size(), 5u);
  // The packet after the one the seek settled on carries that time.
  EXPECT_EQ(j["packets"][0]["time100ns"], landed);
  EXPECT_EQ(j["packets"][0]["kind"], "audio");

  const ToolRun none = RunTool({"packets", "--limit", "0", "--json"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.Json()["count"], 0);
  EXPECT_TRUE(none.Json()["packets"].empty());
}

// ---- seek ------------------------------------------------------------------

TEST(OgghostSeek, ReportsWhereEachSeekLandsAndWhatItCost) {
  const ToolRun run =
      RunTool({"seek", "0", "5", "12.25", "100", "-0.5", "--packets", "2", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  const json& seeks = j["seeks"];
  ASSERT_EQ(seeks.size(), 5u);
  for (const json& s : seeks) EXPECT_TRUE(s["modeRestored"].get<bool>()) << s;

  // 0: back to byte 0 without reading; the identification header follows.
  EXPECT_EQ(seeks[0]["landed100ns"], 0);
  EXPECT_EQ(seeks[0]["cost"]["seeks"], 1);
  EXPECT_EQ(seeks[0]["cost"]["reads"], 0);
  EXPECT_EQ(seeks[0]["cost"]["modeExchanges"], 2);
  ASSERT_EQ(seeks[0]["packets"].size(), 2u);
  EXPECT_EQ(seeks[0]["packets"][0]["length"], 30);
  EXPECT_EQ(seeks[0]["packets"][0]["time100ns"], 0);

  // Inside the file: a time less than 0.2 s before the target, and the next
  // packet stamped with it.
  for (size_t i : {1u, 2u}) {
    const int64_t target = seeks[i]["target100ns"];
    const int64_t landed = seeks[i]["landed100ns"];
    EXPECT_GT(landed, target - 2000000) << i;
    EXPECT_GE(seeks[i]["cost"]["seeks"].get<int>(), 1) << i;
    EXPECT_GT(seeks[i]["cost"]["bytes"].get<int>(), 0) << i;
    EXPECT_EQ(seeks[i]["packets"][0]["time100ns"], landed) << i;
  }

  // Beyond the end: as a seek to the duration, with nothing left to read.
  EXPECT_DOUBLE_EQ(seeks[3]["landed"].get<double>(), j["duration"].get<double>());
  EXPECT_TRUE(seeks[3]["packets"].empty());

  // Negative: returned as asked, with no repositioning at all.
  EXPECT_EQ(seeks[4]["landed100ns"], -5000000);
  EXPECT_EQ(seeks[4]["cost"]["seeks"], 0);
  EXPECT_EQ(seeks[4]["cost"]["reads"], 0);
}

// ---- verify ----------------------------------------------------------------

class OgghostVerify : public ToolTest {};

TEST_F(OgghostVerify, PassesOnEncoderFilesOfManyShapes) {
  const struct {
    const char* name;
    VorbisParams params;
  } files[] = {
      {"a_8k_mono.ogg", {8000, 1, 0.5}},        {"b_11k_stereo.ogg", {11025, 2, 2.0}},
      {"c_22k_short.ogg", {22050, 1, 0.05}},    {"d_44k_stereo.ogg", {44100, 2, 6.0}},
      {"e_48k_six.ogg", {48000, 6, 1.0}},       {"f_96k_stereo.ogg", {96000, 2, 1.0}},
      {"sub/g_44k_eight.ogg", {44100, 8, 0.5}}, {"sub/h_16k_q9.oga", {16000, 2, 1.0, 0.9f}},
  };
  for (const auto& f : files) WriteFile(dir_ / f.name, fixtures::MakeVorbisFile(f.params).bytes);
  WriteFile(dir_ / "notes.txt", fixtures::NotOggBytes(100));  // not looked at

  const ToolRun run = RunTool({"verify", dir_.string(), "--json"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  const json j = run.Json();
  ASSERT_EQ(j["files"].size(), std::size(files));
  for (size_t i = 0; i < std::size(files); ++i) {
    const json& r = j["files"][i];
    EXPECT_EQ(r["file"], (dir_ / files[i].name).generic_string());
    EXPECT_EQ(r["status"], "pass") << r;
    EXPECT_EQ(r["plugin"]["sampleRate"], files[i].params.rate);
    EXPECT_EQ(r["plugin"]["channels"], files[i].params.channels);
    EXPECT_GE(r["plugin"]["frames"].get<int64_t>(), r["vorbisfile"]["frames"].get<int64_t>());
    for (const auto& check : r["checks"].items())
      EXPECT_TRUE(check.value().get<bool>()) << check.key();
  }
  EXPECT_EQ(j["summary"], json({{"files", 8}, {"passed", 8}, {"failed", 0}, {"notVorbis", 0}}));

  const ToolRun table = RunTool({"verify", dir_.string()});
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find("verified 8 files: 8 passed, 0 failed, 0 not Ogg Vorbis\n"),
            std::string::npos)
      << table.out;
}

TEST_F(OgghostVerify, FailsWhereThePluginAndLibvorbisfileDisagree) {
  // A comment header so large that the headers end past the plug-in's
  // window: libvorbisfile plays it, the plug-in rejects it.
  VorbisParams large{44100, 2, 1.0};
  large.commentBytes = 50000;
  WriteFile(dir_ / "large_comment.ogg", fixtures::MakeVorbisFile(large).bytes);
  WriteFile(dir_ / "plain.ogg", fixtures::MakeVorbisFile(VorbisParams{44100, 2, 1.0}).bytes);
  WriteFile(dir_ / "text.ogg", fixtures::NotOggBytes(5000));

  const ToolRun run = RunTool({"verify", dir_.string(), "--json"});
  EXPECT_EQ(run.status, 1);
  const json j = run.Json();
  ASSERT_EQ(j["files"].size(), 3u);
  const json& rejected = j["files"][0];
  EXPECT_EQ(rejected["status"], "fail");
  EXPECT_FALSE(rejected["plugin"]["accepted"].get<bool>());
  EXPECT_TRUE(rejected["vorbisfile"]["opened"].get<bool>());
  EXPECT_FALSE(rejected["checks"]["accepted"].get<bool>());
  EXPECT_EQ(rejected["problems"].size(), 1u);
  EXPECT_EQ(j["files"][1]["status"], "pass");
  EXPECT_EQ(j["files"][2]["status"], "not-vorbis");
  EXPECT_EQ(j["summary"], json({{"files", 3}, {"passed", 1}, {"failed", 1}, {"notVorbis", 1}}));
}

TEST(OgghostVerifyExample, PassesOnTheBuiltInExample) {
  const ToolRun run = RunTool({"verify", "--json"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const json j = run.Json();
  ASSERT_EQ(j["files"].size(), 1u);
  EXPECT_EQ(j["files"][0]["file"], "<example>");
  EXPECT_EQ(j["files"][0]["status"], "pass") << j;
  EXPECT_NEAR(j["files"][0]["vorbisfile"]["duration"].get<double>(), 20.0, 0.05);
}

// ---- errors ----------------------------------------------------------------

class OgghostErrors : public ToolTest {};

TEST_F(OgghostErrors, PrintOneLineAndExitNonZero) {
  WriteFile(dir_ / "text.ogg", fixtures::NotOggBytes(5000));
  fs::create_directories(dir_ / "empty");
  const std::string missing = (dir_ / "missing.ogg").string();
  const std::string text = (dir_ / "text.ogg").string();
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{"info", missing, "--json"}, 1, "cannot open " + missing},
      {{"packets", missing}, 1, "cannot open " + missing},
      {{"verify", missing}, 1, "cannot open " + missing},
      {{"info", text, "--json"}, 1, text + ": the plug-in rejects this file"},
      {{"decode", text, "-o", (dir_ / "x.wav").string()}, 1, "the plug-in rejects this file"},
      {{"seek", text, "1"}, 1, "the plug-in rejects this file"},
      {{"info", (dir_ / "empty").string()}, 1, "it is a folder"},
      {{"verify", (dir_ / "empty").string()}, 1, "no Ogg files found"},
      {{"decode", "-o", (dir_ / "no" / "such" / "x.wav").string()}, 1, "cannot create"},
      {{"--plugin", (dir_ / "missing.so").string(), "info"}, 1, "cannot load the plug-in"},
      {{"info", "--plugin", BesideTests(VANTREL_NAME)}, 1, "lacks the export GetFileInfoSupport"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{}, 2, "subcommand is required"},
      {{"decode"}, 2, "--output is required"},
      {{"packets", "--limit", "-1"}, 2, "--limit"},
      {{"seek", "1", "soon"}, 2, "'soon' is not a time"},
      {{"seek", "1e300"}, 1, "is not a time in seconds"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(run.err.rfind("ogghost: ", 0), 0u) << shown << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << run.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
}

}  // namespace
}  // namespace ogghost_test
