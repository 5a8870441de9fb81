// What the Vorbis identification and comment headers say, parsed with
// libvorbis: the stream's layout, its three bit rates, the encoder's vendor
// string and the user comments (TITLE=..., ARTIST=...).
#ifndef OGGHOST_HEADER_INFO_H
#define OGGHOST_HEADER_INFO_H

#include <optional>
#include <string>
#include <vector>

#include "tools/ogghost/vorbis_decoder.h"

namespace ogghost {

struct HeaderInfo {
  int rate = 0;
  int channels = 0;
  // As the identification header gives them: 0 or below means not set.
  long upperBitRate = 0, nominalBitRate = 0, lowerBitRate = 0;
  std::string vendor;
  std::vector<std::string> comments;
};

// The identification and comment headers (the first two of `headers`),
// or nothing when libvorbis rejects either.
std::optional<HeaderInfo> ReadHeaderInfo(const std::vector<Bytes>& headers);

}  // namespace ogghost

#endif  // OGGHOST_HEADER_INFO_H
