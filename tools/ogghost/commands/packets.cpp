// ogghost packets: one row per packet the demuxer delivers, from byte 0 or
// after a seek, up to a limit.
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/file_host.h"
#include "hostkit/plugin_loader.h"
#include "tools/ogghost/cli/command_inputs.h"
#include "tools/ogghost/cli/command_line.h"
#include "tools/ogghost/commands/commands.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"
#include "tools/ogghost/render/output.h"

namespace ogghost {

namespace {

struct PacketsFacts {
  std::string label;
  std::optional<Time100ns> from;  // the seek's target, when there was one
  Time100ns landed = kNoTime;     // where it settled
  std::optional<int64_t> limit;
  std::vector<PacketRow> packets;
};

// Throws support::Error when the plug-in rejects the file.
PacketsFacts CollectPackets(const support::Plugin& plugin, const Input& input,
                            std::optional<Time100ns> from, std::optional<int64_t> limit) {
  PacketsFacts facts{input.label, from, kNoTime, limit, {}};
  support::FileHost host(input.path);
  if (!Probe(plugin, host)) Rejected(input);
  Demuxer demuxer(plugin, host);
  if (from) facts.landed = demuxer.Seek(*from);
  DeliveredPacket packet;
  for (int64_t count = 0; (!limit || count < *limit) && demuxer.Read(&packet); ++count) {
    facts.packets.push_back(RowOf(count, packet));
  }
  return facts;
}

Json PacketsJson(const PacketsFacts& f) {
  Json seek = nullptr;
  if (f.from) {
    seek = Json{{"target_seconds", TimeJson(*f.from)},
                {"target_100ns", *f.from},
                {"landed_seconds", TimeJson(f.landed)},
                {"landed_100ns", UnitsJson(f.landed)}};
  }
  Json packets = Json::array();
  for (const PacketRow& row : f.packets) packets.push_back(PacketJson(row));
  return Json{{"file", f.label},
              {"from", seek},
              {"limit", f.limit ? Json(*f.limit) : Json(nullptr)},
              {"count", f.packets.size()},
              {"packets", packets}};
}

void PrintPackets(const PacketsFacts& f) {
  fmt::print("file {}\n", TerminalText(f.label));
  if (f.from) {
    fmt::print("from {} s: SeekTime landed at {}\n", TimeText(*f.from), TimeText(f.landed));
  }
  Table table({{"index", true}, {"length", true}, {"seconds", true}, {"100 ns", true}, {"kind"}});
  for (const PacketRow& row : f.packets) {
    table.Add({std::to_string(row.index), std::to_string(row.length), TimeText(row.time),
               row.time == kNoTime ? "none" : std::to_string(row.time), row.kind});
  }
  table.Print();
  fmt::print("{}\n", CountOf(static_cast<int64_t>(f.packets.size()), "packet"));
}

}  // namespace

Runner AddPackets(CLI::App* command) {
  struct Arguments {
    std::string file, from;
    std::optional<int64_t> limit;
  };
  auto a = std::make_shared<Arguments>();
  command->add_option("FILE", a->file, "an Ogg Vorbis file")->check(NotEmpty())->type_name("");
  CLI::Option* from =
      command->add_option("--from", a->from, "seek to SECONDS first")->type_name("SECONDS");
  command->add_option("--limit", a->limit, "stop after N packets")->check(Count(0))->type_name("N");
  return [a, from](const Options& options) {
    std::optional<Time100ns> start;
    if (from->count() > 0) {
      start = ParseTime(a->from, "--from");
      if (!start) throw UsageError("--from: '" + a->from + "' is not a time in seconds");
    }
    const support::Plugin plugin = support::LoadPlugin(options.plugin);
    const PacketsFacts facts = CollectPackets(plugin, Resolve(a->file), start, a->limit);
    PrintRecord(options.json, facts, PacketsJson, PrintPackets);
    return kExitOk;
  };
}

}  // namespace ogghost
