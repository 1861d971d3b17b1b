#include "platform/DisplayConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

void (*g_onLost)(const std::string&) = nullptr;
std::atomic<void (*)()> g_lastWill{nullptr};
int g_exitStatus = 1;
int g_graceSeconds = 3;
std::atomic<bool> g_lost{false};
std::atomic<bool> g_reported{false};  // the first reporter's onLost has returned
std::atomic<bool> g_endAtOnce{true};
std::mutex g_watchedMutex;
std::vector<Display*> g_watched;  // displays whose loss returns to the caller

// The watch of the display connection: a connection of its own to the display that SDL uses,
// read by a thread that waits on nothing else (and on a pipe that stops it). The server going
// away ends that connection too, whatever the main thread is doing at that moment: loading a
// game makes no window-system call for a long while. Started and stopped on the main thread.
struct TDisplayWatch {
  Display* display = nullptr;
  int stop[2] = {-1, -1};  // read end polled by the thread, write end written by StopDisplayWatch
  std::thread thread;
};
// Never destroyed: a watch still running when the process exits ends with it.
TDisplayWatch& g_watch = *new TDisplayWatch;

bool IsWatched(Display* display) {
  std::lock_guard<std::mutex> lock(g_watchedMutex);
  for (Display* d : g_watched)
    if (d == display) return true;
  return false;
}

void AddWatched(Display* display) {
  std::lock_guard<std::mutex> lock(g_watchedMutex);
  for (Display* d : g_watched)
    if (d == display) return;
  g_watched.push_back(display);
}

void RemoveWatched(Display* display) {
  std::lock_guard<std::mutex> lock(g_watchedMutex);
  for (auto it = g_watched.begin(); it != g_watched.end(); ++it) {
    if (*it == display) {
      g_watched.erase(it);
      return;
    }
  }
}

// Called by Xlib after the IO error handler has returned, in place of exit().
void ReturnToCaller(Display*, void*) {}

void RunLastWill() {
  if (void (*will)() = g_lastWill.load()) will();
}

// Ends the process with the lost display's status once the loss has been reported: a thread that
// meets the loss while another one is still reporting it waits for that report to be written.
// The last will runs first, but not inside a fatal signal's handler (atCrash).
[[noreturn]] void EndAfterReport(bool atCrash = false) {
  // A report that does not come within two seconds is not waited for.
  for (int waited = 0; !g_reported.load() && waited < 2000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!atCrash) RunLastWill();
  _exit(g_exitStatus);
}

// The watch's own connection ends with the server: its socket reports the hang-up at once, also
// before the watch's thread has taken it. A plain poll, usable inside a signal handler.
bool WatchedConnectionHungUp() {
  if (!g_watch.display) return false;
  pollfd fd = {ConnectionNumber(g_watch.display), POLLIN, 0};
  int n;
  while ((n = poll(&fd, 1, 0)) < 0 && errno == EINTR) {
  }
  return n > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The first report of a loss: the owner's handler, then the watchdog that ends the process if
// the quit path does not. While a loss ends the process at once, it ends here, on the first
// reporter's thread once its report is written, and on any other thread that meets the loss
// (rather than go back into the dead connection).
void ReportLoss(const std::string& display, bool atCrash = false) {
  if (g_lost.exchange(true)) {
    if (g_endAtOnce.load()) EndAfterReport(atCrash);
    return;
  }
  if (g_onLost) g_onLost(display);
  g_reported.store(true);
  if (g_endAtOnce.load()) _exit(g_exitStatus);
  const int status = g_exitStatus;
  const int grace = g_graceSeconds;
  std::thread([status, grace] {
    std::this_thread::sleep_for(std::chrono::seconds(grace));
    RunLastWill();
    _exit(status);
  }).detach();
}

int OnIoError(Display* display) {
  ReportLoss(display ? std::string(DisplayString(display)) : std::string());
  // A display nobody watches would make Xlib end the process from here; end it ourselves,
  // without running exit handlers that would talk to the dead server.
  if (!IsWatched(display)) EndAfterReport();
  return 0;
}

// A server that is going away may still answer a request with a protocol error (a drawable it
// has already destroyed). Once the loss is known that error is part of it: the player ends with
// the lost display's status at once, as for a display nobody watches, where Xlib's own handler
// would exit from inside a frame and run the exit handlers beside threads that still play sound.
// Before a loss, errors go to the handler that was there before.
XErrorHandler g_previousErrorHandler = nullptr;

int OnProtocolError(Display* display, XErrorEvent* event) {
  if (g_lost.load()) EndAfterReport();
  return g_previousErrorHandler ? g_previousErrorHandler(display, event) : 0;
}

void WatchLoop(Display* display, int stopFd) {
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    fds[0].revents = fds[1].revents = 0;
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    // Whatever the server sends is taken and dropped; the end of the connection shows as the
    // read error that Xlib reports to OnIoError.
    while (!g_lost.load() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    if (g_lost.load()) return;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      ReportLoss(DisplayString(display));
      return;
    }
  }
}

// Watches the display that SDL's video driver uses, when that is X11.
void StartDisplayWatch() {
  if (g_watch.display) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  if (pipe2(g_watch.stop, O_CLOEXEC) != 0) {
    XCloseDisplay(display);
    return;
  }
  AddWatched(display);
  XSetIOErrorExitHandler(display, ReturnToCaller, nullptr);
  g_watch.display = display;
  g_watch.thread = std::thread(WatchLoop, display, g_watch.stop[0]);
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

void WatchVideoDisplay() {
  // SDL's driver may have put in handlers of its own while it opened the display.
  XSetIOErrorHandler(OnIoError);
  const XErrorHandler previous = XSetErrorHandler(OnProtocolError);
  if (previous != OnProtocolError) g_previousErrorHandler = previous;
  StartDisplayWatch();
}

void SetDisplayLossLastWill(void (*lastWill)()) { g_lastWill.store(lastWill); }

void SetDisplayLossEndsAtOnce(bool atOnce) { g_endAtOnce.store(atOnce); }

bool CheckDisplayConnection() {
  if (g_lost.load()) {
    // Another thread (the watch's) is reporting the loss: while a loss ends the process at once,
    // this one ends with it, rather than go on to fail in its own way.
    if (g_endAtOnce.load()) EndAfterReport();
    return false;
  }
  if (WatchedConnectionHungUp()) ReportLoss(DisplayString(g_watch.display));
  return !g_lost.load();
}

void EndIfDisplayLostAtCrash() {
  if (g_lost.load()) EndAfterReport(true);
  if (!WatchedConnectionHungUp()) return;
  // No quit path can run from inside a fatal signal: the loss ends the process here.
  g_endAtOnce.store(true);
  ReportLoss(DisplayString(g_watch.display), true);
  EndAfterReport(true);
}

void StopDisplayWatch() {
  if (!g_watch.display) return;
  const char byte = 1;
  while (write(g_watch.stop[1], &byte, 1) < 0 && errno == EINTR) {
  }
  if (g_watch.thread.joinable()) g_watch.thread.join();
  close(g_watch.stop[0]);
  close(g_watch.stop[1]);
  g_watch.stop[0] = g_watch.stop[1] = -1;
  // Closing a connection whose server is gone would talk to it: it is left as it is.
  if (!g_lost.load()) {
    RemoveWatched(g_watch.display);
    XCloseDisplay(g_watch.display);
  }
  g_watch.display = nullptr;
}

void WatchWindowDisplay(SDL_Window* window) {
  if (!window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
  Display* display = info.info.x11.display;
  if (IsWatched(display)) return;
  AddWatched(display);
  XSetIOErrorExitHandler(display, ReturnToCaller, nullptr);
}

bool IsDisplayLost() { return g_lost.load(); }
