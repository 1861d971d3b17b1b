// The connection to the window system (X11). Xlib's own answer to a lost connection is to end
// the process from inside the library (exit() while the caller's state is half-way), and SDL's
// window calls can wait for ever for replies that never come. This layer instead records the
// loss, reports it once, and lets Xlib calls on the dead connection return, so that the program
// can leave through its quit path; a watchdog ends the process if that path does not finish.
#pragma once

#include <string>

struct SDL_Window;

// onLost runs once, on the thread whose Xlib call found the connection gone, with the display's
// name; it must not call Xlib (logging and pushing a quit event are fine). After the loss the
// process is ended with exitStatus by the watchdog unless it has ended within graceSeconds.
// SIGPIPE is ignored from now on: writes to a dead connection fail instead of ending the process.
void InstallDisplayLossHandler(void (*onLost)(const std::string& display), int exitStatus, int graceSeconds);

// Lets Xlib calls on the window's display return after the connection is lost. Without it the
// loss of that display ends the process at once (with the line reported and exitStatus).
void WatchWindowDisplay(SDL_Window* window);

// The connection was lost: nothing may wait on the window system any more (destroying windows
// and contexts, shutting the video subsystem down).
bool IsDisplayLost();
