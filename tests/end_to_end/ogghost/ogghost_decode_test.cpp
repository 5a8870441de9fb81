// ogghost decode against the decoders people compare it with: oggdec's WAV
// (when vorbis-tools is installed), libvorbisfile's PCM, WAV's own channel
// order and masks, chained files, and the paths on which no WAV may be left
// behind: a write error, an interrupt, an output that is the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "oracle/vorbisfile_reader.h"
#include "testkit/limit_cases.h"
#include "testkit/named_cases.h"
#include "tests/end_to_end/ogghost/tool_runner.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
extern char** environ;
#endif

namespace ogghost_test {
namespace {

using fixtures::operator<<;

// 16-bit PCM as libvorbisfile decodes a file, and its rate and channels.
struct Pcm {
  long rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};

Pcm VorbisfileDecode(const fs::path& path) {
  Pcm pcm;
  const support::ReferencePcm reference = support::ReadReferencePcm(path.string());
  if (!reference.opened) {
    ADD_FAILURE() << "libvorbisfile cannot open " << path;
    return pcm;
  }
  pcm.rate = reference.rate;
  pcm.channels = reference.channels;
  for (const std::vector<int16_t>& link : reference.pcm) {
    pcm.samples.insert(pcm.samples.end(), link.begin(), link.end());
  }
  return pcm;
}

uint32_t Le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A WAV file as decode writes it: a RIFF header, "fmt " and "data".
struct Wav {
  Bytes bytes;
  size_t dataAt = 0;
  uint16_t tag = 0, channels = 0;
  uint32_t rate = 0, mask = 0;

  std::vector<int16_t> Samples() const {
    std::vector<int16_t> out((bytes.size() - dataAt) / 2);
    std::memcpy(out.data(), bytes.data() + dataAt, out.size() * 2);
    return out;
  }
};

Wav ReadWav(const fs::path& path) {
  Wav wav;
  wav.bytes = ReadFile(path);
  const Bytes& b = wav.bytes;
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0) {
    ADD_FAILURE() << path << " is not a WAV file";
    return wav;
  }
  EXPECT_EQ(Le32(b, 4), b.size() - 8) << path;
  const uint32_t fmtSize = Le32(b, 16);
  wav.tag = Le16(b, 20);
  wav.channels = Le16(b, 22);
  wav.rate = Le32(b, 24);
  EXPECT_EQ(Le32(b, 28), wav.rate * wav.channels * 2u) << path;
  EXPECT_EQ(Le16(b, 32), wav.channels * 2) << path;
  EXPECT_EQ(Le16(b, 34), 16) << path;
  if (wav.tag == 0xFFFE) {
    EXPECT_EQ(fmtSize, 40u) << path;
    EXPECT_EQ(Le16(b, 36), 22) << path;  // the extension's size
    EXPECT_EQ(Le16(b, 38), 16) << path;  // valid bits
    wav.mask = Le32(b, 40);
    // KSDATAFORMAT_SUBTYPE_PCM
    const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    EXPECT_EQ(std::memcmp(b.data() + 44, pcm, 16), 0) << path;
  }
  const size_t dataHeader = 20 + fmtSize;
  EXPECT_EQ(std::memcmp(b.data() + dataHeader, "data", 4), 0) << path;
  wav.dataAt = dataHeader + 8;
  EXPECT_EQ(Le32(b, dataHeader + 4), b.size() - wav.dataAt) << path;
  return wav;
}

// The speakers of Vorbis I's channel orders, in stream order, as WAV's
// speaker bits: FL 0x1, FR 0x2, FC 0x4, LFE 0x8, BL 0x10, BR 0x20, BC 0x100,
// SL 0x200, SR 0x400. A WAV file orders its channels by these bits.
std::vector<uint32_t> VorbisSpeakers(int channels) {
  switch (channels) {
    case 3:
      return {0x1, 0x4, 0x2};
    case 4:
      return {0x1, 0x2, 0x10, 0x20};
    case 5:
      return {0x1, 0x4, 0x2, 0x10, 0x20};
    case 6:
      return {0x1, 0x4, 0x2, 0x10, 0x20, 0x8};
    case 7:
      return {0x1, 0x4, 0x2, 0x200, 0x400, 0x100, 0x8};
    case 8:
      return {0x1, 0x4, 0x2, 0x200, 0x400, 0x10, 0x20, 0x8};
    default:
      return {};
  }
}

// Vorbis-order interleaved samples in WAV order.
std::vector<int16_t> InWavOrder(const std::vector<int16_t>& vorbis, int channels) {
  const std::vector<uint32_t> speakers = VorbisSpeakers(channels);
  if (speakers.empty()) return vorbis;
  std::vector<int> order(static_cast<size_t>(channels));
  for (int i = 0; i < channels; ++i) order[static_cast<size_t>(i)] = i;
  std::sort(order.begin(), order.end(), [&speakers](int a, int b) {
    return speakers[static_cast<size_t>(a)] < speakers[static_cast<size_t>(b)];
  });
  std::vector<int16_t> out(vorbis.size());
  const auto n = static_cast<size_t>(channels);
  for (size_t frame = 0; frame + n <= vorbis.size(); frame += n) {
    for (size_t c = 0; c < n; ++c) out[frame + c] = vorbis[frame + static_cast<size_t>(order[c])];
  }
  return out;
}

// Granule positions moved by `shift`: a stream that starts later than 0,
// or (below 0) one whose first samples are to be trimmed.
VorbisStream Shifted(VorbisStream stream, int64_t shift) {
  for (support::Packet& p : stream.audio) {
    if (p.granulepos >= 0) p.granulepos += shift;
  }
  stream.lastGranule += shift;
  return stream;
}

// Runs a shell command line; true when it exits 0.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Why oggdec cannot be asked here, or null when it can: the Windows build's
// tests run under Wine, where the Linux program is not run.
const char* WhyNoOggdec() {
#if defined(_WIN32)
  return "oggdec is a Linux program: the Linux builds' tests compare with it";
#else
  return Shell("command -v oggdec >/dev/null 2>&1") ? nullptr
                                                    : "oggdec (vorbis-tools) is not installed";
#endif
}

// The files in `dir`, by name.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class OgghostDecode : public ToolTest {
 protected:
  ToolRun Decode(const fs::path& in, const fs::path& out) {
    return RunTool({"decode", in.string(), "-o", out.string(), "--json"});
  }
};

TEST_F(OgghostDecode, WritesThePcmLibvorbisfileDecodes) {
  const fs::path file = dir_ / "file.ogg";
  const fs::path wav = dir_ / "out.wav";
  WriteFile(file, support::MakeVorbisFile(VorbisParams{32000, 2, 1.5}).bytes);

  const ToolRun run = Decode(file, wav);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no progress bar off a terminal
  const json j = run.Json();
  EXPECT_EQ(j["rejected_packets"], 0);
  EXPECT_EQ(j["header_packets"], 3);
  EXPECT_EQ(j["packets"].get<int>(), j["audio_packets"].get<int>() + 3);

  const Wav out = ReadWav(wav);
  EXPECT_EQ(out.tag, 1);  // PCM
  EXPECT_EQ(out.channels, 2);
  EXPECT_EQ(out.rate, 32000u);
  EXPECT_EQ(out.bytes.size() - out.dataAt, j["frames"].get<size_t>() * 4);
  EXPECT_EQ(j["size_bytes"], out.bytes.size());
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"file.ogg", "out.wav"}));

  // Trimmed to the final granule position, as libvorbisfile is.
  const Pcm reference = VorbisfileDecode(file);
  ASSERT_GT(reference.samples.size(), 0u);
  EXPECT_TRUE(out.Samples() == reference.samples);
}

struct OggdecCase {
  const char* name;
  VorbisParams params;
  int64_t granuleShift;
};

class OgghostDecodeAsOggdec : public OgghostDecode,
                              public ::testing::WithParamInterface<OggdecCase> {};

// oggdec is the machine's native 64-bit program. 32-bit Linux links
// Debian's i386 libvorbis, which computes in x87 precision, so its 16-bit
// samples may round one step away from oggdec's; every other build (the
// Windows one's libvorbis is built for SSE2) must equal oggdec exactly.
#if defined(__i386__) && !defined(_WIN32)
constexpr int kOggdecSampleTolerance = 1;
#else
constexpr int kOggdecSampleTolerance = 0;
#endif

// Whether two runs of samples have the same length and differ by no more
// than the tolerance anywhere.
bool SamplesMatch(const std::vector<int16_t>& ours, const std::vector<int16_t>& theirs) {
  if (ours.size() != theirs.size()) return false;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (std::abs(ours[i] - theirs[i]) > kOggdecSampleTolerance) return false;
  }
  return true;
}

// oggdec's WAV, header byte for byte and its samples, for one and two
// channels; for more, oggdec's own PCM (-R, in Vorbis order) in WAV order,
// since this oggdec writes a plain WAV header and, for 6 channels, its own
// order.
TEST_P(OgghostDecodeAsOggdec, WritesWhatOggdecWrites) {
  if (const char* why = WhyNoOggdec()) GTEST_SKIP() << why;
  const OggdecCase& c = GetParam();
  const VorbisStream stream = Shifted(support::EncodeVorbis(c.params), c.granuleShift);
  const fs::path file = dir_ / "file.ogg";
  WriteFile(file, support::MakeVorbisFile(stream).bytes);

  const ToolRun run = Decode(file, dir_ / "ours.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string q = "'" + dir_.string() + "/";
  ASSERT_TRUE(Shell("oggdec -Q -o " + q + "oggdec.wav' " + q + "file.ogg'"));
  ASSERT_TRUE(Shell("oggdec -Q -R -o " + q + "oggdec.raw' " + q + "file.ogg'"));

  const Wav ours = ReadWav(dir_ / "ours.wav");
  const Bytes raw = ReadFile(dir_ / "oggdec.raw");
  std::vector<int16_t> theirs(raw.size() / 2);
  std::memcpy(theirs.data(), raw.data(), theirs.size() * 2);
  ASSERT_GT(theirs.size(), 0u);
  EXPECT_EQ(run.Json()["frames"], theirs.size() / static_cast<size_t>(c.params.channels));
  EXPECT_TRUE(SamplesMatch(ours.Samples(), InWavOrder(theirs, c.params.channels)));
  if (c.params.channels <= 2) {
    const Wav oggdec = ReadWav(dir_ / "oggdec.wav");
    EXPECT_TRUE(Bytes(ours.bytes.begin(), ours.bytes.begin() + ours.dataAt) ==
                Bytes(oggdec.bytes.begin(), oggdec.bytes.begin() + oggdec.dataAt));
    EXPECT_TRUE(SamplesMatch(ours.Samples(), oggdec.Samples()));
  }
}

// clang-format off
const OggdecCase kOggdecCases[] = {
    {"Mono22kHz",              {22050, 1, 1.3},   0},
    {"Stereo44kHz",            {44100, 2, 2.0},   0},
    {"Six48kHz",               {48000, 6, 1.0},   0},
    {"Stereo5ms",              {44100, 2, 0.005}, 0},  // 220 frames, less than a block
    {"Mono80ms",               {16000, 1, 0.08},  0},
    {"StartsAtGranule124608",  {44100, 2, 1.0},   124608},
    {"FirstSamplesTrimmed",    {44100, 2, 1.0},   -700},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, OgghostDecodeAsOggdec, ::testing::ValuesIn(kOggdecCases),
                         fixtures::CaseName());

class OgghostDecodeLimitCase : public ToolTest,
                               public testing::WithParamInterface<fixtures::LimitCase> {};

// Where libvorbisfile's PCM is the packets' decode shifted (the first
// frames dropped, or frames before the start kept), decode's is that PCM
// whole, trimmed only at the link's start: libvorbisfile's, shifted by the
// difference in frames, sample for sample, never spliced.
TEST_P(OgghostDecodeLimitCase, IsLibvorbisfileShiftedWhereItDropsOrKeepsAStart) {
  const fixtures::LimitCase& c = GetParam();
  const fixtures::LimitFile made = c.make();
  ASSERT_TRUE(made.vorbisfileShifted) << c.name;
  const fs::path file = dir_ / (std::string(c.name) + ".ogg");
  WriteFile(file, made.file.bytes);
  const fs::path wav = dir_ / "out.wav";
  const ToolRun decode = RunTool({"decode", file.string(), "-o", wav.string()});
  ASSERT_EQ(decode.status, 0) << decode.err;
  const std::vector<int16_t> ours = ReadWav(wav).Samples();
  const support::ReferencePcm vf = support::ReadReferencePcm(file.string());
  ASSERT_TRUE(vf.opened && vf.pcm.size() == 1);
  const std::vector<int16_t>& theirs = vf.pcm[0];
  EXPECT_EQ(static_cast<int64_t>(ours.size()) / vf.channels, made.frames);
  const std::vector<int16_t>& longer = ours.size() > theirs.size() ? ours : theirs;
  const std::vector<int16_t>& shorter = ours.size() > theirs.size() ? theirs : ours;
  ASSERT_NE(longer.size(), shorter.size());
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(),
                         longer.end() - static_cast<std::ptrdiff_t>(shorter.size())))
      << c.holds;
}

// The cases whose libvorbisfile PCM is a shift of the packets' decode.
std::vector<fixtures::LimitCase> ShiftedCases() {
  static const char* const kNames[] = {"audio_on_setup_page", "one_packet_on_setup_page",
                                       "setup_page_granule_zero", "negative_start"};
  std::vector<fixtures::LimitCase> cases;
  for (const fixtures::LimitCase& c : fixtures::LimitCases()) {
    for (const char* name : kNames) {
      if (std::strcmp(c.name, name) == 0) cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Crafted, OgghostDecodeLimitCase, testing::ValuesIn(ShiftedCases()),
                         fixtures::CaseName());

// 3 to 8 channels: WAVE_FORMAT_EXTENSIBLE with the mask of Vorbis I's
// speakers, and each of libvorbisfile's channels where WAV puts it.
TEST_F(OgghostDecode, PutsEachChannelWhereWavExpectsIt) {
  for (int channels = 3; channels <= 8; ++channels) {
    SCOPED_TRACE(channels);
    const fs::path file = dir_ / ("c" + std::to_string(channels) + ".ogg");
    const fs::path wav = dir_ / ("c" + std::to_string(channels) + ".wav");
    WriteFile(file, support::MakeVorbisFile(VorbisParams{44100, channels, 0.3}).bytes);
    const ToolRun run = Decode(file, wav);
    ASSERT_EQ(run.status, 0) << run.err;

    const Wav out = ReadWav(wav);
    EXPECT_EQ(out.tag, 0xFFFE);
    EXPECT_EQ(out.channels, channels);
    uint32_t mask = 0;
    for (uint32_t speaker : VorbisSpeakers(channels)) mask |= speaker;
    EXPECT_EQ(out.mask, mask);
    const Pcm reference = VorbisfileDecode(file);
    ASSERT_GT(reference.samples.size(), 0u);
    EXPECT_TRUE(out.Samples() == InWavOrder(reference.samples, channels));
  }
}

// A chained file: three links of the encoder's, each with a serial number of
// its own, the first one short enough to fit on one page.
struct Chain {
  std::vector<VorbisStream> links;
  support::OggFile file;
};

Chain MakeChain(const std::vector<VorbisParams>& params) {
  Chain chain;
  for (size_t i = 0; i < params.size(); ++i) {
    chain.links.push_back(support::EncodeVorbis(params[i]));
    support::Paging paging;
    paging.serial = 0x100 + static_cast<int>(i);
    support::AppendFile(&chain.file, support::MakeVorbisFile(chain.links.back(), paging));
  }
  return chain;
}

// libvorbisfile's PCM of each link, decoded as a file of its own.
std::vector<int16_t> LinkPcm(const fs::path& dir, const VorbisStream& link, size_t index) {
  const fs::path alone = dir / ("link" + std::to_string(index) + ".ogg");
  WriteFile(alone, support::MakeVorbisFile(link).bytes);
  std::vector<int16_t> samples = InWavOrder(VorbisfileDecode(alone).samples, link.channels);
  fs::remove(alone);
  return samples;
}

TEST_F(OgghostDecode, DecodesEachLinkOfAChainWithItsOwnHeaders) {
  const Chain chain = MakeChain({{44100, 2, 0.05}, {44100, 2, 1.5, 0.8f}, {44100, 2, 0.7, 0.0f}});
  const fs::path file = dir_ / "chain.ogg";
  WriteFile(file, chain.file.bytes);
  const ToolRun run = Decode(file, dir_ / "out.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();

  std::vector<int16_t> expected;
  for (size_t i = 0; i < chain.links.size(); ++i) {
    const std::vector<int16_t> link = LinkPcm(dir_, chain.links[i], i);
    EXPECT_EQ(j["links"][i]["frames"], link.size() / 2) << i;
    EXPECT_EQ(j["links"][i]["output"], (dir_ / "out.wav").string()) << i;
    expected.insert(expected.end(), link.begin(), link.end());
  }
  EXPECT_EQ(j["links"].size(), 3u);
  EXPECT_EQ(j["header_packets"], 9);
  EXPECT_EQ(j["rejected_packets"], 0);
  EXPECT_TRUE(ReadWav(dir_ / "out.wav").Samples() == expected);
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"chain.ogg", "out.wav"}));

  // verify judges the same file link by link, and counts as decode counts.
  const ToolRun verify = RunTool({"verify", file.string(), "--json"});
  const json checked = verify.Json();
  const json& r = checked["files"][0];
  EXPECT_TRUE(r["checks"]["pcm"].get<bool>()) << r["problems"];
  EXPECT_EQ(r["plugin"]["links"], 3);
  for (const char* key : {"packets", "header_packets", "audio_packets", "rejected_packets"}) {
    EXPECT_EQ(r["plugin"][key], j[key]) << key;
  }
}

TEST_F(OgghostDecode, WritesALinkInAnotherFormatToANumberedFile) {
  const Chain chain =
      MakeChain({{44100, 2, 0.6}, {22050, 1, 0.5}, {44100, 2, 0.4}, {8000, 6, 0.3}});
  const fs::path file = dir_ / "chain.ogg";
  WriteFile(file, chain.file.bytes);
  const ToolRun run = Decode(file, dir_ / "out.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  const json j = run.Json();

  // Links 1 and 3 share the first link's format and file; 2 and 4 have
  // files of their own, numbered by the link.
  const std::vector<int16_t> l0 = LinkPcm(dir_, chain.links[0], 0);
  const std::vector<int16_t> l2 = LinkPcm(dir_, chain.links[2], 2);
  std::vector<int16_t> main = l0;
  main.insert(main.end(), l2.begin(), l2.end());
  const Wav out = ReadWav(dir_ / "out.wav");
  EXPECT_EQ(out.rate, 44100u);
  EXPECT_EQ(out.channels, 2);
  EXPECT_TRUE(out.Samples() == main);
  const Wav second = ReadWav(dir_ / "out.2.wav");
  EXPECT_EQ(second.rate, 22050u);
  EXPECT_EQ(second.channels, 1);
  EXPECT_TRUE(second.Samples() == LinkPcm(dir_, chain.links[1], 1));
  const Wav fourth = ReadWav(dir_ / "out.4.wav");
  EXPECT_EQ(fourth.rate, 8000u);
  EXPECT_EQ(fourth.tag, 0xFFFE);
  EXPECT_TRUE(fourth.Samples() == LinkPcm(dir_, chain.links[3], 3));
  EXPECT_EQ(Listing(dir_),
            (std::vector<std::string>{"chain.ogg", "out.2.wav", "out.4.wav", "out.wav"}));

  ASSERT_EQ(j["outputs"].size(), 3u);
  EXPECT_EQ(j["outputs"][1]["output"], (dir_ / "out.2.wav").string());
  EXPECT_EQ(j["outputs"][1]["size_bytes"], second.bytes.size());
  EXPECT_EQ(j["links"][1]["output"], (dir_ / "out.2.wav").string());
  EXPECT_EQ(j["links"][2]["output"], (dir_ / "out.wav").string());
  EXPECT_EQ(j["frames"], main.size() / 2);

  const ToolRun verify = RunTool({"verify", file.string(), "--json"});
  EXPECT_TRUE(verify.Json()["files"][0]["checks"]["pcm"].get<bool>()) << verify.out;
}

TEST_F(OgghostDecode, ReplacesAnOutputThatExists) {
  const fs::path file = dir_ / "file.ogg";
  WriteFile(file, support::MakeVorbisFile(VorbisParams{8000, 1, 0.2}).bytes);
  WriteFile(dir_ / "out.wav", support::NotOggBytes(100000));
  ASSERT_EQ(Decode(file, dir_ / "out.wav").status, 0);
  EXPECT_TRUE(ReadWav(dir_ / "out.wav").Samples() == VorbisfileDecode(file).samples);
}

#if !defined(_WIN32)

// The files in `dir` whose names end with ".ogghost-partial".
std::vector<std::string> PartialFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const std::string& name : Listing(dir)) {
    if (name.size() > 16 && name.compare(name.size() - 16, 16, ".ogghost-partial") == 0) {
      names.push_back(name);
    }
  }
  return names;
}

// Whatever bears a name a partial file once had is left as it was: a link
// to another file, the input itself, a user's file.
TEST_F(OgghostDecode, NeverWritesThroughAFileOfThePartialName) {
  const Chain chain = MakeChain({{44100, 2, 0.3}, {22050, 1, 0.3}});
  const Bytes kept = support::NotOggBytes(1000);
  const size_t frames = LinkPcm(dir_, chain.links[0], 0).size() / 2;
  const struct {
    const char* input;
    const char* planted;  // beside it, or null
    bool link;            // the planted name a link to important.txt
  } cases[] = {
      {"chain.ogg", "out.wav.ogghost-partial", true},
      {"chain.ogg", "out.2.wav.ogghost-partial", true},
      {"chain.ogg", "out.wav.ogghost-partial", false},
      {"out.wav.ogghost-partial", nullptr, false},
      {"out.2.wav.ogghost-partial", nullptr, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + (c.planted ? c.planted : "-"));
    const fs::path dir = dir_ / std::to_string(n++);
    WriteFile(dir / c.input, chain.file.bytes);
    WriteFile(dir / "important.txt", kept);
    if (c.planted != nullptr && c.link) fs::create_symlink("important.txt", dir / c.planted);
    if (c.planted != nullptr && !c.link) WriteFile(dir / c.planted, kept);

    const ToolRun run = Decode(dir / c.input, dir / "out.wav");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["frames"], frames);
    EXPECT_EQ(ReadFile(dir / c.input), chain.file.bytes);
    EXPECT_EQ(ReadFile(dir / "important.txt"), kept);
    for (const char* out : {"out.wav", "out.2.wav"}) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / out))) << out;
    }
    if (c.planted != nullptr) {
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(dir / c.planted)), c.link);
      EXPECT_EQ(ReadFile(dir / c.planted), kept);
    }
    const std::vector<std::string> left = PartialFiles(dir);
    EXPECT_EQ(left.size(), c.planted != nullptr || std::string(c.input) != "chain.ogg" ? 1u : 0u);
  }
}

// A replaced output keeps its permissions, a new one has the umask's; a
// numbered file that replaces one is named on standard error.
TEST_F(OgghostDecode, AReplacedOutputKeepsItsModeAndIsNamedWhenNumbered) {
  const Chain chain = MakeChain({{44100, 2, 0.3}, {22050, 1, 0.3}});
  const fs::path file = dir_ / "chain.ogg";
  WriteFile(file, chain.file.bytes);
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::perms fresh = mode(file);  // made by this process, under the same umask

  const ToolRun first = Decode(file, dir_ / "out.wav");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err.find("replaced"), std::string::npos) << first.err;
  EXPECT_EQ(mode(dir_ / "out.wav"), fresh);
  EXPECT_EQ(mode(dir_ / "out.2.wav"), fresh);

  fs::permissions(dir_ / "out.wav", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir_ / "out.2.wav",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const ToolRun again = Decode(file, dir_ / "out.wav");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(mode(dir_ / "out.wav"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode(dir_ / "out.2.wav"),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_NE(again.err.find((dir_ / "out.2.wav").string() + " replaced"), std::string::npos)
      << again.err;
  EXPECT_EQ(again.err.find((dir_ / "out.wav").string() + " replaced"), std::string::npos)
      << again.err;
}

#endif  // !_WIN32

// ---- nothing is left behind --------------------------------------------------

TEST_F(OgghostDecode, RefusesOutputsItCannotReplaceWhole) {
  // An Ogg file by its bytes: an Ogg name as the output is refused sooner.
  const fs::path file = dir_ / "file.data";
  const Bytes bytes = support::MakeVorbisFile(VorbisParams{8000, 1, 0.2}).bytes;
  WriteFile(file, bytes);
  fs::create_directories(dir_ / "folder.wav");
  // The input by another name: its identity, not its name, tells.
  fs::create_hard_link(file, dir_ / "linked.wav");
  const struct {
    fs::path output;
    std::string message;
  } cases[] = {
      {file, "it is the file being decoded"},
      {dir_ / "linked.wav", "it is the file being decoded"},
      {dir_ / "folder.wav", "it is a folder"},
      {dir_ / "missing" / "out.wav", "cannot create"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool({"decode", file.string(), "-o", c.output.string()});
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadFile(file), bytes);
  EXPECT_EQ(ReadFile(dir_ / "linked.wav"), bytes);
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"file.data", "folder.wav", "linked.wav"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder.wav"));
}

#if !defined(_WIN32)

TEST_F(OgghostDecode, LeavesNothingWhenAWriteFails) {
  // A limit on the size of files the process may write stands in for a full
  // disk: the write fails with EFBIG (SIGXFSZ, ignored, stays ignored).
  const fs::path file = dir_ / "file.ogg";
  WriteFile(file, support::MakeVorbisFile(VorbisParams{44100, 2, 3.0}).bytes);
  const std::string command = "trap '' XFSZ; ulimit -f 100; exec '" + BesideTests(OGGHOST_NAME) +
                              "' decode '" + file.string() + "' -o '" +
                              (dir_ / "out.wav").string() + "' 2>'" + (dir_ / "err.txt").string() +
                              "'";
  const int status = std::system(("sh -c \"" + command + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const Bytes err = ReadFile(dir_ / "err.txt");
  const std::string message(err.begin(), err.end());
  EXPECT_NE(message.find("cannot write " + (dir_ / "out.wav").string()), std::string::npos)
      << message;
  fs::remove(dir_ / "err.txt");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"file.ogg"}));
}

// Starts ogghost decode in the background; its process id.
pid_t StartDecode(const fs::path& in, const fs::path& out) {
  const std::string tool = BesideTests(OGGHOST_NAME);
  std::vector<std::string> args = {tool, "decode", in.string(), "-o", out.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(OgghostDecode, LeavesNothingWhenInterrupted) {
  // Many links of one encoded stream: long enough to be caught decoding.
  const fs::path file = dir_ / "long.ogg";
  WriteFile(file, LongChain(support::EncodeVorbis(VorbisParams{8000, 1, 20.0, 0.0f}), 300));

  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path out = dir_ / "out.wav";
    const pid_t pid = StartDecode(file, out);
    ASSERT_GT(pid, 0);
    // Signalled once its partial file is there, that is while it decodes.
    for (int i = 0; i < 2000 && PartialFiles(dir_).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(PartialFiles(dir_).size(), 1u);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"long.ogg"}));
  }
}

#endif  // !_WIN32

}  // namespace
}  // namespace ogghost_test
