// The plug-in's constant format table, which opening walks to select its
// format entry. Defined beside the exports that hand it to the host.
#ifndef OGGDEMUX_DEMUX_FORMAT_TABLE_H
#define OGGDEMUX_DEMUX_FORMAT_TABLE_H

#include "host/plugin_tables.h"

namespace oggdemux {

// The first entry of the format table; the table ends with an entry whose
// fourcc is 0.
const FileFormatInfo* FileFormatTable() noexcept;

}  // namespace oggdemux

#endif  // OGGDEMUX_DEMUX_FORMAT_TABLE_H
