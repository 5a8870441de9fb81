// The error the host kit and the oracle throw where they cannot go on (a file that
// cannot be opened, a plug-in that cannot be loaded or offers broken
// tables): one line saying what and why.
#ifndef OGGDEMUX_HOSTKIT_ERROR_H
#define OGGDEMUX_HOSTKIT_ERROR_H

#include <stdexcept>
#include <string>

namespace support {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace support

#endif  // OGGDEMUX_HOSTKIT_ERROR_H
