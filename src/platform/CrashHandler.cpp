/*
 * Routes SIGSEGV, SIGABRT, SIGFPE and SIGBUS to OnFatalSignal on an alternate stack. The handler
 * builds a TCrashInfo from the siginfo, runs the filter at most once, and ends the process through
 * PlatformEndWithSignal.
 */
#include "platform/CrashHandler.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/SignalEnd.h"

namespace {

TCrashFilter g_filter = nullptr;
// Set on first entry, so a fatal signal arriving while the filter runs skips the filter and goes
// straight to ending the process.
volatile sig_atomic_t g_inHandler = 0;
const int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS};

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  if (!g_inHandler) {
    g_inHandler = 1;
    if (g_filter) {
      TCrashInfo crash;
      crash.signal = sig;
      crash.code = info ? info->si_code : 0;
      crash.address = info ? info->si_addr : nullptr;
      g_filter(crash);
    }
  }
  // End with the signal's own action, so the parent sees how the process died.
  PlatformEndWithSignal(sig);
}

}  // namespace

void InstallCrashHandler(TCrashFilter filter) {
  g_filter = filter;
  // Allocated on the first install and kept; later installs only replace the filter and set the
  // actions again.
  static char* altStack = nullptr;
  if (!altStack) {
    const size_t size = 64 * 1024;
    altStack = static_cast<char*>(std::malloc(size));
    if (altStack) {
      stack_t ss;
      std::memset(&ss, 0, sizeof ss);
      ss.ss_sp = altStack;
      ss.ss_size = size;
      // The alternate stack lets the handler run even when the fault is an exhausted thread stack;
      // it applies to the calling thread.
      sigaltstack(&ss, nullptr);
    }
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnFatalSignal;
  // SA_SIGINFO supplies the siginfo holding code and address, and SA_ONSTACK puts the handler on
  // the alternate stack.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

const char* CrashSignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    // Signals outside the four handled ones get the generic name.
    default: return "signal";
  }
}
