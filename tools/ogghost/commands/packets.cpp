// ogghost packets: one row per packet the demuxer delivers, from byte 0 or
// after a seek, up to a limit.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/file_host.h"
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

// Where the listing starts and how long it may be.
struct Listing {
  std::string label;
  std::optional<Time100ns> from;  // the seek's target, when there was one
  Time100ns landed = kNoTime;     // where it settled
  std::optional<int64_t> limit;
};

// How a listing is printed: as text or as JSON, one row at a time, so that
// a file of any length is listed in the memory of one packet.
class RowPrinter {
 public:
  virtual ~RowPrinter() = default;
  virtual void Begin(const Listing& listing) = 0;
  virtual void Row(const PacketRow& row) = 0;
  virtual void End(int64_t count) = 0;
  // The listing was cut short by `message` after `count` rows.
  virtual void Broken(int64_t count, const std::string& message) = 0;
};

class TextRows : public RowPrinter {
 public:
  // Widths that hold the rows of a file of some days: a longer one shifts
  // the columns of its late rows, rather than waiting for every row.
  TextRows()
      : table_({{"index", true, 7},
                {"length", true, 6},
                {"seconds", true, 13},
                {"100 ns", true, 12},
                {"kind"}}) {}
  void Begin(const Listing& l) override {
    fmt::print("file {}\n", TerminalText(l.label));
    if (l.from) {
      fmt::print("from {} s: SeekTime landed at {}\n", TimeText(*l.from), TimeText(l.landed));
    }
    table_.PrintTitles();
  }
  void Row(const PacketRow& row) override {
    table_.PrintRow({std::to_string(row.index), std::to_string(row.length), TimeText(row.time),
                     row.time == kNoTime ? "none" : std::to_string(row.time), row.kind});
  }
  void End(int64_t count) override { fmt::print("{}\n", CountOf(count, "packet")); }
  void Broken(int64_t, const std::string&) override {}

 private:
  Table table_;
};

class JsonRows : public RowPrinter {
 public:
  void Begin(const Listing& l) override {
    Json seek = nullptr;
    if (l.from) {
      seek = Json{{"target_seconds", TimeJson(*l.from)},
                  {"target_100ns", *l.from},
                  {"landed_seconds", TimeJson(l.landed)},
                  {"landed_100ns", UnitsJson(l.landed)}};
    }
    json_.emplace();
    const Json file = WithFileBytes(Json{{"file", l.label}});
    for (const auto& item : file.items()) json_->Put(item.key(), item.value());
    json_->Put("from", seek);
    json_->Put("limit", l.limit ? Json(*l.limit) : Json(nullptr));
    json_->BeginArray("packets");
  }
  void Row(const PacketRow& row) override { json_->Item(PacketJson(row)); }
  void End(int64_t count) override {
    json_->EndArray();
    json_->Put("count", count);
    json_->End();
  }
  // The document is closed all the same, its rows kept, with the error as
  // every command gives it.
  void Broken(int64_t count, const std::string& message) override {
    json_->EndArray();
    json_->Put("count", count);
    json_->Put("error", Json{{"message", message}, {"exit_status", kExitFailure}});
    json_->End();
  }

 private:
  std::optional<JsonStream> json_;  // begun once the file is open
};

// Lists the packets of `listing` from its start, each row printed as it is
// read. Throws support::Error when the plug-in rejects the file, or when the
// output cannot be written (a reader such as head has gone). A failure of
// the plug-in during the listing ends it, its rows kept: exit 1.
int ListPackets(const support::Plugin& plugin, const Input& input, Listing listing,
                RowPrinter* printer) {
  support::FileHost host(input.path);
  if (!Probe(plugin, host)) Rejected(input);
  Demuxer demuxer(plugin, host);
  if (listing.from) listing.landed = demuxer.Seek(*listing.from);
  printer->Begin(listing);
  DeliveredPacket packet;
  int64_t count = 0;
  try {
    for (; (!listing.limit || count < *listing.limit) && demuxer.Read(&packet); ++count) {
      printer->Row(RowOf(count, packet));
      if (std::ferror(stdout) != 0) throw OutputFailed();
    }
  } catch (const OutputFailed&) {
    throw;
  } catch (const support::Error& e) {
    printer->Broken(count, e.what());
    PrintError(e.what());
    return kExitFailure;
  }
  printer->End(count);
  return kExitOk;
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
    const Input input = Resolve(a->file);
    const Listing listing{input.label, start, kNoTime, a->limit};
    if (options.json) {
      JsonRows rows;
      return ListPackets(plugin, input, listing, &rows);
    }
    TextRows rows;
    return ListPackets(plugin, input, listing, &rows);
  };
}

}  // namespace ogghost
