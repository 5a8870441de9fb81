/*
 * Wraps libvorbisfile so that one way of reading serves a path, a caller's FILE, chosen ranges of
 * a file joined end to end, a memory block or the caller's own callbacks. The constructors supply
 * a source and its callbacks; Open then opens the stream and records the format and length of each
 * link. Read and ReadFloat both go through PastHoles, which counts gaps and remembers failure,
 * after which they return 0. ReadReferencePcm runs Read to its end and sorts the samples by link.
 */
#include "oracle/vorbisfile_reader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>

#include "hostkit/error.h"
#include "hostkit/platform.h"

namespace support {

namespace {

size_t FileRead(void* buffer, size_t size, size_t count, void* source) {
  return std::fread(buffer, size, count, static_cast<std::FILE*>(source));
}

int FileSeek(void* source, ogg_int64_t offset, int whence) {
  return SeekFile(static_cast<std::FILE*>(source), offset, whence) ? 0 : -1;
}

long FileTell(void* source) {
  const int64_t position = TellFile(static_cast<std::FILE*>(source));
  // Where long has 32 bits a position past 2 GiB does not fit, so it is reported as an error and
  // not cut short.
  return position > LONG_MAX ? -1 : static_cast<long>(position);
}

bool HostIsBigEndian() {
  const uint16_t probe = 1;
  uint8_t first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}

}  // namespace

VorbisfileReader::VorbisfileReader(const std::string& path) {
  std::string why;
  stdioFile_ = OpenRegularFile(path, &why);
  if (stdioFile_ == nullptr) throw Error("cannot open " + path + ": " + why);
  // No close function: the file is closed here, once.
  Open(stdioFile_, ov_callbacks{FileRead, FileSeek, nullptr, FileTell});
}

// The file is not put in stdioFile_, which the destructor closes, so closing it stays with the
// caller.
VorbisfileReader::VorbisfileReader(std::FILE* file) {
  Open(file, ov_callbacks{FileRead, FileSeek, nullptr, FileTell});
}

// Reads across the kept ranges as if they were one file. With ranges 10 to 20 and 50 to 60, starts
// holds 0 and 10; at 12 the second range is found, 2 bytes in, so the read begins at file offset
// 52 with 8 bytes left in that range. The loop then goes on to the next range.
size_t VorbisfileReader::View::Read(uint8_t* out, size_t bytes) {
  size_t done = 0;
  while (done < bytes && at < size) {
    // The range holding `at`: the last that starts at or before it.
    const size_t i =
        static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) -
        1;
    const int64_t inRange = at - starts[i];
    const int64_t left = kept[i].second - kept[i].first - inRange;
    const auto want =
        static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(bytes - done)));
    // Neighbouring ranges need not touch in the file, so each piece needs its own seek.
    if (!SeekFile(file, kept[i].first + inRange)) break;
    const size_t got = std::fread(out + done, 1, want, file);
    done += got;
    at += static_cast<int64_t>(got);
    if (got < want) break;
  }
  return done;
}

VorbisfileReader::VorbisfileReader(std::FILE* file,
                                   const std::vector<std::pair<int64_t, int64_t>>& kept) {
  view_.file = file;
  for (const auto& range : kept) {
    // Leaving out empty ranges keeps starts strictly increasing, so the range that View::Read
    // finds has at least one byte at that position.
    if (range.second <= range.first) continue;
    view_.kept.push_back(range);
    view_.starts.push_back(view_.size);
    view_.size += range.second - range.first;
  }
  ov_callbacks callbacks{};
  callbacks.read_func = [](void* out, size_t unit, size_t count, void* user) -> size_t {
    auto* v = static_cast<View*>(user);
    if (unit == 0 || count == 0) return 0;
    // libvorbisfile asks for bytes (unit 1); a larger unit is read whole.
    const auto units =
        static_cast<size_t>(std::min<uint64_t>(count, static_cast<uint64_t>(v->size) / unit));
    return v->Read(static_cast<uint8_t*>(out), units * unit) / unit;
  };
  callbacks.seek_func = [](void* user, ogg_int64_t offset, int whence) -> int {
    auto* v = static_cast<View*>(user);
    const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? v->at : v->size;
    // Both limits are tested before adding, so the sum cannot overflow. A position past the end is
    // accepted; View::Read gives 0 bytes there.
    if (offset < -from || offset > INT64_MAX - from) return -1;
    v->at = from + offset;
    return 0;
  };
  callbacks.tell_func = [](void* user) -> long {
    const int64_t at = static_cast<View*>(user)->at;
    return at > LONG_MAX ? -1 : static_cast<long>(at);
  };
  Open(&view_, callbacks);
}

VorbisfileReader::VorbisfileReader(const uint8_t* data, size_t size) {
  // The samples' source is kept as a pointer and a size, so the caller's block must outlive the
  // reader.
  memory_ = {data, size, 0};
  ov_callbacks callbacks{};
  callbacks.read_func = [](void* out, size_t unit, size_t count, void* user) -> size_t {
    auto* m = static_cast<Memory*>(user);
    if (unit == 0) return 0;
    // Only whole units are copied: with 10 bytes left, 3 units of 4 become 2 units, and the
    // position moves by 8.
    const size_t n = std::min(unit * count, m->size - m->position) / unit;
    if (n > 0) std::memcpy(out, m->data + m->position, n * unit);
    m->position += n * unit;
    return n;
  };
  callbacks.seek_func = [](void* user, ogg_int64_t offset, int whence) -> int {
    auto* m = static_cast<Memory*>(user);
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->position)
                                                  : static_cast<ogg_int64_t>(m->size);
    // Keeps the position between 0 and the size, which the subtraction in the read callback relies
    // on to not wrap round.
    if (offset < -base || offset > static_cast<ogg_int64_t>(m->size) - base) return -1;
    m->position = static_cast<size_t>(base + offset);
    return 0;
  };
  callbacks.tell_func = [](void* user) -> long {
    const size_t position = static_cast<Memory*>(user)->position;
    return position > static_cast<size_t>(LONG_MAX) ? -1 : static_cast<long>(position);
  };
  Open(&memory_, callbacks);
}

VorbisfileReader::VorbisfileReader(void* source, const ov_callbacks& callbacks) {
  Open(source, callbacks);
}

void VorbisfileReader::Open(void* source, const ov_callbacks& callbacks) {
  openError_ = ov_open_callbacks(source, &vf_, nullptr, 0, callbacks);
  // A failed open does not throw: the reader stays unopened, reads return 0, and the destructor
  // skips ov_clear.
  if (openError_ != 0) return;
  opened_ = true;
  if (const vorbis_info* info = ov_info(&vf_, 0)) nominalBitRate_ = info->bitrate_nominal;
  timeTotal_ = ov_time_total(&vf_, -1);
  links_ = ov_streams(&vf_);
  for (long link = 0; link < links_; ++link) {
    const vorbis_info* linkInfo = ov_info(&vf_, static_cast<int>(link));
    linkFormats_.push_back({linkInfo != nullptr ? static_cast<int>(linkInfo->rate) : 0,
                            linkInfo != nullptr ? linkInfo->channels : 0,
                            ov_time_total(&vf_, static_cast<int>(link))});
  }
}

VorbisfileReader::~VorbisfileReader() {
  // The decoder is cleared while its file is still open; with no close callback, ov_clear leaves
  // the file for the next line.
  if (opened_) ov_clear(&vf_);
  if (stdioFile_ != nullptr) std::fclose(stdioFile_);
}

int VorbisfileReader::rate(long link) const {
  return link >= 0 && static_cast<size_t>(link) < linkFormats_.size()
             ? linkFormats_[static_cast<size_t>(link)].rate
             : 0;
}

int VorbisfileReader::channels(long link) const {
  return link >= 0 && static_cast<size_t>(link) < linkFormats_.size()
             ? linkFormats_[static_cast<size_t>(link)].channels
             : 0;
}

double VorbisfileReader::timeTotal(long link) const {
  return link >= 0 && static_cast<size_t>(link) < linkFormats_.size()
             ? linkFormats_[static_cast<size_t>(link)].seconds
             : 0;
}

// A hole is a gap in the data after which decoding can go on, so it is counted and the read
// repeated. Zero, the end, is passed on as it is; any other negative result sets failed_, which
// stops all later reads.
long VorbisfileReader::PastHoles(const std::function<long()>& read) {
  for (;;) {
    const long got = read();
    if (got == OV_HOLE) {
      ++holes_;
      continue;
    }
    if (got < 0) failed_ = true;
    return got;
  }
}

size_t VorbisfileReader::Read(int16_t* out, size_t count, long* link) {
  if (!opened_ || failed_) return 0;
  const int bigEndian = HostIsBigEndian() ? 1 : 0;
  // The cap of 524288 samples keeps the byte count at 1 MiB, well inside an int; a caller wanting
  // more simply calls again.
  const int bytes = static_cast<int>(std::min<size_t>(count, 1 << 19) * 2);
  for (;;) {
    int section = 0;
    const long got = PastHoles([&] {
      return ov_read(&vf_, reinterpret_cast<char*>(out), bytes, bigEndian, 2, 1, &section);
    });
    if (got < 0) return 0;
    if (!started_ && got > 0 && section > 0) {
      // Opening a chained file whose first link has all its audio on one
      // page leaves libvorbisfile past that link; a seek to the start of
      // the chain brings it back.
      started_ = true;
      // The samples just read are given up: the next turn overwrites them from the start of the
      // chain. As started_ is already set, this happens once at most.
      if (ov_pcm_seek(&vf_, 0) != 0) {
        failed_ = true;
        return 0;
      }
      continue;
    }
    started_ = true;
    *link = section;
    // Two bytes make one sample, and channels are interleaved, so 4096 bytes of stereo are 2048
    // samples, or 1024 frames.
    return static_cast<size_t>(got) / 2;
  }
}

// Unlike Read, this returns frames per channel, and pcm is pointed at libvorbisfile's own buffers,
// which the next read may replace.
long VorbisfileReader::ReadFloat(float*** pcm, int frames, long* link) {
  if (!opened_ || failed_) return 0;
  int section = 0;
  const long got = PastHoles([&] { return ov_read_float(&vf_, pcm, frames, &section); });
  if (got < 0) return 0;
  *link = section;
  return got;
}

ReferencePcm ReadReferencePcm(const std::string& path) {
  VorbisfileReader reader(path);
  ReferencePcm out;
  out.opened = reader.opened();
  if (!out.opened) return out;
  out.links = reader.links();
  out.rate = reader.rate();
  out.channels = reader.channels();
  out.nominalBitRate = reader.nominalBitRate();
  out.timeTotal = reader.timeTotal();
  // One list for each link from the start, so a link that gives no samples still has its empty
  // place.
  out.pcm.resize(static_cast<size_t>(std::max(out.links, 1L)));
  std::vector<int16_t> buffer(1 << 15);
  long link = 0;
  for (size_t got; (got = reader.Read(buffer.data(), buffer.size(), &link)) > 0;) {
    const auto at = static_cast<size_t>(std::max(link, 0L));
    if (at >= out.pcm.size()) out.pcm.resize(at + 1);
    out.pcm[at].insert(out.pcm[at].end(), buffer.data(), buffer.data() + got);
  }
  // Read returns 0 at the end and on failure alike, so only this flag tells a complete result from
  // one cut short.
  out.failed = reader.failed();
  return out;
}

}  // namespace support
