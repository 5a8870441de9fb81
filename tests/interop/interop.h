// What the interoperability checks compare: the plug-in as the host drives
// it, FFmpeg's Ogg demuxer as ffprobe reports it, libvorbisfile, and an
// independent reading of the file's pages with libogg from which the
// design's own behaviour (one stream state, re-targeted per serial number;
// the 40,960-byte header window) is worked out.
#ifndef OGGDEMUX_TESTS_INTEROP_INTEROP_H
#define OGGDEMUX_TESTS_INTEROP_INTEROP_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "oracle/xiph_lacing.h"

namespace interop {

using support::Bytes;

Bytes ReadFile(const std::string& path);

// The standard output of a program run without a shell (standard error
// dropped), and its wait status.
std::string RunProgram(const std::vector<std::string>& argv, int* status);

// ---- The file's own structure, read with libogg ---------------------------

struct RefPacket {
  Bytes bytes;
  int64_t granulepos = -1;
  int serial = 0;
  bool bos = false;
  int link = 0;          // which chain link the stream belongs to
  bool header = false;   // one of its stream's first three packets
  bool vorbis = false;   // of a Vorbis stream
  size_t firstPage = 0;  // pages it spans, as indexes into Reference::pages
  size_t lastPage = 0;
  int64_t endOffset = 0;  // the end of the page it completes on
  // Its pages are interleaved with a page of another logical stream, so a
  // single re-targeted stream state drops it.
  bool interleaved = false;
};

struct RefPage {
  int64_t offset = 0;
  int64_t size = 0;
  int serial = 0;
  int64_t granulepos = -1;
  bool bos = false;
};

struct Reference {
  std::vector<RefPage> pages;
  std::vector<RefPacket> packets;  // every stream, in the order they complete
  int links = 0;
  int logicalStreams = 0;     // distinct serial numbers
  int64_t skippedBytes = 0;   // bytes libogg could not take as pages
  int64_t trailingBytes = 0;  // bytes after the last whole page
};

Reference ReadReference(const Bytes& file);

// ---- ffprobe -----------------------------------------------------------

struct ProbeStream {
  int index = -1;
  std::string codecType, codecName;
  int sampleRate = 0, channels = 0;
  Bytes extradata;
};

struct ProbePacket {
  int streamIndex = -1;
  Bytes data;
};

struct Probe {
  bool ok = false;
  std::string error;
  std::vector<ProbeStream> streams;
  std::vector<ProbePacket> packets;
  std::optional<double> duration;  // of the format, in seconds
};

Probe RunFfprobe(const std::string& ffprobe, const std::string& path);

// ---- libvorbisfile -----------------------------------------------------

// support::ReadReferencePcm: the file as libvorbisfile reads it, link by link.

// ---- Decoding packets with libvorbis -------------------------------------

// Decodes Vorbis packets as a player fed by the plug-in would: a packet that
// is an identification header starts a new link, and the two packets after
// it complete that link's headers. 16-bit PCM as ov_read makes it, per link.
std::vector<std::vector<int16_t>> DecodePackets(const std::vector<Bytes>& packets);

// ---- The plug-in ---------------------------------------------------------

struct PluginPacket {
  Bytes bytes;
  int64_t time = -1;
};

struct PluginRun {
  bool described = false;  // the probe gave a description
  int32_t sampleRate = 0, channels = 0, bitRate = 0, bytesPerSecond = 0;
  double durationSeconds = 0;  // of the file description
  double streamDuration = 0;   // of the stream record
  std::optional<Bytes> codecPrivate;
  std::vector<PluginPacket> packets;
  int32_t liveRecordsAfter = -1;  // media-description records still held
};

struct SeekResult {
  int64_t target = 0;
  int64_t landed = -1;              // what SeekTime returned
  std::vector<PluginPacket> after;  // the packets read next
};

// One demuxer over the file, sought to each target in turn; after each seek
// `count` packets are read.
std::vector<SeekResult> RunSeeks(const std::string& pluginPath, const Bytes& file,
                                 const std::vector<int64_t>& targets, size_t count);

// Loads the plug-in once and runs a file through it from memory: the probe,
// then a demuxer reading every packet.
PluginRun RunPlugin(const std::string& pluginPath, const Bytes& file);

// ---- ogghost verify ------------------------------------------------------

struct HostVerdict {
  bool ok = false;
  std::string error;
  std::string status;              // "pass", "fail" or "not-vorbis"
  std::vector<std::string> notes;  // their kinds
  std::vector<std::string> problems;
  std::map<std::string, bool> checks;  // by name: passed
};

HostVerdict RunOgghostVerify(const std::string& ogghost, const std::string& plugin,
                             const std::string& path);

// ---- Helpers -------------------------------------------------------------

using support::XiphLacing;
// A Vorbis comment header cut down to its vendor string, with no comments,
// as FFmpeg keeps it in its extradata.
Bytes VendorOnlyComment(const Bytes& comment);
// The number of user comments in a Vorbis comment header.
int64_t UserCommentCount(const Bytes& comment);

}  // namespace interop

#endif  // OGGDEMUX_TESTS_INTEROP_INTEROP_H
