// The two descriptor tables the plug-in's exports return, and the entry
// points they carry. The host reads these records byte by byte.
#ifndef OGGDEMUX_HOST_PLUGIN_TABLES_H
#define OGGDEMUX_HOST_PLUGIN_TABLES_H

#include <cstddef>
#include <cstdint>

#include "host/abi.h"
#include "host/host_stream.h"
#include "host/media_info.h"

// The records, the entries' types and the exports' types are those of
// release/include/oggdemux_host.h.
constexpr int kTableNameUnits = OGGDEMUX_TABLE_NAME_UNITS;

#endif  // OGGDEMUX_HOST_PLUGIN_TABLES_H
