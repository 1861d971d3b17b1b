// The connection to the window system (X11). Xlib's own answer to a lost connection is to end
// the process from inside the library (exit() while the caller's state is half-way), and SDL's
// window calls can wait for ever for replies that never come. This layer instead records the
// loss, reports it once, and lets Xlib calls on the dead connection return, so that the program
// can leave through its quit path; a watchdog ends the process if that path does not finish (a
// call of the GL library on the dead connection may not come back in time), after the program's
// last will.
// During start-up, which has nothing to save, a loss ends the process at once instead.
// The loss is noticed at once, also while the program makes no window-system call (loading a
// game): a thread of this layer keeps a connection of its own to the display and reports its end.
#pragma once

#include <string>

struct SDL_Window;

// onLost runs once, on the thread that found the connection gone (the watch's own thread, or one
// whose Xlib call failed), with the display's name; it must not call Xlib (logging and pushing a
// quit event are fine). After the loss the process is ended with exitStatus by the watchdog
// unless it has ended within graceSeconds. SIGPIPE is ignored from now on: writes to a dead
// connection fail instead of ending the process. Call it before SDL's video starts, so that a
// connection lost while SDL opens it is reported too (Xlib's own answer would be its text and
// exit), then WatchVideoDisplay once the video is up.
void InstallDisplayLossHandler(void (*onLost)(const std::string& display), int exitStatus, int graceSeconds);

// What the program must not lose when a lost display ends it here rather than through its quit
// path: the watchdog, and a thread that meets the loss where it cannot go on, call it just before
// they end the process (never inside a fatal signal's handler). It runs on that thread while the
// main thread may be anywhere (held in a call on the dead connection, for one), so it touches
// nothing the main thread owns, and no Xlib. Null (the default) for nothing.
void SetDisplayLossLastWill(void (*lastWill)());

// Once SDL's video is up: the handler of the server's protocol errors, and the watch of the
// display, which starts here when SDL's video driver is X11.
void WatchVideoDisplay();

// While start-up runs, the program has nothing to save and no quit path to leave through, and
// whatever start-up does next (making the window and its GL context, painting the loading
// display) would call into a window system that is gone, where Xlib's and the GL library's calls
// may go on with what the dead connection never delivered. So until this is called with false, a
// loss ends the process as soon as it is noticed, by whichever thread notices it: onLost reports it
// once, and the process ends with exitStatus. Called with false once the quit path can take a loss
// (the main loop runs); on by default.
void SetDisplayLossEndsAtOnce(bool atOnce);

// Asks the window system's connection now, without waiting, whether it is still there; a
// connection found gone is reported as a loss (see above). False once the display is lost.
// Start-up calls it before each of its calls into SDL's video or GL.
bool CheckDisplayConnection();

// For the crash filter, on the failing thread inside a fatal signal's handler: when the display
// is lost or its connection is found gone, the signal is the loss and no fault of the program
// (the GL library's GLX code reads a reply that the dead connection never delivered, which it
// takes for a null pointer). The loss is then reported as any loss, once, and the process ends
// with exitStatus; this does not return then. Otherwise it returns and the crash is reported.
void EndIfDisplayLostAtCrash();

// Ends the watch of the display, before the program lets go of the window system itself (its own
// closing of connections is no loss).
void StopDisplayWatch();

// Lets Xlib calls on the window's display return after the connection is lost. Without it the
// loss of that display ends the process at once (with the line reported and exitStatus).
void WatchWindowDisplay(SDL_Window* window);

// The connection was lost: nothing may wait on the window system any more (destroying windows
// and contexts, shutting the video subsystem down).
bool IsDisplayLost();
