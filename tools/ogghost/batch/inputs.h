// What verify works on: the files named, and the Ogg files found in the
// folders named, with the size of each for the progress bar.
#ifndef OGGHOST_BATCH_INPUTS_H
#define OGGHOST_BATCH_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ogghost/cli/command_inputs.h"

namespace ogghost {

// A file to verify, or a file or folder that could not be read, with why.
struct Entry {
  Input input;
  int64_t size = 0;
  std::string unreadable;
  bool folder = false;  // a folder that could not be read
};

// Files named on the command line, and the Ogg files in folders named there
// (by extension or by their first bytes), each folder's in name order; the
// example when none is named. Throws Error when no Ogg file is found.
std::vector<Entry> CollectInputs(const std::vector<std::string>& paths);

}  // namespace ogghost

#endif  // OGGHOST_BATCH_INPUTS_H
