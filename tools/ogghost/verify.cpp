// verify: every Ogg file through the plug-in and libvorbis, against
// libvorbisfile's own reading of the same file.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/ogghost/command_inputs.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/error.h"
#include "tools/ogghost/file_host.h"
#include "tools/ogghost/file_notes.h"
#include "tools/ogghost/output.h"
#include "tools/ogghost/platform.h"
#include "tools/ogghost/plugin_calls.h"
#include "tools/ogghost/plugin_loader.h"
#include "tools/ogghost/vorbis_decoder.h"
#include "vantrel/vantrel.h"

namespace ogghost {

namespace fs = std::filesystem;

namespace {

// The largest difference between the plug-in's duration and libvorbisfile's
// that verify accepts, in seconds.
constexpr double kDurationTolerance = 0.001;

// Compares the PCM the plug-in's packets decode to with libvorbisfile's, as
// both come, over the length libvorbisfile produces.
class PcmComparer {
 public:
  PcmComparer(VorbisfileReader* reference, int channels)
      : reference_(reference), channels_(channels > 0 ? channels : 1) {}

  void Feed(const std::vector<int16_t>& ours) {
    oursSamples_ += static_cast<int64_t>(ours.size());
    size_t at = 0;
    while (at < ours.size() && !referenceEnded_) {
      if (next_ == buffer_.size()) Refill();
      if (referenceEnded_) break;
      const size_t take = std::min(ours.size() - at, buffer_.size() - next_);
      if (!mismatch_) {
        for (size_t i = 0; i < take; ++i) {
          if (ours[at + i] != buffer_[next_ + i]) {
            const int64_t sample = compared_ + static_cast<int64_t>(i);
            mismatch_ = fmt::format(
                "PCM differs from libvorbisfile's at frame {}, channel {} ({} against {})",
                sample / channels_, sample % channels_, ours[at + i], buffer_[next_ + i]);
            break;
          }
        }
      }
      compared_ += static_cast<int64_t>(take);
      at += take;
      next_ += take;
    }
  }

  // Reads the rest of libvorbisfile's PCM, counting it.
  void Finish() {
    while (!referenceEnded_) {
      next_ = buffer_.size();
      Refill();
    }
  }

  int64_t oursFrames() const { return oursSamples_ / channels_; }
  int64_t referenceFrames() const { return referenceSamples_ / channels_; }
  // The first difference, or a shortfall; empty when the PCM matches.
  std::string Problem() const {
    if (mismatch_) return *mismatch_;
    if (reference_->failed()) return "libvorbisfile fails while decoding";
    if (oursSamples_ < referenceSamples_) {
      return fmt::format("decodes to {} frames, libvorbisfile to {}", oursFrames(),
                         referenceFrames());
    }
    return {};
  }

 private:
  void Refill() {
    buffer_.resize(1 << 16);
    const size_t got = reference_->Read(buffer_.data(), buffer_.size());
    buffer_.resize(got);
    next_ = 0;
    referenceSamples_ += static_cast<int64_t>(got);
    if (got == 0) referenceEnded_ = true;
  }

  VorbisfileReader* reference_;
  int64_t channels_;
  std::vector<int16_t> buffer_;
  size_t next_ = 0;
  bool referenceEnded_ = false;
  int64_t oursSamples_ = 0;
  int64_t referenceSamples_ = 0;
  int64_t compared_ = 0;
  std::optional<std::string> mismatch_;
};

struct VerifyResult {
  std::string file;
  std::string status;  // "pass", "fail" or "not-vorbis"
  std::vector<std::pair<std::string, bool>> checks;
  std::vector<std::string> problems;
  // What makes the file behave as it does in the host.
  std::vector<FileNote> notes;

  bool accepted = false;
  int32_t rate = 0, channels = 0, bitRate = 0;
  double duration = 0;
  int64_t packets = 0, audioPackets = 0, rejectedPackets = 0, frames = 0;

  bool referenceOpened = false;
  int referenceRate = 0, referenceChannels = 0;
  long referenceBitRate = 0, links = 0;
  double referenceDuration = 0;
  int64_t referenceFrames = 0;

  void Check(const char* name, bool passed, const std::string& problem) {
    checks.emplace_back(name, passed);
    if (!passed) problems.push_back(problem);
  }
};

void Verify(const Plugin& plugin, const Input& input, VerifyResult* r) {
  VorbisfileReader reference(input.path);
  r->referenceOpened = reference.opened();
  r->referenceRate = reference.rate();
  r->referenceChannels = reference.channels();
  r->referenceBitRate = reference.nominalBitRate();
  r->referenceDuration = reference.opened() ? reference.timeTotal() : 0;
  r->links = reference.links();

  FileHost host(input.path);
  const std::optional<DescriptionInfo> description = Probe(plugin, host);
  r->accepted = description.has_value();
  if (!description) {
    if (!reference.opened()) {
      r->status = "not-vorbis";
      return;
    }
    r->Check("accepted", false, "the plug-in rejects a file libvorbisfile reads");
    return;
  }
  r->Check("accepted", true, "");
  r->Check("vorbisfile", reference.opened(),
           fmt::format("libvorbisfile cannot read a file the plug-in accepts ({})",
                       reference.openError()));
  r->duration = description->duration;
  const StreamInfo* stream = description->streams.empty() ? nullptr : &description->streams[0];
  if (stream == nullptr) {
    r->Check("stream", false, "the description has no stream");
  } else {
    r->rate = stream->sampleRate;
    r->channels = stream->channels;
    r->bitRate = stream->bitRate;
  }
  if (reference.opened() && stream != nullptr) {
    r->Check("rate", r->rate == reference.rate(),
             fmt::format("rate {} Hz, libvorbisfile {} Hz", r->rate, reference.rate()));
    r->Check("channels", r->channels == reference.channels(),
             fmt::format("{} channels, libvorbisfile {}", r->channels, reference.channels()));
    r->Check("bitRate", r->bitRate == reference.nominalBitRate(),
             fmt::format("nominal bit rate {}, libvorbisfile {}", r->bitRate,
                         reference.nominalBitRate()));
    r->Check("duration", std::fabs(r->duration - reference.timeTotal()) <= kDurationTolerance,
             fmt::format("duration {:.6f} s, ov_time_total {:.6f} s", r->duration,
                         reference.timeTotal()));
  }

  Demuxer demuxer(plugin, host);
  r->Check("mode", host.mode() == FileHost::kInitialMode,
           "opening did not give the host's mode value back");
  const std::optional<Bytes> codecPrivate = demuxer.CodecPrivate();
  const std::vector<Bytes> headers = HeadersOf(codecPrivate);
  std::unique_ptr<VorbisDecoder> decoder;
  std::string decoderProblem;
  if (!codecPrivate) {
    decoderProblem = "GetCodecPrivate returned nothing";
  } else if (headers.empty()) {
    decoderProblem = "the codec private data is not Xiph-laced";
  } else {
    try {
      decoder = std::make_unique<VorbisDecoder>(headers);
    } catch (const Error& e) {
      decoderProblem = e.what();
    }
  }
  r->Check("codecPrivate", decoder != nullptr, decoderProblem);

  const bool comparable =
      decoder != nullptr && reference.opened() && decoder->channels() == reference.channels();
  PcmComparer comparer(&reference, decoder != nullptr ? decoder->channels() : 1);
  bool headersMatch = headers.size() == 3;
  Packet packet;
  std::vector<int16_t> pcm;
  while (demuxer.Read(&packet)) {
    const int64_t index = r->packets++;
    if (index < 3) {
      if (static_cast<size_t>(index) >= headers.size() ||
          packet.bytes != headers[static_cast<size_t>(index)]) {
        headersMatch = false;
      }
      continue;
    }
    ++r->audioPackets;
    if (decoder == nullptr) continue;
    pcm.clear();
    if (!decoder->Decode(packet.bytes, &pcm)) ++r->rejectedPackets;
    if (comparable) comparer.Feed(pcm);
    r->frames += static_cast<int64_t>(pcm.size()) / decoder->channels();
  }
  if (r->packets < 3) headersMatch = false;
  r->Check("headers", headersMatch,
           "the first packets delivered are not the headers in the codec private data");
  if (comparable) {
    comparer.Finish();
    r->referenceFrames = comparer.referenceFrames();
    const std::string problem = comparer.Problem();
    r->Check("pcm", problem.empty(), problem);
  } else if (decoder != nullptr && reference.opened()) {
    r->Check("pcm", false, "no PCM comparison: the channel counts differ");
  }
}

VerifyResult VerifyFile(const Plugin& plugin, const Input& input) {
  VerifyResult r;
  r.file = input.label;
  const int32_t liveBefore = VantrelLiveRecords();
  try {
    Verify(plugin, input, &r);
  } catch (const Error& e) {
    r.problems.push_back(e.what());
  }
  try {
    r.notes = FileNotes(input.path, PluginFacts{r.accepted, r.bitRate, r.duration});
  } catch (const Error& e) {
    r.problems.push_back(e.what());
  }
  const int32_t left = VantrelLiveRecords() - liveBefore;
  r.Check("records", left == 0,
          fmt::format("{} records of the media-description library were not given back", left));
  if (r.status.empty() || !r.problems.empty()) r.status = r.problems.empty() ? "pass" : "fail";
  return r;
}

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
                {"audioPackets", r.audioPackets},
                {"rejectedPackets", r.rejectedPackets},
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
