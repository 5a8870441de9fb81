// ogghost info's text: the plug-in's tables, the description, the codec
// private data, the streams and links, the total, the notes and the cost.
#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "hostkit/host_counters.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_loader.h"
#include "oracle/page_scan.h"
#include "oracle/vorbis_headers.h"
#include "tools/ogghost/commands/info.h"
#include "tools/ogghost/notes.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"
#include "tools/ogghost/plugin_host/rejection.h"
#include "tools/ogghost/render/table.h"
#include "tools/ogghost/render/time.h"
#include "tools/ogghost/text/text.h"

namespace ogghost {

namespace {

// Formats and demuxers share one table, told apart by the first column; a demuxer row leaves the
// extensions cell empty. CollectInfo sets bufferSize only once a demuxer has been opened, so a
// rejected file still gets the tables but no sample buffer line.
void PrintTables(const support::Plugin& plugin, const std::optional<int32_t>& bufferSize) {
  fmt::print("plug-in {}\n", TerminalText(plugin.path));
  Table tables({{""}, {"name"}, {"code"}, {"extensions"}, {"flags", true}}, "  ");
  for (const FileFormatInfo* f : plugin.formats) {
    tables.Add({"format", Quoted(support::Utf8(f->name, kTableNameUnits)),
                "'" + support::FourCCText(f->fourcc) + "'",
                support::Utf8(f->extensions, kTableNameUnits), std::to_string(f->flags)});
  }
  for (const DemuxerInfo* d : plugin.demuxers) {
    tables.Add({"demuxer", Quoted(support::Utf8(d->name, kTableNameUnits)),
                "'" + support::FourCCText(d->fourcc) + "'", "", std::to_string(d->flags)});
  }
  tables.Print();
  if (bufferSize) fmt::print("  sample buffer {}\n", CountOf(*bufferSize, "byte"));
  fmt::print("\n");
}

// The second name and second duration are shown only where they differ from the first, so a row
// with a "/" marks a description that disagrees with itself.
void PrintDescription(const Description& d) {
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
  // The stream number here counts from 0, while the links in PrintStreams and PrintLinks count
  // from 1.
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

// "2 channels (stereo)", "1 channel (mono)", "9 channels".
std::string ChannelsText(int channels) {
  // ChannelLayout gives null for a count it has no name for. The parenthesis is built only after
  // that test, since fmt throws on a null C string.
  const char* layout = ChannelLayout(channels);
  return fmt::format("{} channel{}{}", channels, channels == 1 ? "" : "s",
                     layout != nullptr ? fmt::format(" ({})", layout) : std::string());
}

std::string BitRatesText(const HeaderInfo& h) {
  return fmt::format("upper {}, nominal {}, lower {} bit/s", BitRateText(h.upperBitRate),
                     BitRateText(h.nominalBitRate), BitRateText(h.lowerBitRate));
}

// What a packet of the codec private data is, in a few words.
std::string HeaderName(const Bytes& packet) {
  static const char* const kVorbis[] = {"a Vorbis identification header", "a Vorbis comment header",
                                        "a Vorbis setup header"};
  // Types 1, 3 and 5 halve to the indexes 0, 1 and 2. The bound of 5 keeps the index within the
  // three names, and IsVorbisHeader is asked first so that packet[0] is read only of a packet it
  // accepted.
  if (IsVorbisHeader(packet) && packet[0] <= 5) return kVorbis[packet[0] / 2];
  // A Theora header has the top bit of its first byte set and then the six letters "theora". The
  // size test must come first: it keeps packet[0] and the range up to begin() + 7 inside the
  // packet.
  if (packet.size() >= 7 && (packet[0] & 0x80) != 0 &&
      std::string(packet.begin() + 1, packet.begin() + 7) == "theora") {
    return "a Theora header";
  }
  return "a packet that is no Vorbis header";
}

// Three cases are kept apart: no private data at all, data that did not split into headers (an
// empty list, shown as "not Xiph-laced"), and data with its header sizes.
void PrintCodecPrivate(const InfoFacts& f) {
  if (!f.codecPrivate) {
    fmt::print("\ncodec private data: none\n");
  } else {
    std::string sizes;
    for (const Bytes& h : f.headers) {
      // The separator goes before every size but the first: 30, 45 and 3900 give "30 + 45 + 3900".
      sizes += (sizes.empty() ? "" : " + ") + std::to_string(h.size());
    }
    fmt::print("\ncodec private data {}, {} headers {}\n",
               CountOf(static_cast<int64_t>(f.codecPrivate->size()), "byte"),
               HeadersCodec(f.headers), sizes.empty() ? "not Xiph-laced" : sizes);
    // The test for exactly three headers also keeps the three indexes below in range. HeadersCodec
    // gives a C string, so it is wrapped in std::string to compare the text and not the pointers.
    if (f.headers.size() == 3 && std::string(HeadersCodec(f.headers)) != "Vorbis") {
      // A multiplexed file's capture takes the packets after the last
      // beginning-of-stream packet, whatever their stream.
      fmt::print(
          "  not the three Vorbis headers a decoder needs: {}, {} and {}; the host's "
          "decoder cannot start with them\n",
          HeaderName(f.headers[0]), HeaderName(f.headers[1]), HeaderName(f.headers[2]));
    }
  }
  // Only the vendor is printed from here on; the comments are left to PrintLinks, which shows them
  // for each link.
  if (!f.headerInfo) return;
  const HeaderInfo& h = *f.headerInfo;
  fmt::print("  identification: {} Hz, {}; {}\n", h.rate, ChannelsText(h.channels),
             BitRatesText(h));
  fmt::print("  vendor {}\n", Quoted(TerminalText(h.vendor)));
}

// These rows come from the file's own pages and not from the plug-in, so they are printed for a
// rejected file too.
void PrintStreams(const std::vector<support::StreamFacts>& streams) {
  fmt::print("\nlogical streams\n");
  if (streams.empty()) {
    fmt::print("  none\n");
    return;
  }
  Table table({{"link", true},
               {"serial"},
               {"codec"},
               {"pages", true},
               {"rate", true},
               {"channels", true},
               {"duration", true}},
              "  ");
  for (const support::StreamFacts& s : streams) {
    // StreamDuration gives kNoTime for a Vorbis stream, so its cell is "-" here and its duration
    // stands in PrintLinks instead.
    const Time100ns duration = StreamDuration(s);
    table.Add({std::to_string(s.link + 1), SerialText(s.serial), support::CodecName(s.codec),
               std::to_string(s.pages), s.rate > 0 ? std::to_string(s.rate) : "-",
               s.channels > 0 ? std::to_string(s.channels) : "-",
               duration != kNoTime ? DurationText(Seconds(duration)) : "-"});
  }
  table.Print();
}

// Each link's Vorbis stream: its layout, samples and duration, then its
// vendor and comments.
void PrintLinks(const std::vector<InfoLink>& links) {
  for (size_t i = 0; i < links.size(); ++i) {
    // The pointer leads into the linkList of the same InfoFacts, which must outlive this call. A
    // copied InfoFacts would still point into the original's list.
    const support::LinkFacts& l = *links[i].pages;
    fmt::print("\nlink {} at byte {}: ", i + 1, l.offset);
    // The line begun above has no newline yet, so each branch has to end it. A link may have no
    // Vorbis stream, a Vorbis stream whose headers could not be read, or both serial and headers;
    // only the last has anything more to show.
    if (!l.vorbisSerial) {
      fmt::print("no Vorbis stream\n");
      continue;
    }
    if (!l.vorbis) {
      fmt::print("Vorbis headers that libvorbis does not take\n");
      continue;
    }
    const HeaderInfo& h = *l.vorbis;
    // Frames and duration are tested separately: FramesTime gives kNoTime for a known frame count
    // when the rate is not positive or the time is beyond its limit.
    fmt::print("{} Hz, {}, {}, {}\n", h.rate, ChannelsText(h.channels),
               l.frames >= 0 ? CountOf(l.frames, "frame") : "unknown frames",
               links[i].duration != kNoTime ? DurationText(Seconds(links[i].duration))
                                            : "duration unknown");
    fmt::print("  vendor {}\n", Quoted(TerminalText(h.vendor)));
    for (const std::string& c : h.comments) fmt::print("  {}\n", TerminalText(c));
  }
}

// TimeLinks leaves the duration at kNoTime when there is no Vorbis link or when one has no known
// duration. The link count includes links without a Vorbis stream, which add nothing to the total.
// A total of zero is a known duration but has no bit rate, as the rate divides by it.
void PrintTotal(const InfoFacts& f) {
  if (f.duration == kNoTime) {
    fmt::print("\ntotal duration unknown\n");
    return;
  }
  fmt::print("\ntotal {} in {}, {}\n", DurationText(Seconds(f.duration)),
             CountOf(static_cast<int64_t>(f.links.size()), "link"),
             f.bitRate ? fmt::format("{} bit/s on average", *f.bitRate) : "no average bit rate");
}

void PrintNotes(const std::vector<FileNote>& notes) {
  if (notes.empty()) return;
  fmt::print("\nnotes\n");
  for (const FileNote& note : notes) {
    // A note's text names its kind first, as verify shows it.
    const bool named = note.text.rfind(note.kind + ":", 0) == 0;
    // The search from position 0 matches only at the very start, so a kind mentioned later in the
    // text does not count. With kind "gap", the text "gap: x" is printed as it is, and "x" becomes
    // "gap: x".
    fmt::print("  {}{}\n", named ? "" : note.kind + ": ", TerminalText(note.text));
  }
}

// The cells must stay in the order of the columns in PrintCost; a new counter needs a change in
// both.
std::vector<std::string> CostRow(const char* call, const support::HostCounters& c) {
  return {call,
          std::to_string(c.reads),
          std::to_string(c.bytes),
          std::to_string(c.seeks),
          std::to_string(c.sizeQueries),
          std::to_string(c.modeExchanges),
          std::to_string(c.availabilityChecks)};
}

// Without an opening cost, as for a rejected file, only the GetFileInfo row is printed.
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
  if (f.openCost) cost.Add(CostRow("CreateDemuxer", *f.openCost));
  cost.Print();
}

}  // namespace

// The plug-in pointer is followed without a test, so the caller must have set it and must keep the
// plug-in alive. The description and private data need a file the plug-in accepted; the sections
// after them rest on the pages and are printed either way.
void PrintInfo(const InfoFacts& f) {
  PrintTables(*f.plugin, f.bufferSize);
  fmt::print("file {} ({})\n", TerminalText(f.label), CountOf(f.size, "byte"));
  if (!f.rejection.empty()) fmt::print("  rejected: {}\n", TerminalText(f.rejection));
  if (f.description) PrintDescription(*f.description);
  if (f.description) PrintCodecPrivate(f);
  PrintStreams(f.pages.streams);
  PrintLinks(f.links);
  PrintTotal(f);
  PrintNotes(f.notes);
  PrintCost(f);
}

}  // namespace ogghost
