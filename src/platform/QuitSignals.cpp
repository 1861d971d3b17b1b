#include "platform/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/SignalEnd.h"

namespace {

const int kSignals[] = {SIGHUP, SIGINT, SIGTERM};
volatile sig_atomic_t g_received = 0;
volatile sig_atomic_t g_shuttingDown = 0;
int g_pipe[2] = {-1, -1};
void (*g_onQuit)(int) = nullptr;

void OnQuitSignal(int sig) {
  if (g_shuttingDown) PlatformEndWithSignal(sig);  // asked again while ending: no waiting for it
  if (g_received) return;                   // the quit path is already asked for
  g_received = sig;
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  if (write(g_pipe[1], &byte, 1) < 0) {
    // The pipe cannot be full (one byte is ever written); nothing else can be done here.
  }
  errno = saved;
}

void WaitForSignal() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = read(g_pipe[0], &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  if (g_onQuit) g_onQuit(byte);
}

}  // namespace

bool InstallQuitSignals(void (*onQuit)(int signal)) {
  if (g_pipe[0] >= 0) return true;
  if (pipe2(g_pipe, O_CLOEXEC) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return false;
  }
  g_onQuit = onQuit;
  std::thread(WaitForSignal).detach();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnQuitSignal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  bool ok = true;
  for (int s : kSignals) ok = sigaction(s, &sa, nullptr) == 0 && ok;
  return ok;
}

void MarkShutdownStarted() { g_shuttingDown = 1; }

int QuitSignalReceived() { return g_received; }

const char* QuitSignalName(int signal) {
  switch (signal) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal";
  }
}

int ProcessId() { return static_cast<int>(getpid()); }

void StopProcess() { raise(SIGSTOP); }
