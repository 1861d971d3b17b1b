// SDL's video for the tests that open windows (under Xvfb). Xvfb now and then refuses a connection
// opened right after the previous one closed (a test's window right after its neighbour's), and
// more often on a machine busy with other work; SDL then quietly takes its offscreen driver, on
// which gamma, the pointer and the clipboard do not work. With a display, only SDL's X11 driver is
// taken, tried again until it opens (the test's own time limit ends the tries; the first failure
// is written to standard error, where the output of a test ended by its time limit shows it). The
// choice is not left behind for the code under test.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

inline int InitTestVideo(Uint32 flags = SDL_INIT_VIDEO) {
  const char* display = std::getenv("DISPLAY");
  const bool x11 = display && *display;
  if (x11) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  int rc = SDL_Init(flags);
  for (bool told = false; rc != 0 && x11; told = true) {
    if (!told)
      std::fprintf(stderr, "SDL's video on the display %s failed (%s); trying again\n", display, SDL_GetError());
    SDL_Delay(50);
    rc = SDL_Init(flags);
  }
  if (x11) SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
  return rc;
}
