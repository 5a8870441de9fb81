// Ctrl-C (SIGINT), termination requests (SIGTERM) and a hang-up of the
// terminal (SIGHUP, where there is one) while a command works. The handlers only note the signal;
// the command looks for the note between steps and stops with Interrupted, which unwinds what it
// made, and the process then ends by the same signal, as if it had not been caught.
#ifndef OGGHOST_INTERRUPT_H
#define OGGHOST_INTERRUPT_H

#include "hostkit/error.h"

namespace ogghost {

class Interrupted : public support::Error {
 public:
  explicit Interrupted(int signal) : support::Error("interrupted"), signal_(signal) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

// Catches SIGINT, SIGTERM and SIGHUP while it exists; the handlers before it
// come back when it goes. A signal ignored before stays ignored.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Throws Interrupted when a signal has come.
  void Check() const;
  // The signal that has come, or 0.
  int Caught() const;

 private:
  using Handler = void (*)(int);
  static constexpr int kSignals = 3;
  int signals_[kSignals] = {};
  Handler previous_[kSignals] = {};
};

// Ends the process by `signal` with its default action.
[[noreturn]] void EndBySignal(int signal);

}  // namespace ogghost

#endif  // OGGHOST_INTERRUPT_H
