// The file's own structure (libogg), ffprobe, libvorbisfile and the
// oracle's libvorbis decoder: each is a peer the plug-in is checked against,
// so none shares code with the plug-in.
#include <fcntl.h>
#include <ogg/ogg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "hostkit/error.h"
#include "oracle/page_table.h"
#include "oracle/vorbis_decoder.h"
#include "tests/interop/interop.h"

namespace interop {

// Binary mode keeps the bytes as they are on disk. A file that can't be opened throws, while an
// empty one gives empty Bytes.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// The length test comes first, so that a packet shorter than the seven bytes compared is never
// read past its end.
bool IsVorbisIdentification(const unsigned char* p, long bytes) {
  return bytes >= 7 && p[0] == 1 && std::memcmp(p + 1, "vorbis", 6) == 0;
}

// What ReadReference keeps for one serial number between its pages. The libogg state inside owns
// memory, so each one set up needs an ogg_stream_clear.
struct StreamTrack {
  ogg_stream_state state;
  int link = 0;
  int packets = 0;
  bool vorbis = false;
  std::optional<size_t> openSince;  // page where the unfinished packet began
  bool lostSync = false;            // a gap: the next packet starts afresh
};

}  // namespace

// Pages are recorded in file order and handed to the libogg state of their serial number, which
// puts the packets back together. The page numbers in a packet are indexes into ref.pages.
Reference ReadReference(const Bytes& file) {
  Reference ref;
  support::PageWalker walker;
  walker.Feed(file.data(), file.size());

  std::map<int, StreamTrack> streams;
  bool previousWasBos = false;
  support::PageInfo found;
  ogg_page page;
  while (walker.Next(&found, &page)) {
    const size_t index = ref.pages.size();
    RefPage info;
    info.offset = static_cast<int64_t>(found.offset);
    info.size = static_cast<int64_t>(found.size);
    info.serial = found.serial;
    info.granulepos = found.granulepos;
    info.bos = found.bos;
    ref.pages.push_back(info);

    // Adjacent beginning-of-stream pages open one link together: two such pages, a data page and
    // another such page give two links, not three.
    if (info.bos && !previousWasBos) ++ref.links;
    previousWasBos = info.bos;
    auto it = streams.find(info.serial);
    if (it == streams.end() || info.bos) {
      // A serial number may come back in a later link. Its old state is cleared before
      // ogg_stream_init overwrites it, or its buffers would leak.
      if (it != streams.end()) ogg_stream_clear(&it->second.state);
      StreamTrack& track = streams[info.serial];
      ogg_stream_init(&track.state, info.serial);
      // links counts from one and a link's index from zero. Pages ahead of any beginning-of-stream
      // page fall to link 0.
      track.link = ref.links > 0 ? ref.links - 1 : 0;
      track.packets = 0;
      track.vorbis = false;
      track.openSince.reset();
      it = streams.find(info.serial);
    }
    StreamTrack& track = it->second;
    ogg_stream_pagein(&track.state, &page);
    const bool continued = ogg_page_continued(&page) != 0;
    bool completedHere = false;
    ogg_packet op;
    int r;
    // packetout gives 1 for a packet, 0 when it needs another page and a negative value at a gap.
    // Whole packets may still follow a gap on the same page, so the loop goes on.
    while ((r = ogg_stream_packetout(&track.state, &op)) != 0) {
      if (r < 0) {
        track.lostSync = true;
        continue;
      }
      RefPacket p;
      // op.packet points into libogg's own buffer, which later calls reuse, so the bytes are
      // copied out.
      p.bytes.assign(op.packet, op.packet + op.bytes);
      p.granulepos = op.granulepos;
      p.serial = info.serial;
      p.bos = op.b_o_s != 0;
      p.link = track.link;
      // The first packet settles the codec for the whole stream. The header mark below goes to the
      // first three packets of any stream, so it means something only together with vorbis.
      if (track.packets == 0) track.vorbis = IsVorbisIdentification(op.packet, op.bytes);
      p.vorbis = track.vorbis;
      p.header = track.packets < 3;
      ++track.packets;
      // Only the first packet completed on a continued page can have begun earlier. One that
      // starts on page 4, fills page 5 and ends on page 6 gets pages 4 to 6; the next one
      // completed on page 6 gets 6 for both. After a gap the earlier start no longer belongs to
      // this packet.
      p.firstPage = (!completedHere && continued && track.openSince && !track.lostSync)
                        ? *track.openSince
                        : index;
      p.lastPage = index;
      p.endOffset = info.offset + info.size;
      // Looks only at the pages strictly between the first and the last, so a packet on one page
      // or on two neighbouring ones is never interleaved.
      for (size_t j = p.firstPage + 1; j < p.lastPage; ++j) {
        if (ref.pages[j].serial != p.serial) p.interleaved = true;
      }
      track.lostSync = false;
      completedHere = true;
      ref.packets.push_back(std::move(p));
    }
    const int segments = page.header[26];
    // Byte 26 of the page header counts the lacing values, which start at byte 27. A last value of
    // 255 means the packet runs on into the next page: with three segments that value is
    // header[29].
    const bool unfinished = segments > 0 && page.header[27 + segments - 1] == 255;
    if (!unfinished) {
      track.openSince.reset();
    } else if (completedHere || !continued || !track.openSince) {
      // The open packet began here, unless this page only carries on one that was already open;
      // then the earlier page number must stay.
      track.openSince = index;
    }
  }
  ref.skippedBytes = walker.skippedBytes();
  ref.trailingBytes = static_cast<int64_t>(file.size()) - walker.offset();
  // Counts distinct serial numbers, so one used again in a later link counts once.
  ref.logicalStreams = static_cast<int>(streams.size());
  for (auto& entry : streams) ogg_stream_clear(&entry.second.state);
  return ref;
}

// ---- ffprobe -----------------------------------------------------------

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ffprobe's -show_data dump: lines of "OOOOOOOO: " then up to eight groups
// of four hex digits in the next 39 columns, then the bytes as text.
Bytes ParseHexDump(const std::string& dump) {
  Bytes out;
  size_t pos = 0;
  while (pos < dump.size()) {
    size_t end = dump.find('\n', pos);
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    // Eight groups of four digits and the seven spaces between them make 39 columns. Reading
    // further would take letters of the text column for hex digits.
    const std::string hex = line.substr(colon + 2, 39);
    int high = -1;
    for (char c : hex) {
      const int v = HexValue(c);
      // Spaces are passed over without touching high, so digits pair up across them: '4' then 'f'
      // gives 4 * 16 + 15 = 79.
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        out.push_back(static_cast<uint8_t>(high * 16 + v));
        high = -1;
      }
    }
  }
  return out;
}

// ffprobe writes some numbers as JSON numbers and others as quoted strings, so both are taken. A
// missing key gives 0.
int JsonInt(const nlohmann::json& j, const char* key) {
  if (!j.contains(key)) return 0;
  const auto& v = j[key];
  if (v.is_number_integer()) return v.get<int>();
  if (v.is_string()) return std::stoi(v.get<std::string>());
  return 0;
}

}  // namespace

// The standard output of a program run without a shell, and its exit status.
std::string RunProgram(const std::vector<std::string>& argv, int* status) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(fds[1], 1);
    // The program's error output is dropped, so that the text returned holds its standard output
    // alone.
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null after the last argument. The pointers stay good because argv outlives the
    // call.
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit ends the child without running the exit handlers or
    // flushing the stdio buffers it inherited from the test program.
    _exit(127);
  }
  // While the parent holds the write end open, read never reports the end of the output.
  close(fds[1]);
  std::string text;
  char buffer[65536];
  ssize_t got;
  // The output is drained before waitpid: a child that fills the pipe blocks until someone reads,
  // so waiting first could hang both.
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  // This is the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS, not the exit
  // code itself.
  waitpid(pid, status, 0);
  return text;
}

Probe RunFfprobe(const std::string& ffprobe, const std::string& path) {
  Probe probe;
  // JSON, the writer ffprobe documents as machine-readable; -show_data gives
  // the exact bytes of every packet and of the extradata.
  int status = 0;
  const std::string text =
      RunProgram({ffprobe, "-v", "error", "-of", "json", "-show_data", "-show_entries",
                  "packet=stream_index,size,data", "-show_entries",
                  "stream=index,codec_type,codec_name,sample_rate,channels,extradata",
                  "-show_entries", "format=duration", path},
                 &status);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    probe.error = std::string("ffprobe output: ") + e.what();
    return probe;
  }
  if (j.contains("streams")) {
    for (const auto& s : j["streams"]) {
      ProbeStream ps;
      ps.index = JsonInt(s, "index");
      ps.codecType = s.value("codec_type", "");
      ps.codecName = s.value("codec_name", "");
      ps.sampleRate = JsonInt(s, "sample_rate");
      ps.channels = JsonInt(s, "channels");
      if (s.contains("extradata")) ps.extradata = ParseHexDump(s["extradata"].get<std::string>());
      probe.streams.push_back(std::move(ps));
    }
  }
  if (j.contains("packets")) {
    for (const auto& p : j["packets"]) {
      ProbePacket pp;
      pp.streamIndex = JsonInt(p, "stream_index");
      if (p.contains("data")) pp.data = ParseHexDump(p["data"].get<std::string>());
      const int size = JsonInt(p, "size");
      // Checks the parsed dump against the size ffprobe states, so a misread dump is reported as
      // an error rather than as a packet that differs.
      if (static_cast<int>(pp.data.size()) != size) {
        probe.error = "packet size " + std::to_string(size) + " but " +
                      std::to_string(pp.data.size()) + " bytes dumped";
        return probe;
      }
      probe.packets.push_back(std::move(pp));
    }
  }
  if (j.contains("format") && j["format"].contains("duration")) {
    probe.duration = std::stod(j["format"]["duration"].get<std::string>());
  }
  // Output that parses is not enough: ffprobe must also have exited by itself with 0. What was
  // read stays in probe either way.
  probe.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!probe.ok) probe.error = "ffprobe failed";
  return probe;
}

// ok says that the report could be read, not that the file passed; the outcome is in status. at()
// throws on a missing key, so ok is set only after every field has been read.
HostVerdict RunOgghostVerify(const std::string& ogghost, const std::string& plugin,
                             const std::string& path) {
  HostVerdict verdict;
  int status = 0;
  const std::string text =
      RunProgram({ogghost, "verify", "--json", "--plugin", plugin, path}, &status);
  try {
    const nlohmann::json j = nlohmann::json::parse(text);
    const auto& file = j.at("files").at(0);
    verdict.status = file.at("status").get<std::string>();
    for (const auto& note : file.at("notes")) verdict.notes.push_back(note.at("kind"));
    for (const auto& problem : file.at("problems")) verdict.problems.push_back(problem);
    for (const auto& check : file.at("checks").items()) {
      verdict.checks[check.key()] = check.value().get<bool>();
    }
    verdict.ok = true;
  } catch (const std::exception& e) {
    verdict.error = std::string("ogghost verify --json: ") + e.what();
  }
  return verdict;
}

// ---- libvorbis ---------------------------------------------------------

std::vector<std::vector<int16_t>> DecodePackets(const std::vector<Bytes>& packets) {
  // One entry for each identification header, in order. An entry stays empty when its headers are
  // rejected, so the indexes still match the parts; packets ahead of the first identification
  // header are dropped.
  std::vector<std::vector<int16_t>> out;
  std::vector<Bytes> headers;  // of the link being opened
  std::unique_ptr<ogghost::VorbisDecoder> decoder;
  for (const Bytes& bytes : packets) {
    if (IsVorbisIdentification(bytes.data(), static_cast<long>(bytes.size()))) {
      // The old decoder must finish into its own entry, before emplace_back makes out.back() the
      // next one.
      if (decoder != nullptr) decoder->Finish(&out.back());
      decoder.reset();
      headers = {bytes};
      out.emplace_back();
    } else if (!headers.empty()) {
      headers.push_back(bytes);
      // The two packets after the identification header are taken as the comment and setup
      // headers, whatever they hold.
      if (headers.size() == 3) {
        // A link whose headers libvorbis rejects gives no PCM.
        try {
          decoder = std::make_unique<ogghost::VorbisDecoder>(headers);
        } catch (const support::Error&) {
        }
        headers.clear();
      }
    } else if (decoder != nullptr) {
      decoder->Decode(bytes, -1, false, &out.back());
    }
  }
  if (decoder != nullptr) decoder->Finish(&out.back());
  return out;
}

// ---- Helpers -------------------------------------------------------------

namespace {

// The caller makes sure that four bytes exist at `at`. Each byte is widened before its shift, as a
// high byte moved up 24 bits would not fit an int.
uint32_t Le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

Bytes VendorOnlyComment(const Bytes& comment) {
  if (comment.size() < 11) return comment;
  // Seven bytes of packet type and "vorbis" and four of vendor length come before the vendor text.
  // A vendor of 5 bytes ends at 16, and the result is then 21 bytes long.
  const size_t vendorEnd = 11 + Le32(comment, 7);
  if (vendorEnd + 4 > comment.size()) return comment;
  Bytes out(comment.begin(), comment.begin() + static_cast<std::ptrdiff_t>(vendorEnd));
  // A comment count of zero in four bytes, then the framing bit that closes the header.
  out.insert(out.end(), {0, 0, 0, 0, 1});
  return out;
}

// Gives the count as the header states it, without checking that so many comments follow. A header
// too short to hold the field gives 0.
int64_t UserCommentCount(const Bytes& comment) {
  if (comment.size() < 11) return 0;
  const size_t vendorEnd = 11 + Le32(comment, 7);
  if (vendorEnd + 4 > comment.size()) return 0;
  return Le32(comment, vendorEnd);
}

}  // namespace interop
