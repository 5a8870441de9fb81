// Ctrl-C (SIGINT) and termination requests (SIGTERM) while a command writes
// a file. The handlers only note the signal; the command looks for the note
// between steps and stops with Interrupted, which unwinds what it made, and
// the process then ends by the same signal, as if it had not been caught.
#ifndef OGGHOST_INTERRUPT_H
#define OGGHOST_INTERRUPT_H

#include "support/error.h"

namespace ogghost {

class Interrupted : public support::Error {
 public:
  explicit Interrupted(int signal) : support::Error("interrupted"), signal_(signal) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

// Catches SIGINT and SIGTERM while it exists; the handlers before it come
// back when it goes.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Throws Interrupted when a signal has come.
  void Check() const;

 private:
  void (*previousInt_)(int) = nullptr;
  void (*previousTerm_)(int) = nullptr;
};

// Ends the process by `signal` with its default action.
[[noreturn]] void EndBySignal(int signal);

}  // namespace ogghost

#endif  // OGGHOST_INTERRUPT_H
