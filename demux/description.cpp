// The end of opening: the duration measured, the host's stream rewound, and
// the media description built from what the headers and the duration say.
#include <cstddef>

#include "demux/ogg_demuxer.h"

namespace oggdemux {

namespace {

constexpr int32_t kStreamBitsPerSample = 16;
constexpr char16_t kStreamName[] = u"Vorbis Audio";

// Copies a zero-terminated string with its terminator into a name field.
template <size_t N>
void CopyName(char16_t (&field)[N], const char16_t* text) noexcept {
  size_t i = 0;
  for (; i + 1 < N && text[i] != 0; ++i) field[i] = text[i];
  field[i] = 0;
}

}  // namespace

int32_t OGGDemuxer::DescribeFile(const FileFormatInfo& format, const StreamInfo& info) noexcept {
  MeasureDuration(info.nominalBitRate);

  // Rewind, so that reading starts again with the three header packets and
  // the first of them is stamped 0.
  if (duration != 0) SeekToTime(0);

  fileDescription = MFICreate();
  if (fileDescription == nullptr) return 0;
  openState = OpenState::kDescribed;
  fileDescription->fourcc = format.fourcc;
  CopyName(fileDescription->name, format.name);
  CopyName(fileDescription->name2, format.name);
  MFIAddProgram(fileDescription, 1, 1);

  const double seconds = static_cast<double>(duration) / static_cast<double>(kUnitsPerSecond);
  fileDescription->duration = seconds;
  ProgramDescription* program = fileDescription->program;
  // A library that could not add the program or the stream leaves the
  // description without them; nothing is written through null.
  if (program == nullptr) return 1;
  program->duration = seconds;

  StreamDescription* stream = MFIAddStream(program, 3, 0, kVorbisFourCC);
  if (stream == nullptr) return 1;
  stream->sampleRate = info.sampleRate;
  stream->channels = info.channels;
  stream->bytesPerSecond = info.nominalBitRate / 8;
  stream->bitRate = info.nominalBitRate;
  stream->bitsPerSample = kStreamBitsPerSample;
  stream->duration = seconds;
  stream->duration2 = seconds;
  CopyName(stream->name, kStreamName);
  CopyName(stream->name2, kStreamName);
  return 1;
}

}  // namespace oggdemux
