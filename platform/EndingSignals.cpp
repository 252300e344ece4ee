#include "EndingSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace kolvane {
namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The holds under way in the low byte, the signal that came meanwhile above it: one word,
// changed whole, since the handler may come between any two steps of the thread holding.
std::atomic<unsigned> held{0};
constexpr unsigned kHolds = 0xFF;
constexpr unsigned kSignalShift = 8;

std::atomic<int> namedFolder{-1};
char namedFile[NAME_MAX + 1];

// Only calls a signal handler may make.
void EndBy(int signal) {
  const int folder = namedFolder.load();
  if (folder >= 0) ::unlinkat(folder, namedFile, 0);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  // To the process: in the handler it acts as the handler returns, or at once through a
  // thread that does not block it.
  ::kill(::getpid(), signal);
}

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

pthread_t eventThread;

void OnEndingSignal(int signal, siginfo_t*, void* context) {
  const int savedErrno = errno;
  if (!pthread_equal(pthread_self(), eventThread)) {
    // Judged on the event thread, where no hold can be starting meanwhile. This thread
    // blocks these signals once the handler returns, so the next goes elsewhere.
    auto* interrupted = static_cast<ucontext_t*>(context);
    for (const int s : kEndingSignals) sigaddset(&interrupted->uc_sigmask, s);
    ::pthread_kill(eventThread, signal);
    errno = savedErrno;
    return;
  }
  unsigned state = held.load();
  while ((state & kHolds) != 0) {
    if ((state >> kSignalShift) != 0 ||
        held.compare_exchange_weak(state, state | static_cast<unsigned>(signal) << kSignalShift)) {
      errno = savedErrno;
      return;
    }
  }
  EndBy(signal);
  errno = savedErrno;
}

}  // namespace

void InstallEndingSignalHandlers() {
  static const bool installed = [] {
    eventThread = ::pthread_self();
    for (const int signal : kEndingSignals) {
      struct sigaction old {};
      if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
          old.sa_handler != SIG_DFL) {
        continue;
      }
      struct sigaction act {};
      act.sa_sigaction = OnEndingSignal;
      act.sa_mask = EndingSet();
      act.sa_flags = SA_SIGINFO | SA_RESTART;
      ::sigaction(signal, &act, nullptr);
    }
    return true;
  }();
  (void)installed;
}

EndingSignalsBlocked::EndingSignalsBlocked() {
  const sigset_t set = EndingSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

HoldEndingSignals::HoldEndingSignals() { held.fetch_add(1); }

HoldEndingSignals::~HoldEndingSignals() {
  unsigned state = held.load();
  unsigned next;
  do {
    next = (state & kHolds) == 1 ? 0 : state - 1;
  } while (!held.compare_exchange_weak(state, next));
  if (next == 0 && (state >> kSignalShift) != 0) EndBy(static_cast<int>(state >> kSignalShift));
}

void RemoveWhenEnded(int folder, const char* name) {
  namedFolder.store(-1);
  std::strncpy(namedFile, name, sizeof namedFile - 1);
  namedFolder.store(folder);
}

void KeepWhenEnded() { namedFolder.store(-1); }

}  // namespace kolvane
