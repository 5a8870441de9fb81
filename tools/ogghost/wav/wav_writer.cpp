#include "tools/ogghost/wav/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hostkit/error.h"
#include "hostkit/platform.h"

namespace ogghost {

namespace fs = std::filesystem;

namespace {

// Vorbis I orders 3 to 8 channels L C R, then the surrounds, then LFE; WAV
// orders them by speaker bit: front left, front right, front centre, LFE,
// back left and right, back centre, side left and right. Row n - 3 gives,
// for each WAV channel, the Vorbis channel it holds.
constexpr int kVorbisOfWav[6][8] = {
    {0, 2, 1},                 // L R C
    {0, 1, 2, 3},              // FL FR BL BR
    {0, 2, 1, 3, 4},           // FL FR FC BL BR
    {0, 2, 1, 5, 3, 4},        // FL FR FC LFE BL BR
    {0, 2, 1, 6, 5, 3, 4},     // FL FR FC LFE BC SL SR
    {0, 2, 1, 7, 5, 6, 3, 4},  // FL FR FC LFE BL BR SL SR
};
constexpr uint32_t kMasks[6] = {0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

constexpr size_t kPlainHeader = 44;
constexpr size_t kExtensibleHeader = 68;
// A ds64 chunk with no table, or the JUNK chunk that keeps its room.
constexpr size_t kDs64Chunk = 8 + 28;
constexpr uint64_t kMost32 = 0xFFFFFFFFu;

bool Extensible(int channels) { return channels > 2; }

size_t HeaderBytes(int channels, bool roomFor64) {
  return (Extensible(channels) ? kExtensibleHeader : kPlainHeader) + (roomFor64 ? kDs64Chunk : 0);
}

void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put64(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string Reason(int error) {
  return error > 0 ? std::strerror(error) : std::string("the write failed");
}

}  // namespace

uint32_t WavChannelMask(int channels) {
  return channels >= 3 && channels <= 8 ? kMasks[channels - 3] : 0;
}

int VorbisChannelOfWav(int channels, int index) {
  return channels >= 3 && channels <= 8 ? kVorbisOfWav[channels - 3][index] : index;
}

std::vector<uint8_t> WavHeader(int rate, int channels, uint64_t dataBytes, bool roomFor64) {
  const size_t size = HeaderBytes(channels, roomFor64);
  const uint64_t riffBytes = size - 8 + dataBytes;
  const bool rf64 = riffBytes > kMost32;
  if (rf64 && !roomFor64) {
    throw support::Error("the samples pass 4 GiB, and the WAV header kept no room for RF64 sizes");
  }
  const auto wavChannels = static_cast<uint32_t>(channels);
  const auto wavRate = static_cast<uint32_t>(rate);
  std::vector<uint8_t> header(size);
  uint8_t* at = header.data();
  std::memcpy(at, rf64 ? "RF64" : "RIFF", 4);
  Put32(at + 4, rf64 ? static_cast<uint32_t>(kMost32) : static_cast<uint32_t>(riffBytes));
  std::memcpy(at + 8, "WAVE", 4);
  at += 12;
  if (roomFor64) {
    std::memcpy(at, rf64 ? "ds64" : "JUNK", 4);
    Put32(at + 4, 28);
    if (rf64) {
      Put64(at + 8, riffBytes);
      Put64(at + 16, dataBytes);
      Put64(at + 24, dataBytes / (2 * static_cast<uint64_t>(channels)));  // frames
      // and no table of other chunks' sizes
    }
    at += kDs64Chunk;
  }
  std::memcpy(at, "fmt ", 4);
  Put32(at + 4, Extensible(channels) ? 40 : 16);
  Put16(at + 8, Extensible(channels) ? 0xFFFE : 1);  // WAVE_FORMAT_EXTENSIBLE or PCM
  Put16(at + 10, wavChannels);
  Put32(at + 12, wavRate);
  Put32(at + 16, wavRate * wavChannels * 2);
  Put16(at + 20, wavChannels * 2);
  Put16(at + 22, 16);
  at += 24;
  if (Extensible(channels)) {
    Put16(at, 22);      // the extension's size
    Put16(at + 2, 16);  // valid bits per sample
    Put32(at + 4, WavChannelMask(channels));
    // KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00aa00389b71.
    static const uint8_t kPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(at + 8, kPcm, sizeof kPcm);
    at += 24;
  }
  std::memcpy(at, "data", 4);
  Put32(at + 4, rf64 ? static_cast<uint32_t>(kMost32) : static_cast<uint32_t>(dataBytes));
  return header;
}

WavWriter::WavWriter(const std::string& path, int rate, int channels, bool roomFor64)
    : path_(path), rate_(rate), channels_(channels), roomFor64_(roomFor64) {
  std::error_code error;
  const fs::file_status status = fs::status(fs::u8path(path), error);
  if (fs::is_directory(status)) throw support::Error("cannot create " + path + ": it is a folder");
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw support::Error("cannot create " + path +
                         ": it is not a regular file, and decode replaces its output whole");
  }
  std::string why;
  file_ = support::CreateNewFile(path, kPartialSuffix, &partial_, &why);
  if (file_ == nullptr) throw support::Error("cannot create " + path + ": " + why);
  WriteHeader();
}

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
  if (!published_ && !partial_.empty()) {
    std::error_code ignored;
    fs::remove(fs::u8path(partial_), ignored);
  }
}

int64_t WavWriter::frames() const {
  return static_cast<int64_t>(dataBytes_ / (2 * static_cast<uint64_t>(channels_)));
}

size_t WavWriter::HeaderSize() const { return HeaderBytes(channels_, roomFor64_); }

void WavWriter::Fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : -1;
}

void WavWriter::WriteHeader() {
  std::vector<uint8_t> header;
  try {
    header = WavHeader(rate_, channels_, dataBytes_, roomFor64_);
  } catch (const support::Error& e) {
    // The samples passed what the pages announced by more than the margin.
    throw support::Error("cannot write " + path_ + ": " + e.what());
  }
  errno = 0;
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) Fail();
}

void WavWriter::Write(const std::vector<int16_t>& samples) {
  if (error_ != 0 || samples.empty()) return;
  const auto channels = static_cast<size_t>(channels_);
  const size_t whole = samples.size() - samples.size() % channels;
  bytes_.resize(whole * 2);
  uint8_t* out = bytes_.data();
  for (size_t frame = 0; frame < whole; frame += channels) {
    for (size_t c = 0; c < channels; ++c) {
      const auto value = static_cast<uint16_t>(
          samples[frame + static_cast<size_t>(VorbisChannelOfWav(channels_, static_cast<int>(c)))]);
      *out++ = static_cast<uint8_t>(value & 0xFF);
      *out++ = static_cast<uint8_t>(value >> 8);
    }
  }
  if (!roomFor64_ && HeaderSize() - 8 + dataBytes_ + bytes_.size() > kMost32) {
    // Stopped here rather than after gigabytes more.
    error_ = -1;
    throw support::Error("cannot write " + path_ +
                         ": the samples pass 4 GiB, more than the file's pages announce, and the "
                         "WAV header kept no room for RF64 sizes");
  }
  errno = 0;
  if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
    Fail();
    throw support::Error("cannot write " + path_ + ": " + Reason(error_));
  }
  dataBytes_ += bytes_.size();
}

void WavWriter::Close() {
  if (file_ == nullptr) return;
  errno = 0;
  if (error_ == 0 && std::fflush(file_) != 0) Fail();
  if (error_ == 0 && std::fseek(file_, 0, SEEK_SET) != 0) Fail();
  if (error_ == 0) WriteHeader();
  // A file replaced keeps its permissions, as cp and sox keep them.
  std::error_code ignored;
  replaces_ = fs::exists(fs::symlink_status(fs::u8path(path_), ignored));
  support::TakePermissions(file_, path_);
  errno = 0;
  if (std::fflush(file_) != 0) Fail();
  errno = 0;
  if (std::fclose(file_) != 0) Fail();
  file_ = nullptr;
  if (error_ != 0) throw support::Error("cannot write " + path_ + ": " + Reason(error_));
}

void WavWriter::Publish() {
  std::error_code error;
  fs::rename(fs::u8path(partial_), fs::u8path(path_), error);
  if (error) throw support::Error("cannot create " + path_ + ": " + error.message());
  published_ = true;
}

}  // namespace ogghost
