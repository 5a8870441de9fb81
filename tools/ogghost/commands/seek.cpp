// ogghost seek: for each time, where SeekTime lands, what it cost the host
// and whether it gave the mode back, and the packets after it.
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/file_host.h"
#include "hostkit/host_counters.h"
#include "hostkit/plugin_loader.h"
#include "tools/ogghost/cli/command_inputs.h"
#include "tools/ogghost/cli/command_line.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"
#include "tools/ogghost/records.h"
#include "tools/ogghost/render/json.h"
#include "tools/ogghost/render/table.h"
#include "tools/ogghost/render/time.h"
#include "tools/ogghost/text/text.h"

namespace ogghost {

namespace {

// What one target gave: the cost is that of the seek alone, without the packets read after it.
struct SeekResult {
  Time100ns target = 0, landed = kNoTime;
  support::HostCounters cost;
  bool modeRestored = false;
  std::vector<PacketRow> after;
  bool endOfData = false;  // fewer packets followed than were asked for
};

struct SeekFacts {
  std::string label;
  double duration = 0;  // seconds, as the description gives it
  std::vector<SeekResult> seeks;
};

// One demuxer seeks to each target in turn; no targets: the start, the
// quarters and the end. Throws support::Error when the plug-in rejects the
// file.
SeekFacts CollectSeeks(const support::Plugin& plugin, const Input& input,
                       std::vector<Time100ns> targets, int64_t packetsAfter) {
  support::FileHost host(input.path);
  const std::optional<Description> description = Probe(plugin, host);
  // Rejected throws, so the description can be read without a test from here on.
  if (!description) Rejected(input);
  SeekFacts facts{input.label, description->duration, {}};
  if (targets.empty()) {
    const Time100ns duration = FromSeconds(description->duration);
    // Dividing first rounds down, so the last target may lie up to three units below the duration:
    // 100000003 gives 0, 25000000, 50000000, 75000000 and 100000000.
    for (int quarter = 0; quarter <= 4; ++quarter) targets.push_back(duration / 4 * quarter);
  }
  // The demuxer is shared, so each seek after the first starts from where the previous target's
  // packets left it. The order of the targets and the number of packets read can therefore bear on
  // the cost.
  Demuxer demuxer(plugin, host);
  for (Time100ns target : targets) {
    SeekResult r;
    r.target = target;
    // Drops what was counted before this seek, which for the first target is the opening, so that
    // the next take holds the seek alone.
    host.TakeCounters();
    r.landed = demuxer.Seek(target);
    r.cost = host.TakeCounters();
    // The mode is looked at before any packet is read, so the answer is about the seek and not
    // about the reads.
    r.modeRestored = host.mode() == support::FileHost::kInitialMode;
    DeliveredPacket packet;
    int64_t shown = 0;
    // The count is tested before Read, so no packet beyond those asked for is consumed. The row
    // index starts again at 0 for each target.
    for (; shown < packetsAfter && demuxer.Read(&packet); ++shown) {
      r.after.push_back(RowOf(shown, packet));
    }
    // Two packets where three were asked for set this; three out of three do not, even if they
    // were the last, as no fourth is tried. With zero asked for it stays false.
    r.endOfData = shown < packetsAfter;
    host.TakeCounters();
    facts.seeks.push_back(std::move(r));
  }
  return facts;
}

// The end of the data has no field of its own here: it shows as fewer packets than were asked for.
Json SeeksJson(const SeekFacts& f) {
  Json seeks = Json::array();
  for (const SeekResult& r : f.seeks) {
    Json after = Json::array();
    for (const PacketRow& row : r.after) after.push_back(PacketJson(row));
    seeks.push_back(Json{{"target_seconds", TimeJson(r.target)},
                         {"target_100ns", r.target},
                         {"landed_seconds", TimeJson(r.landed)},
                         {"landed_100ns", UnitsJson(r.landed)},
                         {"cost", CountersJson(r.cost)},
                         {"mode_restored", r.modeRestored},
                         {"packets", after}});
  }
  return WithFileBytes(Json{{"file", f.label}, {"duration_seconds", f.duration}, {"seeks", seeks}});
}

// "370 @ 5.0082539, 371 @ ..., end of data".
std::string AfterText(const SeekResult& r) {
  // A packet without a time gives its length alone, and a seek that no packet follows gives just
  // "end of data".
  std::string text;
  for (const PacketRow& row : r.after) {
    if (!text.empty()) text += ", ";
    text += std::to_string(row.length);
    if (row.time != kNoTime) text += " @ " + TimeText(row.time);
  }
  if (r.endOfData) text += text.empty() ? "end of data" : ", end of data";
  return text;
}

void PrintSeeks(const SeekFacts& f) {
  fmt::print("file {} ({} s)\n", TerminalText(f.label), fmt::format("{:.3f}", f.duration));
  Table table({{"target", true},
               {"landed", true},
               {"reads", true},
               {"bytes", true},
               {"seeks", true},
               {"mode"},
               {"next packets (length, time)"}});
  for (const SeekResult& r : f.seeks) {
    table.Add({TimeText(r.target), TimeText(r.landed), std::to_string(r.cost.reads),
               std::to_string(r.cost.bytes), std::to_string(r.cost.seeks),
               r.modeRestored ? "kept" : "NOT RESTORED", AfterText(r)});
  }
  table.Print();
}

}  // namespace

Runner AddSeek(CLI::App* command) {
  struct Arguments {
    std::vector<std::string> words;
    int64_t packetsAfter = 3;
  };
  // Parsing fills the arguments after this function has returned and the runner reads them later,
  // so the runner shares their ownership.
  auto a = std::make_shared<Arguments>();
  command
      ->add_option("ARGS", a->words,
                   "[FILE] SECONDS...: an Ogg Vorbis file, then times in seconds (default: "
                   "the start, the quarters and the end)")
      ->check(NotEmpty())
      ->type_name("");
  command->add_option("--packets", a->packetsAfter, "packets to show after each seek")
      ->check(Count(0))
      ->type_name("N");
  return [a](const Options& options) {
    // A first argument that is not a time is the file.
    std::string file;
    std::vector<Time100ns> targets;
    // "a.ogg 5 10" gives the file and two targets; "5 10" gives two targets and leaves the file
    // name empty for Resolve. The words are all checked before the plug-in is loaded, so a wrong
    // one fails early.
    for (size_t i = 0; i < a->words.size(); ++i) {
      const std::optional<Time100ns> target = ParseTime(a->words[i], "seek");
      if (target) {
        targets.push_back(*target);
      } else if (i == 0) {
        file = a->words[i];
      } else {
        throw UsageError("seek: '" + a->words[i] + "' is not a time in seconds");
      }
    }
    const support::Plugin plugin = support::LoadPlugin(options.plugin);
    const SeekFacts facts = CollectSeeks(plugin, Resolve(file), targets, a->packetsAfter);
    PrintRecord(options.json, facts, SeeksJson, PrintSeeks);
    // A mode that was not restored is reported in the output but does not change the exit status.
    return kExitOk;
  };
}

}  // namespace ogghost
