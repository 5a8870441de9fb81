// Our stand-in of the host's media-description library: the eight functions
// the plug-in imports (host/media_info.h), and a count of what is live, for
// tools and tests that want to see that everything handed out came back.
#ifndef OGGDEMUX_VANTREL_VANTREL_H
#define OGGDEMUX_VANTREL_VANTREL_H

#include <cstdint>

#include "host/media_info.h"

extern "C" {

// Descriptions, extra-data records and ZemoMalloc buffers not yet freed.
VANTREL_API int32_t HOST_CALL VantrelLiveRecords(void);
// Those made by the calling thread less those it freed.
VANTREL_API int32_t HOST_CALL VantrelLiveRecordsOnThread(void);

// The program and stream records of a description, for readers of it.
VANTREL_API int32_t HOST_CALL VantrelStreamCount(const ProgramDescription* program);
VANTREL_API const StreamDescription* HOST_CALL VantrelStream(const ProgramDescription* program,
                                                             int32_t index);
// The codec a stream was added with, or 0 for null.
VANTREL_API FourCC HOST_CALL VantrelStreamCodec(const StreamDescription* stream);

}  // extern "C"

#endif  // OGGDEMUX_VANTREL_VANTREL_H
