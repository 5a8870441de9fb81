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

#include "support/error.h"
#include "support/platform.h"
#include "support/plugin_loader.h"
#include "tools/ogghost/command_line.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/output.h"
#include "tools/ogghost/verify_file.h"

namespace ogghost {

namespace fs = std::filesystem;

namespace {

// The table fits this many columns; the file column takes what the others
// leave.
constexpr size_t kTableWidth = 100;
constexpr size_t kFileWidth = 34;

// A file to verify, or a file or folder that could not be read, with why.
struct Entry {
  Input input;
  int64_t size = 0;
  std::string unreadable;
};

bool HasOggName(const fs::path& path) {
  std::string extension = path.extension().u8string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".ogg" || extension == ".oga";
}

// Whether the file at `path` is to be verified: by its name, or else by its
// first bytes. A file with an Ogg name is not opened here: verifying it says
// whether it can be.
bool IsOggFile(const fs::path& path) {
  if (HasOggName(path)) return true;
  std::FILE* file = support::OpenFile(path.u8string(), "rb");
  if (file == nullptr) return false;
  char start[4] = {};
  const bool ogg = std::fread(start, 1, 4, file) == 4 && std::memcmp(start, "OggS", 4) == 0;
  std::fclose(file);
  return ogg;
}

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
      if (HasOggName(it->path())) {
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
    if (!fs::is_regular_file(status)) continue;
    if (IsOggFile(it->path()))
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
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status))
      throw support::Error("cannot open " + given + ": no such file");
    if (!fs::is_directory(status)) {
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

// `text` cut to `width` display columns (UTF-8 lead bytes), keeping its end
// (a file's name) or its start, with "..." where it was cut.
std::string Fit(const std::string& text, size_t width, bool keepEnd) {
  std::vector<size_t> leads;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) leads.push_back(i);
  }
  if (leads.size() <= width) return text;
  const size_t keep = width > 3 ? width - 3 : 0;
  if (keepEnd) return "..." + text.substr(leads[leads.size() - keep]);
  return text.substr(0, leads[keep]) + "...";
}

std::string Pad(const std::string& text, size_t width, bool right) {
  std::string cell = Fit(text, width, true);
  size_t shown = 0;
  for (char c : cell) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  const std::string pad(width > shown ? width - shown : 0, ' ');
  return right ? pad + cell : cell + pad;
}

std::string ResultText(const std::string& status) {
  return status == "not_vorbis" ? "not vorbis" : status;
}

// One row of the table, of fixed widths so that it can be printed before
// the later rows are known, then each problem on a line of its own.
std::string RowText(const std::string& file, const std::string& result, const std::string& rate,
                    const std::string& channels, const std::string& bitRate,
                    const std::string& seconds, const std::string& notes) {
  std::string line = Pad(file, kFileWidth, false) + "  " + Pad(result, 10, false) + "  " +
                     Pad(rate, 6, true) + "  " + Pad(channels, 2, true) + "  " +
                     Pad(bitRate, 7, true) + "  " + Pad(seconds, 9, true) + "  ";
  line += Fit(notes, kTableWidth - line.size(), false);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// `text` under a row: indented, wrapped at spaces to the table's width,
// its later lines indented further, so that none of it is cut.
std::string Indented(const std::string& text) {
  std::string out, line = "    ";
  bool empty = true;  // no word on the line yet
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!empty && line.size() + 1 + word.size() > kTableWidth) {
      out += line + "\n";
      line = "      ";
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
    at = end + 1;
  }
  return out + Fit(line, kTableWidth, false) + "\n";
}

std::string TableRow(const VerifyResult& r) {
  const bool d = r.accepted;
  std::string kinds;
  for (const FileNote& note : r.notes) kinds += (kinds.empty() ? "" : ",") + note.kind;
  std::string text =
      RowText(r.file, ResultText(r.status), d ? std::to_string(r.rate) : "-",
              d ? std::to_string(r.channels) : "-", d ? BitRateText(r.bitRate) : "-",
              d ? fmt::format("{:.3f}", r.duration) : "-", kinds.empty() ? "-" : kinds);
  for (const std::string& p : r.problems) text += Indented(p);
  for (const FileNote& note : r.notes) text += Indented(note.text);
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

void PrintSummary(const VerifyTally& t) {
  fmt::print("verified {} file{}: {} passed, {} failed, {} not Ogg Vorbis, {} unreadable\n",
             t.files, t.files == 1 ? "" : "s", t.passed, t.failed, t.notVorbis, t.errors);
  if (t.noted == 0) return;
  std::string byKind;
  for (const auto& [kind, count] : t.kinds) {
    byKind += fmt::format("{}{} {}", byKind.empty() ? "" : ", ", count, kind);
  }
  fmt::print("{} of {} files have notes: {}\n", t.noted, t.files, byKind);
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
        results->Put(i, VerifyEntry(plugin, entries[i], results->read(i)));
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

  Results results(entries.size());
  const VerifyPool pool(plugin, entries, &results, workers);
  if (!options.json) {
    fmt::print("{}", RowText("file", "result", "rate", "ch", "bit/s", "seconds", "notes"));
    std::fflush(stdout);
  }
  Progress progress("verify", totalBytes, true);
  VerifyTally tally;
  tally.files = static_cast<int64_t>(entries.size());
  Json files = Json::array();
  int64_t doneBytes = 0;
  for (size_t printed = 0; printed < entries.size();) {
    const VerifyResult* r = results.Wait(printed, std::chrono::milliseconds(100));
    if (r == nullptr) {
      // The bytes of the files done, and of those being read.
      int64_t reading = 0;
      for (size_t i = printed; i < entries.size() && i < printed + 4 * workers; ++i) {
        reading += results.Done(i) ? entries[i].size : results.read(i)->load();
      }
      progress.Update(doneBytes + reading, entries[printed].input.label);
      continue;
    }
    doneBytes += entries[printed].size;
    ++printed;
    tally.Count(*r);
    if (options.json) {
      files.push_back(VerifyJson(*r));
    } else {
      progress.Hide();
      fmt::print("{}", TableRow(*r));
      std::fflush(stdout);
    }
    progress.Update(doneBytes);
  }
  progress.Done();
  if (options.json) {
    PrintJson(VerifyDocument(files, tally));
  } else {
    PrintSummary(tally);
  }
  return tally.Ok() ? kExitOk : kExitFailure;
}

}  // namespace

Runner AddVerify(CLI::App* command) {
  struct Arguments {
    std::vector<std::string> paths;
    int jobs = 0;
  };
  auto a = std::make_shared<Arguments>();
  command->add_option("PATHS", a->paths, "files and folders (searched recursively)")->type_name("");
  command->add_option("-j,--jobs", a->jobs, "files verified at once (default: one per core)")
      ->check(Count(1))
      ->type_name("N");
  return [a](const Options& options) { return RunVerify(options, a->paths, a->jobs); };
}

}  // namespace ogghost
