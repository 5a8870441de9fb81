// The host side of HostStreamCallbacks over a real file: buffered reads,
// 64-bit seeks, the file's size, a mode value the plug-in may exchange, and
// IsAvailable telling whether the file is open. Every call is counted, with
// the bytes it served, so a host can show what an operation cost.
#ifndef OGGDEMUX_HOSTKIT_FILE_HOST_H
#define OGGDEMUX_HOSTKIT_FILE_HOST_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host_stream.h"
#include "hostkit/error.h"
#include "hostkit/host_counters.h"

namespace support {

class FileHost {
 public:
  // Opens `path` for reading; throws Error naming the file when it cannot,
  // or when it is not a regular file (see OpenRegularFile).
  explicit FileHost(const std::string& path);
  ~FileHost();
  FileHost(const FileHost&) = delete;
  FileHost& operator=(const FileHost&) = delete;

  // The record to hand the plug-in; `user` points at this object, which must
  // outlive every demuxer made over it.
  HostStreamCallbacks Callbacks();

  int64_t size() const { return size_; }
  int64_t position() const { return position_; }
  int32_t mode() const { return mode_; }
  // The counts since the last call, which starts a new count.
  HostCounters TakeCounters();

  // The mode value the host starts with; the plug-in must give it back.
  static constexpr int32_t kInitialMode = 1;

 private:
  static int32_t HOST_CALL Read(void* user, void* buffer, int32_t count);
  static int32_t HOST_CALL Seek(void* user, int64_t position, int32_t origin);
  static int64_t HOST_CALL GetSize(void* user);
  static int32_t HOST_CALL ExchangeMode(void* user, int32_t value);
  static int32_t HOST_CALL IsAvailable(void* user);

  int32_t ReadAt(uint8_t* destination, int32_t count);

  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;  // where the next Read starts
  int32_t mode_ = kInitialMode;
  HostCounters counters_;

  // A window of the file: bytes [windowStart_, windowStart_ + window_.size()).
  std::vector<uint8_t> window_;
  int64_t windowStart_ = 0;
};

}  // namespace support

#endif  // OGGDEMUX_HOSTKIT_FILE_HOST_H
