// info, packets, seek and decode.
#include "tools/ogghost/commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/ogghost/command_inputs.h"
#include "tools/ogghost/header_info.h"
#include "tools/ogghost/interrupt.h"
#include "tools/ogghost/output.h"
#include "tools/ogghost/plugin_calls.h"
#include "tools/ogghost/support_names.h"
#include "tools/ogghost/vorbis_decoder.h"
#include "tools/ogghost/wav_writer.h"

namespace ogghost {

namespace fs = std::filesystem;

namespace {

// The buffer size is known only from an open demuxer, so RunInfo has to create one before it can
// call this.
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
  // Second names and second durations are shown only where they differ from the first, here and in
  // the stream rows, so an extra value in the output means that the two fields disagree.
  if (d.name2 != d.name) table.Add({"second name", Quoted(d.name2)});
  table.Add({"duration", DurationText(d.duration)});
  if (!d.hasProgram) {
    table.Add({"program", "none"});
  } else {
    table.Add({"program", "duration " + DurationText(d.programDuration)});
  }
  table.Print();
  // With no streams the second table would be a bare heading, so it is left out.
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

// The six cells stand in the order of CostTable's columns after its unnamed first one. A counter
// added here needs a column there, at the same place.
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

// The index is whatever the caller counts; RunPackets counts from the first packet it reads, which
// after a seek is not the first of the file. A packet without a time shows "none" in place of the
// marker value.
void AddPacketRow(Table* table, int64_t index, const Packet& packet) {
  table->Add({std::to_string(index), std::to_string(packet.bytes.size()), TimeText(packet.time),
              packet.time == kNoTime ? "none" : std::to_string(packet.time),
              PacketKind(packet.bytes)});
}

// One link of a chained file: where its headers are among the packets, and
// what they say.
struct Link {
  // Counts every packet delivered before this one, headers and audio alike.
  int64_t firstPacket = 0;
  // Stays empty when the data or the link ends before a second header comes, or when
  // ReadHeaderInfo gives nothing for the two.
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
  // This is a second demuxer on the same host. RunInfo has closed its own and taken its counters
  // by now, so reading the whole file here does not enter the costs it prints.
  Demuxer demuxer(plugin, host);
  std::vector<Link> links;
  std::vector<Bytes> headers;
  Packet packet;
  for (int64_t index = 0; demuxer.Read(&packet); ++index) {
    const bool header = std::strcmp(PacketKind(packet.bytes), "header") == 0;
    // The kind is tested first, so the type byte is read only from a packet already known to be a
    // header.
    if (header && packet.bytes[0] == 1) {
      links.push_back({index, std::nullopt});
      headers.clear();
    }
    // Two headers are enough for ReadHeaderInfo. With headers at packets 0, 1 and 2 the link is
    // added at 0 and its details are read at 1; packet 2 finds the list full and is passed over. A
    // header before any identification header belongs to no link and is ignored.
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
  // The tests run left to right: the count and the emptiness check must pass before the first byte
  // is read.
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
  // The counters are taken right after each stage, here and after the demuxer is created, so that
  // the probe and the opening are reported apart.
  const HostCounters probeCost = host.TakeCounters();
  if (!description) Rejected(input);

  std::optional<Bytes> codecPrivate;
  HostCounters openCost;
  int32_t bufferSize = 0;
  {
    // The block closes this demuxer before ReadLinks opens another on the same host. The cost is
    // taken before CodecPrivate is called, so it covers creation alone.
    Demuxer demuxer(plugin, host);
    openCost = host.TakeCounters();
    bufferSize = demuxer.sampleBufferSize();
    codecPrivate = demuxer.CodecPrivate();
  }
  const std::vector<Bytes> headers = HeadersOf(codecPrivate);
  const std::optional<HeaderInfo> headerInfo = ReadHeaderInfo(headers);
  const std::vector<Link> links = ReadLinks(plugin, host);

  if (options.json) {
    // Null means that the plug-in gave no private data. Data that was given but could not be read
    // still makes an object, with its size and with null for the identification and the comments.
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
    // The JSON lists the links even when there is just one; the text output shows them only for
    // two or more.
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
    // Sizes of 30, 45 and 4000 bytes become "30 + 45 + 4000". An empty string after the loop means
    // that no headers were split out, which the next print reports in words.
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
  // Each row starts with the name of the call measured, which fills CostTable's unnamed column;
  // the six counter cells follow.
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
  // The seek comes before the first read, so the packets listed are those that follow the landing
  // point. Without a start time, landed keeps kNoTime and is not printed.
  if (seeking) landed = demuxer.Seek(target);

  Json packets = Json::array();
  Table table = PacketTable();
  Packet packet;
  int64_t count = 0;
  // The limit is tested before Read, so no packet is taken from the demuxer and then dropped. A
  // limit of 3 reads at counts 0, 1 and 2 and stops at 3; a limit of 0 reads nothing.
  while ((!limit || count < *limit) && demuxer.Read(&packet)) {
    if (options.json) {
      packets.push_back(PacketJson(count, packet));
    } else {
      AddPacketRow(&table, count, packet);
    }
    ++count;
  }

  if (options.json) {
    // The key is present in either case: null says that the listing began without a seek, which
    // differs from a seek to 0.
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
    // Dividing first keeps each target at or below the duration, so the product cannot overflow.
    // The quarter is truncated: a duration of 10 units gives 0, 2, 4, 6 and 8.
    for (int quarter = 0; quarter <= 4; ++quarter) targets.push_back(duration / 4 * quarter);
  }

  // One demuxer serves all the targets, so each seek starts from the state that the previous seek
  // and its packet reads left behind. The order of the targets can therefore affect the costs
  // shown.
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
    // Drops what was counted before this seek, which on the first round is the cost of opening.
    // The packets read after a seek are dropped in the same way below, so cost holds the seek
    // alone.
    host.TakeCounters();
    const Time100ns landed = demuxer.Seek(target);
    const HostCounters cost = host.TakeCounters();
    // Read before any packet is, so that the verdict concerns Seek and not the reads that follow
    // it.
    const bool modeRestored = host.mode() == FileHost::kInitialMode;
    Json after = Json::array();
    std::string afterText;
    Packet packet;
    int64_t shown = 0;
    // The count rises only after a successful Read, so a value below packetsAfter once the loop
    // ends means that the data ran out. With packetsAfter at 0 nothing is read and the cell stays
    // blank.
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

namespace {

// The file a link in another format than the first link's goes to: the
// output's name with the link's number (from 1) before its extension.
std::string NumberedOutput(const std::string& output, size_t link) {
  // For "out/a.wav" and link index 1 the result is "out/a.2.wav"; a name without an extension,
  // "out/a", gives "out/a.2".
  const fs::path path = fs::u8path(output);
  const std::string name =
      path.stem().u8string() + "." + std::to_string(link + 1) + path.extension().u8string();
  return (path.parent_path() / fs::u8path(name)).u8string();
}

// Throws Error when `output` is the file being decoded, which the rename at
// the end would replace.
void RefuseToOverwriteInput(const Input& input, const std::string& output) {
  std::error_code error;
  // The comparison is of the files themselves, so another spelling of the path or a link to the
  // input is caught too. An output that does not exist yet gives false or an error, and both let
  // the decode go on.
  if (fs::equivalent(fs::u8path(input.path), fs::u8path(output), error)) {
    throw Error("cannot write " + output + ": it is the file being decoded");
  }
}

struct DecodedLink {
  // Both stay 0 for a link that gave no PCM, as the sink fills them from the decoder at the link's
  // first samples.
  int rate = 0, channels = 0;
  int64_t frames = 0;
  // Stays 0, the main output, unless the link's format made the sink open another file.
  size_t output = 0;  // index into the outputs
};

int DecodeFile(const Options& options, const std::string& file, const std::string& output,
               const InterruptWatch& watch) {
  const Plugin plugin = LoadPlugin(options.plugin);
  const Input input = Resolve(file);
  FileHost host(input.path);
  const std::optional<DescriptionInfo> description = Probe(plugin, host);
  if (!description) Rejected(input);
  // A rate of 0 makes GranuleOfTime return -1 for every packet, so without a described stream the
  // decoder gets no granule positions.
  const int64_t timeRate = description->streams.empty() ? 0 : description->streams[0].sampleRate;

  Demuxer demuxer(plugin, host);
  const std::optional<Bytes> codecPrivate = demuxer.CodecPrivate();
  if (!codecPrivate) throw Error(input.label + ": the plug-in gives no codec private data");

  // Links in the first link's format go one after another into the output;
  // a link in another format goes to a file of its own, so that no WAV ever
  // mixes two formats.
  std::vector<std::unique_ptr<WavWriter>> outputs;
  std::vector<DecodedLink> links;
  // Called from within chain.Add and chain.Finish, both of which run after outputs[0] is in place;
  // the format comparison relies on that.
  auto sink = [&](size_t link, const VorbisDecoder& decoder, const std::vector<int16_t>& pcm) {
    if (link >= links.size()) {
      // The list may grow by more than one: if link 1 gave no PCM, the first samples of link 2
      // take it from one entry to three and leave entry 1 at its defaults.
      links.resize(link + 1);
      DecodedLink& added = links[link];
      added.rate = decoder.rate();
      added.channels = decoder.channels();
      // The comparison is with the first output only, so two later links that share some other
      // format still get a file each.
      if (added.rate != outputs[0]->rate() || added.channels != outputs[0]->channels()) {
        const std::string name = NumberedOutput(output, link);
        RefuseToOverwriteInput(input, name);
        outputs.push_back(std::make_unique<WavWriter>(name, added.rate, added.channels));
        added.output = outputs.size() - 1;
      }
    }
    DecodedLink& current = links[link];
    // The samples are interleaved: 2048 of them in two channels are 1024 frames.
    current.frames += static_cast<int64_t>(pcm.size()) / current.channels;
    outputs[current.output]->Write(pcm);
  };
  // Headers that libvorbis rejects throw here, before any WavWriter exists. The main output's
  // format also comes from this decoder.
  ChainDecoder chain(SplitXiphLacing(*codecPrivate), timeRate, sink);
  RefuseToOverwriteInput(input, output);
  outputs.push_back(
      std::make_unique<WavWriter>(output, chain.first().rate(), chain.first().channels()));

  Progress progress("decode", host.size(), true);
  Packet packet;
  while (demuxer.Read(&packet)) {
    watch.Check();
    chain.Add(packet.bytes, packet.time);
    progress.Update(host.position());
  }
  // This can still deliver PCM, and even open a new output, so it has to come before the writers
  // are closed.
  chain.Finish();
  progress.Done();
  // All the writers are closed before the first is published, so an error while closing one leaves
  // no output under its final name.
  for (const auto& wav : outputs) wav->Close();
  // The last look for an interrupt: past this point the loop publishes without checking, so a
  // signal does not raise Interrupted with half of the outputs in place.
  watch.Check();
  for (size_t i = 0; i < outputs.size(); ++i) {
    try {
      outputs[i]->Publish();
    } catch (const Error&) {
      // All the outputs or none.
      std::error_code ignored;
      // If the third output fails, i is 2 and outputs 0 and 1 are removed. Errors in removing are
      // ignored so that the bare throw passes on the failure to publish.
      for (size_t j = 0; j < i; ++j) fs::remove(fs::u8path(outputs[j]->path()), ignored);
      throw;
    }
  }
  // Links that gave no PCM still have their place.
  while (links.size() < chain.links()) links.emplace_back();

  // The frame and size figures at the top level are for this file alone, while the packet counts
  // cover the whole chain. Links written elsewhere appear under "links" and "outputs".
  const WavWriter& main = *outputs[0];
  if (options.json) {
    Json linksJson = Json::array();
    for (const DecodedLink& l : links) {
      linksJson.push_back(Json{{"sample_rate_hz", l.rate},
                               {"channels", l.channels},
                               {"frames", l.frames},
                               {"output", outputs[l.output]->path()}});
    }
    Json outputsJson = Json::array();
    for (const auto& wav : outputs) {
      outputsJson.push_back(Json{{"path", wav->path()},
                                 {"sample_rate_hz", wav->rate()},
                                 {"channels", wav->channels()},
                                 {"frames", wav->frames()},
                                 {"size_bytes", wav->bytes()}});
    }
    PrintJson(Json{{"file", input.label},
                   {"output", output},
                   {"sample_rate_hz", main.rate()},
                   {"channels", main.channels()},
                   {"frames", main.frames()},
                   {"packets", chain.packets()},
                   {"header_packets", chain.headerPackets()},
                   {"audio_packets", chain.audioPackets()},
                   {"rejected_packets", chain.rejectedPackets()},
                   {"size_bytes", main.bytes()},
                   {"links", linksJson},
                   {"outputs", outputsJson}});
    return kExitOk;
  }
  fmt::print("{}: {} packets, {} audio, {} rejected by libvorbis, {} link{}\n", input.label,
             chain.packets(), chain.audioPackets(), chain.rejectedPackets(), chain.links(),
             chain.links() == 1 ? "" : "s");
  for (size_t i = 0; i < outputs.size(); ++i) {
    const WavWriter& wav = *outputs[i];
    // The links in this file, runs of them as "2-40".
    std::vector<size_t> numbers;
    for (size_t l = 0; l < links.size(); ++l) {
      if (links[l].output == i) numbers.push_back(l + 1);
    }
    std::string which;
    // Each round takes one run of consecutive numbers. For 2, 3, 4 and 7 the first has n = 0 and
    // end = 2 and writes "2-4"; the second starts at n = 3 and adds ", 7".
    for (size_t n = 0; n < numbers.size();) {
      size_t end = n;
      while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) ++end;
      which += fmt::format("{}{}", which.empty() ? "" : ", ", numbers[n]);
      if (end > n) which += fmt::format("-{}", numbers[end]);
      n = end + 1;
    }
    // With a single link the list would say nothing new, so it is cleared and the line ends after
    // the size.
    if (chain.links() > 1) {
      which = fmt::format(", link{} {}", numbers.size() == 1 ? "" : "s", which);
    } else {
      which.clear();
    }
    fmt::print("{}: {} frames of {} Hz, {} channels, 16-bit PCM ({:.3f} s, {} bytes){}\n",
               wav.path(), wav.frames(), wav.rate(), wav.channels(),
               static_cast<double>(wav.frames()) / wav.rate(), wav.bytes(), which);
  }
  return kExitOk;
}

}  // namespace

int RunDecode(const Options& options, const std::string& file, const std::string& output) {
  // Declared outside the try block, so it is still alive while DecodeFile's writers are destroyed
  // and while the handler runs.
  const InterruptWatch watch;
  try {
    return DecodeFile(options, file, output, watch);
  } catch (const Interrupted& interrupted) {
    // Every file decode made is gone by now.
    std::fprintf(stderr, "ogghost: decode interrupted; nothing was written to %s\n",
                 output.c_str());
    // Ending by a signal skips the usual flushing at exit, so the message is pushed out first.
    std::fflush(stderr);
    EndBySignal(interrupted.signal());
  }
}

}  // namespace ogghost
