// Portability layer for the binary interface shared with the media host.
//
// Everything compiler-specific that the plug-in needs lives here: the calling
// convention of every function pointer the host and the plug-in exchange,
// and the markers that export or import a function across a library boundary.
#ifndef OGGDEMUX_HOST_ABI_H
#define OGGDEMUX_HOST_ABI_H

#include "release/include/oggdemux_host.h"

// The platform's default C calling convention, cdecl on 32-bit Windows,
// spelled out to survive a /Gz or -mrtd build: the integrators' header's.
#define HOST_CALL OGGDEMUX_CALL

// Functions the plug-in offers to the host (its two exports). On Windows
// oggdemux.def exports them, with their ordinals: a dllexport as well would
// make lld number them by name.
#if defined(_WIN32)
#define OGGDEMUX_EXPORT
#elif defined(__GNUC__)
#define OGGDEMUX_EXPORT __attribute__((visibility("default")))
#else
#define OGGDEMUX_EXPORT
#endif

// Functions of the media-description library. The plug-in imports them; our
// stand-in of that library defines VANTREL_BUILDING and exports them.
#if defined(_WIN32)
#if defined(VANTREL_BUILDING)
#define VANTREL_API __declspec(dllexport)
#elif defined(VANTREL_STATIC)
#define VANTREL_API
#else
#define VANTREL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VANTREL_API __attribute__((visibility("default")))
#else
#define VANTREL_API
#endif

#endif  // OGGDEMUX_HOST_ABI_H
