// The scene transitions: short blocking loops of frames drawn between two scenes.
#include "baselib/Signal.h"
#include "graphicslib/GraphicsInterface.h"

void TGraphicsInterface::PlayTransition(int type, int duration, TTextureSprite* first, TTextureSprite* second,
                                        TSignalSlot* sound, TSignalSlot* game) {
  (void)type;
  (void)duration;
  (void)game;
  // Every transition ends by letting the sound system finish its fade step and releasing the
  // pictures it was given.
  if (sound) {
    TSignal request(kSignalSoundFadeUpdate);
    request.values[0] = 1;
    TSignal reply;
    sound->OnSignal(request, reply);
  }
  if (first) ReleaseSprite(first);
  if (second) ReleaseSprite(second);
}
