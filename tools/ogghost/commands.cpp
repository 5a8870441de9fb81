// info, packets, seek and decode.
#include "tools/ogghost/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "tools/ogghost/command_inputs.h"
#include "tools/ogghost/error.h"
#include "tools/ogghost/file_host.h"
#include "tools/ogghost/output.h"
#include "tools/ogghost/platform.h"
#include "tools/ogghost/plugin_calls.h"
#include "tools/ogghost/plugin_loader.h"
#include "tools/ogghost/vorbis_decoder.h"

namespace ogghost {

namespace {

Json TablesJson(const Plugin& plugin, int32_t sampleBufferSize) {
  Json formats = Json::array();
  for (const FileFormatInfo* f : plugin.formats) {
    formats.push_back(Json{{"name", Utf8(f->name, kTableNameUnits)},
                           {"fourcc", FourCCText(f->fourcc)},
                           {"extensions", Utf8(f->extensions, kTableNameUnits)},
                           {"flags", f->flags}});
  }
  Json demuxers = Json::array();
  for (const DemuxerInfo* d : plugin.demuxers) {
    demuxers.push_back(Json{{"name", Utf8(d->name, kTableNameUnits)},
                            {"fourcc", FourCCText(d->fourcc)},
                            {"flags", d->flags}});
  }
  return Json{{"formats", formats}, {"demuxers", demuxers}, {"sampleBufferSize", sampleBufferSize}};
}

void PrintDescription(const DescriptionInfo& d) {
  Table table({{""}, {""}}, "  ");
  table.Add({"format", fmt::format("'{}' {}", d.format, Quoted(d.name))});
  if (d.name2 != d.name) table.Add({"second name", Quoted(d.name2)});
  table.Add({"duration", DurationText(d.duration)});
  if (!d.hasProgram) {
    table.Add({"program", "none"});
  } else {
    table.Add({"program", "duration " + DurationText(d.programDuration)});
  }
  table.Print();
  if (d.streams.empty()) return;
  Table streams({{"stream"},
                 {"codec"},
                 {"name"},
                 {"rate", true},
                 {"channels", true},
                 {"bit rate", true},
                 {"bytes/s", true},
                 {"bits", true},
                 {"duration", true}},
                "  ");
  for (size_t i = 0; i < d.streams.size(); ++i) {
    const StreamInfo& s = d.streams[i];
    std::string name = Quoted(s.name);
    if (s.name2 != s.name) name += " / " + Quoted(s.name2);
    std::string duration = DurationText(s.duration);
    if (s.duration2 != s.duration) duration += " / " + DurationText(s.duration2);
    streams.Add({std::to_string(i), s.codec, name, fmt::format("{} Hz", s.sampleRate),
                 std::to_string(s.channels), fmt::format("{} bit/s", s.bitRate),
                 std::to_string(s.bytesPerSecond), std::to_string(s.bitsPerSample), duration});
  }
  streams.Print();
}

std::vector<std::string> CounterCells(const HostCounters& c) {
  return {std::to_string(c.reads),         std::to_string(c.bytes),
          std::to_string(c.seeks),         std::to_string(c.sizeQueries),
          std::to_string(c.modeExchanges), std::to_string(c.availabilityChecks)};
}

Table CostTable() {
  return Table({{""},
                {"reads", true},
                {"bytes", true},
                {"seeks", true},
                {"GetSize", true},
                {"ExchangeMode", true},
                {"IsAvailable", true}},
               "  ");
}

Table PacketTable() {
  return Table({{"index", true}, {"length", true}, {"seconds", true}, {"100 ns", true}, {"kind"}});
}

void AddPacketRow(Table* table, int64_t index, const Packet& packet) {
  table->Add({std::to_string(index), std::to_string(packet.bytes.size()), TimeText(packet.time),
              packet.time == kNoTime ? "none" : std::to_string(packet.time),
              PacketKind(packet.bytes)});
}

// The codec the headers in codec private data are for.
const char* HeadersCodec(const std::vector<Bytes>& headers) {
  const bool vorbis = headers.size() == 3 && !headers[0].empty() && headers[0][0] == 1 &&
                      std::strcmp(PacketKind(headers[0]), "header") == 0;
  return vorbis ? "Vorbis" : "unknown";
}

}  // namespace

int RunInfo(const Options& options, const std::string& file) {
  const Plugin plugin = LoadPlugin(options.plugin);
  const Input input = Resolve(file);
  FileHost host(input.path);
  const std::optional<DescriptionInfo> description = Probe(plugin, host);
  const HostCounters probeCost = host.TakeCounters();
  if (!description) Rejected(input);

  std::optional<Bytes> codecPrivate;
  HostCounters openCost;
  int32_t bufferSize = 0;
  {
    Demuxer demuxer(plugin, host);
    openCost = host.TakeCounters();
    bufferSize = demuxer.sampleBufferSize();
    codecPrivate = demuxer.CodecPrivate();
  }
  const std::vector<Bytes> headers = HeadersOf(codecPrivate);

  if (options.json) {
    Json codec = nullptr;
    if (codecPrivate) {
      Json sizes = Json::array();
      for (const Bytes& h : headers) sizes.push_back(h.size());
      codec = Json{
          {"size", codecPrivate->size()}, {"headers", sizes}, {"codec", HeadersCodec(headers)}};
    }
    PrintJson(
        Json{{"file", input.label},
             {"size", host.size()},
             {"plugin", TablesJson(plugin, bufferSize)},
             {"description", DescriptionJson(*description)},
             {"codecPrivate", codec},
             {"cost", {{"probe", CountersJson(probeCost)}, {"open", CountersJson(openCost)}}}});
    return kExitOk;
  }

  fmt::print("plug-in {}\n", plugin.path);
  Table tables({{""}, {"name"}, {"code"}, {"extensions"}, {"flags", true}}, "  ");
  for (const FileFormatInfo* f : plugin.formats) {
    tables.Add({"format", Quoted(Utf8(f->name, kTableNameUnits)), "'" + FourCCText(f->fourcc) + "'",
                Utf8(f->extensions, kTableNameUnits), std::to_string(f->flags)});
  }
  for (const DemuxerInfo* d : plugin.demuxers) {
    tables.Add({"demuxer", Quoted(Utf8(d->name, kTableNameUnits)),
                "'" + FourCCText(d->fourcc) + "'", "", std::to_string(d->flags)});
  }
  tables.Print();
  fmt::print("  sample buffer {} bytes\n\n", bufferSize);

  fmt::print("file {} ({} bytes)\n", input.label, host.size());
  PrintDescription(*description);
  if (!codecPrivate) {
    fmt::print("\ncodec private data: none\n");
  } else {
    std::string sizes;
    for (const Bytes& h : headers) sizes += (sizes.empty() ? "" : " + ") + std::to_string(h.size());
    fmt::print("\ncodec private data {} bytes, {} headers {}\n", codecPrivate->size(),
               HeadersCodec(headers), sizes.empty() ? "not Xiph-laced" : sizes);
  }
  fmt::print("\nwhat opening cost\n");
  Table cost = CostTable();
  std::vector<std::string> probeRow = {"GetFileInfo"}, openRow = {"CreateDemuxer"};
  for (const std::string& cell : CounterCells(probeCost)) probeRow.push_back(cell);
  for (const std::string& cell : CounterCells(openCost)) openRow.push_back(cell);
  cost.Add(probeRow);
  cost.Add(openRow);
  cost.Print();
  return kExitOk;
}

int RunPackets(const Options& options, const std::string& file, std::optional<double> from,
               std::optional<int64_t> limit) {
  const Plugin plugin = LoadPlugin(options.plugin);
  const Input input = Resolve(file);
  FileHost host(input.path);
  if (!Probe(plugin, host)) Rejected(input);
  const bool seeking = from.has_value();
  const Time100ns target = seeking ? FromSeconds(*from) : 0;

  Demuxer demuxer(plugin, host);
  Time100ns landed = kNoTime;
  if (seeking) landed = demuxer.Seek(target);

  Json packets = Json::array();
  Table table = PacketTable();
  Packet packet;
  int64_t count = 0;
  while ((!limit || count < *limit) && demuxer.Read(&packet)) {
    if (options.json) {
      packets.push_back(PacketJson(count, packet));
    } else {
      AddPacketRow(&table, count, packet);
    }
    ++count;
  }

  if (options.json) {
    Json seek = nullptr;
    if (seeking) {
      seek = Json{{"target", TimeJson(target)},
                  {"target100ns", target},
                  {"landed", TimeJson(landed)},
                  {"landed100ns", landed == kNoTime ? Json(nullptr) : Json(landed)}};
    }
    PrintJson(Json{{"file", input.label},
                   {"from", seek},
                   {"limit", limit ? Json(*limit) : Json(nullptr)},
                   {"count", count},
                   {"packets", packets}});
    return kExitOk;
  }
  fmt::print("file {}\n", input.label);
  if (seeking) fmt::print("from {} s: SeekTime landed at {}\n", TimeText(target), TimeText(landed));
  table.Print();
  fmt::print("{} packets\n", count);
  return kExitOk;
}

int RunSeek(const Options& options, const std::string& file, const std::vector<double>& seconds,
            int64_t packetsAfter) {
  const Plugin plugin = LoadPlugin(options.plugin);
  const Input input = Resolve(file);
  FileHost host(input.path);
  const std::optional<DescriptionInfo> description = Probe(plugin, host);
  if (!description) Rejected(input);

  std::vector<Time100ns> targets;
  for (double s : seconds) targets.push_back(FromSeconds(s));
  if (targets.empty()) {
    const Time100ns duration = FromSeconds(description->duration);
    for (int quarter = 0; quarter <= 4; ++quarter) targets.push_back(duration / 4 * quarter);
  }

  Demuxer demuxer(plugin, host);
  Json seeks = Json::array();
  Table table({{"target", true},
               {"landed", true},
               {"reads", true},
               {"bytes", true},
               {"seeks", true},
               {"mode"},
               {"next packets (length, time)"}});
  for (Time100ns target : targets) {
    host.TakeCounters();
    const Time100ns landed = demuxer.Seek(target);
    const HostCounters cost = host.TakeCounters();
    const bool modeRestored = host.mode() == FileHost::kInitialMode;
    Json after = Json::array();
    std::string afterText;
    Packet packet;
    int64_t shown = 0;
    for (; shown < packetsAfter && demuxer.Read(&packet); ++shown) {
      after.push_back(PacketJson(shown, packet));
      if (!afterText.empty()) afterText += ", ";
      afterText += std::to_string(packet.bytes.size());
      if (packet.time != kNoTime) afterText += " @ " + TimeText(packet.time);
    }
    if (shown < packetsAfter) afterText += afterText.empty() ? "end of data" : ", end of data";
    host.TakeCounters();
    if (options.json) {
      seeks.push_back(Json{{"target", TimeJson(target)},
                           {"target100ns", target},
                           {"landed", TimeJson(landed)},
                           {"landed100ns", landed == kNoTime ? Json(nullptr) : Json(landed)},
                           {"cost", CountersJson(cost)},
                           {"modeRestored", modeRestored},
                           {"packets", after}});
    } else {
      table.Add({TimeText(target), TimeText(landed), std::to_string(cost.reads),
                 std::to_string(cost.bytes), std::to_string(cost.seeks),
                 modeRestored ? "kept" : "NOT RESTORED", afterText});
    }
  }
  if (options.json) {
    PrintJson(Json{{"file", input.label}, {"duration", description->duration}, {"seeks", seeks}});
    return kExitOk;
  }
  fmt::print("file {} ({} s)\n", input.label, fmt::format("{:.3f}", description->duration));
  table.Print();
  return kExitOk;
}

int RunDecode(const Options& options, const std::string& file, const std::string& output) {
  const Plugin plugin = LoadPlugin(options.plugin);
  const Input input = Resolve(file);
  FileHost host(input.path);
  if (!Probe(plugin, host)) Rejected(input);

  Demuxer demuxer(plugin, host);
  const std::optional<Bytes> codecPrivate = demuxer.CodecPrivate();
  if (!codecPrivate) throw Error(input.label + ": the plug-in gives no codec private data");
  VorbisDecoder decoder(SplitXiphLacing(*codecPrivate));
  WavWriter wav(output, decoder.rate(), decoder.channels());

  Progress progress("decode", host.size(), true);
  Packet packet;
  std::vector<int16_t> pcm;
  int64_t packets = 0, audio = 0, rejected = 0, frames = 0;
  while (demuxer.Read(&packet)) {
    ++packets;
    if (std::strcmp(PacketKind(packet.bytes), "header") == 0) continue;
    ++audio;
    pcm.clear();
    if (!decoder.Decode(packet.bytes, &pcm)) ++rejected;
    frames += static_cast<int64_t>(pcm.size()) / decoder.channels();
    wav.Write(pcm);
    progress.Update(host.position());
  }
  progress.Done();
  wav.Close();

  if (options.json) {
    PrintJson(Json{{"file", input.label},
                   {"output", output},
                   {"sampleRate", decoder.rate()},
                   {"channels", decoder.channels()},
                   {"frames", frames},
                   {"packets", packets},
                   {"audioPackets", audio},
                   {"rejectedPackets", rejected},
                   {"bytes", wav.bytes()}});
    return kExitOk;
  }
  fmt::print("{}: {} packets, {} audio, {} rejected by libvorbis\n", input.label, packets, audio,
             rejected);
  fmt::print("{}: {} frames of {} Hz, {} channels, 16-bit PCM ({:.3f} s, {} bytes)\n", output,
             frames, decoder.rate(), decoder.channels(),
             static_cast<double>(frames) / decoder.rate(), wav.bytes());
  return kExitOk;
}

}  // namespace ogghost
