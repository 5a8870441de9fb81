// The built-in example: about 20 s of stereo 44.1 kHz audio, a few steady
// tones one after another, encoded with libvorbisenc into an Ogg Vorbis file.
// The build makes it once with the small program in make_example.cpp, so
// the tool works on a fresh checkout with nothing downloaded.
#ifndef OGGHOST_EXAMPLE_GENERATOR_H
#define OGGHOST_EXAMPLE_GENERATOR_H

#include <cstdint>
#include <string>
#include <vector>

namespace ogghost {

// The file name the build gives the example, beside the tool.
constexpr const char* kExampleFileName = "ogghost-example.ogg";

// The example's bytes. Throws Error when libvorbisenc refuses the settings.
std::vector<uint8_t> MakeExample();

}  // namespace ogghost

#endif  // OGGHOST_EXAMPLE_GENERATOR_H
