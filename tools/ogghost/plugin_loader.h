// The tool loads the plug-in with the support library's loader, as the media
// host does: the shared library at run time, its two exports, then only the
// function pointers in the tables, checked before anything calls through
// them.
#ifndef OGGHOST_PLUGIN_LOADER_H
#define OGGHOST_PLUGIN_LOADER_H

#include "support/plugin_loader.h"
#include "tools/ogghost/platform.h"

namespace ogghost {

using support::DefaultPluginPath;
using support::FourCCText;
using support::LoadPlugin;
using support::Plugin;
using support::Utf8;

}  // namespace ogghost

#endif  // OGGHOST_PLUGIN_LOADER_H
