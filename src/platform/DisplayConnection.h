// The connection to the window system (X11). Xlib's own answer to a lost connection is to end
// the process from inside the library (exit() while the caller's state is half-way), and SDL's
// window calls can wait for ever for replies that never come. This layer instead records the
// loss, reports it once, and lets Xlib calls on the dead connection return, so that the program
// can leave through its quit path; a watchdog ends the process if that path does not finish.
// The loss is noticed at once, also while the program makes no window-system call (loading a
// game): a thread of this layer keeps a connection of its own to the display and reports its end.
#pragma once

#include <string>

struct SDL_Window;

// onLost runs once, on the thread that found the connection gone (the watch's own thread, or one
// whose Xlib call failed), with the display's name; it must not call Xlib (logging and pushing a
// quit event are fine). After the loss the process is ended with exitStatus by the watchdog
// unless it has ended within graceSeconds. SIGPIPE is ignored from now on: writes to a dead
// connection fail instead of ending the process. Call it once SDL's video is up: the watch of the
// display starts here when SDL's video driver is X11.
void InstallDisplayLossHandler(void (*onLost)(const std::string& display), int exitStatus, int graceSeconds);

// Ends the watch of the display, before the program lets go of the window system itself (its own
// closing of connections is no loss).
void StopDisplayWatch();

// Lets Xlib calls on the window's display return after the connection is lost. Without it the
// loss of that display ends the process at once (with the line reported and exitStatus).
void WatchWindowDisplay(SDL_Window* window);

// The connection was lost: nothing may wait on the window system any more (destroying windows
// and contexts, shutting the video subsystem down).
bool IsDisplayLost();
