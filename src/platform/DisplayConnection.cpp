#include "platform/DisplayConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

void (*g_onLost)(const std::string&) = nullptr;
int g_exitStatus = 1;
int g_graceSeconds = 3;
std::atomic<bool> g_lost{false};
std::mutex g_watchedMutex;
std::vector<Display*> g_watched;  // displays whose loss returns to the caller

bool IsWatched(Display* display) {
  std::lock_guard<std::mutex> lock(g_watchedMutex);
  for (Display* d : g_watched)
    if (d == display) return true;
  return false;
}

// Called by Xlib after the IO error handler has returned, in place of exit().
void ReturnToCaller(Display*, void*) {}

int OnIoError(Display* display) {
  if (!g_lost.exchange(true)) {
    if (g_onLost) g_onLost(display ? std::string(DisplayString(display)) : std::string());
    const int status = g_exitStatus;
    const int grace = g_graceSeconds;
    std::thread([status, grace] {
      std::this_thread::sleep_for(std::chrono::seconds(grace));
      _exit(status);
    }).detach();
  }
  // A display nobody watches would make Xlib end the process from here; end it ourselves,
  // without running exit handlers that would talk to the dead server.
  if (!IsWatched(display)) _exit(g_exitStatus);
  return 0;
}

}  // namespace

void InstallDisplayLossHandler(void (*onLost)(const std::string& display), int exitStatus, int graceSeconds) {
  g_onLost = onLost;
  g_exitStatus = exitStatus;
  g_graceSeconds = graceSeconds;
  // A write to the dead server's socket must come back as an error that Xlib reports here, not
  // end the process with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(OnIoError);
}

void WatchWindowDisplay(SDL_Window* window) {
  if (!window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
  Display* display = info.info.x11.display;
  {
    std::lock_guard<std::mutex> lock(g_watchedMutex);
    for (Display* d : g_watched)
      if (d == display) return;
    g_watched.push_back(display);
  }
  XSetIOErrorExitHandler(display, ReturnToCaller, nullptr);
}

bool IsDisplayLost() { return g_lost.load(); }
