/*
 * Turns packets into Ogg bytes in memory and keeps a page table beside them. Encoding runs
 * libvorbisenc and yields copied packets; a StreamWriter then queues them in libogg and stores the
 * pages that come out, as bytes and as a PageInfo with the page's offset. Later helpers join,
 * edit, cut or search such a file through that table, so bytes and pages must change together. The
 * crafted setup header and the empty pages are written without the encoder.
 */
#include "testkit/ogg_builder.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "hostkit/error.h"

namespace support {

namespace {

// Copies the bytes because libvorbis owns what op.packet points to and reuses or frees it later.
// The packet number is dropped; StreamWriter::Add counts its own.
Packet CopyPacket(const ogg_packet& op) {
  Packet p;
  p.bytes.assign(op.packet, op.packet + op.bytes);
  p.granulepos = op.granulepos;
  p.bos = op.b_o_s != 0;
  p.eos = op.e_o_s != 0;
  return p;
}

constexpr double kPi = 3.14159265358979323846;

// A few tones that change every two seconds, so the audio differs along the
// file and a seek has somewhere to go.
float Tone(long frame, long rate, int channel) {
  const double t = static_cast<double>(frame) / static_cast<double>(rate);
  // At 44100 Hz, frame 88200 gives t = 2.0 and section 1, so channel 0 sounds at 440 Hz and
  // channel 1 at 880. The pattern repeats after five sections, ten seconds.
  const int section = static_cast<int>(t / 2.0);
  const double base = 220.0 * (1 + section % 5) * (channel + 1);
  return static_cast<float>(0.25 * std::sin(2 * kPi * base * t) +
                            0.1 * std::sin(2 * kPi * base * 1.5 * t));
}

}  // namespace

void OggFile::Append(const Bytes& raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); }

StreamWriter::StreamWriter(OggFile* file, int serial) : file_(file), serial_(serial) {
  ogg_stream_init(&state_, serial);
}

// Packets still queued are dropped here, so Flush must come first if they belong in the file.
StreamWriter::~StreamWriter() { ogg_stream_clear(&state_); }

void StreamWriter::Add(const Packet& packet) {
  ogg_packet op;
  std::memset(&op, 0, sizeof op);
  op.packet = const_cast<unsigned char*>(packet.bytes.data());
  op.bytes = static_cast<long>(packet.bytes.size());
  op.b_o_s = packet.bos ? 1 : 0;
  op.e_o_s = packet.eos ? 1 : 0;
  op.granulepos = packet.granulepos;
  op.packetno = packetno_++;
  ogg_stream_packetin(&state_, &op);
}

// libogg hands out one page a call, pointing into its own buffers until the next call on the
// stream, so Write copies it inside the loop.
void StreamWriter::Flush() {
  ogg_page page;
  while (ogg_stream_flush(&state_, &page) != 0) Write(page);
}

void StreamWriter::PageOut() {
  ogg_page page;
  while (ogg_stream_pageout(&state_, &page) != 0) Write(page);
}

void StreamWriter::WriteHeaders(const VorbisStream& stream) {
  Add(stream.identification);
  Flush();
  Add(stream.comment);
  Add(stream.setup);
  // Ends the page after the setup header, as Vorbis requires the audio to start on a fresh page.
  Flush();
}

void StreamWriter::SkipSequenceNumbers(int count) { state_.pageno += count; }

void StreamWriter::Write(const ogg_page& page) {
  // Taken before the inserts, while the file's size still is this page's offset.
  const PageInfo info = PageInfoOf(page, static_cast<int64_t>(file_->bytes.size()));
  file_->bytes.insert(file_->bytes.end(), page.header, page.header + page.header_len);
  file_->bytes.insert(file_->bytes.end(), page.body, page.body + page.body_len);
  file_->pages.push_back(info);
}

VorbisStream EncodeVorbis(const VorbisParams& params) {
  VorbisEncoding encoding;
  encoding.rate = params.rate;
  encoding.channels = params.channels;
  encoding.quality = params.quality;
  if (params.commentBytes > 0)
    encoding.tags.emplace_back("COMMENT", std::string(params.commentBytes, 'c'));
  if (!params.vendorComment.empty()) encoding.tags.emplace_back("TITLE", params.vendorComment);
  const long frames = static_cast<long>(params.seconds * static_cast<double>(params.rate));
  return EncodeVorbis(encoding, frames, [&params](long first, long n, float** buffer) {
    for (int c = 0; c < params.channels; ++c) {
      for (long i = 0; i < n; ++i) buffer[c][i] = Tone(first + i, params.rate, c);
    }
  });
}

VorbisStream EncodeVorbis(const VorbisEncoding& encoding, long frames, const SampleFill& fill) {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, encoding.channels, encoding.rate, encoding.quality) != 0) {
    vorbis_info_clear(&vi);
    throw Error("libvorbisenc refuses the settings");
  }
  vorbis_comment_init(&vc);
  for (const auto& [tag, value] : encoding.tags) {
    vorbis_comment_add_tag(&vc, tag.c_str(), value.c_str());
  }
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);

  VorbisStream stream;
  stream.rate = vi.rate;
  stream.channels = vi.channels;
  stream.nominalBitRate = vi.bitrate_nominal;
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  stream.identification = CopyPacket(h0);
  stream.comment = CopyPacket(h1);
  stream.setup = CopyPacket(h2);

  // Takes out the blocks that the input so far completes. A block passes through analysis and the
  // bitrate manager before its packets can be fetched, so the calls keep this order.
  auto drain = [&]() {
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op) == 1) stream.audio.push_back(CopyPacket(op));
    }
  };

  constexpr long kChunk = 1024;
  for (long done = 0; done < frames;) {
    const long n = std::min(kChunk, frames - done);
    fill(done, n, vorbis_analysis_buffer(&vd, static_cast<int>(n)));
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    done += n;
    drain();
  }
  // Zero frames tell libvorbis the input has ended; without this the last blocks would stay inside
  // and no packet would carry the end-of-stream flag.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  if (!stream.audio.empty()) stream.lastGranule = stream.audio.back().granulepos;

  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return stream;
}

OggFile MakeVorbisFile(const VorbisStream& stream, const Paging& paging) {
  OggFile file;
  StreamWriter writer(&file, paging.serial);
  writer.WriteHeaders(stream);
  int onPage = 0;
  for (const Packet& p : stream.audio) {
    writer.Add(p);
    if (paging.audioPacketsPerPage > 0) {
      // With 3 a page and 7 packets, a page ends after packets 3 and 6, and the Flush below the
      // loop writes the seventh; with 6 packets it would find nothing to write.
      if (++onPage == paging.audioPacketsPerPage) {
        writer.Flush();
        onPage = 0;
      }
    } else {
      writer.PageOut();
    }
  }
  writer.Flush();
  return file;
}

OggFile MakeVorbisFile(const VorbisParams& params, const Paging& paging) {
  return MakeVorbisFile(EncodeVorbis(params), paging);
}

Bytes XiphLacing(const VorbisStream& stream) {
  return XiphLacing(stream.identification.bytes, stream.comment.bytes, stream.setup.bytes);
}

Packet CraftedSetupHeader(const std::vector<CraftedCodebook>& books) {
  if (books.empty() || books.size() > 256) throw Error("a setup header holds 1 to 256 codebooks");
  const auto bitsOf = [](uint32_t v) {
    int bits = 0;
    for (; v != 0; v >>= 1) ++bits;
    return bits;
  };
  oggpack_buffer out;
  oggpack_writeinit(&out);
  oggpack_write(&out, 5, 8);
  for (const char c : std::string("vorbis")) oggpack_write(&out, static_cast<unsigned char>(c), 8);
  oggpack_write(&out, static_cast<unsigned long>(books.size() - 1), 8);
  for (const CraftedCodebook& book : books) {
    oggpack_write(&out, 0x564342, 24);
    oggpack_write(&out, book.dimensions, 16);
    oggpack_write(&out, book.entries, 24);
    oggpack_write(&out, 1, 1);  // ordered
    // Every entry in one run whose length has room for them all.
    const int length = std::max(1, bitsOf(book.entries));
    oggpack_write(&out, static_cast<unsigned long>(length - 1), 5);
    if (book.entries > 0) oggpack_write(&out, book.entries, bitsOf(book.entries));
    oggpack_write(&out, book.lookup ? 1 : 0, 4);
    if (book.lookup) {
      oggpack_write(&out, 0, 32);  // minimum
      oggpack_write(&out, 0, 32);  // delta
      oggpack_write(&out, 0, 4);   // one bit a value
      oggpack_write(&out, 0, 1);   // not a sequence
      // The values of a type-1 lookup: the largest v with v^dimensions <=
      // entries; the books crafted here have 1.
      uint64_t values = 1;
      // Raises values while the next number still fits: with 2 dimensions and 10 entries, 4 and 9
      // fit and 16 does not, leaving 3. The inner loop stops once power passes entries, which
      // keeps it from overflowing.
      for (;;) {
        uint64_t power = 1;
        for (uint32_t i = 0; i < book.dimensions && power <= book.entries; ++i) power *= values + 1;
        if (power > book.entries) break;
        ++values;
      }
      for (uint64_t i = 0; i < values; ++i) oggpack_write(&out, 0, 1);
    }
  }
  Packet setup;
  // Copied before oggpack_writeclear frees the buffer; oggpack_bytes counts a partly filled last
  // byte as whole.
  setup.bytes.assign(oggpack_get_buffer(&out), oggpack_get_buffer(&out) + oggpack_bytes(&out));
  oggpack_writeclear(&out);
  return setup;
}

Bytes NotOggBytes(size_t size) {
  Bytes out(size);
  uint32_t x = 12345;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>('a' + (x >> 16) % 26);  // letters only: never "OggS"
  }
  return out;
}

Bytes EmptyStreams(long count) {
  Bytes bytes;
  for (long i = 0; i < count; ++i) {
    uint8_t header[27] = {'O', 'g', 'g', 'S', 0, 2};
    const auto serial = static_cast<uint32_t>(0x10000 + i);
    for (int b = 0; b < 4; ++b) header[14 + b] = static_cast<uint8_t>(serial >> (8 * b));
    ogg_page page{header, 27, header, 0};
    ogg_page_checksum_set(&page);
    bytes.insert(bytes.end(), header, header + 27);
  }
  return bytes;
}

Packet MakePacket(size_t size, uint8_t fill, int64_t granulepos) {
  Packet p;
  p.bytes.assign(size, fill);
  p.granulepos = granulepos;
  return p;
}

void AppendFile(OggFile* file, const OggFile& other) {
  // Measured before Append, or the shift would include the new bytes: behind 100 bytes, a page at
  // 58 moves to 158.
  const auto shift = static_cast<int64_t>(file->bytes.size());
  file->Append(other.bytes);
  for (PageInfo page : other.pages) {
    page.offset += shift;
    file->pages.push_back(page);
  }
}

void EditPageHeader(OggFile* file, size_t pageIndex, const std::function<void(uint8_t*)>& edit) {
  PageInfo& info = file->pages.at(pageIndex);
  uint8_t* header = file->bytes.data() + static_cast<size_t>(info.offset);
  // The view points into the file's bytes and takes its lengths before edit runs, so edit must
  // leave the segment count alone. The checksum covers the header and has to follow the edit.
  ogg_page page;
  page.header = header;
  page.header_len = 27 + header[26];
  page.body = header + page.header_len;
  page.body_len = static_cast<long>(info.size) - page.header_len;
  edit(header);
  ogg_page_checksum_set(&page);
  info = PageInfoOf(page, info.offset);
}

void ClearBeginningOfStream(OggFile* file, size_t pageIndex) {
  EditPageHeader(file, pageIndex,
                 [](uint8_t* header) { header[5] = static_cast<uint8_t>(header[5] & ~0x02); });
}

void SetEndOfStream(OggFile* file, size_t pageIndex, bool eos) {
  EditPageHeader(file, pageIndex, [eos](uint8_t* header) {
    header[5] = static_cast<uint8_t>(eos ? header[5] | 0x04 : header[5] & ~0x04);
  });
}

void CutFile(OggFile* file, size_t size) {
  if (size >= file->bytes.size()) return;
  file->bytes.resize(size);
  // Goes from the back, relying on pages in file order. With pages ending at 58 and 158, a cut to
  // 100 drops the second; a cut to 58 keeps the first, which still fits exactly.
  while (!file->pages.empty() &&
         static_cast<size_t>(file->pages.back().offset) + file->pages.back().size > size) {
    file->pages.pop_back();
  }
}

size_t PageEndOfPacket(const OggFile& file, int serial, size_t packetIndex) {
  size_t ended = 0;
  for (const PageInfo& info : file.pages) {
    if (info.serial != serial) continue;
    const uint8_t* header = file.bytes.data() + static_cast<size_t>(info.offset);
    for (int i = 0; i < header[26]; ++i) {
      // A lacing value below 255 ends a packet, and ended goes up just then. Values 255, 10, 30
      // end packet 0 at the second and packet 1 at the third, so both give this page's end; a
      // packet spread over pages counts where it ends.
      if (header[27 + i] < 255 && ended++ == packetIndex) {
        return static_cast<size_t>(info.offset) + info.size;
      }
    }
  }
  return 0;
}

}  // namespace support
