// The support library's pieces the tool is built on, under the tool's
// namespace: the loader (support/plugin_loader.h), the host over a real
// file that counts every call and byte (support/file_host.h), the platform
// layer (support/platform.h) and the one error type, whose message is
// printed as a single line (support/error.h).
#ifndef OGGHOST_SUPPORT_NAMES_H
#define OGGHOST_SUPPORT_NAMES_H

#include "support/error.h"
#include "support/file_host.h"
#include "support/platform.h"
#include "support/plugin_loader.h"

namespace ogghost {

using support::DefaultPluginPath;
using support::Error;
using support::ExecutableDirectory;
using support::FileHost;
using support::FileSize;
using support::FourCCText;
using support::HostCounters;
using support::JoinPath;
using support::LoadPlugin;
using support::OpenFile;
using support::Plugin;
using support::PluginFileName;
using support::SeekFile;
using support::SharedLibrary;
using support::StderrIsTerminal;
using support::TellFile;
using support::UseBinaryStandardOutput;
using support::Utf8;

}  // namespace ogghost

#endif  // OGGHOST_SUPPORT_NAMES_H
