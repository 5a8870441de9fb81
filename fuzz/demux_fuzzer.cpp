// The whole plug-in through its tables, under a host and a media-description
// library whose misbehaviour the input picks.
//
// Input: a 24-byte script, then the file's bytes.
//   0      how Read answers (ReadMode), 1 its parameter
//   2      GetSize's answer (SizeMode; above 7 the ordinary six, modulo 6)
//   3      IsAvailable's answer (signed)
//   4      the host's mode value (signed)
//   5      which media-description function fails (0: none), 6 at which call
//   7      flags: bit 0 keeps the file's CRCs as they are, bit 1 lets odd
//          CreateDemuxer calls use a format code the plug-in does not offer,
//          bit 2 makes the host ignore Seek, bit 3 leaves granule positions,
//          sample rates and nominal bit rates as they are (Normalising)
//   8-23   sixteen entry calls: low 3 bits the call, high 5 bits its argument
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "testkit/recording_library.h"

namespace {

using namespace fuzzing;

constexpr size_t kScriptBytes = 24;
constexpr int kCalls = 16;

const char* const kFailing[] = {"MFICreate", "MFIAddStream", "MFIClone", "MallocExtraData",
                                "ZemoMalloc"};

Time100ns SeekTarget(uint8_t argument) {
  switch (argument) {
    case 0:
      return 0;
    case 1:
      return -5000000;
    case 2:
      return -1;
    case 3:
      return 1;
    case 4:
      return std::numeric_limits<int64_t>::max();
    case 5:
      return std::numeric_limits<int64_t>::min();
    case 6:
      return 1999999;
    case 7:
      return 2000000;
    default:
      return (argument - 8) * int64_t{5000000} + (argument % 2) * 1234567;
  }
}

class Run {
 public:
  Run(const uint8_t* script, FuzzHost* host) : script_(script), host_(host) {}

  void Call(uint8_t op) {
    host_->BeginEntry();
    const uint8_t argument = op >> 3;
    const DemuxerInfo& entry = DemuxerEntry();
    switch (op & 7) {
      case 0:
        Probe(host_);
        break;
      case 1: {
        Release();
        const bool foreign = (script_[7] & 2) != 0 && argument % 2 == 1;
        demuxer_ = entry.createDemuxer(
            host_->Callbacks(), foreign ? MakeFourCC('W', 'A', 'V', 'E') : kOggFourCC, argument, 0);
        Check(demuxer_ != nullptr, "CreateDemuxer gives a demuxer while memory lasts");
        CheckMode();
        break;
      }
      case 2:
      case 3: {
        MediaSample sample;
        sample.buffer = (op & 7) == 2 ? buffer_.data() : nullptr;
        const int count = argument == 31 ? 100000 : argument + 1;
        for (int i = 0; i < count && ReadOneSample(demuxer_, &sample) == 1; ++i) {
        }
        break;
      }
      case 4:
        entry.seekTime(demuxer_, SeekTarget(argument), 0, 0);
        CheckMode();
        break;
      case 5:
        TakeCodecPrivate(demuxer_);
        break;
      case 6:
        Release();
        break;
      case 7: {
        const int32_t size = entry.getSampleBufferSize(demuxer_);
        Check(size == 0 || size == kSampleBufferSize, "the sample-buffer size");
        Check(entry.readSample(demuxer_, nullptr, 0) == 0, "no sample, no packet");
        Check(entry.getSampleBufferSize(nullptr) == 0, "null demuxer: size 0");
        Check(entry.seekTime(nullptr, 1, 0, 0) == 0, "null demuxer: time 0");
        Check(entry.getCodecPrivate(nullptr, 0) == nullptr, "null demuxer: no record");
        entry.releaseDemuxer(nullptr);
        break;
      }
    }
  }

  void Release() {
    DemuxerEntry().releaseDemuxer(demuxer_);
    demuxer_ = nullptr;
  }

 private:
  void CheckMode() {
    Check(host_->mode() == host_->initialMode(), "the host's mode is given back");
  }

  const uint8_t* script_;
  FuzzHost* host_;
  DemuxerHandle demuxer_ = nullptr;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kSampleBufferSize);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t script[kScriptBytes] = {};
  for (size_t i = 0; i < kScriptBytes && i < size; ++i) script[i] = data[i];
  std::vector<uint8_t> file;
  if (size > kScriptBytes) file.assign(data + kScriptBytes, data + size);
  if (file.size() > kMaxFileBytes) file.resize(kMaxFileBytes);

  HostScript hostScript;
  hostScript.read = static_cast<ReadMode>(script[0] % 6);
  const uint8_t parameter = script[1];
  switch (hostScript.read) {
    case ReadMode::kSizes:
      // Block sizes from the script's call bytes, some of them 0.
      for (size_t i = 8; i < 8 + (parameter % 8) + 1; ++i) {
        hostScript.sizes.push_back(script[i] % 5 == 0 ? 0 : script[i] * 17 % 4097);
      }
      break;
    default:
      hostScript.sizes.assign(parameter % 16, 0);
      break;
  }
  // 6 and 7 are the sizes that make every opening and seek run to the
  // demuxer's pass bound, about 0.1 s each under the sanitizers; as two byte
  // values of 256 rather than a quarter of them they leave the execution rate
  // useful. The values above 7 give the other six, as all values did before.
  hostScript.size =
      static_cast<SizeMode>(script[2] < kSizeModes ? script[2] : script[2] % kOrdinarySizeModes);
  hostScript.available = static_cast<int8_t>(script[3]);
  hostScript.initialMode = static_cast<int8_t>(script[4]);
  hostScript.ignoreSeek = (script[7] & 4) != 0;

  FuzzHost host(file, hostScript);
  Normalising how;
  how.keepChecksums = (script[7] & 1) != 0;
  how.shortTimes = (script[7] & 8) == 0;
  how.largestSize = std::max<int64_t>(static_cast<int64_t>(file.size()), host.ReportedSize());
  NormaliseFile(&file, how);

  support::ResetLibrary();
  if (script[5] % 6 != 0) {
    support::Library().failAt[kFailing[script[5] % 6 - 1]] = 1 + script[6] % 4;
  }

  {
    Run run(script, &host);
    for (int i = 0; i < kCalls; ++i) run.Call(script[8 + i]);
    run.Release();
  }
  Check(support::Library().Live() == 0, "every record the library made was released");
  return 0;
}
