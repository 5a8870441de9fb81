// The work bound against files from other encoders: every Ogg file under the
// folders OGGDEMUX_BOUND_DIRS names (colon-separated; the interoperability
// matrix and the cross-target comparison inputs in CI), opened, read and
// sought with the bound as the plug-in has it and with it lifted. None of
// them comes near the bound, and the bound changes no host call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/reliability/bound_road.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> OggFilesUnder(const std::string& dirs) {
  std::vector<fs::path> files;
  size_t from = 0;
  while (from <= dirs.size()) {
    const size_t to = std::min(dirs.find(':', from), dirs.size());
    const fs::path dir = dirs.substr(from, to - from);
    from = to + 1;
    std::error_code error;
    if (dir.empty() || !fs::is_directory(dir, error)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".ogg" || ext == ".oga")) files.push_back(entry);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(WorkBoundFiles, NothingChangesOnFilesOfOtherEncoders) {
  const char* dirs = std::getenv("OGGDEMUX_BOUND_DIRS");
  if (dirs == nullptr) GTEST_SKIP() << "OGGDEMUX_BOUND_DIRS names no folder";
  const std::vector<fs::path> files = OggFilesUnder(dirs);
  if (files.empty()) GTEST_SKIP() << "no Ogg file under " << dirs;

  BoundRoad road;
  road.seekTargets = {0, 10000000, 50000000, 150000000, 600000000, 6000000000, INT64_MAX, -5000000};
  double worstOpen = 0, worstSeek = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) continue;
    const BoundCheck check = CheckBound(bytes, road);
    EXPECT_FALSE(check.reached);
    EXPECT_EQ(check.difference, "");
    const auto size = static_cast<double>(bytes.size());
    worstOpen = std::max(worstOpen, static_cast<double>(check.run.opening.bytes) / size);
    for (const OperationCost& seek : check.run.seeks) {
      worstSeek = std::max(worstSeek, static_cast<double>(seek.bytes) / size);
    }
  }
  std::printf("%zu files; worst: opening %.2fx, seek %.2fx the file size\n", files.size(),
              worstOpen, worstSeek);
}

}  // namespace
}  // namespace reliability
