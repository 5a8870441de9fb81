/*
 * Walks the plug-in through one host session and gathers the results and any broken promises in a
 * single Outcome. The steps run in a fixed order: probe, create, codec private, first reading,
 * then a seek and a short reading per target, and release. Each step makes its entry call inside a
 * narrow counted scope and checks the answer afterwards against the demuxer's own fields. The
 * host's call log and the live counts are examined last, once the demuxer is gone. The wrappers at
 * the top keep the recording double's own allocations out of those counts.
 */
#include "tests/reliability/guarded_plugin.h"

#include <cstring>
#include <new>
#include <set>

#include "demux/ogg_demuxer.h"
#include "host/media_info.h"
#include "hostkit/sample_check.h"
#include "plugin/entries.h"
#include "testkit/recording_library.h"
#include "tests/reliability/alloc_hook.h"

extern "C" {
const FileFormatInfo* HOST_CALL GetFileInfoSupport(void);
const DemuxerInfo* HOST_CALL GetDemuxInfoArray(void);
}

// The media-description library as the plug-in sees it: the linker sends the
// plug-in's calls here (--wrap), and they reach the recording double outside
// the allocation count.
extern "C" {
// With --wrap the linker matches plain symbol names, so these declarations need C linkage and the
// exact __real_ and __wrap_ prefixes.
FileDescription* __real_MFICreate(void);
int32_t __real_MFIAddProgram(FileDescription* description, int32_t a, int32_t b);
StreamDescription* __real_MFIAddStream(ProgramDescription* program, int32_t a, int32_t b,
                                       FourCC codec);
FileDescription* __real_MFIClone(FileDescription* description);
void __real_MFIRelease(FileDescription* description);
ExtraData* __real_MallocExtraData(void);
void __real_ReleaseExtraData(ExtraData* record);
void* __real_ZemoMalloc(int32_t size);

FileDescription* __wrap_MFICreate(void) {
  // The guard must be a named local: it then lives until the forwarded call has returned, where an
  // unnamed temporary would end before the call.
  alloc_hook::Suppress s;
  return __real_MFICreate();
}
int32_t __wrap_MFIAddProgram(FileDescription* description, int32_t a, int32_t b) {
  alloc_hook::Suppress s;
  return __real_MFIAddProgram(description, a, b);
}
StreamDescription* __wrap_MFIAddStream(ProgramDescription* program, int32_t a, int32_t b,
                                       FourCC codec) {
  alloc_hook::Suppress s;
  return __real_MFIAddStream(program, a, b, codec);
}
FileDescription* __wrap_MFIClone(FileDescription* description) {
  alloc_hook::Suppress s;
  return __real_MFIClone(description);
}
void __wrap_MFIRelease(FileDescription* description) {
  alloc_hook::Suppress s;
  __real_MFIRelease(description);
}
ExtraData* __wrap_MallocExtraData(void) {
  alloc_hook::Suppress s;
  return __real_MallocExtraData();
}
void __wrap_ReleaseExtraData(ExtraData* record) {
  alloc_hook::Suppress s;
  __real_ReleaseExtraData(record);
}
void* __wrap_ZemoMalloc(int32_t size) {
  alloc_hook::Suppress s;
  return __real_ZemoMalloc(size);
}
}  // extern "C"

namespace reliability {

std::vector<Bytes> PacketsOf(const support::VorbisStream& stream) {
  std::vector<Bytes> out = {stream.identification.bytes, stream.comment.bytes, stream.setup.bytes};
  for (const auto& p : stream.audio) out.push_back(p.bytes);
  return out;
}

namespace {

// Good for one Run, since out_ and demuxer_ are not reset. It keeps the host pointer and a
// reference to the road, so both must outlive it.
class RoadRunner {
 public:
  RoadRunner(support::MemoryHost* host, const Road& road, const std::vector<Bytes>& expected)
      : host_(host),
        road_(road),
        expected_(expected.begin(), expected.end()),
        formats_(*GetFileInfoSupport()),
        demuxers_(*GetDemuxInfoArray()),
        buffer_(kSampleBufferSize) {}

  Outcome Run() {
    // CheckModeExchanges pairs calls from the start of the log, so calls left from an earlier run
    // would be judged as part of this one.
    host_->ClearLog();
    host_->enterCall = &alloc_hook::BeginSuppress;
    host_->leaveCall = &alloc_hook::EndSuppress;
    if (road_.probe) Probe();
    Create();
    if (demuxer_ != nullptr) {
      CodecPrivate();
      ReadPackets(road_.readLimit, road_.endsToReadPast);
      for (Time100ns target : road_.seekTargets) {
        Seek(target);
        ReadPackets(road_.packetsAfterSeek, 0);
      }
      alloc_hook::Counted counted;
      demuxers_.releaseDemuxer(demuxer_);
    }
    CheckModeExchanges();
    // Both counts are read after the release, so whatever is still live was left behind. They also
    // include anything the caller did not reset beforehand.
    out_.liveRecords = support::Library().Live();
    out_.liveAllocations = alloc_hook::Live();
    return out_;
  }

 private:
  void Broke(const std::string& what) { out_.broken.push_back(what); }

  void Probe() {
    FileDescription* copy;
    {
      // The inner braces end the count before Broke and the other bookkeeping allocate; their
      // strings and vectors stay in out_ and are not the plug-in's.
      alloc_hook::Counted counted;
      copy = formats_.getFileInfo(host_->Callbacks());
    }
    // A null description is a valid answer here; probeDescribed stays false and the test decides
    // whether that was right.
    if (copy == nullptr) return;
    out_.probeDescribed = true;
    out_.probeDuration = copy->duration;
    if (copy->fourcc != kOggFourCC) Broke("the probe's description is not of an Ogg file");
    MFIRelease(copy);
  }

  void Create() {
    {
      alloc_hook::Counted counted;
      const HostStreamCallbacks callbacks = host_->Callbacks();
      // The nothrow form turns a failed allocation of the object itself into null, which is tested
      // below; an exception thrown by the constructor would still pass through.
      demuxer_ = new (std::nothrow)
          oggdemux::OGGDemuxer(&callbacks, oggdemux::FileFormatTable(), kOggFourCC, 0);
    }
    if (demuxer_ == nullptr) {
      if (!alloc_hook::Failed()) Broke("CreateDemuxer gave null with memory to spare");
      return;
    }
    out_.created = true;
    const oggdemux::OGGDemuxer* d = demuxer_;
    // Comparing two conditions with != reports the case where one holds without the other. The
    // messages state the rule that was broken, not what was seen.
    if ((d->callbacks == nullptr) != (d->sampleBufferSize == 0)) {
      Broke("callbacks are null exactly when the sample-buffer size is 0");
    }
    using oggdemux::OpenState;
    // The last test relies on the order of the OpenState values: any state declared before
    // kAccepted must still have a duration of 0.
    if ((d->openState == OpenState::kNotOpened) != (d->callbacks == nullptr) ||
        (d->openState == OpenState::kDescribed) != (d->fileDescription != nullptr) ||
        (d->openState < OpenState::kAccepted && d->duration != 0)) {
      Broke("the open state agrees with the callbacks, the description and the duration");
    }
    if (d->fileDescription != nullptr && (d->sampleRate <= 0 || d->capturedHeaders == nullptr ||
                                          d->capturedHeaders->data[2] == nullptr)) {
      Broke("a described file has a sample rate and three headers");
    }
    out_.duration = d->duration;
    out_.described = d->fileDescription != nullptr;
    {
      alloc_hook::Counted counted;
      out_.bufferSize = demuxers_.getSampleBufferSize(demuxer_);
    }
    if (out_.bufferSize != d->sampleBufferSize ||
        (out_.bufferSize != 0 && out_.bufferSize != kSampleBufferSize)) {
      Broke("GetSampleBufferSize answers the demuxer's size, 0 or 131072");
    }
  }

  void CodecPrivate() {
    const oggdemux::OGGDemuxer* d = demuxer_;
    // The third header stands for all three. The test order matters: capturedHeaders may be null
    // and has to be checked before its arrays are read.
    const bool threeHeaders = d->capturedHeaders != nullptr &&
                              d->capturedHeaders->data[2] != nullptr &&
                              d->capturedHeaders->size[2] != 0;
    for (int i = 0; i < road_.codecPrivateCalls; ++i) {
      ExtraData* record;
      {
        alloc_hook::Counted counted;
        record = demuxers_.getCodecPrivate(demuxer_, 0);
      }
      // Null is counted rather than reported, even with three headers present, so a test can judge
      // it.
      if (record == nullptr) {
        ++out_.codecPrivateNulls;
        continue;
      }
      if (!threeHeaders) Broke("codec private without three captured headers");
      if (record->data[0] == nullptr || record->size[0] <= 0) {
        Broke("a codec private record without its buffer");
      } else {
        const auto* p = static_cast<const uint8_t*>(record->data[0]);
        // The bytes are copied because the record is released before the next call.
        out_.codecPrivate.emplace_back(p, p + record->size[0]);
      }
      ReleaseExtraData(record);
    }
  }

  // Reads up to `limit` packets with a buffer; stops at the first 0 after
  // `endsToPass` of them.
  void ReadPackets(int limit, int endsToPass) {
    MediaSample sample;
    for (int i = 0; i < limit; ++i) {
      buffer_.Prepare(&sample);
      int32_t result;
      {
        alloc_hook::Counted counted;
        result = demuxers_.readSample(demuxer_, &sample, 0);
      }
      const std::string fault = buffer_.Fault(sample, result);
      // A fault ends the reading before sample.length is used as the size of the copy below.
      if (!fault.empty()) {
        Broke(fault);
        return;
      }
      if (result == 0) {
        // With endsToPass at 2, the first two zeros are counted and passed and the third returns.
        // A passed end still uses up one turn of the limit.
        if (endsToPass-- > 0) {
          ++out_.endsReadPast;
          continue;
        }
        return;
      }
      Bytes packet(buffer_.data(), buffer_.data() + sample.length);
      // An empty set turns this check off. Only membership is tested, so order and repeats are
      // left to the caller, who gets the packets in sequence.
      if (!expected_.empty() && expected_.count(packet) == 0) {
        Broke("a delivered packet is not a packet of the file");
      }
      out_.packets.push_back(std::move(packet));
    }
    // Running out of turns is a fault only in the first reading, which is recognised by its limit;
    // packetsAfterSeek must therefore differ from readLimit.
    if (limit == road_.readLimit) Broke("the reader never reached the end of the data");
  }

  void Seek(Time100ns target) {
    Time100ns result;
    {
      alloc_hook::Counted counted;
      result = demuxers_.seekTime(demuxer_, target, 0, 0);
    }
    const oggdemux::OGGDemuxer* d = demuxer_;
    if (d->duration == 0 && result != 0) Broke("SeekTime with no duration answers 0");
    out_.seeks.push_back(result);
  }

  // Every repositioning holds the host's mode at 0 and gives back the value
  // the host answered first.
  void CheckModeExchanges() {
    std::vector<support::HostCall> exchanges;
    for (const auto& call : host_->calls) {
      if (call.kind == support::HostCall::kExchangeMode) exchanges.push_back(call);
    }
    if (exchanges.size() % 2 != 0) Broke("an ExchangeMode without its counterpart");
    // If the host's mode was 5, a good pair is argument 0 with result 5, then argument 5. Writing
    // i + 1 < size() also copes with an empty list, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < exchanges.size(); i += 2) {
      if (exchanges[i].argument != 0 || exchanges[i + 1].argument != exchanges[i].result) {
        Broke("the host's mode was not given back");
        break;
      }
    }
  }

  support::MemoryHost* host_;
  const Road& road_;
  std::set<Bytes> expected_;
  const FileFormatInfo& formats_;
  const DemuxerInfo& demuxers_;
  support::GuardedSampleBuffer buffer_;
  oggdemux::OGGDemuxer* demuxer_ = nullptr;
  Outcome out_;
};

}  // namespace

Outcome RunRoad(support::MemoryHost* host, const Road& road,
                const std::vector<Bytes>& expectedPackets) {
  // A fresh runner per call carries nothing over, but the host keeps its suppress hooks and its
  // log afterwards, so callers can still inspect the calls.
  return RoadRunner(host, road, expectedPackets).Run();
}

}  // namespace reliability
