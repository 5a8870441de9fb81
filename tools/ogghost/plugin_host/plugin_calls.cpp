/*
 * Wraps the plug-in's C function tables in C++ calls that return owned values. Probe asks for a
 * file's description in one call; a Demuxer holds one handle from construction to destruction and
 * reads, seeks and fetches codec data through it. What the plug-in hands over is copied into
 * strings and vectors before its record is released or its buffer reused, so results outlive the
 * call.
 */
#include "tools/ogghost/plugin_host/plugin_calls.h"

#include <algorithm>
#include <cstring>

#include "host/media_info.h"
#include "hostkit/error.h"
#include "hostkit/file_host.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_loader.h"
#include "vantrel/vantrel.h"

namespace ogghost {

namespace {

// Copies every field, since Probe releases the record right after.
Description ReadDescription(const FileDescription& file) {
  Description info;
  info.format = support::FourCCText(file.fourcc);
  info.name = support::Utf8(file.name, kDescriptionNameUnits);
  info.name2 = support::Utf8(file.name2, kDescriptionNameUnits);
  info.duration = file.duration;
  if (file.program != nullptr) {
    info.hasProgram = true;
    info.programDuration = file.program->duration;
    const int32_t count = VantrelStreamCount(file.program);
    for (int32_t i = 0; i < count; ++i) {
      const StreamDescription* stream = VantrelStream(file.program, i);
      // A missing stream ends the list early; those already read are kept.
      if (stream == nullptr) break;
      DescribedStream s;
      s.codec = support::FourCCText(VantrelStreamCodec(stream));
      s.name = support::Utf8(stream->name, kDescriptionNameUnits);
      s.name2 = support::Utf8(stream->name2, kDescriptionNameUnits);
      s.duration = stream->duration;
      s.duration2 = stream->duration2;
      s.sampleRate = stream->sampleRate;
      s.channels = stream->channels;
      s.bitRate = stream->bitRate;
      s.bytesPerSecond = stream->bytesPerSecond;
      s.bitsPerSample = stream->bitsPerSample;
      info.streams.push_back(s);
    }
  }
  return info;
}

}  // namespace

std::optional<Description> Probe(const support::Plugin& plugin, support::FileHost& host) {
  FileDescription* copy = plugin.format->getFileInfo(host.Callbacks());
  if (copy == nullptr) return std::nullopt;
  Description info = ReadDescription(*copy);
  // Must follow ReadDescription, which still reads through this pointer.
  MFIRelease(copy);
  return info;
}

// table_ refers to the plug-in's own table, so the loaded plug-in must outlive the demuxer.
Demuxer::Demuxer(const support::Plugin& plugin, support::FileHost& host) : table_(*plugin.demuxer) {
  handle_ = table_.createDemuxer(host.Callbacks(), plugin.format->fourcc, 0, 0);
  if (handle_ == nullptr) throw support::Error("the plug-in's CreateDemuxer returned no demuxer");
  bufferSize_ = table_.getSampleBufferSize(handle_);
  if (bufferSize_ <= 0) {
    // A constructor that throws does not run its destructor, so the handle is released by hand
    // here.
    table_.releaseDemuxer(handle_);
    throw support::Error("the demuxer reports a sample buffer size of " +
                         std::to_string(bufferSize_));
  }
  buffer_ = std::make_unique<support::GuardedSampleBuffer>(bufferSize_);
}

Demuxer::~Demuxer() { table_.releaseDemuxer(handle_); }

bool Demuxer::Read(DeliveredPacket* packet) {
  MediaSample sample;
  // The order matters: the buffer is prepared before the call and checked after it, even when no
  // packet came. Only then is sample.length used to copy. At the end of the data *packet is left
  // as it was.
  buffer_->Prepare(&sample);
  const int32_t delivered = table_.readSample(handle_, &sample, 0);
  const std::string fault = buffer_->Fault(sample, delivered);
  if (!fault.empty()) throw support::Error(fault);
  if (delivered == 0) return false;
  packet->bytes.assign(buffer_->data(), buffer_->data() + sample.length);
  packet->time = sample.time;
  return true;
}

Time100ns Demuxer::Seek(Time100ns target) { return table_.seekTime(handle_, target, 0, 0); }

// Tells two cases apart: no record gives nothing, while a record whose entry 0 is empty gives an
// empty vector.
std::optional<std::vector<uint8_t>> Demuxer::CodecPrivate() {
  ExtraData* record = table_.getCodecPrivate(handle_, 0);
  if (record == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  if (record->data[0] != nullptr && record->size[0] > 0) {
    const auto* data = static_cast<const uint8_t*>(record->data[0]);
    bytes.assign(data, data + record->size[0]);
  }
  // Comes after the copy, because the data belongs to the record.
  ReleaseExtraData(record);
  return bytes;
}

}  // namespace ogghost
