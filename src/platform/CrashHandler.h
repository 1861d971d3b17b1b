// The process's handler of fatal signals (SIGSEGV, SIGABRT, SIGFPE, SIGBUS), standing in for the
// unhandled-exception filter: the filter runs on the failing thread, on an alternate stack, and
// the process then ends with the default action of the signal.
#pragma once

struct TCrashInfo {
  int signal = 0;
  int code = 0;
  const void* address = nullptr;
};

// Returns 1 when the filter saved its report, 0 otherwise (the process ends either way).
using TCrashFilter = int (*)(const TCrashInfo& info);

void InstallCrashHandler(TCrashFilter filter);
const char* CrashSignalName(int signal);
