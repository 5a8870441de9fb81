// verify over a library: the files and folders named, searched for Ogg
// files, verified several at a time, their rows printed in a fixed order as
// soon as each and every one before it is done, then a summary.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "hostkit/error.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_loader.h"
#include "tools/ogghost/cli/command_line.h"
#include "tools/ogghost/cli/interrupt.h"
#include "tools/ogghost/commands/commands.h"
#include "tools/ogghost/commands/records.h"
#include "tools/ogghost/render/json.h"
#include "tools/ogghost/render/progress.h"
#include "tools/ogghost/render/text.h"
#include "tools/ogghost/verify/verify_file.h"

namespace ogghost {

namespace fs = std::filesystem;

namespace {

// The table's columns after the file's: result, rate, channels, bit rate,
// seconds, each with the two spaces before it, and the two before the notes.
constexpr size_t kFixedColumns = 10 + 6 + 2 + 7 + 9 + 5 * 2 + 2;
// The notes' column takes at least this many; the file's at least
// kLeastFileColumns and at most kMostFileColumns, the notes the rest.
constexpr size_t kLeastNoteColumns = 14;
constexpr size_t kLeastFileColumns = 12;
constexpr size_t kMostFileColumns = 60;

// How wide the table is, and its file column.
struct TableWidth {
  size_t total, file;
};

// The widths for a table of `columns` columns.
TableWidth WidthFor(size_t columns) {
  const size_t rest = kFixedColumns + kLeastNoteColumns;
  const size_t file = columns > rest + kLeastFileColumns ? columns - rest : kLeastFileColumns;
  return {columns, std::min(file, kMostFileColumns)};
}

// A file to verify, or a file or folder that could not be read, with why.
struct Entry {
  Input input;
  int64_t size = 0;
  std::string unreadable;
};

Entry MakeEntry(const fs::path& path, const std::string& label, std::string unreadable) {
  Entry entry{{path.u8string(), label}, 0, std::move(unreadable)};
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  if (!error) entry.size = static_cast<int64_t>(size);
  return entry;
}

// The Ogg files under `folder`, and its folders that cannot be read.
void Search(const fs::path& folder, std::vector<Entry>* found) {
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    const fs::file_status status = it->status(typeError);
    if (typeError) {
      // A link to nothing, or a loop of links: an Ogg name is worth a row.
      if (HasOggName(it->path().u8string())) {
        found->push_back(MakeEntry(it->path(), it->path().generic_u8string(),
                                   "cannot open: " + typeError.message()));
      }
      continue;
    }
    if (fs::is_directory(status)) {
      // A link to a folder is not followed, so that no folder is searched
      // twice and no loop is endless.
      if (!it->is_symlink(typeError)) Search(it->path(), found);
      continue;
    }
    // A file by its name or its first bytes; a FIFO or a device is not read,
    // but its Ogg name is worth a row (which says it is not a file).
    const std::string name = it->path().u8string();
    if (fs::is_regular_file(status) ? LooksLikeOgg(name) : HasOggName(name))
      found->push_back(MakeEntry(it->path(), it->path().generic_u8string(), ""));
  }
  if (error) {
    found->push_back(
        MakeEntry(folder, folder.generic_u8string(), "cannot read the folder: " + error.message()));
  }
}

// Files named on the command line, and the Ogg files in folders named there
// (by extension or by their first bytes), each folder's in name order.
std::vector<Entry> CollectInputs(const std::vector<std::string>& paths) {
  if (paths.empty()) {
    const Input example = Resolve("");
    return {MakeEntry(fs::u8path(example.path), example.label, "")};
  }
  std::vector<Entry> entries;
  for (const std::string& given : paths) {
    const fs::path path = fs::u8path(given);
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      // Verifying it says why it cannot be read, if it cannot.
      entries.push_back(MakeEntry(path, given, ""));
      continue;
    }
    std::vector<Entry> found;
    Search(path, &found);
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.input.label < b.input.label; });
    for (Entry& entry : found) entries.push_back(std::move(entry));
  }
  if (entries.empty()) throw support::Error("no Ogg files found");
  return entries;
}

VerifyResult UnreadableResult(const Entry& entry) {
  VerifyResult r;
  r.file = entry.input.label;
  r.status = "error";
  r.problems.push_back(entry.unreadable);
  return r;
}

Json Known(bool known, const Json& value) { return known ? value : Json(nullptr); }

Json VerifyJson(const VerifyResult& r) {
  Json checks = Json::object();
  for (const auto& [name, passed] : r.checks) checks[name] = passed;
  // An error row never learnt what the plug-in or libvorbisfile make of
  // the file: null, not false.
  const bool tried = r.status != "error";
  const bool described = r.accepted;
  Json plugin = Json{{"accepted", Known(tried, r.accepted)},
                     {"sample_rate_hz", Known(described, r.rate)},
                     {"channels", Known(described, r.channels)}};
  plugin["bit_rate_bps"] = described && r.bitRate > 0 ? Json(r.bitRate) : Json(nullptr);
  plugin["bit_rate_raw"] = Known(described, r.bitRate);
  plugin["duration_seconds"] = Known(described, r.duration);
  plugin["packets"] = Known(described, r.packets);
  plugin["header_packets"] = Known(described, r.headerPackets);
  plugin["audio_packets"] = Known(described, r.audioPackets);
  plugin["rejected_packets"] = Known(r.decoded, r.rejectedPackets);
  plugin["links"] = Known(r.decoded, r.decodedLinks);
  plugin["frames"] = Known(r.decoded, r.frames);

  const bool opened = r.referenceOpened;
  Json vorbisfile = Json{{"opened", Known(tried, opened)},
                         {"sample_rate_hz", Known(opened, r.referenceRate)},
                         {"channels", Known(opened, r.referenceChannels)}};
  vorbisfile["bit_rate_bps"] =
      opened && r.referenceBitRate > 0 ? Json(r.referenceBitRate) : Json(nullptr);
  vorbisfile["bit_rate_raw"] = Known(opened, r.referenceBitRate);
  // ov_time_total gives a negative error code for a file it cannot time.
  vorbisfile["duration_seconds"] = Known(opened && r.referenceDuration >= 0, r.referenceDuration);
  vorbisfile["frames"] = Known(r.compared, r.referenceFrames);
  vorbisfile["links"] = Known(opened, r.links);
  return Json{{"file", r.file},
              {"status", r.status},
              {"plugin", plugin},
              {"vorbisfile", vorbisfile},
              {"checks", checks},
              {"problems", r.problems},
              {"notes", NotesJson(r.notes)}};
}

// `text` (ours, or made safe for the terminal) in a cell of `width`
// columns: shortened in the middle, padded on the left or the right.
std::string Pad(const std::string& text, size_t width, bool right) {
  const std::string cell = ShortenMiddle(text, width);
  const std::string pad(width - std::min(width, TextColumns(cell)), ' ');
  return right ? pad + cell : cell + pad;
}

std::string ResultText(const std::string& status) {
  return status == "not_vorbis" ? "not vorbis" : status;
}

// The note kinds ("a,b,c") in `width` columns: the whole kinds that fit,
// then how many more ("a,+2"); the lines below the row give every note.
std::string NotesCell(const std::string& kinds, size_t width) {
  if (TextColumns(kinds) <= width) return kinds;
  std::string shown;
  size_t left = static_cast<size_t>(std::count(kinds.begin(), kinds.end(), ',')) + 1;
  for (size_t from = 0; from < kinds.size();) {
    size_t end = kinds.find(',', from);
    if (end == std::string::npos) end = kinds.size();
    const std::string next = (shown.empty() ? "" : shown + ",") + kinds.substr(from, end - from);
    const std::string more = fmt::format(",+{}", left - 1);
    if (TextColumns(next) + (left > 1 ? more.size() : 0) > width) break;
    shown = next;
    --left;
    from = end + 1;
  }
  if (shown.empty()) {
    // Not even one kind fits: how many there are, each named on its line
    // below the row, rather than a kind cut into an unknown word.
    const std::string count = CountOf(static_cast<int64_t>(left), "note");
    return TextColumns(count) <= width ? count : ShortenMiddle(kinds, width);
  }
  return shown + fmt::format(",+{}", left);
}

// One row of the table, of fixed widths so that it can be printed before
// the later rows are known, in `width`; then each problem on lines of its
// own.
std::string RowText(const TableWidth& width, const std::string& file, const std::string& result,
                    const std::string& rate, const std::string& channels,
                    const std::string& bitRate, const std::string& seconds,
                    const std::string& notes) {
  std::string line = Pad(TerminalText(file), width.file, false) + "  " + Pad(result, 10, false) +
                     "  " + Pad(rate, 6, true) + "  " + Pad(channels, 2, true) + "  " +
                     Pad(bitRate, 7, true) + "  " + Pad(seconds, 9, true) + "  ";
  const size_t used = TextColumns(line);
  line += NotesCell(notes, width.total > used ? width.total - used : kLeastNoteColumns);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// `text` under a row: made safe for the terminal, indented, wrapped at
// spaces to the table's width, its later lines indented further, so that
// none of it is cut.
std::string Indented(const std::string& text, const TableWidth& width) {
  return WrapText(TerminalText(text), width.total, "    ", "      ");
}

std::string TableRow(const TableWidth& width, const VerifyResult& r) {
  const bool d = r.accepted;
  std::string kinds;
  for (const FileNote& note : r.notes) kinds += (kinds.empty() ? "" : ",") + note.kind;
  std::string text =
      RowText(width, r.file, ResultText(r.status), d ? std::to_string(r.rate) : "-",
              d ? std::to_string(r.channels) : "-", d ? BitRateText(r.bitRate) : "-",
              d ? fmt::format("{:.3f}", r.duration) : "-", kinds.empty() ? "-" : kinds);
  for (const std::string& p : r.problems) text += Indented(p, width);
  for (const FileNote& note : r.notes) text += Indented(note.text, width);
  return text;
}

// The results as they come in, from any thread, and how far each running
// file has been read.
class Results {
 public:
  explicit Results(size_t count) : results_(count), read_(count) {}

  void Put(size_t index, VerifyResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[index] = std::move(result);
    ready_.notify_all();
  }

  // Waits up to `wait` for result `index`; null when it is not done yet.
  VerifyResult* Wait(size_t index, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, wait, [&] { return results_[index].has_value(); });
    return results_[index] ? &*results_[index] : nullptr;
  }

  bool Done(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_[index].has_value();
  }

  std::atomic<int64_t>* read(size_t index) { return &read_[index]; }

  // The bytes read so far of every file, those done counted whole.
  int64_t ReadSoFar(const std::vector<Entry>& entries) {
    int64_t sum = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      sum += std::min(read_[i].load(), entries[i].size);
    }
    return sum;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::optional<VerifyResult>> results_;
  std::deque<std::atomic<int64_t>> read_;
};

VerifyResult VerifyEntry(const support::Plugin& plugin, const Entry& entry,
                         std::atomic<int64_t>* read) {
  if (!entry.unreadable.empty()) return UnreadableResult(entry);
  try {
    return VerifyFile(plugin, entry.input, read);
  } catch (const std::exception& e) {
    // Out of memory, most likely: this file fails, the others go on.
    VerifyResult r;
    r.file = entry.input.label;
    r.status = "error";
    r.problems.push_back(std::string("unexpected failure: ") + e.what());
    return r;
  }
}

}  // namespace

namespace {

// What the summary says: files by result, and files with notes, with how
// many carry a note of each kind, in the order kinds first appear.
struct VerifyTally {
  int64_t files = 0, passed = 0, failed = 0, notVorbis = 0, errors = 0;
  int64_t noted = 0;
  std::vector<std::pair<std::string, int64_t>> kinds;

  void Count(const VerifyResult& r) {
    if (!r.notes.empty()) ++noted;
    for (const FileNote& note : r.notes) {
      auto it = std::find_if(kinds.begin(), kinds.end(),
                             [&note](const auto& k) { return k.first == note.kind; });
      if (it == kinds.end()) {
        kinds.emplace_back(note.kind, 1);
      } else {
        ++it->second;
      }
    }
    if (r.status == "pass") ++passed;
    if (r.status == "fail") ++failed;
    if (r.status == "not_vorbis") ++notVorbis;
    if (r.status == "error") ++errors;
  }
  bool Ok() const { return failed == 0 && errors == 0; }
};

Json VerifyDocument(const Json& files, const VerifyTally& t) {
  Json byKind = Json::object();
  for (const auto& [kind, count] : t.kinds) byKind[kind] = count;
  return Json{{"files", files},
              {"summary",
               {{"files", t.files},
                {"passed", t.passed},
                {"failed", t.failed},
                {"not_vorbis", t.notVorbis},
                {"errors", t.errors}}},
              {"note_counts", {{"files", t.noted}, {"by_kind", byKind}}}};
}

void PrintSummary(const VerifyTally& t, size_t columns) {
  fmt::print("{}", WrapText(fmt::format("verified {}: {} passed, {} failed, {} not Ogg Vorbis, {} "
                                        "unreadable",
                                        CountOf(t.files, "file"), t.passed, t.failed, t.notVorbis,
                                        t.errors),
                            columns, "", ""));
  if (t.noted == 0) return;
  std::string byKind;
  for (const auto& [kind, count] : t.kinds) {
    byKind += fmt::format("{}{} {}", byKind.empty() ? "" : ", ", count, kind);
  }
  fmt::print("{}", WrapText(fmt::format("{} of {} have notes: {}", t.noted, t.files, byKind),
                            columns, "", ""));
}

// `workers` threads verifying the entries, each next one as it is free,
// into `results`. Output that cannot be written ends the command: the
// destructor lets the files being verified finish and leaves the others.
class VerifyPool {
 public:
  VerifyPool(const support::Plugin& plugin, const std::vector<Entry>& entries, Results* results,
             size_t workers) {
    auto work = [this, &plugin, &entries, results] {
      for (size_t i; !stop_ && (i = next_.fetch_add(1)) < entries.size();) {
        VerifyResult result = VerifyEntry(plugin, entries[i], results->read(i));
        results->read(i)->store(entries[i].size);
        results->Put(i, std::move(result));
      }
    };
    for (size_t w = 0; w < workers; ++w) threads_.emplace_back(work);
  }
  ~VerifyPool() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  VerifyPool(const VerifyPool&) = delete;
  VerifyPool& operator=(const VerifyPool&) = delete;

 private:
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Files and folders (searched recursively for Ogg files); none: the
// example. `jobs` files at once; 0: one per processor. Rows are printed in
// the entries' order, each as soon as it and those before it are done.
int RunVerify(const Options& options, const std::vector<std::string>& paths, int jobs) {
  const support::Plugin plugin = support::LoadPlugin(options.plugin);
  const std::vector<Entry> entries = CollectInputs(paths);
  size_t workers = jobs > 0 ? static_cast<size_t>(jobs) : std::thread::hardware_concurrency();
  workers = std::max<size_t>(1, std::min(workers, entries.size()));
  int64_t totalBytes = 0;
  for (const Entry& e : entries) totalBytes += e.size;

  // Before the workers start: a signal then asks for the rows so far.
  const InterruptWatch watch;
  Results results(entries.size());
  const VerifyPool pool(plugin, entries, &results, workers);
  const TableWidth width = WidthFor(OutputColumns(stdout));
  if (!options.json) {
    fmt::print("{}", RowText(width, "file", "result", "rate", "ch", "bit/s", "seconds", "notes"));
    std::fflush(stdout);
  }
  Progress progress("verify", totalBytes, true);
  VerifyTally tally;
  Json files = Json::array();
  auto printTotals = [&] {
    if (options.json) {
      PrintJson(VerifyDocument(files, tally));
    } else {
      PrintSummary(tally, width.total);
    }
  };
  for (size_t printed = 0; printed < entries.size();) {
    const VerifyResult* r = results.Wait(printed, std::chrono::milliseconds(100));
    if (const int signal = watch.Caught(); signal != 0) {
      // The rows so far and their summary, then the end the signal asks for:
      // verify writes no file, so nothing is left to undo.
      progress.Done();
      fmt::print(stderr, "ogghost: verify interrupted after {} of {}\n", printed,
                 CountOf(static_cast<int64_t>(entries.size()), "file"));
      printTotals();
      std::fflush(stdout);
      EndBySignal(signal);
    }
    if (r != nullptr) {
      ++printed;
      ++tally.files;
      tally.Count(*r);
      if (options.json) {
        files.push_back(VerifyJson(*r));
      } else {
        progress.Hide();
        fmt::print("{}", TableRow(width, *r));
        std::fflush(stdout);
      }
    }
    if (printed < entries.size()) {
      progress.Update(results.ReadSoFar(entries), entries[printed].input.label);
    }
  }
  progress.Done();
  printTotals();
  return tally.Ok() ? kExitOk : kExitFailure;
}

}  // namespace

Runner AddVerify(CLI::App* command) {
  struct Arguments {
    std::vector<std::string> paths;
    int jobs = 0;
  };
  auto a = std::make_shared<Arguments>();
  command->add_option("PATHS", a->paths, "files and folders (searched recursively)")
      ->check(NotEmpty())
      ->type_name("");
  command->add_option("-j,--jobs", a->jobs, "files verified at once (default: one per core)")
      ->check(Count(1))
      ->type_name("N");
  return [a](const Options& options) { return RunVerify(options, a->paths, a->jobs); };
}

}  // namespace ogghost
