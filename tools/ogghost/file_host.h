// The tool serves files to the plug-in through the support library's host
// over a real file, which counts every call and byte.
#ifndef OGGHOST_FILE_HOST_H
#define OGGHOST_FILE_HOST_H

#include "support/file_host.h"

namespace ogghost {

using support::FileHost;
using support::HostCounters;

}  // namespace ogghost

#endif  // OGGHOST_FILE_HOST_H
