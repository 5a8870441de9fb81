// The records the commands collect, as their JSON objects: a host's counted
// calls, the notes, the plug-in's description and one delivered packet.
#ifndef OGGHOST_RECORDS_H
#define OGGHOST_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_stream.h"
#include "hostkit/host_counters.h"
#include "tools/ogghost/notes.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"
#include "tools/ogghost/render/json.h"

namespace ogghost {

Json CountersJson(const support::HostCounters& counters);
// Notes as info and verify give them: [{"kind": ..., "text": ...}, ...].
Json NotesJson(const std::vector<FileNote>& notes);
Json DescriptionJson(const Description& description);
// What a listing shows of one delivered packet: its place in the listing,
// length, time (kNoTime: none) and PacketKind.
struct PacketRow {
  int64_t index = 0;
  size_t length = 0;
  Time100ns time = kNoTime;
  const char* kind = "other";
};
PacketRow RowOf(int64_t index, const DeliveredPacket& packet);
Json PacketJson(const PacketRow& row);

}  // namespace ogghost

#endif  // OGGHOST_RECORDS_H
