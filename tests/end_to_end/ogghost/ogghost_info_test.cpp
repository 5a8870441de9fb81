// ogghost info on files whose shape is known: the crafted files of
// limit_cases.h, multiplexed, chained and rejected files, in text and JSON.
// What info says of a file's links, streams and duration comes from the
// file's own pages; these tests hold it against what the files were made of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "demux/header_window.h"
#include "host/host_stream.h"
#include "testkit/limit_cases.h"
#include "tests/end_to_end/ogghost/tool_runner.h"
#include "tools/ogghost/notes.h"

namespace ogghost_test {
namespace {

using fixtures::operator<<;
using support::OggFile;
using support::Packet;

constexpr int64_t kUnits = kUnitsPerSecond;

// The frames of every link together.
int64_t SumOfLinkFrames(const json& links) {
  int64_t frames = 0;
  for (const json& l : links) frames += l["frames"].get<int64_t>();
  return frames;
}

// Standard error as its lines say it: Windows ends them with \r\n.
std::string ErrorLines(std::string err) {
  err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
  return err;
}

class OgghostInfoOnLimitCases : public ToolTest,
                                public ::testing::WithParamInterface<fixtures::LimitCase> {};

TEST_P(OgghostInfoOnLimitCases, ShowsTheLinksStreamsAndNotesThePagesHold) {
  const fixtures::LimitCase& c = GetParam();
  const fixtures::LimitFile made = c.make();
  const fs::path file = dir_ / "case.ogg";
  WriteFile(file, made.file.bytes);

  const ToolRun run = RunTool({"info", file.string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  EXPECT_TRUE(j["accepted"].get<bool>());
  EXPECT_TRUE(j["rejected"].is_null());

  // Links start only at beginning-of-stream pages: repeated headers are not
  // a link, a reused serial number is.
  const json& links = j["links"];
  ASSERT_EQ(links.size(), static_cast<size_t>(made.links)) << links;
  int64_t pages = 0;
  for (const json& s : j["streams"]) {
    EXPECT_EQ(s["codec"], "vorbis") << s;
    pages += s["pages"].get<int64_t>();
  }
  EXPECT_EQ(j["streams"].size(), static_cast<size_t>(made.links));
  EXPECT_EQ(pages, static_cast<int64_t>(made.file.pages.size()));

  // The frames the granule positions give: where the first granule
  // position puts the start later, the frames before it are not the file's.
  const bool startOffset = std::strcmp(c.name, "start_offset") == 0;
  EXPECT_EQ(SumOfLinkFrames(links), made.frames - (startOffset ? 63 : 0) - made.granulesBehind);
  int64_t units = 0;
  for (const json& l : links) {
    const int64_t linkUnits = l["frames"].get<int64_t>() * kUnits / 44100;
    EXPECT_DOUBLE_EQ(l["duration_seconds"].get<double>(), static_cast<double>(linkUnits) / 1e7);
    EXPECT_EQ(l["identification"]["channel_layout"], "stereo");
    units += linkUnits;
  }
  EXPECT_DOUBLE_EQ(j["duration_seconds"].get<double>(), static_cast<double>(units) / 1e7);
  EXPECT_EQ(j["bit_rate_bps"], static_cast<int64_t>(made.file.bytes.size()) * 8 * kUnits / units);

  // The notes are verify's, from the same table, but for those verify
  // gives from its decoding against libvorbisfile.
  const ToolRun verify = RunTool({"verify", file.string(), "--json"});
  const json verified = verify.Json();
  json pageNotes = json::array();
  for (const json& n : verified["files"][0]["notes"]) {
    if (n["kind"] != ogghost::kVorbisfileLimit) pageNotes.push_back(n);
  }
  EXPECT_EQ(j["notes"], pageNotes);

  const ToolRun text = RunTool({"info", file.string()});
  ASSERT_EQ(text.status, 0) << text.err;
  for (size_t l = 0; l < links.size(); ++l) {
    const std::string line = "link " + std::to_string(l + 1) + " at byte " +
                             std::to_string(links[l]["offset_bytes"].get<int64_t>()) +
                             ": 44100 Hz, 2 channels (stereo), " +
                             std::to_string(links[l]["frames"].get<int64_t>()) + " frames";
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    // As JSON gives them: bytes that are not UTF-8 as U+FFFD in both.
    for (const json& comment : links[l]["comments"]["user_comments"]) {
      const std::string shown = "  " + comment.get<std::string>() + "\n";
      EXPECT_NE(text.out.find(shown), std::string::npos) << shown << text.out;
    }
  }
  for (const json& note : j["notes"]) {
    EXPECT_NE(text.out.find(note["text"].get<std::string>()), std::string::npos) << text.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OgghostInfoOnLimitCases,
                         ::testing::ValuesIn(fixtures::LimitCases()), fixtures::CaseName());

// A page of its own for a stream's first packet, flagged beginning of stream.
void AddFirstPage(OggFile* file, int serial, const std::string& packet) {
  support::StreamWriter writer(file, serial);
  Packet p;
  p.bytes.assign(packet.begin(), packet.end());
  p.granulepos = 0;
  writer.Add(p);
  writer.Flush();
}

class OgghostInfoShapes : public ToolTest {};

class OgghostInfoMultiplexed : public ToolTest, public testing::WithParamInterface<bool> {};

// Side by side, or overlapping with the second stream's first page after the
// first's headers: streams that overlap are one link, multiplexed.
TEST_P(OgghostInfoMultiplexed, ListsEveryStreamOfAMultiplexedFileAndDoesNotCallItChained) {
  const VorbisStream a = support::EncodeVorbis(VorbisParams{44100, 2, 1.0});
  const VorbisStream b = support::EncodeVorbis(VorbisParams{22050, 1, 0.5});
  const OggFile file = GetParam() ? Overlapping(a, b) : Multiplexed(a, b);
  int64_t firstPages = 0;
  for (const support::PageInfo& page : file.pages) firstPages += page.serial == 0x1111;
  WriteFile(dir_ / "two.ogg", file.bytes);

  const ToolRun run = RunTool({"info", (dir_ / "two.ogg").string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  EXPECT_EQ(j["streams"],
            json::parse(R"([{"link": 1, "serial": 4369, "codec": "vorbis", "pages": )" +
                        std::to_string(firstPages) +
                        R"(, "sample_rate_hz": 44100, "channels": 2, "duration_seconds": null},
                     {"link": 1, "serial": 8738, "codec": "vorbis", "pages": )" +
                        std::to_string(static_cast<int64_t>(file.pages.size()) - firstPages) +
                        R"(, "sample_rate_hz": 22050, "channels": 1, "duration_seconds": null}])"));
  ASSERT_EQ(j["links"].size(), 1u);
  EXPECT_EQ(j["links"][0]["serial"], 0x1111);  // the first Vorbis stream's
  EXPECT_EQ(j["links"][0]["frames"], a.lastGranule);
  std::vector<std::string> kinds;
  for (const json& n : j["notes"]) kinds.push_back(n["kind"]);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "multiplexed"), kinds.end()) << j["notes"];
  EXPECT_EQ(std::find(kinds.begin(), kinds.end(), "chained"), kinds.end()) << j["notes"];

  const ToolRun text = RunTool({"info", (dir_ / "two.ogg").string()});
  EXPECT_NE(text.out.find("     1  0x00002222  Vorbis"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("chained"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("in 1 link,"), std::string::npos) << text.out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, OgghostInfoMultiplexed, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Overlapping" : "SideBySide";
                         });

// A video file's layout: Theora's first page, then Vorbis's, then the other
// headers of each. The plug-in's capture restarts at Vorbis's first packet
// and takes Theora's other two headers after it.
TEST_F(OgghostInfoShapes, SaysWhatTheHostGetsOfATheoraAndVorbisFile) {
  const VorbisStream audio = support::EncodeVorbis(VorbisParams{44100, 1, 0.5});
  auto theora = [](uint8_t type, size_t size) {
    support::Packet p;
    p.bytes.assign(size, 0x11);
    p.bytes[0] = type;
    std::memcpy(p.bytes.data() + 1, "theora", 6);
    return p;
  };
  OggFile file;
  support::StreamWriter video(&file, 0x7e0), sound(&file, 0xa0d);
  video.Add(theora(0x80, 42));
  video.Flush();
  sound.Add(audio.identification);
  sound.Flush();
  video.Add(theora(0x81, 60));
  video.Add(theora(0x82, 900));
  video.Flush();
  sound.Add(audio.comment);
  sound.Add(audio.setup);
  sound.Flush();
  for (const support::Packet& p : audio.audio) sound.Add(p);
  sound.Flush();
  WriteFile(dir_ / "video.ogg", file.bytes);

  const ToolRun info = RunTool({"info", (dir_ / "video.ogg").string()});
  EXPECT_NE(info.out.find("not the three Vorbis headers a decoder needs: a Vorbis identification "
                          "header, a Theora header and a Theora header"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("multiplexed: 2 logical streams (Theora, Vorbis)"), std::string::npos)
      << info.out;
  const json packets =
      RunTool({"packets", (dir_ / "video.ogg").string(), "--json"}).Json()["packets"];
  ASSERT_GE(packets.size(), 4u);
  EXPECT_EQ(packets[0]["kind"], "other") << "Theora's identification header";
  EXPECT_EQ(packets[1]["kind"], "header");
  EXPECT_EQ(packets[2]["kind"], "other");
}

TEST_F(OgghostInfoShapes, SaysWhyItRejectsAFile) {
  VorbisParams wide{44100, 2, 0.5};
  wide.commentBytes = 45000;
  const OggFile window = support::MakeVorbisFile(wide);
  const size_t headerEnd = support::PageEndOfPacket(window, 0x1234, 2);
  ASSERT_GT(headerEnd, static_cast<size_t>(oggdemux::kHeaderWindowBytes));

  // Streams of every codec but Vorbis, each known by its first packet.
  OggFile others;
  const std::string signatures[] = {std::string("fishead\0\3\0", 10),
                                    "\x80theora\3\2\1",
                                    "OpusHead\1\2",
                                    "\x7f"
                                    "FLAC\1\0",
                                    "Speex   1.2",
                                    "\x80kate\0\0\0"};
  for (size_t i = 0; i < std::size(signatures); ++i) {
    AddFirstPage(&others, static_cast<int>(i + 1), signatures[i]);
  }

  const struct {
    const char* name;
    Bytes bytes;
    std::string reason;
  } cases[] = {
      {"empty", {}, "an empty file"},
      {"text", support::NotOggBytes(3000), "not an Ogg file: no Ogg page in it"},
      {"window", window.bytes,
       "headers end at byte " + std::to_string(headerEnd) + ", past the 40960-byte window"},
      {"others", others.bytes,
       "no Vorbis stream, only Skeleton (serial 0x00000001, 1 page), Theora (serial 0x00000002, "
       "1 page), Opus (serial 0x00000003, 1 page), FLAC (serial 0x00000004, 1 page) and 2 more"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_ / (std::string(c.name) + ".ogg");
    WriteFile(file, c.bytes);
    const std::string message =
        "ogghost: " + file.string() + ": the plug-in rejects this file: " + c.reason + "\n";

    const ToolRun run = RunTool({"info", file.string(), "--json"});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(ErrorLines(run.err), message) << c.name;
    const json j = run.Json();
    EXPECT_FALSE(j["accepted"].get<bool>()) << c.name;
    EXPECT_EQ(j["rejected"], c.reason) << c.name;
    EXPECT_EQ(j["size_bytes"], c.bytes.size()) << c.name;
    EXPECT_TRUE(j["description"].is_null()) << c.name;
    EXPECT_TRUE(j["cost"]["open"].is_null()) << c.name;
    const json rejected = {{"kind", "rejected"}, {"text", "rejected: " + c.reason}};
    EXPECT_NE(std::find(j["notes"].begin(), j["notes"].end(), rejected), j["notes"].end())
        << c.name << j["notes"];
    // None of them is a damaged Ogg file: bytes with no page are not Ogg.
    for (const json& note : j["notes"]) EXPECT_NE(note["kind"], "damaged") << c.name << note;

    const ToolRun text = RunTool({"info", file.string()});
    EXPECT_EQ(text.status, 1) << c.name;
    EXPECT_EQ(ErrorLines(text.err), message) << c.name;
    EXPECT_NE(text.out.find("  rejected: " + c.reason + "\n"), std::string::npos) << text.out;
  }

  // The same reason from the commands that stop at a rejected file.
  const ToolRun decode =
      RunTool({"decode", (dir_ / "window.ogg").string(), "-o", (dir_ / "x.wav").string()});
  EXPECT_EQ(decode.status, 1);
  EXPECT_NE(decode.err.find(cases[2].reason), std::string::npos) << decode.err;

  // The streams of a file with no Vorbis stream, in order, each with its
  // codec.
  const json streams =
      RunTool({"info", (dir_ / "others.ogg").string(), "--json"}).Json()["streams"];
  std::vector<std::string> codecs;
  for (const json& s : streams) codecs.push_back(s["codec"]);
  EXPECT_EQ(codecs,
            (std::vector<std::string>{"skeleton", "theora", "opus", "flac", "speex", "unknown"}));
}

// Opus, FLAC and Speex streams: rate and channels from their identification
// headers, the duration from their last granule position (less Opus's
// pre-skip), as ogginfo and ffprobe give them.
TEST_F(OgghostInfoShapes, GivesOtherAudioStreamsTheirRateChannelsAndDuration) {
  auto le32 = [](std::string* text, uint32_t value) {
    for (int i = 0; i < 4; ++i) text->push_back(static_cast<char>(value >> (8 * i) & 0xff));
  };
  // 2 channels, 312 samples of pre-skip, made from 44.1 kHz audio.
  std::string opus("OpusHead\x01\x02\x38\x01", 12);
  le32(&opus, 44100);
  opus += std::string(3, '\0');
  // STREAMINFO: 44.1 kHz, 2 channels, 16 bits.
  std::string flac(
      "\x7f"
      "FLAC\x01\x00\x00\x01"
      "fLaC\x00\x00\x00\x22",
      17);
  flac += std::string("\x10\x00\x10\x00\x00\x00\x00\x00\x00\x00\x0a\xc4\x42\xf0", 14);
  flac += std::string(20, '\0');
  // 16 kHz, 1 channel.
  std::string speex("Speex   1.2", 11);
  speex += std::string(28 - speex.size(), '\0');
  for (uint32_t field : {1u, 80u, 16000u, 1u, 4u, 1u, 0xffffffffu, 320u, 0u, 1u, 0u, 0u, 0u}) {
    le32(&speex, field);
  }
  const struct {
    std::string header;
    int64_t lastGranule;
    const char* codec;
    int rate, channels;
    double seconds;
    const char* row;
  } streams[] = {
      {opus, 48000 * 3 + 312, "opus", 48000, 2, 3.0, "Opus       2  48000         2   3.000 s"},
      {flac, 88200, "flac", 44100, 2, 2.0, "FLAC       2  44100         2   2.000 s"},
      {speex, 80000, "speex", 16000, 1, 5.0, "Speex      2  16000         1   5.000 s"},
  };
  OggFile file;
  for (size_t i = 0; i < std::size(streams); ++i) {
    support::StreamWriter writer(&file, static_cast<int>(i + 1));
    Packet head;
    head.bytes.assign(streams[i].header.begin(), streams[i].header.end());
    head.granulepos = 0;
    writer.Add(head);
    writer.Flush();
    Packet audio;
    audio.bytes = Bytes(20, 0x55);
    audio.granulepos = streams[i].lastGranule;
    audio.eos = true;
    writer.Add(audio);
    writer.Flush();
  }
  WriteFile(dir_ / "others.ogg", file.bytes);
  const json j = RunTool({"info", (dir_ / "others.ogg").string(), "--json"}).Json();
  const ToolRun text = RunTool({"info", (dir_ / "others.ogg").string()});
  ASSERT_EQ(j["streams"].size(), std::size(streams)) << j;
  for (size_t i = 0; i < std::size(streams); ++i) {
    const json& s = j["streams"][i];
    EXPECT_EQ(s["codec"], streams[i].codec);
    EXPECT_EQ(s["sample_rate_hz"], streams[i].rate) << s;
    EXPECT_EQ(s["channels"], streams[i].channels) << s;
    EXPECT_EQ(s["duration_seconds"], streams[i].seconds) << s;
    EXPECT_NE(text.out.find(streams[i].row), std::string::npos) << text.out;
  }
}

TEST_F(OgghostInfoShapes, GivesEachLinkOfAChainItsDurationAndTagsAndTheFileItsTotal) {
  support::VorbisEncoding tagged;
  tagged.rate = 22050;
  tagged.channels = 1;
  tagged.tags = {{"artist", "First"}, {"Title", "Song"}, {"ARTIST", "Second"}};
  const VorbisStream a =
      support::EncodeVorbis(tagged, 30000, [](long, long frames, float** buffer) {
        for (long i = 0; i < frames; ++i) buffer[0][i] = 0.25f * static_cast<float>(i % 50) / 50;
      });
  const VorbisStream b = support::EncodeVorbis(VorbisParams{48000, 6, 0.5});
  OggFile chained = support::MakeVorbisFile(a);
  const size_t second = chained.bytes.size();
  support::Paging paging;
  paging.serial = 0x5678;
  support::AppendFile(&chained, support::MakeVorbisFile(b, paging));
  WriteFile(dir_ / "chained.ogg", chained.bytes);

  const ToolRun run = RunTool({"info", (dir_ / "chained.ogg").string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  const json& links = j["links"];
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1]["offset_bytes"], second);
  EXPECT_EQ(links[0]["frames"], a.lastGranule);
  EXPECT_EQ(links[1]["frames"], b.lastGranule);
  EXPECT_EQ(links[0]["identification"]["channel_layout"], "mono");
  EXPECT_EQ(links[1]["identification"]["channel_layout"], "5.1");
  EXPECT_EQ(links[0]["comments"]["user_comments"],
            json({"artist=First", "Title=Song", "ARTIST=Second"}));
  EXPECT_EQ(links[0]["comments"]["tags"],
            json::parse(R"({"ARTIST": ["First", "Second"], "TITLE": ["Song"]})"));
  EXPECT_EQ(links[1]["comments"]["tags"], json::object());
  const int64_t units = a.lastGranule * kUnits / 22050 + b.lastGranule * kUnits / 48000;
  EXPECT_DOUBLE_EQ(j["duration_seconds"].get<double>(), static_cast<double>(units) / 1e7);
  EXPECT_EQ(j["bit_rate_bps"], static_cast<int64_t>(chained.bytes.size()) * 8 * kUnits / units);

  const ToolRun text = RunTool({"info", (dir_ / "chained.ogg").string()});
  EXPECT_NE(text.out.find("link 1 at byte 0: 22050 Hz, 1 channel (mono), 30000 frames, 1.361 s\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  ARTIST=Second\n"), std::string::npos) << text.out;
  EXPECT_NE(
      text.out.find("link 2 at byte " + std::to_string(second) + ": 48000 Hz, 6 channels (5.1)"),
      std::string::npos)
      << text.out;
}

TEST_F(OgghostInfoShapes, GivesNoDurationWhereTheGranulePositionsGiveNoneItCanHold) {
  // The last granule position 2^62: frames the file claims, whose time in
  // 100 ns units no 64-bit count holds.
  const VorbisStream stream = support::EncodeVorbis(VorbisParams{44100, 2, 0.5});
  support::Paging paging;
  paging.audioPacketsPerPage = 4;  // the first audio page is not the last
  OggFile file = support::MakeVorbisFile(stream, paging);
  const int64_t huge = int64_t{1} << 62;
  support::EditPageHeader(&file, file.pages.size() - 1, [huge](uint8_t* header) {
    for (int i = 0; i < 8; ++i) header[6 + i] = static_cast<uint8_t>(huge >> (8 * i));
  });
  WriteFile(dir_ / "huge.ogg", file.bytes);

  const ToolRun run = RunTool({"info", (dir_ / "huge.ogg").string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();
  EXPECT_EQ(j["links"][0]["frames"], huge);
  EXPECT_TRUE(j["links"][0]["duration_seconds"].is_null());
  EXPECT_TRUE(j["duration_seconds"].is_null());
  EXPECT_TRUE(j["bit_rate_bps"].is_null());
  const ToolRun text = RunTool({"info", (dir_ / "huge.ogg").string()});
  EXPECT_NE(text.out.find(std::to_string(huge) + " frames, duration unknown\n"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("total duration unknown\n"), std::string::npos) << text.out;
}

TEST_F(OgghostInfoShapes, CountsFramesFromZeroWhereTheFirstGranulePositionDropsSome) {
  // Every granule position 100 below what the audio gives: Vorbis I drops
  // the 100 frames before 0, so the link holds as many frames as its last
  // granule position says.
  const VorbisStream stream = support::EncodeVorbis(VorbisParams{44100, 2, 1.0});
  OggFile file;
  support::StreamWriter writer(&file, 0x77);
  writer.WriteHeaders(stream);
  for (size_t i = 0; i < stream.audio.size(); ++i) {
    Packet p = stream.audio[i];
    if (p.granulepos >= 0) p.granulepos -= 100;
    writer.Add(p);
    if (i % 4 == 3) writer.Flush();
  }
  writer.Flush();
  WriteFile(dir_ / "trimmed.ogg", file.bytes);

  const json j = RunTool({"info", (dir_ / "trimmed.ogg").string(), "--json"}).Json();
  EXPECT_EQ(j["links"][0]["frames"], stream.lastGranule - 100);
}

}  // namespace
}  // namespace ogghost_test
