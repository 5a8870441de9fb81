// Files that cost a reader what they claim rather than what they hold, for
// ogghost's memory and time figures on them (bench/ogghost-hostile.sh):
//   streams N OUT   N empty beginning-of-stream pages, each of a serial of
//                   its own, then one second of Vorbis
//   comments N OUT  one second of Vorbis whose comment header holds N
//                   distinct fields
//   bomb OUT        one second of Vorbis whose setup header declares 256
//                   codebooks of 2^23 - 1 entries each (4 KB)
//   plain S OUT     S seconds of Vorbis, 44.1 kHz stereo (the script pads it)
//   link S OUT      the same, of another serial number, for a link appended
//                   after a hole

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "testkit/ogg_builder.h"

namespace {

using support::Bytes;

// One second of a 440 Hz tone with `fields` distinct comment fields.
Bytes ManyComments(long fields) {
  support::VorbisEncoding encoding;
  encoding.rate = 44100;
  encoding.channels = 2;
  for (long i = 0; i < fields; ++i) encoding.tags.emplace_back("KEY" + std::to_string(i), "v");
  const support::VorbisStream stream =
      support::EncodeVorbis(encoding, 44100, [](long, long frames, float** buffer) {
        for (long i = 0; i < frames; ++i) buffer[0][i] = buffer[1][i] = 0.0f;
      });
  return support::MakeVorbisFile(stream).bytes;
}

Bytes CodebookBomb() {
  support::VorbisStream stream = support::EncodeVorbis(support::VorbisParams{8000, 1, 1.0});
  stream.setup = support::CraftedSetupHeader(
      std::vector<support::CraftedCodebook>(256, support::CraftedCodebook{1, (1u << 23) - 1}));
  return support::MakeVorbisFile(stream).bytes;
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_hostile_file streams N OUT | comments N OUT | bomb OUT | plain|link "
               "SECONDS OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[1];
  try {
    Bytes bytes;
    if (kind == "streams" && argc == 4) {
      bytes = support::EmptyStreams(std::atol(argv[2]));
      const Bytes vorbis = support::MakeVorbisFile(support::VorbisParams{8000, 1, 1.0}).bytes;
      bytes.insert(bytes.end(), vorbis.begin(), vorbis.end());
    } else if (kind == "comments" && argc == 4) {
      bytes = ManyComments(std::atol(argv[2]));
    } else if (kind == "bomb" && argc == 3) {
      bytes = CodebookBomb();
    } else if ((kind == "plain" || kind == "link") && argc == 4) {
      support::Paging paging;
      if (kind == "link") paging.serial = 0x5678;
      bytes = support::MakeVorbisFile(support::VorbisParams{44100, 2, std::atof(argv[2])}, paging)
                  .bytes;
    } else {
      return Usage();
    }
    const char* out = argv[argc - 1];
    std::FILE* file = std::fopen(out, "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::fprintf(stderr, "make_hostile_file: cannot write %s\n", out);
      return 1;
    }
    std::printf("%s: %zu bytes\n", out, bytes.size());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_hostile_file: %s\n", e.what());
    return 1;
  }
}
