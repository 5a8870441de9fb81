// Writes the built-in example to the path given: run by the build.
#include <cstdio>
#include <exception>

#include "tools/ogghost/example/example_generator.h"

int main(int argc, char** argv) {
  // One path and nothing else: an option would otherwise be taken for a file
  // name and an example written under it.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s OUT.ogg\n", argv[0]);
    return 2;
  }
  try {
    const std::vector<uint8_t> bytes = ogghost::MakeExample();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
      std::perror(argv[1]);
      return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
      std::perror(argv[1]);
      std::remove(argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
