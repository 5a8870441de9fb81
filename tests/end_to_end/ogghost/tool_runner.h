// What every ogghost test starts from: the built ogghost run with arguments
// and what it prints captured, a folder of its own for each test's files,
// and the names of the files the tests make (testkit/ogg_builder.h).
#ifndef OGGDEMUX_TESTS_END_TO_END_OGGHOST_TOOL_RUNNER_H
#define OGGDEMUX_TESTS_END_TO_END_OGGHOST_TOOL_RUNNER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/ogg_builder.h"

namespace ogghost_test {

namespace fs = std::filesystem;
using nlohmann::json;
using support::Bytes;
using support::VorbisParams;
using support::VorbisStream;

struct ToolRun {
  int status = -1;  // the exit status
  std::string out, err;

  // The standard output as JSON; fails the test when it is not.
  nlohmann::json Json() const;
};

// A file built into the folder of the running test program: the tool, the
// plug-in and the media-description library all land there.
std::string BesideTests(const std::string& name);

// The built ogghost with `arguments`, its input empty.
ToolRun RunTool(const std::vector<std::string>& arguments);
// The same with the tool at `program` (UTF-8), such as a copy elsewhere.
ToolRun RunToolAt(const std::string& program, const std::vector<std::string>& arguments);

// `arguments` quoted for the shell that RunTool's command goes through.
std::string ShellQuote(const std::string& argument);

// A chained file of `links` links of `stream`, each with a serial of its
// own: long to read, quick to make.
Bytes LongChain(const VorbisStream& stream, int links);

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
// The same as text; empty when the file cannot be read.
std::string ReadText(const std::filesystem::path& path);

// Two Vorbis streams side by side: both identification pages first, then
// each stream's other headers and audio.
support::OggFile Multiplexed(const VorbisStream& a, const VorbisStream& b);
// The same two streams overlapping, the second begun after the first's
// headers and ended before its audio.
support::OggFile Overlapping(const VorbisStream& a, const VorbisStream& b);

// A fresh folder per test, removed afterwards.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir_;
};

}  // namespace ogghost_test

#endif  // OGGDEMUX_TESTS_END_TO_END_OGGHOST_TOOL_RUNNER_H
