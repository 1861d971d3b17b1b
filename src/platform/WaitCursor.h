// The window system's wait cursor over the program's windows while the main thread works without
// drawing a frame (a 3D model's import). The player hides the system pointer and draws the game's
// own cursor in its frames, which stands still while no frame is drawn; so the wait cursor shows
// the system pointer in the system's wait shape, and its end puts back the shape and the shown
// state that the pointer had before. The window system draws the pointer itself, so the wait
// shape shows at once, between two frames. Calls nest: the outermost pair shows and puts back.
// Nothing happens while SDL's video subsystem is not running. Main thread only.
#pragma once

void BeginWaitCursor();
void EndWaitCursor();

// The system pointer as SDL tells it now: whether its video runs, whether the pointer is shown,
// and whether its shape is the wait shape of BeginWaitCursor or SDL's default shape (tests).
struct TSystemCursorState {
  bool video = false;
  bool shown = false;
  bool wait = false;
  bool standard = false;  // SDL's default cursor
};
TSystemCursorState QuerySystemCursor();

// Told after the outermost BeginWaitCursor (true) and EndWaitCursor (false) have changed the
// pointer, for the scripted-run hooks to report; null for none.
using TWaitCursorObserver = void (*)(bool waiting);
void SetWaitCursorObserver(TWaitCursorObserver observer);
