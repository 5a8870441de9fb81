#include "tools/ogghost/cli/interrupt.h"

#include <csignal>
#include <cstdlib>

namespace ogghost {

namespace {

// A signal handler may only store to a volatile sig_atomic_t: the one piece
// of process-wide state the tool keeps.
volatile std::sig_atomic_t caught = 0;

extern "C" void NoteSignal(int signal) { caught = signal; }

}  // namespace

InterruptWatch::InterruptWatch() : signals_{SIGINT, SIGTERM, 0} {
#if defined(SIGHUP)
  signals_[2] = SIGHUP;
#endif
  caught = 0;
  for (int i = 0; i < kSignals; ++i) {
    if (signals_[i] == 0) continue;
    previous_[i] = std::signal(signals_[i], NoteSignal);
    // A shell starts background jobs with SIGINT ignored, nohup SIGHUP: they
    // stay so.
    if (previous_[i] == SIG_IGN) std::signal(signals_[i], SIG_IGN);
  }
}

InterruptWatch::~InterruptWatch() {
  for (int i = 0; i < kSignals; ++i) {
    if (signals_[i] != 0)
      std::signal(signals_[i], previous_[i] == SIG_ERR ? SIG_DFL : previous_[i]);
  }
}

void InterruptWatch::Check() const {
  if (caught != 0) throw Interrupted(caught);
}

int InterruptWatch::Caught() const { return caught; }

void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);  // where raising it did not end the process
}

}  // namespace ogghost
