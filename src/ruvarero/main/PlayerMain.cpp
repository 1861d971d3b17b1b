// Entry of kestrune-player: hands the UTF-8 command line to SDL_main.
#include <SDL.h>

#include "kscommon/scripting/LuaCallDepth.h"
#include "platform/FileIo.h"
#include "platform/Stack.h"
#include "ruvarero/main/MainSDL.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (a savegame, the log) like a full disk does; it does not
  // end the player. Nothing is logged yet; ignoring a signal does not fail.
  PlatformLetOversizedWritesFail();
  // The game's scripts run on this thread.
  PlatformEnsureStackLimit(kLuaThreadStackBytes);
  SDL_SetMainReady();
  return SDL_main(argc, argv);
}
