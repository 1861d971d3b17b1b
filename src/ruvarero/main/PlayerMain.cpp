// Entry of kestrune-player: hands the UTF-8 command line to SDL_main.
#include <SDL.h>

#include "kscommon/scripting/LuaCallDepth.h"
#include "platform/Stack.h"
#include "ruvarero/main/MainSDL.h"

int main(int argc, char** argv) {
  // The game's scripts run on this thread.
  PlatformEnsureStackLimit(kLuaThreadStackBytes);
  SDL_SetMainReady();
  return SDL_main(argc, argv);
}
