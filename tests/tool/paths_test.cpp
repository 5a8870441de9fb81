// The extended-length form of Windows paths, by which the tool opens and
// lists files past MAX_PATH: text only, so tested on every platform.
#include <gtest/gtest.h>

#include <string>

#include "hostkit/platform.h"

namespace {

TEST(ToolPaths, ExtendedLengthPathTakesAbsolutePathsOnlyAndResolvesDots) {
  struct Case {
    const char* path;
    const char* extended;
  } cases[] = {
      {"C:\\music\\a.ogg", "\\\\?\\C:\\music\\a.ogg"},
      {"z:/music/sub/a.ogg", "\\\\?\\z:\\music\\sub\\a.ogg"},  // the system's separators
      {"C:\\music\\.\\old\\..\\a.ogg", "\\\\?\\C:\\music\\a.ogg"},
      {"C:\\..\\a.ogg", "\\\\?\\C:\\a.ogg"},  // no higher than the drive
      {"C:\\music\\\\a.ogg\\", "\\\\?\\C:\\music\\a.ogg"},
      {"C:\\", "\\\\?\\C:\\"},
      {"\\\\server\\share\\music\\a.ogg", "\\\\?\\UNC\\server\\share\\music\\a.ogg"},
      {"\\\\server\\share\\..\\..\\a.ogg", "\\\\?\\UNC\\server\\share\\a.ogg"},
      // Already in that form, a device, or not absolute: unchanged.
      {"\\\\?\\C:\\music\\..\\a.ogg", "\\\\?\\C:\\music\\..\\a.ogg"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
      {"music\\a.ogg", "music\\a.ogg"},
      {"C:a.ogg", "C:a.ogg"},
      {"\\music\\a.ogg", "\\music\\a.ogg"},
      {"/home/a.ogg", "/home/a.ogg"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(support::ExtendedLengthPath(c.path), c.extended) << c.path;
}

}  // namespace
