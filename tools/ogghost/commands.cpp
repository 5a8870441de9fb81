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
#include "tools/ogghost/header_info.h"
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
  // The same on every target: the plug-in's file name is not in it.
  return Json{
      {"formats", formats}, {"demuxers", demuxers}, {"sample_buffer_size_bytes", sampleBufferSize}};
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
                 {"bit/s", true},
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
                 std::to_string(s.channels), BitRateText(s.bitRate), BitRateText(s.bytesPerSecond),
                 std::to_string(s.bitsPerSample), duration});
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

// One link of a chained file: where its headers are among the packets, and
// what they say.
struct Link {
  int64_t firstPacket = 0;
  std::optional<HeaderInfo> headers;
};

Json HeaderInfoJson(const HeaderInfo& h) {
  Json j = Json{{"sample_rate_hz", h.rate}, {"channels", h.channels}};
  PutBitRate(&j, "upper_bit_rate", h.upperBitRate);
  PutBitRate(&j, "nominal_bit_rate", h.nominalBitRate);
  PutBitRate(&j, "lower_bit_rate", h.lowerBitRate);
  return j;
}

Json CommentsJson(const HeaderInfo& h) {
  return Json{{"vendor", h.vendor}, {"user_comments", h.comments}};
}

// Every packet the demuxer delivers, read for the links: each starts with a
// Vorbis identification header, and the two headers after it.
std::vector<Link> ReadLinks(const Plugin& plugin, FileHost& host) {
  Demuxer demuxer(plugin, host);
  std::vector<Link> links;
  std::vector<Bytes> headers;
  Packet packet;
  for (int64_t index = 0; demuxer.Read(&packet); ++index) {
    const bool header = std::strcmp(PacketKind(packet.bytes), "header") == 0;
    if (header && packet.bytes[0] == 1) {
      links.push_back({index, std::nullopt});
      headers.clear();
    }
    if (header && !links.empty() && headers.size() < 2) {
      headers.push_back(packet.bytes);
      if (headers.size() == 2) links.back().headers = ReadHeaderInfo(headers);
    }
  }
  return links;
}

std::string BitRatesText(const HeaderInfo& h) {
  return fmt::format("upper {}, nominal {}, lower {} bit/s", BitRateText(h.upperBitRate),
                     BitRateText(h.nominalBitRate), BitRateText(h.lowerBitRate));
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
  const std::optional<HeaderInfo> headerInfo = ReadHeaderInfo(headers);
  const std::vector<Link> links = ReadLinks(plugin, host);

  if (options.json) {
    Json codec = nullptr;
    if (codecPrivate) {
      Json sizes = Json::array();
      for (const Bytes& h : headers) sizes.push_back(h.size());
      codec = Json{{"size_bytes", codecPrivate->size()},
                   {"header_sizes_bytes", sizes},
                   {"codec", HeadersCodec(headers)},
                   {"identification", headerInfo ? HeaderInfoJson(*headerInfo) : Json(nullptr)},
                   {"comments", headerInfo ? CommentsJson(*headerInfo) : Json(nullptr)}};
    }
    Json linksJson = Json::array();
    for (const Link& link : links) {
      Json l = Json{{"first_packet", link.firstPacket}};
      l["identification"] = link.headers ? HeaderInfoJson(*link.headers) : Json(nullptr);
      l["vendor"] = link.headers ? Json(link.headers->vendor) : Json(nullptr);
      linksJson.push_back(l);
    }
    PrintJson(
        Json{{"file", input.label},
             {"size_bytes", host.size()},
             {"plugin", TablesJson(plugin, bufferSize)},
             {"description", DescriptionJson(*description)},
             {"codec_private", codec},
             {"links", linksJson},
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
  if (headerInfo) {
    fmt::print("  identification: {} Hz, {} channels; {}\n", headerInfo->rate, headerInfo->channels,
               BitRatesText(*headerInfo));
    fmt::print("  vendor {}\n", Quoted(headerInfo->vendor));
    for (const std::string& c : headerInfo->comments) fmt::print("  {}\n", c);
  }
  if (links.size() > 1) {
    fmt::print("\nchained: {} links in the packets\n", links.size());
    Table linkTable({{"link", true},
                     {"first packet", true},
                     {"rate", true},
                     {"channels", true},
                     {"nominal bit/s", true},
                     {"vendor"}},
                    "  ");
    for (size_t i = 0; i < links.size(); ++i) {
      const std::optional<HeaderInfo>& h = links[i].headers;
      linkTable.Add({std::to_string(i), std::to_string(links[i].firstPacket),
                     h ? fmt::format("{} Hz", h->rate) : "-", h ? std::to_string(h->channels) : "-",
                     h ? BitRateText(h->nominalBitRate) : "-", h ? Quoted(h->vendor) : "-"});
    }
    linkTable.Print();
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

int RunPackets(const Options& options, const std::string& file, std::optional<Time100ns> from,
               std::optional<int64_t> limit) {
  const Plugin plugin = LoadPlugin(options.plugin);
  const Input input = Resolve(file);
  FileHost host(input.path);
  if (!Probe(plugin, host)) Rejected(input);
  const bool seeking = from.has_value();
  const Time100ns target = seeking ? *from : 0;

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
      seek = Json{{"target_seconds", TimeJson(target)},
                  {"target_100ns", target},
                  {"landed_seconds", TimeJson(landed)},
                  {"landed_100ns", UnitsJson(landed)}};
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

int RunSeek(const Options& options, const std::string& file, const std::vector<Time100ns>& chosen,
            int64_t packetsAfter) {
  const Plugin plugin = LoadPlugin(options.plugin);
  const Input input = Resolve(file);
  FileHost host(input.path);
  const std::optional<DescriptionInfo> description = Probe(plugin, host);
  if (!description) Rejected(input);

  std::vector<Time100ns> targets = chosen;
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
      seeks.push_back(Json{{"target_seconds", TimeJson(target)},
                           {"target_100ns", target},
                           {"landed_seconds", TimeJson(landed)},
                           {"landed_100ns", UnitsJson(landed)},
                           {"cost", CountersJson(cost)},
                           {"mode_restored", modeRestored},
                           {"packets", after}});
    } else {
      table.Add({TimeText(target), TimeText(landed), std::to_string(cost.reads),
                 std::to_string(cost.bytes), std::to_string(cost.seeks),
                 modeRestored ? "kept" : "NOT RESTORED", afterText});
    }
  }
  if (options.json) {
    PrintJson(
        Json{{"file", input.label}, {"duration_seconds", description->duration}, {"seeks", seeks}});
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
                   {"sample_rate_hz", decoder.rate()},
                   {"channels", decoder.channels()},
                   {"frames", frames},
                   {"packets", packets},
                   {"audio_packets", audio},
                   {"rejected_packets", rejected},
                   {"size_bytes", wav.bytes()}});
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
