/*
 * Builds the JSON form of what the commands collect. Each function is a plain mapping from a
 * struct to an object and changes nothing it is given. Values that are not set become null and
 * keep their member, so the set of keys stays the same from record to record.
 */
#include "tools/ogghost/records.h"

#include "oracle/vorbis_headers.h"

namespace ogghost {

Json CountersJson(const support::HostCounters& c) {
  return Json{{"reads", c.reads},
              {"bytes", c.bytes},
              {"seeks", c.seeks},
              {"size_queries", c.sizeQueries},
              {"mode_exchanges", c.modeExchanges},
              {"availability_checks", c.availabilityChecks}};
}

Json NotesJson(const std::vector<FileNote>& notes) {
  // An empty list of notes stays an array this way; a default Json would be null.
  Json out = Json::array();
  for (const FileNote& note : notes) out.push_back(Json{{"kind", note.kind}, {"text", note.text}});
  return out;
}

Json DescriptionJson(const Description& d) {
  Json streams = Json::array();
  for (const DescribedStream& s : d.streams) {
    Json stream = Json{{"codec", s.codec},
                       {"name", s.name},
                       {"name2", s.name2},
                       {"duration_seconds", s.duration},
                       {"duration2_seconds", s.duration2},
                       {"sample_rate_hz", s.sampleRate},
                       {"channels", s.channels}};
    // A bit rate of 0 gives a null bit_rate_bps beside a bit_rate_raw of 0.
    PutBitRate(&stream, "bit_rate", s.bitRate);
    // Derived from the bit rate: not set when it is not.
    stream["bytes_per_second"] = s.bytesPerSecond > 0 ? Json(s.bytesPerSecond) : Json(nullptr);
    stream["bits_per_sample"] = s.bitsPerSample;
    streams.push_back(stream);
  }
  Json program = nullptr;
  // The streams appear inside the program, so they are left out when there is none.
  if (d.hasProgram) program = Json{{"duration_seconds", d.programDuration}, {"streams", streams}};
  return Json{{"format", d.format},
              {"name", d.name},
              {"name2", d.name2},
              {"duration_seconds", d.duration},
              {"program", program}};
}

// The index is the caller's count, as the packet itself does not know its place.
PacketRow RowOf(int64_t index, const DeliveredPacket& packet) {
  return PacketRow{index, packet.bytes.size(), packet.time, PacketKind(packet.bytes)};
}

// A time of 15000000 units appears as 1.5 seconds and as 15000000.
Json PacketJson(const PacketRow& row) {
  return Json{{"index", row.index},
              {"length_bytes", row.length},
              {"time_seconds", TimeJson(row.time)},
              {"time_100ns", UnitsJson(row.time)},
              {"kind", row.kind}};
}

}  // namespace ogghost
