// What a host can say of a file from its pages alone: why the plug-in
// rejects it, and a logical stream's serial number as every output spells
// it.
#ifndef OGGHOST_PLUGIN_HOST_REJECTION_H
#define OGGHOST_PLUGIN_HOST_REJECTION_H

#include <string>

#include "oracle/page_scan.h"

namespace ogghost {

// A logical stream's serial number as every output spells it: "0x01ba8f73",
// eight hexadecimal digits.
std::string SerialText(int serial);

// Why the plug-in rejects a file with these pages, in a few words: "an
// empty file", "not an Ogg file", "no Vorbis stream, only ..." (its
// streams), "headers end at byte N, past the 40960-byte window", ...
std::string RejectionReason(const support::PageFacts& pages);

}  // namespace ogghost

#endif  // OGGHOST_PLUGIN_HOST_REJECTION_H
