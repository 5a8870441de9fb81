#include "tools/ogghost/interrupt.h"

#include <csignal>
#include <cstdlib>

namespace ogghost {

namespace {

// A signal handler may only store to a volatile sig_atomic_t: the one piece
// of process-wide state the tool keeps.
volatile std::sig_atomic_t caught = 0;

extern "C" void NoteSignal(int signal) { caught = signal; }

}  // namespace

InterruptWatch::InterruptWatch() {
  caught = 0;
  previousInt_ = std::signal(SIGINT, NoteSignal);
  previousTerm_ = std::signal(SIGTERM, NoteSignal);
  // A shell starts background jobs with SIGINT ignored; they stay so.
  if (previousInt_ == SIG_IGN) std::signal(SIGINT, SIG_IGN);
  if (previousTerm_ == SIG_IGN) std::signal(SIGTERM, SIG_IGN);
}

InterruptWatch::~InterruptWatch() {
  std::signal(SIGINT, previousInt_ == SIG_ERR ? SIG_DFL : previousInt_);
  std::signal(SIGTERM, previousTerm_ == SIG_ERR ? SIG_DFL : previousTerm_);
}

void InterruptWatch::Check() const {
  if (caught != 0) throw Interrupted(caught);
}

void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);  // where raising it did not end the process
}

}  // namespace ogghost
