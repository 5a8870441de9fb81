// The subcommands of ogghost. Each returns the process's exit status and
// throws Error for a failure that ends it (printed as one line by main).
#ifndef OGGHOST_COMMANDS_H
#define OGGHOST_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_stream.h"

namespace ogghost {

struct Options {
  std::string plugin;  // empty: the plug-in beside the tool
  bool json = false;
};

// Exit statuses: 0 success, 1 a failure or a verification mismatch, 2 a
// command line the tool does not understand.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// An empty `file` means the built-in example.
int RunInfo(const Options& options, const std::string& file);
int RunPackets(const Options& options, const std::string& file, std::optional<Time100ns> from,
               std::optional<int64_t> limit);
// No targets: the start, the quarters and the end of the file.
int RunSeek(const Options& options, const std::string& file, const std::vector<Time100ns>& targets,
            int64_t packetsAfter);
int RunDecode(const Options& options, const std::string& file, const std::string& output);
// Files and folders (searched recursively for Ogg files); none: the
// example. `jobs` files at once; 0: one per processor.
int RunVerify(const Options& options, const std::vector<std::string>& paths, int jobs);

}  // namespace ogghost

#endif  // OGGHOST_COMMANDS_H
