// verify: the files and folders named, each judged by VerifyFile
// (verify_file.cpp), in one table or one JSON document.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "tools/ogghost/command_inputs.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/error.h"
#include "tools/ogghost/file_notes.h"
#include "tools/ogghost/output.h"
#include "tools/ogghost/platform.h"
#include "tools/ogghost/plugin_loader.h"
#include "tools/ogghost/verify_file.h"

namespace ogghost {

namespace fs = std::filesystem;

namespace {

Json NotesJson(const std::vector<FileNote>& notes) {
  Json out = Json::array();
  for (const FileNote& note : notes) out.push_back(Json{{"kind", note.kind}, {"text", note.text}});
  return out;
}

std::string NotesText(const std::vector<FileNote>& notes) {
  std::string text;
  for (const FileNote& note : notes) text += (text.empty() ? "" : "; ") + note.text;
  return text.empty() ? "-" : text;
}

Json NotesSummaryJson(int64_t noted, const std::vector<std::pair<std::string, int64_t>>& kinds) {
  Json byKind = Json::object();
  for (const auto& [kind, count] : kinds) byKind[kind] = count;
  return Json{{"files", noted}, {"kinds", byKind}};
}

Json VerifyJson(const VerifyResult& r) {
  Json checks = Json::object();
  for (const auto& [name, passed] : r.checks) checks[name] = passed;
  return Json{{"file", r.file},
              {"status", r.status},
              {"plugin",
               {{"accepted", r.accepted},
                {"sampleRate", r.rate},
                {"channels", r.channels},
                {"bitRate", r.bitRate},
                {"duration", r.duration},
                {"packets", r.packets},
                {"headerPackets", r.headerPackets},
                {"audioPackets", r.audioPackets},
                {"rejectedPackets", r.rejectedPackets},
                {"links", r.decodedLinks},
                {"frames", r.frames}}},
              {"vorbisfile",
               {{"opened", r.referenceOpened},
                {"sampleRate", r.referenceRate},
                {"channels", r.referenceChannels},
                {"bitRate", r.referenceBitRate},
                {"duration", r.referenceDuration},
                {"frames", r.referenceFrames},
                {"links", r.links}}},
              {"checks", checks},
              {"problems", r.problems},
              {"notes", NotesJson(r.notes)}};
}

bool HasOggName(const fs::path& path) {
  std::string extension = path.extension().u8string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".ogg" || extension == ".oga";
}

bool StartsWithCapturePattern(const fs::path& path) {
  std::FILE* file = OpenFile(path.u8string(), "rb");
  if (file == nullptr) return false;
  char start[4] = {};
  const bool ogg = std::fread(start, 1, 4, file) == 4 && std::memcmp(start, "OggS", 4) == 0;
  std::fclose(file);
  return ogg;
}

// Files named on the command line, and the Ogg files in folders named there
// (by extension or by their first bytes), each folder's in name order.
std::vector<Input> CollectInputs(const std::vector<std::string>& paths) {
  if (paths.empty()) return {Resolve("")};
  std::vector<Input> inputs;
  for (const std::string& given : paths) {
    const fs::path path = fs::u8path(given);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) throw Error("cannot open " + given + ": no such file");
    if (!fs::is_directory(status)) {
      inputs.push_back({given, given});
      continue;
    }
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator
             it(path, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
      std::error_code typeError;
      if (!it->is_regular_file(typeError)) continue;
      if (HasOggName(it->path()) || StartsWithCapturePattern(it->path())) {
        found.push_back(it->path());
      }
    }
    if (error) throw Error("cannot search " + given + ": " + error.message());
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
      return a.generic_u8string() < b.generic_u8string();
    });
    for (const fs::path& file : found) inputs.push_back({file.u8string(), file.generic_u8string()});
  }
  if (inputs.empty()) throw Error("no Ogg files found");
  return inputs;
}

}  // namespace

int RunVerify(const Options& options, const std::vector<std::string>& paths) {
  const Plugin plugin = LoadPlugin(options.plugin);
  const std::vector<Input> inputs = CollectInputs(paths);

  Progress progress("verify", static_cast<int64_t>(inputs.size()), inputs.size() > 1);
  std::vector<VerifyResult> results;
  for (size_t i = 0; i < inputs.size(); ++i) {
    progress.Update(static_cast<int64_t>(i), inputs[i].label);
    results.push_back(VerifyFile(plugin, inputs[i]));
  }
  progress.Done();

  int64_t passed = 0, failed = 0, notVorbis = 0;
  // Files with notes, and how many carry a note of each kind, in the order
  // kinds first appear.
  int64_t noted = 0;
  std::vector<std::pair<std::string, int64_t>> kinds;
  for (const VerifyResult& r : results) {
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
    if (r.status == "not-vorbis") ++notVorbis;
  }

  if (options.json) {
    Json files = Json::array();
    for (const VerifyResult& r : results) files.push_back(VerifyJson(r));
    PrintJson(Json{{"files", files},
                   {"summary",
                    {{"files", results.size()},
                     {"passed", passed},
                     {"failed", failed},
                     {"notVorbis", notVorbis}}},
                   {"notes", NotesSummaryJson(noted, kinds)}});
  } else {
    Table table({{"file"},
                 {"result"},
                 {"rate", true},
                 {"ch", true},
                 {"bit/s", true},
                 {"duration", true},
                 {"libvorbisfile", true},
                 {"frames", true},
                 {"notes"},
                 {"problems"}});
    for (const VerifyResult& r : results) {
      std::string problems;
      for (const std::string& p : r.problems) problems += (problems.empty() ? "" : "; ") + p;
      const bool described = r.accepted;
      table.Add(
          {r.file, r.status == "not-vorbis" ? "not Ogg Vorbis" : r.status,
           described ? std::to_string(r.rate) : "-", described ? std::to_string(r.channels) : "-",
           described ? std::to_string(r.bitRate) : "-", described ? DurationText(r.duration) : "-",
           r.referenceOpened ? DurationText(r.referenceDuration) : "-",
           described ? std::to_string(r.frames) : "-", NotesText(r.notes), problems});
    }
    table.Print();
    fmt::print("verified {} files: {} passed, {} failed, {} not Ogg Vorbis\n", results.size(),
               passed, failed, notVorbis);
    if (noted > 0) {
      std::string byKind;
      for (const auto& [kind, count] : kinds) {
        byKind += fmt::format("{}{} {}", byKind.empty() ? "" : ", ", count, kind);
      }
      fmt::print("{} of {} files have notes: {}\n", noted, results.size(), byKind);
    }
  }
  return failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace ogghost
