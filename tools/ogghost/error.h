// The one error type of the tool: its message is printed as a single line,
// and the program exits non-zero.
#ifndef OGGHOST_ERROR_H
#define OGGHOST_ERROR_H

#include <stdexcept>
#include <string>

namespace ogghost {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace ogghost

#endif  // OGGHOST_ERROR_H
