// The one error type of the tool, the support library's: its message is
// printed as a single line, and the program exits non-zero.
#ifndef OGGHOST_ERROR_H
#define OGGHOST_ERROR_H

#include "support/error.h"

namespace ogghost {

using support::Error;

}  // namespace ogghost

#endif  // OGGHOST_ERROR_H
