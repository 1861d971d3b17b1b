// Entry of kestrune-player: hands the UTF-8 command line to SDL_main.
#include <SDL.h>

#include "ruvarero/main/MainSDL.h"

int main(int argc, char** argv) {
  SDL_SetMainReady();
  return SDL_main(argc, argv);
}
