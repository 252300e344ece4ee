// The signals that end the program and that it can keep waiting a moment: SIGHUP (its
// terminal closed), SIGINT, SIGQUIT and SIGTERM (log-out). Only SIGKILL, which nothing can
// hold, still ends it anywhere.
#pragma once

#include <signal.h>

namespace kolvane {

// Installs the handlers, once, at start-up, on the event thread. Only that thread acts on
// these signals: threads started while `EndingSignalsBlocked` lives begin with them
// blocked, and any other thread that takes one hands it to the event thread and blocks
// them from then on. So no signal is judged while the event thread starts a hold.
// Signals the program ignores stay ignored.
void InstallEndingSignalHandlers();

// While one lives, the calling thread blocks those signals, so that the threads it
// starts meanwhile (the toolkit's own, as it starts) take none of them.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();  // the thread's own mask again, as it was
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// While one lives, those signals wait; when the last ends, one that came meanwhile ends
// the program there. An output put in place under a hold is never left half named.
// Holds are taken on the event thread.
class HoldEndingSignals {
 public:
  HoldEndingSignals();
  ~HoldEndingSignals();
  HoldEndingSignals(const HoldEndingSignals&) = delete;
  HoldEndingSignals& operator=(const HoldEndingSignals&) = delete;
};

// The file of that name in the open folder, written under a name of its own, is removed
// when one of those signals ends the program. One file at a time; the folder stays open
// until KeepWhenEnded().
void RemoveWhenEnded(int folder, const char* name);
void KeepWhenEnded();

}  // namespace kolvane
