/*
 * Serves a plug-in's read, seek, size, mode and availability callbacks from one open file. The
 * record made by Callbacks carries this object's address as `user`; each static callback turns it
 * back into the object, counts the call and works on the shared state. Seek just moves position_,
 * and ReadAt later compares that position with a 64 KiB window and goes to the file when it lies
 * outside. TakeCounters hands over the counts and starts them again, so a host can measure one
 * operation at a time.
 */
#include "hostkit/file_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hostkit/error.h"
#include "hostkit/platform.h"

namespace support {

namespace {

// How much of the file one refill of the window reads.
constexpr size_t kWindowBytes = 64 * 1024;

FileHost* Self(void* user) { return static_cast<FileHost*>(user); }

}  // namespace

FileHost::FileHost(const std::string& path) {
  std::string why;
  file_ = OpenRegularFile(path, &why);
  if (file_ == nullptr) throw Error("cannot open " + path + ": " + why);
  size_ = FileSize(file_);
  // FileSize may leave the stream at its end, hence the seek back. A constructor that throws runs
  // no destructor, so the file is closed by hand here.
  if (size_ < 0 || !SeekFile(file_, 0)) {
    std::fclose(file_);
    file_ = nullptr;
    throw Error("cannot read " + path + ": not a regular file");
  }
  window_.reserve(kWindowBytes);
}

FileHost::~FileHost() {
  if (file_ != nullptr) std::fclose(file_);
}

HostStreamCallbacks FileHost::Callbacks() {
  HostStreamCallbacks callbacks{};
  callbacks.user = this;
  callbacks.Read = &FileHost::Read;
  callbacks.Seek = &FileHost::Seek;
  callbacks.GetSize = &FileHost::GetSize;
  callbacks.ExchangeMode = &FileHost::ExchangeMode;
  callbacks.IsAvailable = &FileHost::IsAvailable;
  return callbacks;
}

HostCounters FileHost::TakeCounters() {
  const HostCounters taken = counters_;
  counters_ = HostCounters();
  return taken;
}

int32_t FileHost::ReadAt(uint8_t* destination, int32_t count) {
  if (file_ == nullptr || count <= 0 || position_ >= size_) return 0;
  int32_t stored = 0;
  while (stored < count && position_ < size_) {
    const int64_t windowEnd = windowStart_ + static_cast<int64_t>(window_.size());
    // The window is half-open and starts empty, so the first read refills it. With a window of
    // bytes 0 to 65535, a read of 10 at 65530 copies 6, finds 65536 outside, refills and copies
    // the other 4.
    if (position_ < windowStart_ || position_ >= windowEnd) {
      // Refill the window from the current position.
      window_.resize(kWindowBytes);
      if (!SeekFile(file_, position_)) break;
      const size_t got = std::fread(window_.data(), 1, window_.size(), file_);
      window_.resize(got);
      windowStart_ = position_;
      // The file gave less than size_ promised; what was stored so far is returned as a short
      // read.
      if (got == 0) break;
      continue;
    }
    const auto offset = static_cast<size_t>(position_ - windowStart_);
    const size_t available = window_.size() - offset;
    const size_t take = std::min(available, static_cast<size_t>(count - stored));
    std::memcpy(destination + stored, window_.data() + offset, take);
    stored += static_cast<int32_t>(take);
    position_ += static_cast<int64_t>(take);
  }
  return stored;
}

int32_t HOST_CALL FileHost::Read(void* user, void* buffer, int32_t count) {
  FileHost* self = Self(user);
  ++self->counters_.reads;
  if (buffer == nullptr) return 0;
  const int32_t stored = self->ReadAt(static_cast<uint8_t*>(buffer), count);
  self->counters_.bytes += stored;
  return stored;
}

int32_t HOST_CALL FileHost::Seek(void* user, int64_t position, int32_t origin) {
  FileHost* self = Self(user);
  ++self->counters_.seeks;
  int64_t base = 0;
  if (origin == 1) {
    base = self->position_;
  } else if (origin == 2) {
    base = self->size_;
  } else if (origin != 0) {
    return -1;
  }
  // A position past the end is allowed, as with a file; reads there give 0.
  if (position < 0 ? position < -base : position > INT64_MAX - base) return -1;
  // The check above keeps this sum between 0 and INT64_MAX.
  self->position_ = base + position;
  return 0;
}

int64_t HOST_CALL FileHost::GetSize(void* user) {
  FileHost* self = Self(user);
  ++self->counters_.sizeQueries;
  return self->size_;
}

int32_t HOST_CALL FileHost::ExchangeMode(void* user, int32_t value) {
  FileHost* self = Self(user);
  ++self->counters_.modeExchanges;
  const int32_t previous = self->mode_;
  self->mode_ = value;
  return previous;
}

int32_t HOST_CALL FileHost::IsAvailable(void* user) {
  FileHost* self = Self(user);
  ++self->counters_.availabilityChecks;
  return self->file_ != nullptr ? 1 : 0;
}

}  // namespace support
