// Writes the fuzz targets' seed corpus into <dir>/demux and <dir>/probe: real
// libvorbisenc files, several logical streams, crafted pages, a file cut
// short and bytes that are not Ogg; for the demuxer target each file comes
// with several scripts of host behaviour and entry calls.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "testkit/ogg_builder.h"

namespace {

using namespace support;

// Call codes of demux_fuzzer's script: the call in the low 3 bits, its
// argument above.
constexpr uint8_t Op(int call, int argument = 0) {
  return static_cast<uint8_t>(call | (argument << 3));
}
constexpr int kProbe = 0, kCreate = 1, kRead = 2, kScan = 3, kSeek = 4, kCodec = 5, kRelease = 6,
              kOdd = 7;
constexpr int kAll = 31;

struct Script {
  std::string name;
  uint8_t read = 0, parameter = 0, size = 0, available = 1, mode = 5, failing = 0, failingCall = 0,
          flags = 0;
  std::vector<uint8_t> calls;
};

OggFile TwoStreams() {
  const VorbisStream a = EncodeVorbis({44100, 2, 1.5, 0.1f});
  const VorbisStream b = EncodeVorbis({22050, 1, 1.5, 0.1f});
  OggFile file;
  StreamWriter wa(&file, 0x1111), wb(&file, 0x2222);
  wa.Add(a.identification);
  wa.Flush();
  wb.Add(b.identification);
  wb.Flush();
  wa.Add(a.comment);
  wa.Add(a.setup);
  wa.Flush();
  wb.Add(b.comment);
  wb.Add(b.setup);
  wb.Flush();
  for (size_t i = 0; i < a.audio.size() || i < b.audio.size(); ++i) {
    if (i < a.audio.size()) wa.Add(a.audio[i]);
    if (i < b.audio.size()) wb.Add(b.audio[i]);
    if (i % 8 == 7) {
      wa.Flush();
      wb.Flush();
    }
  }
  wa.Flush();
  wb.Flush();
  return file;
}

// Real headers, then audio pages with the given granule position on each.
OggFile WithGranules(const std::vector<int64_t>& granules) {
  VorbisStream s = EncodeVorbis({8000, 1, 2.0, 0.0f});
  OggFile file;
  StreamWriter w(&file, 7);
  w.WriteHeaders(s);
  size_t page = 0;
  for (size_t i = 0; i < s.audio.size(); ++i) {
    Packet p = s.audio[i];
    p.granulepos = -1;
    if (i % 4 == 3 || i + 1 == s.audio.size()) {
      p.granulepos = granules[page % granules.size()];
      ++page;
    }
    w.Add(p);
    if (p.granulepos != -1) w.Flush();
  }
  w.Flush();
  return file;
}

// A real stream whose identification header claims `rate` Hz and a nominal
// bit rate of `bitRate`: packet times and the duration estimate far beyond
// any real file's, which only the demuxer's work bound keeps short.
OggFile WithClaimedRates(uint32_t rate, uint32_t bitRate) {
  VorbisStream s = EncodeVorbis({8000, 1, 1.0, 0.0f});
  Bytes& id = s.identification.bytes;
  for (int i = 0; i < 4; ++i) {
    id[12 + i] = static_cast<uint8_t>(rate >> (8 * i));
    id[20 + i] = static_cast<uint8_t>(bitRate >> (8 * i));
  }
  return MakeVorbisFile(s);
}

// Two short links of other formats, one after the other.
OggFile ShortChain(const VorbisStream& second) {
  OggFile chain = MakeVorbisFile(VorbisParams{8000, 1, 0.3, 0.0f});
  Paging paging;
  paging.serial = 0x5678;
  AppendFile(&chain, MakeVorbisFile(second, paging));
  return chain;
}

// Files for the tool's own reading, each a few kilobytes.
std::vector<std::pair<std::string, Bytes>> ToolChains() {
  std::vector<std::pair<std::string, Bytes>> files;
  const VorbisStream other = EncodeVorbis({11025, 2, 0.3, 0.0f});
  files.push_back({"chain", ShortChain(other).bytes});
  {
    OggFile chain = ShortChain(other);
    for (size_t i = 1; i < chain.pages.size(); ++i) SetEndOfStream(&chain, i, true);
    files.push_back({"chain-eos-everywhere", chain.bytes});
  }
  {
    OggFile chain = ShortChain(other);
    for (size_t i = 0; i < chain.pages.size(); ++i) {
      EditPageHeader(&chain, i, [](uint8_t* header) { std::fill(header + 6, header + 14, 0); });
    }
    files.push_back({"chain-granules-zero", chain.bytes});
  }
  {
    OggFile chain = ShortChain(other);
    for (size_t i = 0; i < chain.pages.size(); ++i) {
      // Sequence numbers from the top of the range, so that they wrap.
      EditPageHeader(&chain, i, [i](uint8_t* header) {
        const auto sequence = static_cast<uint32_t>(0x7FFFFFFEu + i);
        for (int b = 0; b < 4; ++b) header[18 + b] = static_cast<uint8_t>(sequence >> (8 * b));
      });
    }
    files.push_back({"chain-sequence-wraps", chain.bytes});
  }
  {
    VorbisStream bomb = EncodeVorbis({8000, 1, 0.3, 0.0f});
    bomb.setup = CraftedSetupHeader(std::vector<CraftedCodebook>(256, {1, (1u << 23) - 1, false}));
    files.push_back({"chain-bomb-second", ShortChain(bomb).bytes});
  }
  {
    // Empty beginning-of-stream pages of 200 serials, then a stream.
    OggFile streams;
    for (int i = 0; i < 200; ++i) {
      StreamWriter w(&streams, 0x1000 + i);
      w.Add(Packet{Bytes{}, 0});
      w.Flush();
    }
    AppendFile(&streams, MakeVorbisFile(VorbisParams{8000, 1, 0.3, 0.0f}));
    files.push_back({"manystreams", streams.bytes});
  }
  {
    Bytes tail = MakeVorbisFile(VorbisParams{8000, 1, 0.3, 0.0f}).bytes;
    tail.resize(tail.size() + 20000);
    files.push_back({"zerotail", tail});
  }
  return files;
}

void Write(const std::filesystem::path& path, const Bytes& prefix, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(prefix.data()),
            static_cast<std::streamsize>(prefix.size()));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <dir>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir / "demux");
  std::filesystem::create_directories(dir / "probe");
  std::filesystem::create_directories(dir / "tool");

  std::vector<std::pair<std::string, Bytes>> files;
  files.push_back({"mono8k", MakeVorbisFile(VorbisParams{8000, 1, 1.0, 0.0f}).bytes});
  files.push_back({"stereo44k", MakeVorbisFile(VorbisParams{44100, 2, 2.0, 0.1f}).bytes});
  {
    Paging paging;
    paging.audioPacketsPerPage = 3;
    files.push_back(
        {"smallpages", MakeVorbisFile(VorbisParams{22050, 1, 3.0, 0.0f}, paging).bytes});
  }
  {
    VorbisParams params{8000, 1, 0.5, 0.0f};
    params.commentBytes = 6000;  // the comment header spans pages
    files.push_back({"longcomment", MakeVorbisFile(params).bytes});
  }
  files.push_back({"twostreams", TwoStreams().bytes});
  files.push_back({"nogranules", WithGranules({-1}).bytes});
  files.push_back({"extremegranules", WithGranules({0, std::numeric_limits<int64_t>::max(), 4000,
                                                    std::numeric_limits<int64_t>::min(), 1})
                                          .bytes});
  files.push_back({"rate1hz", WithClaimedRates(1, 1).bytes});
  files.push_back({"rate2g", WithClaimedRates(0x7FFFFFFF, 0x7FFFFFFF).bytes});
  {
    Bytes cut = MakeVorbisFile(VorbisParams{8000, 1, 1.0, 0.0f}).bytes;
    cut.resize(cut.size() * 2 / 3);
    files.push_back({"truncated", cut});
  }
  {
    OggFile headers;
    VorbisStream s = EncodeVorbis({8000, 1, 0.2, 0.0f});
    StreamWriter w(&headers, 3);
    w.Add(s.identification);
    w.Add(s.comment);
    w.Add(s.setup);
    w.Flush();
    files.push_back({"headersonly", headers.bytes});
  }
  {
    // Setup headers whose codebooks declare more than the plug-in's bound:
    // one a little over it, and one that would make libvorbis allocate 2 GB.
    VorbisStream s = EncodeVorbis({8000, 1, 0.5, 0.0f});
    s.setup = CraftedSetupHeader({{1, 1u << 19, false}, {1, (1u << 19) + 1, false}});
    files.push_back({"codebooksoverbound", MakeVorbisFile(s).bytes});
    s.setup = CraftedSetupHeader(std::vector<CraftedCodebook>(256, {1, (1u << 23) - 1, false}));
    files.push_back({"codebookbomb", MakeVorbisFile(s).bytes});
  }
  files.push_back({"notogg", NotOggBytes(5000)});

  const std::vector<uint8_t> road = {Op(kCreate),  Op(kCodec),   Op(kRead, kAll), Op(kSeek, 10),
                                     Op(kRead, 3), Op(kSeek, 0), Op(kScan, kAll), Op(kSeek, 1),
                                     Op(kRead, 2), Op(kSeek, 4), Op(kRead, 2),    Op(kCodec),
                                     Op(kOdd),     Op(kRelease), Op(kProbe),      Op(kSeek, 12)};
  std::vector<Script> scripts;
  scripts.push_back({"honest", 0, 0, 0, 1, 5, 0, 0, 0, road});
  scripts.push_back({"onebyte", 1, 0, 0, 1, 5, 0, 0, 0, road});
  scripts.push_back({"sizes", 2, 7, 0, 1, 5, 0, 0, 0, road});
  scripts.push_back({"gap", 3, 3, 0, 1, 5, 0, 0, 0, road});
  scripts.push_back({"negative", 4, 2, 1, 1, 5, 0, 0, 0, road});
  scripts.push_back({"morethanasked", 5, 0, 4, 1, 5, 0, 0, 0, road});
  scripts.push_back({"sizezero", 0, 0, 1, 7, 0xFF, 0, 0, 0, road});
  scripts.push_back({"sizefourtimes", 0, 0, 5, 1, 5, 0, 0, 0, road});
  // Flag 8: times as the file has them.
  scripts.push_back({"rawtimes", 0, 0, 0, 1, 5, 0, 0, 8, road});
  scripts.push_back({"nocreate", 0, 0, 0, 1, 5, 1, 0, 0, road});
  scripts.push_back({"nobuffer", 0, 0, 0, 1, 5, 5, 1, 0, road});
  scripts.push_back(
      {"noclone",
       0,
       0,
       0,
       0,
       5,
       3,
       0,
       2,
       {Op(kProbe), Op(kCreate, 1), Op(kRead, 4), Op(kCodec), Op(kSeek, 6), Op(kCreate, 2),
        Op(kSeek, 2), Op(kRead, 2), Op(kSeek, 5), Op(kRead, 2), Op(kSeek, 7), Op(kScan, kAll),
        Op(kOdd), Op(kCodec), Op(kRelease), Op(kProbe)}});

  // Scripts that run every opening and seek to the demuxer's work bound, each
  // input about half a second under the sanitizers: only with a few files,
  // so that they do not take over the corpus and its execution rate.
  std::vector<Script> boundScripts;
  boundScripts.push_back({"size2to40", 0, 0, 6, 1, 5, 0, 0, 8, road});
  boundScripts.push_back({"sizemostpositive", 1, 0, 7, 1, 5, 0, 0, 8, road});
  boundScripts.push_back({"ignoreseek", 0, 0, 7, 1, 5, 0, 0, 4, road});
  const std::vector<std::string> boundFiles = {"mono8k", "extremegranules", "rate1hz"};

  size_t written = 0;
  for (const auto& [name, bytes] : files) {
    Write(dir / "probe" / name, {}, bytes);
    Write(dir / "tool" / name, {}, bytes);
    written += 2;
    std::vector<Script> all = scripts;
    if (std::find(boundFiles.begin(), boundFiles.end(), name) != boundFiles.end()) {
      all.insert(all.end(), boundScripts.begin(), boundScripts.end());
    }
    for (const Script& s : all) {
      Bytes prefix = {s.read, s.parameter, s.size,        s.available,
                      s.mode, s.failing,   s.failingCall, s.flags};
      prefix.insert(prefix.end(), s.calls.begin(), s.calls.end());
      prefix.resize(24, 0);
      Write(dir / "demux" / (name + "-" + s.name), prefix, bytes);
      ++written;
    }
  }
  // The tool's walk and verify on chains crafted to lead libvorbisfile
  // astray, many streams, a tail without pages and a bomb past the first
  // link.
  for (const auto& [name, bytes] : ToolChains()) {
    Write(dir / "tool" / name, {}, bytes);
    ++written;
  }
  std::printf("make_fuzz_seeds: %zu seeds in %s\n", written, dir.c_str());
  return 0;
}
