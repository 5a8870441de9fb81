// Writes a long Ogg Vorbis file of silence, quickly: a few seconds are
// encoded with libvorbisenc, and one of their steady long-block packets is
// then repeated, with granule positions that move on by its frames, until
// the file lasts as long as asked. Every packet decodes (to silence), so
// the file is a real one for the demuxer, for ogghost and for libvorbis; it
// costs seconds to make where encoding hours of audio would cost minutes.
//
// Usage: make_long_file SECONDS RATE CHANNELS OUT.ogg
#include <ogg/ogg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "testkit/ogg_builder.h"

namespace {

// The first audio packet, past the encoder's start, equal to the one after
// it: the packet silence settles on.
size_t SteadyPacket(const support::VorbisStream& stream) {
  for (size_t i = 8; i + 2 < stream.audio.size(); ++i) {
    const support::Packet& a = stream.audio[i];
    const support::Packet& b = stream.audio[i + 1];
    const int64_t step = b.granulepos - a.granulepos;
    if (a.bytes == b.bytes && step > 0 && step == stream.audio[i + 2].granulepos - b.granulepos) {
      return i;
    }
  }
  throw std::runtime_error("libvorbisenc gave no steady packet for silence");
}

bool WritePage(std::FILE* out, const ogg_page& page) {
  return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out) ==
             static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out) ==
             static_cast<size_t>(page.body_len);
}

void PacketIn(ogg_stream_state* state, const support::Packet& packet, int64_t number,
              int64_t granule, bool eos) {
  ogg_packet op;
  std::memset(&op, 0, sizeof op);
  op.packet = const_cast<unsigned char*>(packet.bytes.data());
  op.bytes = static_cast<long>(packet.bytes.size());
  op.b_o_s = number == 0 ? 1 : 0;
  op.e_o_s = eos ? 1 : 0;
  op.granulepos = granule;
  op.packetno = number;
  ogg_stream_packetin(state, &op);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s SECONDS RATE CHANNELS OUT.ogg\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const long rate = std::atol(argv[2]);
  const int channels = std::atoi(argv[3]);
  if (seconds <= 0 || rate <= 0 || channels <= 0) {
    std::fprintf(stderr, "%s: SECONDS, RATE and CHANNELS must be above 0\n", argv[0]);
    return 2;
  }
  try {
    support::VorbisEncoding encoding;
    encoding.rate = rate;
    encoding.channels = channels;
    encoding.quality = 0.0f;
    const support::VorbisStream stream =
        support::EncodeVorbis(encoding, 4 * rate, [channels](long, long frames, float** buffer) {
          for (int c = 0; c < channels; ++c) std::memset(buffer[c], 0, sizeof(float) * frames);
        });
    const size_t steady = SteadyPacket(stream);
    const int64_t step = stream.audio[steady + 1].granulepos - stream.audio[steady].granulepos;
    const auto total = static_cast<int64_t>(seconds * static_cast<double>(rate));

    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr) {
      std::perror(argv[4]);
      return 1;
    }
    ogg_stream_state state;
    ogg_stream_init(&state, 0x10c9);
    ogg_page page;
    bool written = true;
    auto drain = [&](bool flush) {
      while ((flush ? ogg_stream_flush(&state, &page) : ogg_stream_pageout(&state, &page)) != 0) {
        written = written && WritePage(out, page);
      }
    };
    int64_t number = 0;
    PacketIn(&state, stream.identification, number++, 0, false);
    drain(true);
    PacketIn(&state, stream.comment, number++, 0, false);
    PacketIn(&state, stream.setup, number++, 0, false);
    drain(true);
    // The encoder's own start (its first packets make the first window),
    // then the steady packet until the end, whose granule position trims.
    int64_t granule = 0;
    for (size_t i = 0; i < steady && stream.audio[i].granulepos < total; ++i) {
      granule = stream.audio[i].granulepos;
      PacketIn(&state, stream.audio[i], number++, granule, false);
      drain(false);
    }
    while (granule < total) {
      const bool last = granule + step >= total;
      granule = last ? total : granule + step;
      PacketIn(&state, stream.audio[steady], number++, granule, last);
      drain(false);
    }
    drain(true);
    ogg_stream_clear(&state);
    if (std::fclose(out) != 0 || !written) {
      std::perror(argv[4]);
      std::remove(argv[4]);
      return 1;
    }
    std::printf("%s: %lld frames of %ld Hz, %d channels, %lld packets\n", argv[4],
                static_cast<long long>(total), rate, channels, static_cast<long long>(number));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
