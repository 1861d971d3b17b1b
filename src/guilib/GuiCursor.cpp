/*
 * Maps the toolkit's cursor kinds to SDL system cursors. Each SDL cursor is created on first use
 * and cached by its SDL_SystemCursor value. One process-wide instance is reached through
 * GetSdlCursorSystem.
 */
#include "guilib/GuiCursor.h"

#include <SDL.h>

namespace {

SDL_SystemCursor SystemCursorOfKind(int kind) {
  switch (kind) {
    case 2:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case 3:
      return SDL_SYSTEM_CURSOR_WAIT;
    case 4:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 5:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case 6:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 7:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case 8:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case 9:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case 10:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case 11:
      return SDL_SYSTEM_CURSOR_NO;
    case 12:
      return SDL_SYSTEM_CURSOR_HAND;
    default:
      return SDL_SYSTEM_CURSOR_ARROW;  // 0, 1 and kinds the toolkit does not use
  }
}

}  // namespace

void SdlCursorSystem::SetSystemCursor(int kind) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    // SDL freed its cursors when video stopped; ours are gone with them.
    ForgetCursors();
    return;
  }
  int shape = static_cast<int>(SystemCursorOfKind(kind));
  // The SDL value indexes m_cursors, so values outside its slots are neither cached nor set.
  if (shape < 0 || shape >= kShapeCount) return;
  if (m_cursors[shape] == nullptr) {
    m_cursors[shape] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(shape));
    // A failed creation leaves the slot null, so the next call tries again.
    if (m_cursors[shape] == nullptr) return;
    ++m_created;
  }
  SDL_SetCursor(static_cast<SDL_Cursor*>(m_cursors[shape]));
}

void SdlCursorSystem::ShowSystemCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlCursorSystem::ForgetCursors() {
  // Only the pointers are dropped; the cursors are not freed here, because SDL has already freed
  // them.
  for (void*& cursor : m_cursors) cursor = nullptr;
  m_created = 0;
}

SdlCursorSystem* GetSdlCursorSystem() {
  // A function-local static is built on the first call and lives until exit; its destruction frees
  // no SDL cursor.
  static SdlCursorSystem system;
  return &system;
}
