// ogghost run as a person or a script would: on the built-in example and on
// files made here with libvorbisenc, its JSON output checked against what
// the encoder made and against libvorbisfile, and its error paths. decode
// has its own file, ogghost_decode_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "host/host_stream.h"
#include "tests/end_to_end/ogghost/tool_runner.h"

namespace ogghost_test {
namespace {

constexpr int64_t kUnits = kUnitsPerSecond;

// Sets a 32-bit field of the identification header (16: upper bit rate, 20:
// nominal, 24: lower), as an encoder that leaves it unset or wrong would.
void SetHeaderField(VorbisStream* stream, size_t at, int32_t value) {
  // Shifting the unsigned value keeps the two's complement bits of a negative rate: -2 is
  // 0xFFFFFFFE and goes in as the bytes FE FF FF FF, lowest first, the order Vorbis reads its
  // header fields in. The tests patch the stream before MakeVorbisFile builds pages from it, so
  // the pages are made over the changed bytes.
  const auto bits = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) {
    stream->identification.bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

// ---- info ------------------------------------------------------------------

TEST(OgghostInfo, DescribesTheBuiltInExample) {
  // With no FILE argument the tool describes its built-in example, so the numbers below are those
  // of one fixed file: 20 s of 44100 Hz stereo.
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
  EXPECT_EQ(plugin["sample_buffer_size_bytes"], 131072);

  const json& d = j["description"];
  EXPECT_EQ(d["format"], "OGG ");
  EXPECT_EQ(d["name"], "OGG File");
  EXPECT_EQ(d["name2"], "OGG File");
  EXPECT_NEAR(d["duration_seconds"].get<double>(), 20.0, 0.05);
  EXPECT_EQ(d["program"]["duration_seconds"], d["duration_seconds"]);
  ASSERT_EQ(d["program"]["streams"].size(), 1u);
  const json& s = d["program"]["streams"][0];
  EXPECT_EQ(s["name"], "Vorbis Audio");
  EXPECT_EQ(s["sample_rate_hz"], 44100);
  EXPECT_EQ(s["channels"], 2);
  // The two are equal because the example's nominal bit rate is above zero. For a rate of zero or
  // below, `bit_rate_bps` is null and only the raw field keeps the number.
  EXPECT_EQ(s["bit_rate_raw"], s["bit_rate_bps"]);
  EXPECT_EQ(s["bytes_per_second"], s["bit_rate_bps"].get<int>() / 8);
  EXPECT_EQ(s["bits_per_sample"], 16);
  EXPECT_EQ(s["duration_seconds"], d["duration_seconds"]);

  const json& headers = j["codec_private"]["header_sizes_bytes"];
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0], 30);  // a Vorbis identification header
  // The expected size is worked out from the three header lengths in the same JSON, so this checks
  // that the lengths and the total agree. That the lengths themselves are right is checked on
  // encoded files, where the packets are at hand.
  EXPECT_EQ(j["codec_private"]["size_bytes"],
            support::XiphLacedSize(headers[0], headers[1], headers[2]));
  EXPECT_EQ(j["codec_private"]["codec"], "vorbis");

  // The probe asks IsAvailable first; opening then reads and seeks, and
  // never reads the whole file twice over.
  const json& probe = j["cost"]["probe"];
  EXPECT_EQ(probe["availability_checks"], 1);
  EXPECT_GT(probe["reads"].get<int>(), 0);
  EXPECT_GT(probe["seeks"].get<int>(), 0);
  // The bound is relative to the file's own size, so it holds if the example is replaced by a
  // longer or shorter one.
  EXPECT_LE(probe["bytes"].get<int64_t>(), 2 * j["size_bytes"].get<int64_t>());
  EXPECT_EQ(j["cost"]["open"]["availability_checks"], 0);
  // A plain open must cost as many reads as the open inside the probe; the probe's one extra step
  // is the availability check counted above.
  EXPECT_EQ(j["cost"]["open"]["reads"], probe["reads"]);
}

// The outputs are compared byte for byte, so the JSON of `info` may hold nothing that depends on
// whether the plug-in was named or found.
TEST(OgghostInfo, LoadsThePluginGivenWithPluginLikeTheOneBesideIt) {
  const ToolRun beside = RunTool({"info", "--json"});
  const ToolRun given = RunTool({"--plugin", BesideTests(PLUGIN_NAME), "info", "--json"});
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out, beside.out);
}

TEST(OgghostInfo, TakesThePluginAsAPathFromTheCurrentFolderAndPrintsItInFull) {
  const fs::path plugin = BesideTests(PLUGIN_NAME);
  // The relative path is worked out from the test's own current folder, so the tool has to be
  // started in that same folder for the path to lead to the plug-in.
  const ToolRun run = RunTool({"--plugin", fs::relative(plugin).string(), "info"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Searching backwards from position 0 can match only at the very start, so `rfind(text, 0) == 0`
  // means "begins with text". The same test is used throughout this file.
  EXPECT_EQ(run.out.rfind("plug-in " + plugin.string() + "\n", 0), 0u) << run.out;
  // A bare name is a file of the current folder, never one the loader
  // searches its own folders for.
  if (plugin.parent_path() == fs::current_path()) return;
  // Reached only when the current folder is not the plug-in's own. A loader given a bare name
  // could find the library elsewhere, so the failure must name the full path in the current folder
  // to show that the name was resolved first.
  const ToolRun bare = RunTool({"--plugin", PLUGIN_NAME, "info"});
  EXPECT_EQ(bare.status, 1);
  const std::string expected = (fs::current_path() / PLUGIN_NAME).string();
  EXPECT_NE(bare.err.find("cannot load the plug-in " + expected + ":"), std::string::npos)
      << bare.err;
}

// One stream to encode: sample rate in Hz, number of channels, length in seconds. The test passes
// them to EncodeVorbis in this order.
struct Shape {
  long rate;
  int channels;
  double seconds;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Shape. Without it a failing case would be shown as raw bytes.
void PrintTo(const Shape& shape, std::ostream* os) {
  *os << shape.rate << " Hz, " << shape.channels << " channels, " << shape.seconds << " s";
}

// ToolTest brings the test's folder `dir_`, and the parameter interface brings GetParam; both
// bases are needed to run one test body over several shapes.
class OgghostInfoOnFiles : public ToolTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(OgghostInfoOnFiles, ReportsWhatTheEncoderMade) {
  const Shape shape = GetParam();
  const VorbisStream stream = support::EncodeVorbis({shape.rate, shape.channels, shape.seconds});
  const fs::path file = dir_ / "file.ogg";
  WriteFile(file, support::MakeVorbisFile(stream).bytes);

  const ToolRun run = RunTool({"info", file.string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  const json& s = j["description"]["program"]["streams"][0];
  EXPECT_EQ(s["sample_rate_hz"], shape.rate);
  EXPECT_EQ(s["channels"], shape.channels);
  EXPECT_EQ(s["bit_rate_bps"], stream.nominalBitRate);
  // The expected time uses whole-number arithmetic and drops the remainder, since rounding would
  // differ by one unit. A last granule of 1000 at 22050 Hz is 453514.7 units and must come out as
  // 453514.
  const int64_t duration = stream.lastGranule * kUnits / shape.rate;
  EXPECT_DOUBLE_EQ(j["description"]["duration_seconds"].get<double>(),
                   static_cast<double>(duration) / 1e7);
  // The sizes are compared as one array, so their order counts too: identification, comment,
  // setup.
  EXPECT_EQ(j["codec_private"]["header_sizes_bytes"],
            json({stream.identification.bytes.size(), stream.comment.bytes.size(),
                  stream.setup.bytes.size()}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, OgghostInfoOnFiles,
                         ::testing::Values(Shape{22050, 1, 3.0}, Shape{48000, 6, 1.5}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           // GoogleTest needs a distinct name for each case, made of letters,
                           // digits and underscores. These become 22050Hz_1ch and 48000Hz_6ch; the
                           // length is not part of the name, so two shapes that differ only in
                           // seconds would clash.
                           return std::to_string(info.param.rate) + "Hz_" +
                                  std::to_string(info.param.channels) + "ch";
                         });

class OgghostInfoHeaders : public ToolTest {};

TEST_F(OgghostInfoHeaders, ShowsCommentsBitRatesAndLinks) {
  VorbisParams first{44100, 2, 1.0};
  first.vendorComment = "First song";
  VorbisStream a = support::EncodeVorbis(first);
  SetHeaderField(&a, 16, 200000);  // upper
  SetHeaderField(&a, 24, -1);      // lower: not set
  support::OggFile chained = support::MakeVorbisFile(a);
  support::Paging second;
  second.serial = 0x5678;
  const VorbisStream b = support::EncodeVorbis({22050, 1, 1.0});
  support::AppendFile(&chained, support::MakeVorbisFile(b, second));
  const fs::path file = dir_ / "chained.ogg";
  WriteFile(file, chained.bytes);

  const ToolRun run = RunTool({"info", file.string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  const json& cp = j["codec_private"];
  EXPECT_EQ(cp["comments"]["user_comments"], json::array({"TITLE=First song"}));
  EXPECT_EQ(cp["comments"]["vendor"].get<std::string>().rfind("Xiph.Org libVorbis", 0), 0u);
  const json& id = cp["identification"];
  EXPECT_EQ(id["upper_bit_rate_bps"], 200000);
  EXPECT_EQ(id["nominal_bit_rate_bps"], a.nominalBitRate);
  EXPECT_TRUE(id["lower_bit_rate_bps"].is_null());
  EXPECT_EQ(id["lower_bit_rate_raw"], -1);

  ASSERT_EQ(j["links"].size(), 2u);
  EXPECT_EQ(j["links"][0]["offset_bytes"], 0);
  EXPECT_EQ(j["links"][1]["offset_bytes"], support::MakeVorbisFile(a).bytes.size());
  EXPECT_EQ(j["links"][1]["identification"]["sample_rate_hz"], 22050);
  EXPECT_EQ(j["links"][1]["identification"]["channels"], 1);

  const ToolRun table = RunTool({"info", file.string()});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("  TITLE=First song\n"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("upper 200000, nominal " + std::to_string(a.nominalBitRate) +
                           ", lower - bit/s"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("chained: 2 links"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("in 2 links"), std::string::npos) << table.out;
  // What the host shows: the last link's duration, at the first link's
  // rate (0.5 s for its 1 s at half that rate), of both links' in all.
  EXPECT_NE(j["notes"].dump().find("the host shows the duration of the last one alone (its last "
                                   "packet's time, at that rate), 0.500 s of 2.000 s in all"),
            std::string::npos)
      << j["notes"];
}

TEST_F(OgghostInfoHeaders, ShowsANominalBitRateOfZeroOrBelowAsNotSet) {
  VorbisStream stream = support::EncodeVorbis({44100, 2, 1.0});
  // Offset 20 is the nominal rate, the one the stream description is taken from; -2 also shows
  // that any negative value, not just -1, counts as not set.
  SetHeaderField(&stream, 20, -2);
  const fs::path file = dir_ / "unset.ogg";
  WriteFile(file, support::MakeVorbisFile(stream).bytes);

  const ToolRun info = RunTool({"info", file.string(), "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  const json j = info.Json();
  const json& s = j["description"]["program"]["streams"][0];
  EXPECT_TRUE(s["bit_rate_bps"].is_null());
  EXPECT_EQ(s["bit_rate_raw"], -2);
  // The byte rate is an eighth of the bit rate, so it has to be null as well instead of a number
  // derived from -2.
  EXPECT_TRUE(s["bytes_per_second"].is_null());
  EXPECT_TRUE(j["codec_private"]["identification"]["nominal_bit_rate_bps"].is_null());

  const ToolRun table = RunTool({"info", file.string()});
  EXPECT_EQ(table.out.find("-2"), std::string::npos) << table.out;

  // An unset rate is no disagreement: the plug-in and libvorbisfile both report the raw -2 of the
  // header, so the file still passes.
  const ToolRun verify = RunTool({"verify", file.string(), "--json"});
  EXPECT_EQ(verify.status, 0) << verify.out;
  const json r = verify.Json()["files"][0];
  EXPECT_EQ(r["status"], "pass");
  EXPECT_TRUE(r["plugin"]["bit_rate_bps"].is_null());
  EXPECT_EQ(r["plugin"]["bit_rate_raw"], -2);
  EXPECT_EQ(r["vorbisfile"]["bit_rate_raw"], -2);
}

TEST_F(OgghostInfoHeaders, NotesABitRateOnlyWhereOpeningReadsMoreForIt) {
  // Opening estimates the duration from the nominal bit rate: more than 10 s
  // off, the host sees opening seek back or read far more; with none, a
  // file over 10 s is read whole.
  const VorbisStream longer = support::EncodeVorbis({8000, 1, 12.0});
  // A 1 s file cannot be estimated more than 10 s too short, and reading all of it costs little.
  // It is the counterpart that must stay without a note for the same patched rates that give the
  // 12 s file one.
  const VorbisStream shorter = support::EncodeVorbis({8000, 1, 1.0});
  // Each row is a stream, a nominal rate to patch in and a piece of the expected note, with
  // nullptr for no note. For the 12 s stream, 1000 bit/s makes the estimate far too long and
  // 10000000 bit/s makes it a fraction of a second, more than 10 s short.
  const struct {
    const VorbisStream* stream;
    int32_t nominal;  // 0: as encoded
    const char* note;
  } cases[] = {
      {&longer, 0, nullptr},
      {&longer, -2, "no duration estimate, opening reads the whole file"},
      {&shorter, -2, nullptr},
      {&longer, 1000, "s past the end, opening seeks back a second at a time"},
      {&longer, 10000000, "s short, opening reads the last"},
      {&shorter, 10000000, nullptr},
  };
  for (const auto& c : cases) {
    // Several rows share one encoded stream, so each works on a copy; patching the original would
    // carry one row's bit rate into the next.
    VorbisStream stream = *c.stream;
    // Zero stands for "leave the encoder's value", so this table cannot be used to write a nominal
    // rate of 0 into the header.
    if (c.nominal != 0) SetHeaderField(&stream, 20, c.nominal);
    const fs::path file = dir_ / "file.ogg";
    WriteFile(file, support::MakeVorbisFile(stream).bytes);
    const ToolRun run = RunTool({"verify", file.string(), "--json"});
    const json notes = run.Json()["files"][0]["notes"];
    const std::string shown = std::to_string(c.nominal) + " " + notes.dump();
    if (c.note == nullptr) {
      EXPECT_TRUE(notes.empty()) << shown;
      continue;
    }
    // Exactly one note is allowed, so a patched rate must not bring out notes of another kind. The
    // assertion also guards the index below.
    ASSERT_EQ(notes.size(), 1u) << shown;
    EXPECT_EQ(notes[0]["kind"], "bitrate") << shown;
    EXPECT_NE(notes[0]["text"].get<std::string>().find(c.note), std::string::npos) << shown;
  }
}

// Where no page gives the audio a time, or most pages give none, the note
// says what the host gets for it.
TEST_F(OgghostInfoHeaders, NotesWhatMissingGranulePositionsCostTheHost) {
  const VorbisStream stream = support::EncodeVorbis({8000, 1, 3.0});
  support::OggFile headersOnly;
  support::StreamWriter(&headersOnly, 0x77).WriteHeaders(stream);
  support::OggFile untimed;
  {
    support::StreamWriter writer(&untimed, 0x77);
    writer.WriteHeaders(stream);
    for (size_t i = 0; i < stream.audio.size(); ++i) {
      support::Packet p = stream.audio[i];
      if (i + 1 < stream.audio.size()) p.granulepos = -1;
      writer.Add(p);
      if (i % 8 == 7) writer.Flush();
    }
    writer.Flush();
  }
  const struct {
    const char* name;
    const support::OggFile* file;
    const char* text;
  } cases[] = {
      {"headers only", &headersOnly,
       "no whole page of audio: no packet has a time, and the host is told the duration the "
       "size and the nominal bit rate give, 0."},
      {"granule position -1 but on the last page", &untimed,
       "pages that end audio packets have granule position -1, where Vorbis I gives each one: "
       "their packets have no time, a seek reads on to a page with one, and opening"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_ / "file.ogg";
    WriteFile(file, c.file->bytes);
    const json notes = RunTool({"info", file.string(), "--json"}).Json()["notes"];
    const std::string text = notes.dump();
    EXPECT_NE(text.find("\"kind\":\"granule\""), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
  }
  // A file whose pages all give times has no such note.
  WriteFile(dir_ / "file.ogg", support::MakeVorbisFile(stream).bytes);
  EXPECT_EQ(RunTool({"info", (dir_ / "file.ogg").string(), "--json"}).Json()["notes"],
            json::array());
}

// The plug-in's full path, as the loader reports the file it loaded.
std::string FullPath(const std::string& path) {
  // `canonical` resolves symbolic links and throws if the file does not exist, so the plug-in must
  // be in place before this is called. `make_preferred` turns the slashes into backslashes on
  // Windows, and the text is UTF-8 on both sides.
  return fs::canonical(fs::u8path(path)).make_preferred().u8string();
}

TEST_F(OgghostInfoHeaders, SpellsSerialNumbersOneWayInTheTableAndTheNotes) {
  // Two links with one serial number: the streams' table and the chained
  // note both name it.
  const VorbisStream stream = support::EncodeVorbis(VorbisParams{22050, 1, 0.3});
  support::OggFile file = support::MakeVorbisFile(stream);
  support::AppendFile(&file, support::MakeVorbisFile(stream));
  WriteFile(dir_ / "same.ogg", file.bytes);
  const ToolRun run = RunTool({"info", (dir_ / "same.ogg").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  0x00001234  "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("share serial number 0x00001234,"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("0x1234"), std::string::npos) << run.out;
}

TEST(OgghostVersion, LoadsThePluginAndPrintsItsPathAndVersion) {
  const ToolRun run = RunTool({"--version"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string expected = std::string("ogghost ") + PROJECT_VERSION + "\nplug-in " +
                               FullPath(BesideTests(PLUGIN_NAME)) + "\n";
#if defined(_WIN32)
  // Its ProductVersion: the version and the commit, "+g" and a hash, then
  // ".dirty" when the checkout had changes.
  const std::string prefix = expected + "plug-in version " + PROJECT_VERSION + "+g";
  ASSERT_EQ(run.out.substr(0, prefix.size()), prefix) << run.out;
  EXPECT_TRUE(
      std::regex_match(run.out.substr(prefix.size()), std::regex("[0-9a-f]{7,40}(\\.dirty)?\n")))
      << run.out;
#else
  EXPECT_EQ(run.out, expected);
#endif

  // The plug-in it was given, and a failure when that one does not load.
  const ToolRun given = RunTool({"--plugin", BesideTests(PLUGIN_NAME), "--version"});
  EXPECT_EQ(given.out, run.out);
  const ToolRun missing = RunTool({"--plugin", BesideTests("no-such-plugin"), "--version"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, std::string("ogghost ") + PROJECT_VERSION + "\n");
  EXPECT_NE(missing.err.find("cannot load the plug-in"), std::string::npos) << missing.err;
}

#if defined(_WIN32)
// The manifest Windows reads when it starts ogghost.exe: UTF-8 as its code
// page, and paths past MAX_PATH where the system allows them.
TEST(OgghostManifest, AsksForUtf8AndLongPaths) {
  const HMODULE exe =
      LoadLibraryExW(fs::u8path(BesideTests(OGGHOST_NAME)).wstring().c_str(), nullptr,
                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  const HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const HGLOBAL loaded = LoadResource(exe, found);
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  ASSERT_NE(bytes, nullptr);
  const std::string manifest(bytes, SizeofResource(exe, found));
  FreeLibrary(exe);
  EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
}
#endif

// The release's layout: the tool and the media-description library in
// tools/, the plug-in one folder up. The tool finds it there; with neither
// beside it nor above, it names both places.
class OgghostPluginLookup : public ToolTest {};

TEST_F(OgghostPluginLookup, FindsThePluginOneFolderUp) {
  const fs::path tools = dir_ / "tools";
  fs::create_directories(tools);
  // The tool has to be a copy in a folder of its own, because the one beside the tests has the
  // plug-in next to it and would never look one folder up.
  fs::copy_file(fs::u8path(BesideTests(OGGHOST_NAME)), tools / OGGHOST_NAME);
  fs::copy_file(fs::u8path(BesideTests(VANTREL_NAME)), tools / VANTREL_NAME);
  const std::string tool = (tools / OGGHOST_NAME).u8string();

  // This run comes before the plug-in is copied, while neither place holds one. The example is
  // named by its path because the copied folder does not contain it.
  const ToolRun lost = RunToolAt(tool, {"info", BesideTests("ogghost-example.ogg")});
  EXPECT_EQ(lost.status, 1);
  EXPECT_NE(lost.err.find("beside the tool"), std::string::npos) << lost.err;
  EXPECT_NE(lost.err.find("one folder up"), std::string::npos) << lost.err;

  // `dir_` is the parent of `tools`, so this puts the plug-in in the second place searched.
  // Nothing else changes between the failing run and the next one.
  fs::copy_file(fs::u8path(BesideTests(PLUGIN_NAME)), dir_ / PLUGIN_NAME);
  const ToolRun found = RunToolAt(tool, {"info", BesideTests("ogghost-example.ogg"), "--json"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.Json()["description"]["duration_seconds"], 20.0);
  const ToolRun version = RunToolAt(tool, {"--version"});
  // The printed path has to be the copy in `dir_`, which shows that the tool did not load the
  // plug-in beside the tests.
  EXPECT_NE(version.out.find("plug-in " + FullPath((dir_ / PLUGIN_NAME).u8string()) + "\n"),
            std::string::npos)
      << version.out;
}

// File names outside ASCII, and with spaces: taken from the command line,
// opened, found in a folder, written, and printed as they are (UTF-8 when
// the output is a file or a pipe).
class OgghostNames : public ToolTest {};

TEST_F(OgghostNames, TakesAndPrintsNamesOutsideAscii) {
  const std::string folder = "dossier été";
  const char* names[] = {"café.ogg", "日本語の歌.ogg", "with spaces ü.ogg", "Ελληνικά ✓.ogg"};
  const Bytes example = ReadFile(fs::u8path(BesideTests("ogghost-example.ogg")));
  for (const char* name : names) {
    const fs::path file = dir_ / fs::u8path(folder) / fs::u8path(name);
    WriteFile(file, example);
    const std::string path = file.u8string();
    SCOPED_TRACE(name);

    const ToolRun info = RunTool({"info", path});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("file " + path + " ("), std::string::npos) << info.out;
    const ToolRun infoJson = RunTool({"info", path, "--json"});
    EXPECT_EQ(infoJson.Json()["file"], path);

    const std::string wav =
        (dir_ / fs::u8path("sortie é " + std::string(name) + ".wav")).u8string();
    const ToolRun decode = RunTool({"decode", path, "-o", wav});
    EXPECT_EQ(decode.status, 0) << decode.err;
    EXPECT_NE(decode.out.find(wav + ": 882000 frames"), std::string::npos) << decode.out;
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(wav)));
  }

  const std::string given = (dir_ / fs::u8path(folder)).u8string();
  const ToolRun verify = RunTool({"verify", given, "--json"});
  EXPECT_EQ(verify.status, 0) << verify.err;
  const json j = verify.Json();
  ASSERT_EQ(j["files"].size(), std::size(names));
  std::vector<std::string> sorted(std::begin(names), std::end(names));
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const fs::path expected = fs::u8path(given) / fs::u8path(sorted[i]);
    EXPECT_EQ(j["files"][i]["file"], fs::path(expected).make_preferred().u8string());
    EXPECT_EQ(j["files"][i]["status"], "pass");
  }
  const ToolRun table = RunTool({"verify", given});
  EXPECT_EQ(table.status, 0) << table.err;
  // A row shows at least a name's last ten characters.
  for (const std::string name : names) {
    size_t from = name.size();
    for (int characters = 0; from > 0 && characters < 10; ++characters) {
      while (from > 0 && (static_cast<unsigned char>(name[--from]) & 0xC0) == 0x80) {
      }
    }
    EXPECT_NE(table.out.find(name.substr(from) + "  "), std::string::npos) << table.out;
  }
}

// ---- packets ---------------------------------------------------------------

class OgghostPackets : public ToolTest {};

TEST_F(OgghostPackets, ListsEveryPacketWithItsTime) {
  // Four audio packets a page: the fourth of each page carries its granule
  // position, and so a time; the identification header is stamped 0.
  const VorbisStream stream = support::EncodeVorbis({44100, 2, 2.0});
  support::Paging paging;
  paging.audioPacketsPerPage = 4;
  const fs::path file = dir_ / "file.ogg";
  WriteFile(file, support::MakeVorbisFile(stream, paging).bytes);

  const ToolRun run = RunTool({"packets", file.string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  const json& packets = j["packets"];
  // The three header packets come first and count as packets, so audio packet `a` has index 3 + a
  // in the listing.
  ASSERT_EQ(packets.size(), 3 + stream.audio.size());
  EXPECT_EQ(j["count"], packets.size());
  EXPECT_TRUE(j["from"].is_null());

  const support::Packet* headers[] = {&stream.identification, &stream.comment, &stream.setup};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(packets[i]["length_bytes"], headers[i]->bytes.size()) << i;
    EXPECT_EQ(packets[i]["kind"], "header") << i;
  }
  EXPECT_EQ(packets[0]["time_100ns"], 0);
  EXPECT_EQ(packets[0]["time_seconds"], 0.0);
  EXPECT_TRUE(packets[1]["time_seconds"].is_null());
  EXPECT_TRUE(packets[2]["time_100ns"].is_null());

  for (size_t a = 0; a < stream.audio.size(); ++a) {
    const json& p = packets[3 + a];
    ASSERT_EQ(p["index"], 3 + a);
    EXPECT_EQ(p["length_bytes"], stream.audio[a].bytes.size()) << a;
    EXPECT_EQ(p["kind"], "audio") << a;
    // With four packets a page, packets 3, 7, 11 and so on end a page. The last packet does so
    // too, even on a page that is not full: of ten audio packets, 3, 7 and 9 end pages.
    const bool endsPage = a % 4 == 3 || a + 1 == stream.audio.size();
    const int64_t granule = stream.audio[a].granulepos;
    // A packet that ends a page is expected to have a time only if its granule position is above
    // 0; the others must have null in both time fields, not a time worked out from their
    // neighbours.
    if (endsPage && granule > 0) {
      // This is the same cut to a whole number as for the duration: granule 1024 at 44100 Hz is
      // 232199.5 units and is reported as 232199.
      const int64_t units = granule * kUnits / 44100;
      EXPECT_EQ(p["time_100ns"], units) << a;
      EXPECT_DOUBLE_EQ(p["time_seconds"].get<double>(), static_cast<double>(units) / 1e7) << a;
    } else {
      EXPECT_TRUE(p["time_seconds"].is_null()) << a;
      EXPECT_TRUE(p["time_100ns"].is_null()) << a;
    }
  }
}

TEST_F(OgghostPackets, StartsFromASeekAndStopsAtTheLimit) {
  const ToolRun run = RunTool({"packets", "--from", "7.5", "--limit", "5", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  EXPECT_EQ(j["limit"], 5);
  EXPECT_EQ(j["from"]["target_100ns"], 75000000);
  const int64_t landed = j["from"]["landed_100ns"];
  EXPECT_GT(landed, 75000000 - 2000000);  // within the seek's acceptance window
  ASSERT_EQ(j["packets"].size(), 5u);
  // The packet after the one the seek settled on carries that time.
  EXPECT_EQ(j["packets"][0]["time_100ns"], landed);
  EXPECT_EQ(j["packets"][0]["kind"], "audio");

  const ToolRun none = RunTool({"packets", "--limit", "0", "--json"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.Json()["count"], 0);
  EXPECT_TRUE(none.Json()["packets"].empty());
}

#if !defined(_WIN32)
TEST_F(OgghostPackets, PrintsEachRowAsItReadsThePacket) {
  // A listing far longer than a pipe holds: once the reader has the first
  // rows, the tool has read no more of the file than the rows the pipe
  // holds, so the file cut to a quarter then lists about a quarter. A tool
  // that read every packet before printing would list them all.
  const VorbisStream stream = support::EncodeVorbis({44100, 2, 1.0});
  const fs::path file = dir_ / "long.ogg";
  const Bytes bytes = LongChain(stream, 200);
  WriteFile(file, bytes);
  const size_t all = 200 * (3 + stream.audio.size());

  for (const char* form : {"text", "json"}) {
    std::string command = ShellQuote(BesideTests(OGGHOST_NAME)) + " packets " +
                          ShellQuote(file.string()) +
                          (form == std::string("json") ? " --json" : "");
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    for (int i = 0; i < 3; ++i) ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr) << form;
    fs::resize_file(file, bytes.size() / 4);
    size_t rows = 0;
    std::string last;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      if (std::strstr(line, "audio") != nullptr || std::strstr(line, "header") != nullptr) ++rows;
      last = line;
    }
    EXPECT_EQ(pclose(pipe), 0) << form;
    EXPECT_GT(rows, 0u) << form;
    EXPECT_LT(rows, all / 2) << form;
    // The listing ends as a whole one does.
    if (form == std::string("json")) {
      EXPECT_EQ(last, "}\n");
    } else {
      EXPECT_EQ(last, std::to_string(rows + 1) + " packets\n");
    }
    WriteFile(file, bytes);
  }
}
#endif

// ---- seek ------------------------------------------------------------------

TEST(OgghostSeek, ReportsWhereEachSeekLandsAndWhatItCost) {
  // The four targets cover the start, two places inside the 20 s example and one far past its end.
  // The results are read by index in this order.
  const ToolRun run = RunTool({"seek", "0", "5", "12.25", "100", "--packets", "2", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  const json& seeks = j["seeks"];
  ASSERT_EQ(seeks.size(), 4u);
  for (const json& s : seeks) EXPECT_TRUE(s["mode_restored"].get<bool>()) << s;

  // 0: back to byte 0 without reading; the identification header follows.
  EXPECT_EQ(seeks[0]["landed_100ns"], 0);
  EXPECT_EQ(seeks[0]["cost"]["seeks"], 1);
  EXPECT_EQ(seeks[0]["cost"]["reads"], 0);
  EXPECT_EQ(seeks[0]["cost"]["mode_exchanges"], 2);
  ASSERT_EQ(seeks[0]["packets"].size(), 2u);
  EXPECT_EQ(seeks[0]["packets"][0]["length_bytes"], 30);
  EXPECT_EQ(seeks[0]["packets"][0]["time_100ns"], 0);

  // Inside the file: a time less than 0.2 s before the target, and the next
  // packet stamped with it.
  for (size_t i : {1u, 2u}) {
    const int64_t target = seeks[i]["target_100ns"];
    const int64_t landed = seeks[i]["landed_100ns"];
    // The landing must be later than 0.2 s before the target: after 4.8 s for the target of 5 s,
    // and after 12.05 s for 12.25 s.
    EXPECT_GT(landed, target - 2000000) << i;
    EXPECT_GE(seeks[i]["cost"]["seeks"].get<int>(), 1) << i;
    EXPECT_GT(seeks[i]["cost"]["bytes"].get<int>(), 0) << i;
    EXPECT_EQ(seeks[i]["packets"][0]["time_100ns"], landed) << i;
  }

  // Beyond the end: as a seek to the duration, with nothing left to read.
  EXPECT_DOUBLE_EQ(seeks[3]["landed_seconds"].get<double>(), j["duration_seconds"].get<double>());
  EXPECT_TRUE(seeks[3]["packets"].empty());
}

TEST(OgghostSeek, WritesTimesInJsonAsPlainDecimals) {
  // The exact decimal of the 100 ns count, never with an exponent.
  const std::pair<const char*, const char*> cases[] = {{"0.0000907", "0.0000907"},
                                                       {"0.0000001", "0.0000001"},
                                                       {"20", "20.0"},
                                                       {"123456789012.5", "123456789012.5"},
                                                       {"1.25e-3", "0.00125"}};
  std::vector<std::string> arguments = {"seek", "--json", "--packets", "0"};
  for (const auto& c : cases) arguments.push_back(c.first);
  const ToolRun run = RunTool(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const auto& c : cases) {
    EXPECT_NE(run.out.find(std::string("\"target_seconds\": ") + c.second + ",\n"),
              std::string::npos)
        << c.first << "\n"
        << run.out;
  }
  EXPECT_EQ(run.out.find("e-"), std::string::npos) << run.out;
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
  for (const auto& f : files) WriteFile(dir_ / f.name, support::MakeVorbisFile(f.params).bytes);
  WriteFile(dir_ / "notes.txt", support::NotOggBytes(100));  // not looked at

  const ToolRun run = RunTool({"verify", dir_.string(), "--json"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  const json j = run.Json();
  ASSERT_EQ(j["files"].size(), std::size(files));
  for (size_t i = 0; i < std::size(files); ++i) {
    const json& r = j["files"][i];
    EXPECT_EQ(r["file"], (dir_ / files[i].name).make_preferred().string());
    EXPECT_EQ(r["status"], "pass") << r;
    EXPECT_EQ(r["plugin"]["sample_rate_hz"], files[i].params.rate);
    EXPECT_EQ(r["plugin"]["channels"], files[i].params.channels);
    EXPECT_GE(r["plugin"]["frames"].get<int64_t>(), r["vorbisfile"]["frames"].get<int64_t>());
    for (const auto& check : r["checks"].items())
      EXPECT_TRUE(check.value().get<bool>()) << check.key();
  }
  EXPECT_EQ(j["summary"], json({{"files", 8},
                                {"passed", 8},
                                {"failed", 0},
                                {"not_vorbis", 0},
                                {"errors", 0},
                                {"unreadable_folders", 0}}));

  const ToolRun table = RunTool({"verify", dir_.string()});
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(
      table.out.find("verified 8 files: 8 passed, 0 failed, 0 not Ogg Vorbis, 0 unreadable\n"),
      std::string::npos)
      << table.out;
}

TEST_F(OgghostVerify, FailsWhereThePluginAndLibvorbisfileDisagree) {
  // A comment header so large that the headers end past the plug-in's
  // window: libvorbisfile plays it, the plug-in rejects it.
  VorbisParams large{44100, 2, 1.0};
  large.commentBytes = 50000;
  WriteFile(dir_ / "large_comment.ogg", support::MakeVorbisFile(large).bytes);
  // Two logical streams side by side: the plug-in delivers the packets of
  // both, as the file holds them, in one sequence.
  const VorbisStream stereo = support::EncodeVorbis(VorbisParams{44100, 2, 0.5});
  WriteFile(dir_ / "multiplexed.ogg",
            Multiplexed(stereo, support::EncodeVorbis(VorbisParams{22050, 1, 0.5})).bytes);
  // The same streams overlapping: the second begins after the first's
  // headers and ends before its audio.
  WriteFile(dir_ / "overlapping.ogg",
            Overlapping(stereo, support::EncodeVorbis(VorbisParams{22050, 1, 0.5})).bytes);
  WriteFile(dir_ / "plain.ogg", support::MakeVorbisFile(VorbisParams{44100, 2, 1.0}).bytes);
  WriteFile(dir_ / "text.ogg", support::NotOggBytes(5000));

  const ToolRun run = RunTool({"verify", dir_.string(), "--json"});
  EXPECT_EQ(run.status, 1);
  const json j = run.Json();
  ASSERT_EQ(j["files"].size(), 5u);
  const json& rejected = j["files"][0];
  EXPECT_EQ(rejected["status"], "fail");
  EXPECT_FALSE(rejected["plugin"]["accepted"].get<bool>());
  EXPECT_TRUE(rejected["vorbisfile"]["opened"].get<bool>());
  EXPECT_FALSE(rejected["checks"]["accepted"].get<bool>());
  ASSERT_EQ(rejected["problems"].size(), 1u);
  EXPECT_NE(rejected["problems"][0].get<std::string>().find("past the 40960-byte window"),
            std::string::npos)
      << rejected["problems"];
  for (const size_t i : {1, 2}) {
    const json& multiplexed = j["files"][i];
    EXPECT_EQ(multiplexed["status"], "fail");
    EXPECT_TRUE(multiplexed["checks"]["packets"].get<bool>()) << "the packets are the file's";
    EXPECT_FALSE(multiplexed["checks"]["streams"].get<bool>());
    EXPECT_NE(multiplexed["problems"].dump().find("several logical streams delivered as one"),
              std::string::npos)
        << multiplexed["problems"];
    ASSERT_GE(multiplexed["notes"].size(), 1u);
    EXPECT_EQ(multiplexed["notes"][0]["kind"], "multiplexed") << multiplexed["notes"];
    EXPECT_EQ(multiplexed["notes"].dump().find("chained"), std::string::npos);
  }
  EXPECT_EQ(j["files"][3]["status"], "pass");
  EXPECT_EQ(j["files"][4]["status"], "not_vorbis");
  EXPECT_TRUE(j["files"][4]["plugin"]["sample_rate_hz"].is_null());
  EXPECT_TRUE(j["files"][4]["vorbisfile"]["duration_seconds"].is_null());
  EXPECT_EQ(j["summary"], json({{"files", 5},
                                {"passed", 1},
                                {"failed", 3},
                                {"not_vorbis", 1},
                                {"errors", 0},
                                {"unreadable_folders", 0}}));
}

// A file that begins as Ogg Vorbis and that the plug-in rejects is one the
// host cannot play: a failure, with why. Only other files are not Ogg
// Vorbis.
TEST_F(OgghostVerify, FailsAFileThatBeginsAsOggVorbisButCannotBePlayed) {
  const Bytes whole = support::MakeVorbisFile(VorbisParams{44100, 2, 0.5}).bytes;
  support::OggFile opus;
  support::Packet head;
  const std::string opusHead("OpusHead\x01\x02\x38\x01\x80\xbb\x00\x00\x00\x00\x00", 19);
  head.bytes.assign(opusHead.begin(), opusHead.end());
  {
    support::StreamWriter writer(&opus, 0x0505);
    writer.Add(head);
    writer.Flush();
  }
  const struct {
    const char* name;
    Bytes bytes;
    const char* status;
    const char* why;  // a part of the problem; null: none
  } cases[] = {
      {"cut100.ogg", Bytes(whole.begin(), whole.begin() + 100), "fail",
       "begins as Ogg Vorbis, which the host then cannot play: no complete Vorbis header set"},
      {"cut40.ogg", Bytes(whole.begin(), whole.begin() + 40), "fail", "cut in its first page"},
      {"opus.ogg", opus.bytes, "not_vorbis", nullptr},
      {"text.ogg", support::NotOggBytes(200), "not_vorbis", nullptr},
  };
  for (const auto& c : cases) {
    WriteFile(dir_ / c.name, c.bytes);
    const ToolRun run = RunTool({"verify", (dir_ / c.name).string(), "--json"});
    const json row = run.Json()["files"][0];
    EXPECT_EQ(row["status"], c.status) << c.name << ": " << row.dump();
    EXPECT_EQ(run.status, c.why == nullptr ? 0 : 1) << c.name;
    if (c.why != nullptr) {
      EXPECT_NE(row["problems"].dump().find(c.why), std::string::npos) << c.name << row.dump();
    }
    fs::remove(dir_ / c.name);
  }
}

TEST(OgghostVerifyExample, PassesOnTheBuiltInExample) {
  const ToolRun run = RunTool({"verify", "--json"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const json j = run.Json();
  ASSERT_EQ(j["files"].size(), 1u);
  EXPECT_EQ(j["files"][0]["file"], "<example>");
  EXPECT_EQ(j["files"][0]["status"], "pass") << j;
  EXPECT_NEAR(j["files"][0]["vorbisfile"]["duration_seconds"].get<double>(), 20.0, 0.05);
}

// The columns a terminal gives `text`: two for a character of U+3000 to
// U+9FFF, CJK (the only wide characters these tests use), one for any other.
size_t DisplayColumns(const std::string& text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    columns += byte >= 0xE3 && byte <= 0xE9 ? 2 : 1;
  }
  return columns;
}

// COLUMNS set for the tool while it exists.
class ColumnsSet {
 public:
  explicit ColumnsSet(size_t columns) {
#if defined(_WIN32)
    _putenv_s("COLUMNS", std::to_string(columns).c_str());
#else
    setenv("COLUMNS", std::to_string(columns).c_str(), 1);
#endif
  }
  ~ColumnsSet() {
#if defined(_WIN32)
    _putenv_s("COLUMNS", "");
#else
    unsetenv("COLUMNS");
#endif
  }
  ColumnsSet(const ColumnsSet&) = delete;
  ColumnsSet& operator=(const ColumnsSet&) = delete;
};

TEST_F(OgghostVerify, GivesTheSameRowsInTheSameOrderWhateverTheJobs) {
  // Seven files, one of them not Ogg Vorbis, one with a long name and one
  // with a name in CJK characters, each two columns wide.
  const std::string longName = "a_file_whose_name_is_far_too_long_for_the_table_column.ogg";
  const std::string wideName = "\xe6\x9b\xb2\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d.ogg";
  for (int i = 0; i < 6; ++i) {
    const std::string name = i == 3   ? longName
                             : i == 5 ? wideName
                                      : "f" + std::to_string(i) + ".ogg";
    WriteFile(
        dir_ / "lib" / fs::u8path(name),
        support::MakeVorbisFile(VorbisParams{i % 2 ? 22050L : 44100L, 1 + i % 2, 0.3 * (i + 1)})
            .bytes);
  }
  WriteFile(dir_ / "lib" / "g.ogg", support::NotOggBytes(3000));
  const std::string lib = (dir_ / "lib").u8string();

  const ToolRun one = RunTool({"verify", "-j", "1", lib, "--json"});
  const ToolRun four = RunTool({"verify", "--jobs", "4", lib, "--json"});
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_EQ(four.out, one.out);
  const json files = one.Json()["files"];
  ASSERT_EQ(files.size(), 7u);

  // Off a terminal, whole paths; with COLUMNS, lines that fit it, names
  // shortened only where they must be, keeping their start and their end.
  const size_t longest = lib.size() + 1 + longName.size();
  for (const size_t columns : {size_t{0}, size_t{60}, size_t{80}, longest + 60}) {
    SCOPED_TRACE(columns);
    std::optional<ColumnsSet> set;
    if (columns > 0) set.emplace(columns);
    const ToolRun table = RunTool({"verify", "-j", "3", lib});
    EXPECT_EQ(table.status, 0);
    std::istringstream lines(table.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("    ", 0) == 0) continue;  // a note's text
      if (columns > 0) {
        EXPECT_LE(DisplayColumns(line), columns) << line;
      }
      rows.push_back(line);
    }
    ASSERT_GE(rows.size(), 1 + 7 + 1u) << table.out;  // titles, rows, summary
    const size_t result = DisplayColumns(rows[0].substr(0, rows[0].find("result")));
    for (size_t i = 0; i < 7; ++i) {
      const std::string file = files[i]["file"];
      const std::string row = rows[1 + i];
      const bool whole = columns == 0 || columns > longest + 50;
      if (whole) {
        EXPECT_EQ(row.rfind(file + "  ", 0), 0u) << row;
      } else {
        EXPECT_EQ(row.rfind(file.substr(0, 1), 0), 0u) << row;
        const size_t cut = row.find("...");
        EXPECT_LT(cut, row.find(file.substr(file.size() - 7) + "  ")) << row;
      }
      // The result column starts at the same place on every row.
      const size_t at = row.find(files[i]["status"] == "pass" ? "pass" : "not vorbis");
      ASSERT_NE(at, std::string::npos) << row;
      EXPECT_EQ(DisplayColumns(row.substr(0, at)), result) << row;
    }
  }
}

#if !defined(_WIN32)
TEST_F(OgghostVerify, ListsOnlyTheFilesWithProblemsWhenAsked) {
  // A plain file passes with no note; a chained one has a note, a cut one
  // fails, one that is not there cannot be read: the three are listed, and
  // the summary counts all four.
  const VorbisStream stream = support::EncodeVorbis(VorbisParams{44100, 2, 0.5});
  WriteFile(dir_ / "lib" / "a_plain.ogg", support::MakeVorbisFile(stream).bytes);
  WriteFile(dir_ / "lib" / "b_chained.ogg", LongChain(stream, 2));
  Bytes cut = support::MakeVorbisFile(stream).bytes;
  cut.resize(100);
  WriteFile(dir_ / "lib" / "c_cut.ogg", cut);
  const std::string lib = (dir_ / "lib").string(), missing = (dir_ / "d_missing.ogg").string();

  const ToolRun text = RunTool({"verify", "--only-problems", lib, missing});
  const ToolRun json = RunTool({"verify", "--only-problems", "--json", lib, missing});
  EXPECT_EQ(text.status, 1) << text.out;
  EXPECT_EQ(json.status, 1) << json.out;
  EXPECT_EQ(text.out.find("a_plain"), std::string::npos) << text.out;
  for (const char* name : {"b_chained.ogg", "c_cut.ogg", "d_missing.ogg"}) {
    EXPECT_NE(text.out.find(name), std::string::npos) << name << "\n" << text.out;
  }
  EXPECT_NE(text.out.find("verified 4 files"), std::string::npos) << text.out;
  const auto j = json.Json();
  ASSERT_EQ(j["files"].size(), 3u) << j;
  EXPECT_EQ(fs::path(j["files"][0]["file"].get<std::string>()).filename(), "b_chained.ogg");
  EXPECT_EQ(j["summary"]["files"], 4);
  EXPECT_EQ(j["summary"]["passed"].get<int>() + j["summary"]["failed"].get<int>() +
                j["summary"]["not_vorbis"].get<int>() + j["summary"]["errors"].get<int>(),
            4);
}

// A chain of folders from `top` whose path is longer than the system's
// longest (made and removed relative to each, as no path reaches the
// bottom); the name of each is `name`.
class DeepTree {
 public:
  DeepTree(const fs::path& top, const std::string& name, size_t depth) : name_(name) {
    fs::create_directories(top);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (size_t i = 0; i < depth && fd >= 0; ++i) {
      fds_.push_back(fd);
      fd = mkdirat(fd, name.c_str(), 0700) == 0 ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY)
                                                : -1;
    }
    EXPECT_GE(fd, 0) << "folders made: " << fds_.size();
    if (fd >= 0) close(fd);
  }
  ~DeepTree() {
    for (size_t i = fds_.size(); i-- > 0;) {
      unlinkat(fds_[i], name_.c_str(), AT_REMOVEDIR);
      close(fds_[i]);
    }
  }
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

 private:
  std::string name_;
  std::vector<int> fds_;  // of each folder above the bottom one
};

TEST_F(OgghostVerify, ReportsWhatItCannotReadAsRows) {
  WriteFile(dir_ / "a.ogg", support::MakeVorbisFile(VorbisParams{44100, 2, 0.5}).bytes);
  // Past PATH_MAX: what the deepest folder that can be named holds cannot
  // be, and that folder is a row.
  const std::string component(200, 'd');
  const DeepTree deep(dir_ / "deep", component, 4096 / component.size() + 2);
  fs::create_symlink("nothing.ogg", dir_ / "dangling.ogg");
  fs::create_symlink("loop.ogg", dir_ / "loop.ogg");
  fs::create_symlink("nothing.txt", dir_ / "skipped.txt");  // not an Ogg name: not looked at
  // FIFOs without a writer: opening one would wait.
  ASSERT_EQ(mkfifo((dir_ / "pipe.ogg").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir_ / "pipe.txt").c_str(), 0600), 0);  // not an Ogg name: not looked at
  // Permissions keep out all but the superuser.
  const bool permissions = geteuid() != 0;
  if (permissions) {
    WriteFile(dir_ / "locked" / "b.ogg", support::MakeVorbisFile(VorbisParams{}).bytes);
    WriteFile(dir_ / "unreadable.ogg", support::MakeVorbisFile(VorbisParams{}).bytes);
    // Ogg by its bytes alone, which cannot be read: a row all the same.
    WriteFile(dir_ / "unreadable.data", support::MakeVorbisFile(VorbisParams{}).bytes);
    // Names that can be listed and not looked up (mode 644).
    WriteFile(dir_ / "listable" / "c.ogg", support::MakeVorbisFile(VorbisParams{}).bytes);
    fs::permissions(dir_ / "locked", fs::perms::none);
    fs::permissions(dir_ / "unreadable.ogg", fs::perms::none);
    fs::permissions(dir_ / "unreadable.data", fs::perms::none);
    fs::permissions(dir_ / "listable", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
  }
  const ToolRun run = RunTool({"verify", dir_.string(), "--json"});
  if (permissions) {
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
    fs::permissions(dir_ / "listable", fs::perms::owner_all);
  }
  EXPECT_EQ(run.status, 1) << run.out;
  const json j = run.Json();
  std::map<std::string, std::string> problems;
  for (const json& r : j["files"]) {
    if (r["status"] == "pass") continue;
    EXPECT_EQ(r["status"], "error") << r;
    // Nothing was learnt of the file: null, not false.
    EXPECT_TRUE(r["plugin"]["accepted"].is_null()) << r;
    EXPECT_TRUE(r["vorbisfile"]["opened"].is_null()) << r;
    ASSERT_EQ(r["problems"].size(), 1u) << r;
    problems[fs::path(r["file"].get<std::string>()).filename().string()] = r["problems"][0];
  }
  EXPECT_EQ(problems["dangling.ogg"], "cannot open: No such file or directory");
  EXPECT_EQ(problems["loop.ogg"].rfind("cannot open: ", 0), 0u);
  EXPECT_EQ(problems["pipe.ogg"], "cannot open: not a regular file (a FIFO)");
  EXPECT_EQ(problems[component], "cannot read the folder: File name too long");
  // A folder is not a file: it is counted apart.
  EXPECT_EQ(j["summary"]["errors"], permissions ? 5 : 3);
  EXPECT_EQ(j["summary"]["unreadable_folders"], permissions ? 3 : 1);
  if (permissions) {
    EXPECT_EQ(problems["listable"], "cannot read the folder: Permission denied");
    EXPECT_EQ(problems["locked"], "cannot read the folder: Permission denied");
    EXPECT_EQ(problems["unreadable.ogg"], "cannot open: Permission denied");
    EXPECT_EQ(problems["unreadable.data"], "cannot open: Permission denied");
  }
}

// A UNIX socket bound at `path`; its descriptor.
int BindSocket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts out as zeros and one byte less than its size is copied, so the path stays
  // terminated. The path has to fit in `sun_path`; a longer one would be cut and the socket bound
  // under another name.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // This is an expectation and not an assertion because GoogleTest's fatal assertions can only be
  // used in functions that return void.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
  return fd;
}

TEST_F(OgghostVerify, NamesWhyEachPathNamedCannotBeReadAndChecksTheOthers) {
  const std::string good = (dir_ / "good.ogg").string();
  WriteFile(good, support::MakeVorbisFile(VorbisParams{8000, 1, 0.2}).bytes);
  ASSERT_EQ(mkfifo((dir_ / "fifo.ogg").c_str(), 0600), 0);  // no writer: opening it waits
  const int socketFd = BindSocket(dir_ / "socket.ogg");
  fs::create_symlink("nothing.ogg", dir_ / "dangling.ogg");
  fs::create_symlink("loop.ogg", dir_ / "loop.ogg");
  struct Case {
    std::string path, problem;  // "" for a pass
  };
  // The commands of one file further down take entries 1 to 3, the FIFO, the device and the
  // socket, by index. New cases go after those, as the locked file does.
  std::vector<Case> cases = {
      {good, ""},
      {(dir_ / "fifo.ogg").string(), "cannot open: not a regular file (a FIFO)"},
      {"/dev/zero", "cannot open: not a regular file (a character device)"},
      {(dir_ / "socket.ogg").string(), "cannot open: not a regular file (a socket)"},
      {(dir_ / "missing.ogg").string(), "cannot open: No such file or directory"},
      {(dir_ / "dangling.ogg").string(), "cannot open: No such file or directory"},
      {(dir_ / "loop.ogg").string(), "cannot open: Too many levels of symbolic links"},
      {good + "/inside.ogg", "cannot open: Not a directory"},
  };
  // Permissions keep out all but the superuser.
  if (geteuid() != 0) {
    WriteFile(dir_ / "locked.ogg", support::MakeVorbisFile(VorbisParams{}).bytes);
    fs::permissions(dir_ / "locked.ogg", fs::perms::none);
    cases.push_back({(dir_ / "locked.ogg").string(), "cannot open: Permission denied"});
  }
  std::vector<std::string> arguments = {"verify", "--json"};
  for (const auto& c : cases) arguments.push_back(c.path);
  const ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.status, 1) << run.err;
  // Paths named on the command line give rows in the order they were named, not sorted, so row `i`
  // belongs to case `i`.
  const json files = run.Json()["files"];
  ASSERT_EQ(files.size(), cases.size()) << files;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(files[i]["file"], c.path);
    if (c.problem.empty()) {
      EXPECT_EQ(files[i]["status"], "pass") << files[i];
    } else {
      EXPECT_EQ(files[i]["status"], "error") << files[i];
      EXPECT_EQ(files[i]["problems"], json::array({c.problem})) << files[i];
    }
  }

  // The commands of one file refuse what is not a regular file, unread.
  const std::string out = (dir_ / "out.wav").string();
  // Reading a FIFO without a writer would wait and reading /dev/zero would never end, so a command
  // that opened them as ordinary input would hang here instead of failing.
  for (const std::string& path : {cases[1].path, cases[2].path, cases[3].path}) {
    for (const std::vector<std::string>& command : {std::vector<std::string>{"info", path},
                                                    {"packets", path},
                                                    {"seek", path, "1"},
                                                    {"decode", path, "-o", out}}) {
      const ToolRun refused = RunTool(command);
      EXPECT_EQ(refused.status, 1) << command[0] << " " << path;
      EXPECT_NE(refused.err.find("cannot open " + path + ": not a regular file"), std::string::npos)
          << refused.err;
    }
  }
  // `decode` has to refuse its input before it creates the output, so no empty or partial WAV file
  // may be left after the three refusals.
  EXPECT_FALSE(fs::exists(out));
  close(socketFd);
}
#endif

// ---- errors ----------------------------------------------------------------

class OgghostErrors : public ToolTest {};

TEST_F(OgghostErrors, PrintOneLineAndExitNonZero) {
  WriteFile(dir_ / "text.ogg", support::NotOggBytes(5000));
  fs::create_directories(dir_ / "empty");
  const std::string missing = (dir_ / "missing.ogg").string();
  const std::string text = (dir_ / "text.ogg").string();
  // An Ogg file by its first bytes, not its name.
  const std::string ogg = (dir_ / "song.data").string();
  const Bytes song = support::MakeVorbisFile(VorbisParams{8000, 1, 0.2}).bytes;
  WriteFile(ogg, song);
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{"info", missing, "--json"}, 1, "cannot open " + missing},
      {{"packets", missing}, 1, "cannot open " + missing},
      {{"packets", text, "--json"}, 1, text + ": the plug-in rejects this file: not an Ogg file"},
      {{"decode", text, "-o", (dir_ / "x.wav").string()}, 1, "the plug-in rejects this file"},
      {{"seek", text, "1"}, 1, "the plug-in rejects this file"},
      {{"info", (dir_ / "empty").string()}, 1, "it is a folder"},
      {{"verify", (dir_ / "empty").string()}, 1, "no Ogg files found"},
      {{"decode", "-o", (dir_ / "no" / "such" / "x.wav").string()}, 1, "cannot create"},
      {{"--plugin", (dir_ / "missing.so").string(), "info"}, 1, "cannot load the plug-in"},
      {{"info", "--plugin", BesideTests(VANTREL_NAME)}, 1, "lacks the export GetFileInfoSupport"},
      {{"frobnicate", "--json"}, 2, "unknown command 'frobnicate'"},
      {{}, 2, "a command is required"},
      {{"decode"}, 2, "decode needs -o OUT.wav (see ogghost decode --help)"},
      // Mapped from what the parser's options hold, with the command's help.
      {{"decode", text, "-o", "a.wav", "-o", "b.wav"}, 2, "-o is given 2 times; it takes one"},
      {{"decode", text, "--output", "a.wav", "-o", "b.wav"}, 2, "--output is given 2 times"},
      {{"decode", text, "-o"}, 2, "-o needs a value (see ogghost decode --help)"},
      {{"verify", "-j", "99999999999"}, 2, "-j: '99999999999' is too large a number"},
      {{"verify", "-dash"},
       2,
       "unknown option '-dash'; a file whose name begins with '-' goes "
       "after '--': ogghost verify -- -dash (see ogghost verify --help)"},
      // decode writes a WAV file, never under an Ogg name.
      {{"decode", text, "-o", (dir_ / "x.ogg").string()}, 2, "has an Ogg file's name"},
      {{"decode", text, "-o", (dir_ / "x.OGA").string()}, 2, "has an Ogg file's name"},
      {{"info", "--bogus"}, 2, "unknown option '--bogus'"},
      {{"info", text, "more"}, 2, "unexpected argument 'more' (see ogghost info --help)"},
      {{"--plugin"}, 2, "--plugin needs a value"},
      {{"packets", "--limit", "-1"}, 2, "--limit: must be a whole number, 0 or more"},
      {{"verify", "-j", "0"}, 2, "--jobs: must be a whole number, 1 or more"},
      {{"seek", "1", "soon"}, 2, "seek: 'soon' is not a time in seconds"},
      {{"seek", missing, "2x"}, 2, "seek: '2x' is not a time in seconds"},
      {{"seek", text, "nan"}, 2, "seek: 'nan' is not a time in seconds"},
      {{"seek", "1e30", "--json"}, 2, "seek: '1e30' is later than the longest time"},
      {{"seek", "-0.5"}, 2, "seek: '-0.5' is a negative time"},
      {{"packets", "--from", "abc"}, 2, "--from: 'abc' is not a time in seconds"},
      {{"packets", "--from", "-1", "--json"}, 2, "--from: '-1' is a negative time"},
      // Empty arguments, and a FILE gone astray into an option's value, never
      // mean the built-in example.
      {{"info", ""}, 2, "FILE: an empty argument names no file"},
      {{"verify", text, ""}, 2, "PATHS: an empty argument names no file"},
      {{"seek", "", "1"}, 2, "an empty argument names no file"},
      {{"info", "--plugin", ""}, 2, "--plugin: an empty argument names no file"},
      {{"decode", "-o", ogg}, 2, "-o '" + ogg + "' names an Ogg file, not the WAV file to write"},
      {{"--plugin", text, "info"}, 2, "--plugin '" + text + "' names an Ogg file"},
      {{"decode", "-o", "-"}, 2, "-o - would be standard output"},
      {{"decode", "-o=x.wav"}, 2, "begins with '='"},
      // "--" ends the options, in a command as before it.
      {{"seek", text, "--", "-5"}, 2, "seek: '-5' is a negative time"},
      {{"info", "--", "-x.ogg"}, 1, "cannot open -x.ogg: No such file or directory"},
      {{"info", "--json", "--", text, "more"}, 2, "unexpected argument 'more'"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << shown;
    if (std::find(c.arguments.begin(), c.arguments.end(), "--json") == c.arguments.end()) {
      EXPECT_EQ(run.out, "") << shown;
    } else {
      // The same message as an object on standard output.
      const json j = run.Json();
      EXPECT_EQ(j["version"], 1) << shown;
      std::string line = run.err;  // Windows ends it with \r\n
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      EXPECT_EQ("ogghost: " + j["error"]["message"].get<std::string>() + "\n", line) << shown;
      EXPECT_EQ(j["error"]["exit_status"], c.status) << shown;
    }
    EXPECT_EQ(run.err.rfind("ogghost: ", 0), 0u) << shown << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << run.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "x.ogg"));
  EXPECT_FALSE(fs::exists(dir_ / "x.OGA"));
  EXPECT_FALSE(fs::exists("-"));
  EXPECT_FALSE(fs::exists("=x.wav"));
  EXPECT_EQ(ReadFile(ogg), song);
}

TEST(OgghostHelp, EachCommandsHelpNamesJsonAndTheExample) {
  for (const char* command : {"info", "packets", "seek", "decode", "verify"}) {
    const ToolRun run = RunTool({command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.out.find("--json"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("built-in example"), std::string::npos) << run.out;
  }
}

TEST(OgghostPaths, TakesAnArgumentBeginningWithASlashForAPath) {
  // Windows reads /folder/file.ogg on the current drive.
  const fs::path example = BesideTests("ogghost-example.ogg");
  // The root name is a drive such as "C:" on Windows and empty on other systems, where the two are
  // equal and the test always runs.
  if (example.root_name() != fs::current_path().root_name()) {
    GTEST_SKIP() << "the example is on another drive";
  }
  // `relative_path` drops the drive and the leading slash, and one slash is put back: C:\a\b.ogg
  // becomes /a/b.ogg, while a path that already begins with a slash comes out as it was.
  const std::string slashed = "/" + example.relative_path().generic_string();
  const ToolRun run = RunTool({"info", slashed, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The file is reported as it was typed, without the drive filled in.
  EXPECT_EQ(run.Json()["file"], slashed);
}

}  // namespace
}  // namespace ogghost_test
