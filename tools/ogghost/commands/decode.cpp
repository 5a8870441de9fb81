// ogghost decode: the codec private data and every packet through libvorbis,
// link by link, into 16-bit PCM WAV files, written whole or not at all.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/error.h"
#include "hostkit/file_host.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_loader.h"
#include "oracle/page_scan.h"
#include "oracle/vorbis_headers.h"
#include "tools/ogghost/cli/command_inputs.h"
#include "tools/ogghost/cli/command_line.h"
#include "tools/ogghost/cli/interrupt.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/plugin_host/chain_decoder.h"
#include "tools/ogghost/plugin_host/plugin_calls.h"
#include "tools/ogghost/render/json.h"
#include "tools/ogghost/render/progress.h"
#include "tools/ogghost/text/text.h"
#include "tools/ogghost/wav/wav_writer.h"

namespace ogghost {

namespace fs = std::filesystem;

namespace {

struct DecodedLink {
  int rate = 0, channels = 0;
  int64_t frames = 0;
  size_t output = 0;  // index into the outputs
};

struct WrittenFile {
  std::string path;
  int rate = 0, channels = 0;
  int64_t frames = 0;
  uint64_t bytes = 0;
};

struct DecodeFacts {
  std::string label, output;
  int64_t packets = 0, headerPackets = 0, audioPackets = 0, rejectedPackets = 0;
  std::vector<DecodedLink> links;
  std::vector<WrittenFile> outputs;  // the first is `output`
};

// The file a link in another format than the first link's goes to: the
// output's name with the link's number (from 1) before its extension.
std::string NumberedOutput(const std::string& output, size_t link) {
  const fs::path path = fs::u8path(output);
  const std::string name =
      path.stem().u8string() + "." + std::to_string(link + 1) + path.extension().u8string();
  return (path.parent_path() / fs::u8path(name)).u8string();
}

// Throws support::Error when `output` is the file being decoded, by any
// name (a hard link, a symbolic link), which the rename at the end would
// replace.
void RefuseToOverwriteInput(const Input& input, const std::string& output) {
  if (support::SameFile(input.path, output)) {
    throw support::Error("cannot write " + output + ": it is the file being decoded");
  }
}

// Renames every output into place, or, when one cannot be, removes those
// already placed and throws: all the outputs or none.
void PublishAll(const std::vector<std::unique_ptr<WavWriter>>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    try {
      outputs[i]->Publish();
    } catch (const support::Error&) {
      std::error_code ignored;
      for (size_t j = 0; j < i; ++j) fs::remove(fs::u8path(outputs[j]->path()), ignored);
      throw;
    }
  }
}

// Whether the samples of the file with these pages may pass 4 GiB in one
// WAV: every link's frames by its granule positions, in its channels,
// together (more than any one output gets); a link without them may.
bool MayNeedRf64(const support::PageFacts& pages) {
  uint64_t bytes = 0;
  for (const support::LinkFacts& link : pages.linkList) {
    if (link.frames < 0 || !link.vorbis) return true;
    bytes += static_cast<uint64_t>(link.frames) * 2 * static_cast<uint64_t>(link.vorbis->channels);
    if (bytes > kRoomFor64From) return true;
  }
  return false;
}

// The file's own packets, read with libogg in step with the plug-in's, for
// what a packet's time does not tell: a granule position of 0 or below, and
// the end-of-stream flag.
class FilePackets {
 public:
  // Throws support::Error when the file cannot be opened.
  explicit FilePackets(const Input& input)
      : file_(support::OpenRegularFile(input.path, &why_), std::fclose), scan_(true) {
    if (file_ == nullptr) throw support::Error("cannot open " + input.label + ": " + why_);
  }
  // The file's packet in the place of the next delivered one; null past
  // the file's last.
  const support::FilePacket* Next() {
    return scan_.TakePacket(file_.get(), &packet_) ? &packet_ : nullptr;
  }

 private:
  std::string why_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  support::PageScan scan_;
  support::FilePacket packet_;
};

// Decodes the file into `output` (and numbered files beside it for links
// in another format). Throws support::Error on any failure and Interrupted
// on a signal, having left no file behind.
DecodeFacts DecodeToWav(const support::Plugin& plugin, const Input& input,
                        const std::string& output, const InterruptWatch& watch) {
  support::FileHost host(input.path);
  const std::optional<Description> description = Probe(plugin, host);
  if (!description) Rejected(input);
  const int64_t timeRate = description->streams.empty() ? 0 : description->streams[0].sampleRate;

  Demuxer demuxer(plugin, host);
  const std::optional<Bytes> codecPrivate = demuxer.CodecPrivate();
  if (!codecPrivate) {
    throw support::Error(input.label + ": the plug-in gives no codec private data");
  }

  // The packets do not tell a new logical stream from headers repeated
  // inside one: the pages do, and they announce how long the file is.
  const support::PageFacts pages = support::ScanFilePages(input.path);
  const bool roomFor64 = MayNeedRf64(pages);

  // Links in the first link's format go one after another into the output;
  // a link in another format goes to a file of its own, so that no WAV ever
  // mixes two formats.
  std::vector<std::unique_ptr<WavWriter>> outputs;
  DecodeFacts facts;
  auto sink = [&](size_t link, const VorbisDecoder& decoder, const std::vector<int16_t>& pcm) {
    if (link >= facts.links.size()) {
      facts.links.resize(link + 1);
      DecodedLink& added = facts.links[link];
      added.rate = decoder.rate();
      added.channels = decoder.channels();
      if (added.rate != outputs[0]->rate() || added.channels != outputs[0]->channels()) {
        const std::string name = NumberedOutput(output, link);
        RefuseToOverwriteInput(input, name);
        outputs.push_back(std::make_unique<WavWriter>(name, added.rate, added.channels, roomFor64));
        added.output = outputs.size() - 1;
      }
    }
    DecodedLink& current = facts.links[link];
    current.frames += static_cast<int64_t>(pcm.size()) / current.channels;
    outputs[current.output]->Write(pcm);
  };
  ChainDecoder chain(SplitCodecPrivate(*codecPrivate), timeRate, sink);
  chain.KnowLinkStarts(pages.oddities.linkStarts);
  FilePackets own(input);
  RefuseToOverwriteInput(input, output);
  outputs.push_back(std::make_unique<WavWriter>(output, chain.first().rate(),
                                                chain.first().channels(), roomFor64));

  Progress progress("decode", host.size(), true, true);
  DeliveredPacket packet;
  while (demuxer.Read(&packet)) {
    watch.Check();
    chain.Add(packet.bytes, packet.time, own.Next());
    progress.Update(host.position());
  }
  chain.Finish();
  progress.Done();
  for (const auto& wav : outputs) wav->Close();
  watch.Check();
  PublishAll(outputs);
  // The numbered files are named by decode, not by the user: say which of
  // them took the place of a file that was there.
  for (size_t i = 1; i < outputs.size(); ++i) {
    if (outputs[i]->replaces()) {
      fmt::print(stderr, "ogghost: decode: {} replaced the file of that name\n",
                 TerminalText(outputs[i]->path()));
    }
  }

  // Links that gave no PCM still have their place.
  while (facts.links.size() < chain.links()) facts.links.emplace_back();
  facts.label = input.label;
  facts.output = output;
  facts.packets = chain.packets();
  facts.headerPackets = chain.headerPackets();
  facts.audioPackets = chain.audioPackets();
  facts.rejectedPackets = chain.rejectedPackets();
  for (const auto& wav : outputs) {
    facts.outputs.push_back(
        {wav->path(), wav->rate(), wav->channels(), wav->frames(), wav->bytes()});
  }
  return facts;
}

Json DecodeJson(const DecodeFacts& f) {
  Json links = Json::array();
  for (const DecodedLink& l : f.links) {
    links.push_back(Json{{"sample_rate_hz", l.rate},
                         {"channels", l.channels},
                         {"frames", l.frames},
                         {"output", f.outputs[l.output].path}});
  }
  Json outputs = Json::array();
  for (const WrittenFile& wav : f.outputs) {
    outputs.push_back(Json{{"output", wav.path},
                           {"sample_rate_hz", wav.rate},
                           {"channels", wav.channels},
                           {"frames", wav.frames},
                           {"size_bytes", wav.bytes}});
  }
  const WrittenFile& main = f.outputs[0];
  return WithFileBytes(Json{{"file", f.label},
                            {"output", f.output},
                            {"sample_rate_hz", main.rate},
                            {"channels", main.channels},
                            {"frames", main.frames},
                            {"packets", f.packets},
                            {"header_packets", f.headerPackets},
                            {"audio_packets", f.audioPackets},
                            {"rejected_packets", f.rejectedPackets},
                            {"size_bytes", main.bytes},
                            {"links", links},
                            {"outputs", outputs}});
}

// The links written to output `output`, runs of them as "2-40"; empty for
// a file of one link.
std::string LinksText(const DecodeFacts& f, size_t output) {
  if (f.links.size() <= 1) return {};
  std::vector<size_t> numbers;
  for (size_t l = 0; l < f.links.size(); ++l) {
    if (f.links[l].output == output) numbers.push_back(l + 1);
  }
  std::string which;
  for (size_t n = 0; n < numbers.size();) {
    size_t end = n;
    while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) ++end;
    which += fmt::format("{}{}", which.empty() ? "" : ", ", numbers[n]);
    if (end > n) which += fmt::format("-{}", numbers[end]);
    n = end + 1;
  }
  return fmt::format(", link{} {}", numbers.size() == 1 ? "" : "s", which);
}

void PrintDecode(const DecodeFacts& f) {
  fmt::print("{}: {}, {} audio, {} rejected by libvorbis, {}\n", TerminalText(f.label),
             CountOf(f.packets, "packet"), f.audioPackets, f.rejectedPackets,
             CountOf(static_cast<int64_t>(f.links.size()), "link"));
  for (size_t i = 0; i < f.outputs.size(); ++i) {
    const WrittenFile& wav = f.outputs[i];
    fmt::print("{}: {} of {} Hz, {}, 16-bit PCM ({:.3f} s, {}){}\n", TerminalText(wav.path),
               CountOf(wav.frames, "frame"), wav.rate, CountOf(wav.channels, "channel"),
               static_cast<double>(wav.frames) / wav.rate,
               CountOf(static_cast<int64_t>(wav.bytes), "byte"), LinksText(f, i));
  }
}

// Throws UsageError for an output name that is a slip: "-" (the WAV is
// written whole or not at all, so never to standard output), "=NAME" (-o=NAME
// is not how a short option takes a value), or, with no FILE, an Ogg file
// (the FILE given as -o's value would be replaced by the example's decode).
void CheckOutputName(const std::string& file, const std::string& output) {
  if (output == "-") {
    throw UsageError(
        "decode: -o - would be standard output; decode writes a WAV file, whole or "
        "not at all");
  }
  if (!output.empty() && output[0] == '=') {
    throw UsageError("decode: -o '" + output +
                     "' begins with '='; write -o OUT.wav or --output=OUT.wav");
  }
  if (HasOggName(output)) {
    throw UsageError("decode: -o '" + output +
                     "' has an Ogg file's name; decode writes a WAV file (-o OUT.wav)");
  }
  if (file.empty()) RefuseOggValue("-o", output, "the WAV file to write");
}

}  // namespace

Runner AddDecode(CLI::App* command) {
  struct Arguments {
    std::string file, output;
  };
  auto a = std::make_shared<Arguments>();
  command->add_option("FILE", a->file, "an Ogg Vorbis file")->check(NotEmpty())->type_name("");
  command->add_option("-o,--output", a->output, "the WAV file to write")
      ->required()
      ->check(NotEmpty())
      ->type_name("OUT.wav");
  return [a](const Options& options) {
    CheckOutputName(a->file, a->output);
    const InterruptWatch watch;
    try {
      const support::Plugin plugin = support::LoadPlugin(options.plugin);
      const DecodeFacts facts = DecodeToWav(plugin, Resolve(a->file), a->output, watch);
      PrintRecord(options.json, facts, DecodeJson, PrintDecode);
      return kExitOk;
    } catch (const Interrupted& interrupted) {
      // Every file decode made is gone by now.
      fmt::print(stderr, "ogghost: decode interrupted; nothing was written to {}\n",
                 TerminalText(a->output));
      std::fflush(stderr);
      EndBySignal(interrupted.signal());
    }
  };
}

}  // namespace ogghost
