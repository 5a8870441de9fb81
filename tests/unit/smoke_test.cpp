// A real libvorbisenc file through the entries: described, read in full, the
// packets exactly what the encoder made.
#include <gtest/gtest.h>

#include "plugin/entries.h"
#include "testkit/library_test.h"
#include "testkit/memory_host.h"
#include "testkit/ogg_builder.h"
#include "testkit/recording_library.h"

namespace {

using namespace support;

class Smoke : public fixtures::LibraryTest {};

TEST_F(Smoke, ReadsEveryPacketOfARealFile) {
  const VorbisStream stream = EncodeVorbis({44100, 2, 3.0, 0.3f});
  MemoryHost host(MakeVorbisFile(stream).bytes);
  DemuxerHandle d = oggdemux::CreateDemuxer(host.Callbacks(), kOggFourCC, 0, 0);
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> buffer(kSampleBufferSize);
  MediaSample sample{};
  sample.buffer = buffer.data();
  // The demuxer hands out the three header packets like audio packets, so they stand first here,
  // in stream order.
  std::vector<Packet> expected = {stream.identification, stream.comment, stream.setup};
  expected.insert(expected.end(), stream.audio.begin(), stream.audio.end());
  size_t n = 0;
  // Any result but 1 ends the loop, so a read that stops early shows only in the count compared
  // afterwards. The check on n stops a surplus packet from indexing past the end of expected.
  while (oggdemux::ReadSample(d, &sample, 0) == 1) {
    ASSERT_LT(n, expected.size());
    ASSERT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + sample.length),
              expected[n].bytes)
        << n;
    ++n;
  }
  EXPECT_EQ(n, expected.size());
  // The handle has to be released first, as the count of live objects is expected to be 0 only
  // afterwards.
  oggdemux::ReleaseDemuxer(d);
  EXPECT_EQ(Library().Live(), 0);
}

}  // namespace
