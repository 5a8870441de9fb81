// ogghost info: the plug-in's tables, the file's description, the codec
// private data and its headers; the file's logical streams and links as its
// own pages give them (each link's duration, samples and comments), its
// total duration and average bit rate, its notes; and what opening cost. A
// file the plug-in rejects is shown as far as its pages go, with why.
#include "tools/ogghost/commands/info.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/checked_math.h"
#include "hostkit/file_host.h"
#include "hostkit/host_counters.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_loader.h"
#include "oracle/page_scan.h"
#include "oracle/vorbis_headers.h"
#include "tools/ogghost/cli/command_inputs.h"
#include "tools/ogghost/cli/command_line.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/notes.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"
#include "tools/ogghost/plugin_host/rejection.h"
#include "tools/ogghost/records.h"
#include "tools/ogghost/render/json.h"
#include "tools/ogghost/render/time.h"
#include "tools/ogghost/text/text.h"

namespace ogghost {

namespace {

constexpr Time100ns kLongestUnits = static_cast<Time100ns>(kLongestSeconds) * kUnitsPerSecond;

// `frames` at `rate` as a time, truncated as the plug-in's times are;
// kNoTime when either is unknown or the time is beyond kLongestSeconds.
Time100ns FramesTime(int64_t frames, int rate) {
  if (frames < 0 || rate <= 0) return kNoTime;
  const int64_t units = oggdemux::MulDiv(frames, kUnitsPerSecond, rate);
  return units > kLongestUnits ? kNoTime : units;
}

// The links with their durations, and the file's total: the sum over its
// Vorbis links, unknown when one of them has none.
void TimeLinks(InfoFacts* f) {
  bool complete = true, vorbis = false;
  Time100ns total = 0;
  for (const support::LinkFacts& link : f->pages.linkList) {
    InfoLink l{&link, kNoTime};
    if (link.vorbis) l.duration = FramesTime(link.frames, link.vorbis->rate);
    vorbis = vorbis || link.vorbisSerial.has_value();
    if (link.vorbisSerial && l.duration == kNoTime) complete = false;
    if (l.duration != kNoTime) {
      if (total > kLongestUnits - l.duration) complete = false;
      total += l.duration;
    }
    f->links.push_back(l);
  }
  if (!complete || !vorbis) return;
  f->duration = total;
  // The average, as ffprobe gives it: size x 8 / duration, truncated.
  if (total > 0) f->bitRate = oggdemux::MulDiv(f->size * 8, kUnitsPerSecond, total);
}

// The probe, the opening and the file's pages; a file the plug-in rejects
// keeps what its pages show.
InfoFacts CollectInfo(const support::Plugin& plugin, const Input& input) {
  InfoFacts facts;
  facts.plugin = &plugin;
  facts.label = input.label;
  support::FileHost host(input.path);
  facts.description = Probe(plugin, host);
  facts.probeCost = host.TakeCounters();
  facts.pages = support::ScanFilePages(input.path);
  for (support::LinkFacts& link : facts.pages.linkList) {
    if (link.vorbis) link.vorbis = WellFormedText(*link.vorbis);
  }
  facts.size = host.size();
  if (facts.description) {
    Demuxer demuxer(plugin, host);
    facts.openCost = host.TakeCounters();
    facts.bufferSize = demuxer.sampleBufferSize();
    facts.codecPrivate = demuxer.CodecPrivate();
    facts.headers = HeadersOf(facts.codecPrivate);
    facts.headerInfo = ReadHeaderInfo(facts.headers);
  } else {
    facts.rejection = RejectionReason(facts.pages);
  }
  TimeLinks(&facts);
  const double seconds = facts.description ? facts.description->duration : 0;
  const int32_t nominal = facts.description && !facts.description->streams.empty()
                              ? facts.description->streams[0].bitRate
                              : 0;
  facts.notes =
      FileNotes(facts.pages, PluginFacts{facts.description.has_value(), nominal, seconds});
  return facts;
}

// "TITLE=a" as ("TITLE", "a"), its field name upper-cased (Vorbis comment
// field names are ASCII, compared without case); nothing without an '='.
std::optional<std::pair<std::string, std::string>> SplitComment(const std::string& comment) {
  const size_t equals = comment.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string key = comment.substr(0, equals);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::make_pair(key, comment.substr(equals + 1));
}

// ---- JSON ------------------------------------------------------------------

Json Nullable(const std::optional<int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

Json TablesJson(const support::Plugin& plugin, const std::optional<int32_t>& sampleBufferSize) {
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
      {"formats", formats},
      {"demuxers", demuxers},
      {"sample_buffer_size_bytes", sampleBufferSize ? Json(*sampleBufferSize) : Json(nullptr)}};
}

Json HeaderInfoJson(const HeaderInfo& h) {
  const char* layout = ChannelLayout(h.channels);
  Json j = Json{{"sample_rate_hz", h.rate},
                {"channels", h.channels},
                {"channel_layout", layout != nullptr ? Json(layout) : Json(nullptr)}};
  PutBitRate(&j, "upper_bit_rate", h.upperBitRate);
  PutBitRate(&j, "nominal_bit_rate", h.nominalBitRate);
  PutBitRate(&j, "lower_bit_rate", h.lowerBitRate);
  return j;
}

// The vendor, the comments as stored, and as tags: each field name, upper-
// cased, to its values in order.
Json CommentsJson(const HeaderInfo& h) {
  // An ordered JSON object finds a key by looking at every one: the fields
  // are indexed here, and the object is filled once, in their first order,
  // so that a header of many fields costs in proportion to its size.
  std::vector<std::pair<std::string, Json>> fields;
  std::unordered_map<std::string, size_t> index;
  for (const std::string& comment : h.comments) {
    if (auto field = SplitComment(comment)) {
      const auto [at, added] = index.emplace(field->first, fields.size());
      if (added) fields.emplace_back(std::move(field->first), Json::array());
      fields[at->second].second.push_back(std::move(field->second));
    }
  }
  Json tags = Json::object();
  auto& object = tags.get_ref<Json::object_t&>();
  object.reserve(fields.size());
  // The keys are distinct: the container's own append, past the object's
  // search for a key already there.
  for (auto& [key, values] : fields) object.Container::emplace_back(key, std::move(values));
  return Json{{"vendor", h.vendor}, {"user_comments", h.comments}, {"tags", std::move(tags)}};
}

// A codec's name as a JSON value: "vorbis", "theora", ..., "unknown".
std::string CodecJson(const char* name) {
  std::string value = name;
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value;
}

Json CodecPrivateJson(const InfoFacts& f) {
  if (!f.codecPrivate) return nullptr;
  Json sizes = Json::array();
  for (const Bytes& h : f.headers) sizes.push_back(h.size());
  return Json{{"size_bytes", f.codecPrivate->size()},
              {"header_sizes_bytes", sizes},
              {"codec", CodecJson(HeadersCodec(f.headers))},
              {"identification", f.headerInfo ? HeaderInfoJson(*f.headerInfo) : Json(nullptr)},
              {"comments", f.headerInfo ? CommentsJson(*f.headerInfo) : Json(nullptr)}};
}

}  // namespace

Time100ns StreamDuration(const support::StreamFacts& s) {
  if (s.codec == support::Codec::kVorbis || s.rate <= 0 || s.lastGranule < s.preSkip) {
    return kNoTime;
  }
  return FramesTime(s.lastGranule - s.preSkip, s.rate);
}

namespace {

Json StreamsJson(const std::vector<support::StreamFacts>& streams) {
  Json out = Json::array();
  for (const support::StreamFacts& s : streams) {
    out.push_back(Json{{"link", s.link + 1},
                       {"serial", static_cast<uint32_t>(s.serial)},
                       {"codec", CodecJson(support::CodecName(s.codec))},
                       {"pages", s.pages},
                       {"sample_rate_hz", s.rate > 0 ? Json(s.rate) : Json(nullptr)},
                       {"channels", s.channels > 0 ? Json(s.channels) : Json(nullptr)},
                       {"duration_seconds", TimeJson(StreamDuration(s))}});
  }
  return out;
}

Json LinkJson(const InfoLink& link) {
  const support::LinkFacts& l = *link.pages;
  const std::optional<HeaderInfo>& h = l.vorbis;
  return Json{
      {"offset_bytes", l.offset},
      {"serial", l.vorbisSerial ? Json(static_cast<uint32_t>(*l.vorbisSerial)) : Json(nullptr)},
      {"identification", h ? HeaderInfoJson(*h) : Json(nullptr)},
      {"comments", h ? CommentsJson(*h) : Json(nullptr)},
      {"frames", l.frames >= 0 ? Json(l.frames) : Json(nullptr)},
      {"duration_seconds", TimeJson(link.duration)}};
}

Json InfoJson(const InfoFacts& f) {
  Json links = Json::array();
  for (const InfoLink& link : f.links) links.push_back(LinkJson(link));
  return WithFileBytes(
      Json{{"file", f.label},
           {"size_bytes", f.size},
           {"accepted", f.rejection.empty()},
           {"rejected", f.rejection.empty() ? Json(nullptr) : Json(f.rejection)},
           {"plugin", TablesJson(*f.plugin, f.bufferSize)},
           {"description", f.description ? DescriptionJson(*f.description) : Json(nullptr)},
           {"codec_private", CodecPrivateJson(f)},
           {"streams", StreamsJson(f.pages.streams)},
           {"links", links},
           {"duration_seconds", TimeJson(f.duration)},
           {"bit_rate_bps", Nullable(f.bitRate)},
           {"notes", NotesJson(f.notes)},
           {"cost",
            {{"probe", CountersJson(f.probeCost)},
             {"open", f.openCost ? CountersJson(*f.openCost) : Json(nullptr)}}}});
}

}  // namespace

Json InfoRecord(const support::Plugin& plugin, const Input& input) {
  return InfoJson(CollectInfo(plugin, input));
}

Runner AddInfo(CLI::App* command) {
  auto file = std::make_shared<std::string>();
  command->add_option("FILE", *file, "an Ogg Vorbis file")->check(NotEmpty())->type_name("");
  return [file](const Options& options) {
    const support::Plugin plugin = support::LoadPlugin(options.plugin);
    const Input input = Resolve(*file);
    const InfoFacts facts = CollectInfo(plugin, input);
    PrintRecord(options.json, facts, InfoJson, PrintInfo);
    if (facts.rejection.empty()) return kExitOk;
    // Shown as far as its pages go, and failed as every command fails it.
    std::fflush(stdout);
    PrintError(RejectedMessage(input, facts.pages));
    return kExitFailure;
  };
}

}  // namespace ogghost
