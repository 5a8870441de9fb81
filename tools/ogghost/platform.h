// What the tool needs from the operating system: the support library's
// platform layer (shared libraries, the program's folder, 64-bit file
// positions, the terminal), under the tool's names.
#ifndef OGGHOST_PLATFORM_H
#define OGGHOST_PLATFORM_H

#include "support/platform.h"

namespace ogghost {

using support::ExecutableDirectory;
using support::FileSize;
using support::JoinPath;
using support::OpenFile;
using support::PluginFileName;
using support::SeekFile;
using support::SharedLibrary;
using support::StderrIsTerminal;
using support::TellFile;
using support::UseBinaryStandardOutput;

}  // namespace ogghost

#endif  // OGGHOST_PLATFORM_H
