// ogghost info: the plug-in's tables, the file's description, the codec
// private data and its headers, the links the packets show, and what
// opening cost.
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/file_host.h"
#include "support/host_counters.h"
#include "support/platform.h"
#include "support/plugin_loader.h"
#include "tools/ogghost/command_inputs.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/output.h"
#include "tools/ogghost/plugin_calls.h"
#include "tools/ogghost/vorbis_headers.h"

namespace ogghost {

namespace {

// One link of a chained file as the packets show it: where its headers are
// among the packets, and what they say.
struct InfoLink {
  // Counted from 0 over the packets delivered, header packets included.
  int64_t firstPacket = 0;
  // Empty when fewer than two header packets came before the next link or the end, or when
  // ReadHeaderInfo rejects the two.
  std::optional<HeaderInfo> headers;
};

// Everything info shows.
struct InfoFacts {
  // Not owned: the plug-in passed to CollectInfo must outlive these facts, because the tables are
  // read through this pointer when printing.
  const support::Plugin* plugin = nullptr;
  std::string label;
  int64_t size = 0;
  Description description;
  // Kept apart, so that the cost of recognising the file and the cost of opening it can be shown
  // as separate rows.
  support::HostCounters probeCost, openCost;
  int32_t bufferSize = 0;
  std::optional<Bytes> codecPrivate;
  std::vector<Bytes> headers;  // of the codec private data
  std::optional<HeaderInfo> headerInfo;
  std::vector<InfoLink> links;
};

// Every packet the demuxer delivers, read for the links: each starts with a
// Vorbis identification header, and the two headers after it.
std::vector<InfoLink> ReadLinks(const support::Plugin& plugin, support::FileHost& host) {
  Demuxer demuxer(plugin, host);
  std::vector<InfoLink> links;
  std::vector<Bytes> headers;
  DeliveredPacket packet;
  // The index advances for every packet, audio too. If identification headers arrive as packets 0
  // and 500, the result is two links with firstPacket 0 and 500.
  for (int64_t index = 0; demuxer.Read(&packet); ++index) {
    const bool header = IsVorbisHeader(packet.bytes);
    // The first byte of a Vorbis header packet is its type, and 1 is the identification header. It
    // opens a new link and drops the headers gathered for the one before, so a link cut short
    // cannot lend its packet to the next.
    if (header && packet.bytes[0] == 1) {
      links.push_back({index, std::nullopt});
      headers.clear();
    }
    // The identification packet just seen is stored here as the first of the pair. The setup
    // header finds the pair full and is passed over, and a header that comes before any
    // identification header is ignored, which keeps links.back() valid.
    if (header && !links.empty() && headers.size() < 2) {
      headers.push_back(packet.bytes);
      if (headers.size() == 2) links.back().headers = ReadHeaderInfo(headers);
    }
  }
  return links;
}

// The probe, the opening and every packet; throws support::Error when the
// plug-in rejects the file.
InfoFacts CollectInfo(const support::Plugin& plugin, const Input& input) {
  InfoFacts facts;
  facts.plugin = &plugin;
  facts.label = input.label;
  support::FileHost host(input.path);
  const std::optional<Description> description = Probe(plugin, host);
  // Taken before anything else uses the host, since a read in between would be charged to the
  // wrong step.
  facts.probeCost = host.TakeCounters();
  // Rejected has to leave by throwing: the next line reads the description without testing it
  // again.
  if (!description) Rejected(input);
  facts.description = *description;
  {
    // The counters are taken as soon as the demuxer exists, so whatever the two queries after it
    // read is not counted as opening. The block ends this demuxer before ReadLinks makes its own
    // on the same host.
    Demuxer demuxer(plugin, host);
    facts.openCost = host.TakeCounters();
    facts.bufferSize = demuxer.sampleBufferSize();
    facts.codecPrivate = demuxer.CodecPrivate();
  }
  facts.headers = HeadersOf(facts.codecPrivate);
  facts.headerInfo = ReadHeaderInfo(facts.headers);
  // Reads the file through to its last packet, so it must come after both costs are taken.
  facts.links = ReadLinks(plugin, host);
  facts.size = host.size();
  return facts;
}

// ---- JSON ------------------------------------------------------------------

Json TablesJson(const support::Plugin& plugin, int32_t sampleBufferSize) {
  // Started as an array, so that a plug-in without formats is written as an empty list.
  Json formats = Json::array();
  for (const FileFormatInfo* f : plugin.formats) {
    formats.push_back(Json{{"name", support::Utf8(f->name, kTableNameUnits)},
                           {"fourcc", support::FourCCText(f->fourcc)},
                           {"extensions", support::Utf8(f->extensions, kTableNameUnits)},
                           {"flags", f->flags}});
  }
  Json demuxers = Json::array();
  for (const DemuxerInfo* d : plugin.demuxers) {
    demuxers.push_back(Json{{"name", support::Utf8(d->name, kTableNameUnits)},
                            {"fourcc", support::FourCCText(d->fourcc)},
                            {"flags", d->flags}});
  }
  // The same on every target: the plug-in's file name is not in it.
  return Json{
      {"formats", formats}, {"demuxers", demuxers}, {"sample_buffer_size_bytes", sampleBufferSize}};
}

Json HeaderInfoJson(const HeaderInfo& h) {
  Json j = Json{{"sample_rate_hz", h.rate}, {"channels", h.channels}};
  // The rates go through PutBitRate and not straight into the object because 0 or below means not
  // set in the header.
  PutBitRate(&j, "upper_bit_rate", h.upperBitRate);
  PutBitRate(&j, "nominal_bit_rate", h.nominalBitRate);
  PutBitRate(&j, "lower_bit_rate", h.lowerBitRate);
  return j;
}

Json CodecPrivateJson(const InfoFacts& f) {
  // Null for the whole object means there is no private data. When there is some but its headers
  // could not be read, the object is still written, with identification and comments null, so a
  // reader can tell the two cases apart.
  if (!f.codecPrivate) return nullptr;
  Json sizes = Json::array();
  for (const Bytes& h : f.headers) sizes.push_back(h.size());
  Json comments = nullptr;
  if (f.headerInfo) {
    comments = Json{{"vendor", f.headerInfo->vendor}, {"user_comments", f.headerInfo->comments}};
  }
  return Json{{"size_bytes", f.codecPrivate->size()},
              {"header_sizes_bytes", sizes},
              {"codec", HeadersCodec(f.headers)},
              {"identification", f.headerInfo ? HeaderInfoJson(*f.headerInfo) : Json(nullptr)},
              {"comments", comments}};
}

Json InfoJson(const InfoFacts& f) {
  Json links = Json::array();
  for (const InfoLink& link : f.links) {
    Json l = Json{{"first_packet", link.firstPacket}};
    // A link whose headers were not read keeps its entry and its keys, with null values, so the
    // length of the list is still the number of links.
    l["identification"] = link.headers ? HeaderInfoJson(*link.headers) : Json(nullptr);
    l["vendor"] = link.headers ? Json(link.headers->vendor) : Json(nullptr);
    links.push_back(l);
  }
  return Json{{"file", f.label},
              {"size_bytes", f.size},
              {"plugin", TablesJson(*f.plugin, f.bufferSize)},
              {"description", DescriptionJson(f.description)},
              {"codec_private", CodecPrivateJson(f)},
              {"links", links},
              {"cost", {{"probe", CountersJson(f.probeCost)}, {"open", CountersJson(f.openCost)}}}};
}

// ---- text ------------------------------------------------------------------

void PrintTables(const support::Plugin& plugin, int32_t bufferSize) {
  fmt::print("plug-in {}\n", plugin.path);
  Table tables({{""}, {"name"}, {"code"}, {"extensions"}, {"flags", true}}, "  ");
  for (const FileFormatInfo* f : plugin.formats) {
    tables.Add({"format", Quoted(support::Utf8(f->name, kTableNameUnits)),
                "'" + support::FourCCText(f->fourcc) + "'",
                support::Utf8(f->extensions, kTableNameUnits), std::to_string(f->flags)});
  }
  for (const DemuxerInfo* d : plugin.demuxers) {
    // Demuxers have no extensions in this table; the empty cell keeps the flags under their own
    // heading.
    tables.Add({"demuxer", Quoted(support::Utf8(d->name, kTableNameUnits)),
                "'" + support::FourCCText(d->fourcc) + "'", "", std::to_string(d->flags)});
  }
  tables.Print();
  fmt::print("  sample buffer {} bytes\n\n", bufferSize);
}

void PrintDescription(const Description& d) {
  Table table({{""}, {""}}, "  ");
  table.Add({"format", fmt::format("'{}' {}", d.format, Quoted(d.name))});
  // The description carries some names and durations twice. The second is shown only where it
  // differs, here on its own row and in the stream table after a slash, so a disagreement stands
  // out.
  if (d.name2 != d.name) table.Add({"second name", Quoted(d.name2)});
  table.Add({"duration", DurationText(d.duration)});
  if (!d.hasProgram) {
    table.Add({"program", "none"});
  } else {
    table.Add({"program", "duration " + DurationText(d.programDuration)});
  }
  table.Print();
  // Without this, a file described with no streams would get a table of headings alone.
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
    const DescribedStream& s = d.streams[i];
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

std::string BitRatesText(const HeaderInfo& h) {
  return fmt::format("upper {}, nominal {}, lower {} bit/s", BitRateText(h.upperBitRate),
                     BitRateText(h.nominalBitRate), BitRateText(h.lowerBitRate));
}

void PrintCodecPrivate(const InfoFacts& f) {
  if (!f.codecPrivate) {
    fmt::print("\ncodec private data: none\n");
  } else {
    // Header sizes of 30, 60 and 4000 bytes read "30 + 60 + 4000". The string stays empty when the
    // private data gave no headers, and the line then says "not Xiph-laced".
    std::string sizes;
    for (const Bytes& h : f.headers) {
      sizes += (sizes.empty() ? "" : " + ") + std::to_string(h.size());
    }
    fmt::print("\ncodec private data {} bytes, {} headers {}\n", f.codecPrivate->size(),
               HeadersCodec(f.headers), sizes.empty() ? "not Xiph-laced" : sizes);
  }
  // Covers both a file without private data and one whose headers could not be parsed; the lines
  // above have already told them apart.
  if (!f.headerInfo) return;
  const HeaderInfo& h = *f.headerInfo;
  fmt::print("  identification: {} Hz, {} channels; {}\n", h.rate, h.channels, BitRatesText(h));
  fmt::print("  vendor {}\n", Quoted(h.vendor));
  for (const std::string& c : h.comments) fmt::print("  {}\n", c);
}

void PrintLinks(const std::vector<InfoLink>& links) {
  // A single link would only repeat the headers printed from the codec private data. The JSON
  // lists it all the same.
  if (links.size() <= 1) return;
  fmt::print("\nchained: {} links in the packets\n", links.size());
  Table table({{"link", true},
               {"first packet", true},
               {"rate", true},
               {"channels", true},
               {"nominal bit/s", true},
               {"vendor"}},
              "  ");
  for (size_t i = 0; i < links.size(); ++i) {
    const std::optional<HeaderInfo>& h = links[i].headers;
    // Dashes fill the cells of a link whose headers were not read, so its first packet is still
    // listed.
    table.Add({std::to_string(i), std::to_string(links[i].firstPacket),
               h ? fmt::format("{} Hz", h->rate) : "-", h ? std::to_string(h->channels) : "-",
               h ? BitRateText(h->nominalBitRate) : "-", h ? Quoted(h->vendor) : "-"});
  }
  table.Print();
}

std::vector<std::string> CostRow(const char* call, const support::HostCounters& c) {
  // The order of these cells must match the columns in PrintCost, since nothing but position ties
  // a number to its heading.
  return {call,
          std::to_string(c.reads),
          std::to_string(c.bytes),
          std::to_string(c.seeks),
          std::to_string(c.sizeQueries),
          std::to_string(c.modeExchanges),
          std::to_string(c.availabilityChecks)};
}

void PrintCost(const InfoFacts& f) {
  fmt::print("\nwhat opening cost\n");
  Table cost({{""},
              {"reads", true},
              {"bytes", true},
              {"seeks", true},
              {"GetSize", true},
              {"ExchangeMode", true},
              {"IsAvailable", true}},
             "  ");
  cost.Add(CostRow("GetFileInfo", f.probeCost));
  cost.Add(CostRow("CreateDemuxer", f.openCost));
  cost.Print();
}

void PrintInfo(const InfoFacts& f) {
  PrintTables(*f.plugin, f.bufferSize);
  fmt::print("file {} ({} bytes)\n", f.label, f.size);
  PrintDescription(f.description);
  PrintCodecPrivate(f);
  PrintLinks(f.links);
  PrintCost(f);
}

}  // namespace

Runner AddInfo(CLI::App* command) {
  // The parser fills this string after AddInfo has returned. The shared pointer copied into the
  // runner keeps it alive until then, and the runner reads it only when called. FILE is not marked
  // as required, so the string may still be empty when it reaches Resolve.
  auto file = std::make_shared<std::string>();
  command->add_option("FILE", *file, "an Ogg Vorbis file")->type_name("");
  return [file](const Options& options) {
    // Has to stay a local that is declared before the facts, which point to it, and that lives
    // until the record is printed.
    const support::Plugin plugin = support::LoadPlugin(options.plugin);
    const InfoFacts facts = CollectInfo(plugin, Resolve(*file));
    // Both output forms are handed over with the same facts, so the JSON and the text describe one
    // and the same reading of the file.
    PrintRecord(options.json, facts, InfoJson, PrintInfo);
    return kExitOk;
  };
}

}  // namespace ogghost
