#include "platform/WaitCursor.h"

#include <SDL.h>

namespace {

struct TWaitCursor {
  int depth = 0;
  bool changed = false;            // the outermost BeginWaitCursor changed the pointer
  SDL_Cursor* wait = nullptr;      // made for the outermost pair, freed at its end
  SDL_Cursor* previous = nullptr;  // the shape before it
  bool previousShown = false;
  TWaitCursorObserver observer = nullptr;
};

TWaitCursor& State() {
  static TWaitCursor state;
  return state;
}

bool VideoRuns() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

void BeginWaitCursor() {
  TWaitCursor& s = State();
  if (s.depth++ > 0) return;
  s.changed = false;
  if (!VideoRuns()) return;
  s.wait = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
  if (!s.wait) return;  // a window system without the shape: the pointer stays as it is
  s.previous = SDL_GetCursor();
  s.previousShown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
  SDL_SetCursor(s.wait);
  SDL_ShowCursor(SDL_ENABLE);
  s.changed = true;
  if (s.observer) s.observer(true);
}

void EndWaitCursor() {
  TWaitCursor& s = State();
  if (s.depth == 0 || --s.depth > 0 || !s.changed) return;
  s.changed = false;
  // SDL frees every cursor when its video stops: then there is nothing to put back or free.
  if (VideoRuns()) {
    if (s.previous) SDL_SetCursor(s.previous);
    SDL_ShowCursor(s.previousShown ? SDL_ENABLE : SDL_DISABLE);
    SDL_FreeCursor(s.wait);  // SDL takes its default shape if the wait shape is still set
  }
  s.wait = nullptr;
  s.previous = nullptr;
  if (s.observer) s.observer(false);
}

TSystemCursorState QuerySystemCursor() {
  TSystemCursorState state;
  state.video = VideoRuns();
  if (!state.video) return state;
  state.shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
  SDL_Cursor* cursor = SDL_GetCursor();
  state.wait = cursor && cursor == State().wait;
  state.standard = cursor && cursor == SDL_GetDefaultCursor();
  return state;
}

void SetWaitCursorObserver(TWaitCursorObserver observer) { State().observer = observer; }
