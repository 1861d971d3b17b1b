// The scene transitions: short blocking loops of frames drawn between two scenes. Each frame asks
// the game control to update the world (4113) and to paint the frame's layers (8194, and 8193 for
// the slides); the sound system follows the fade (4112).
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "baselib/Signal.h"
#include "baselib/Timer.h"
#include "graphicslib/GraphicsInterface.h"
#include "platform/Clock.h"

namespace {

constexpr uint32_t kBlack = 0;
constexpr int kMaskSize = 256;
constexpr int kMaskRadiusSquared = 16128;  // a circle just inside the mask's 128-texel half-size

void Send(TSignalSlot* slot, int32_t code, int32_t firstValue = -1) {
  if (!slot) return;
  TSignal request(code);
  request.values[0] = firstValue;
  TSignal reply;
  slot->OnSignal(request, reply);
}

// The quadratic ease-in-out of the slides: 2x² below one half, else 0.5 + 0.5 (1 - (2 - 2x)²).
float EaseInOutQuad(float x) {
  if (x < 0.5f) return 2.0f * x * x;
  const float r = 2.0f - 2.0f * x;
  return 0.5f + 0.5f * (1.0f - r * r);
}

// Drops every pending SDL event but a request to quit: input does not reach the game while a
// transition plays, but a closed window or a termination signal still ends the player after it.
void DropPendingEvents() {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_QUIT - 1);
  SDL_FlushEvents(SDL_QUIT + 1, SDL_LASTEVENT);
}

// The iris mask: opaque black outside a circle, transparent inside; 4 bytes per texel.
std::vector<uint8_t> MakeIrisMask() {
  std::vector<uint8_t> mask(static_cast<size_t>(kMaskSize) * kMaskSize * 4, 0);
  for (int j = -kMaskSize / 2; j < kMaskSize / 2; ++j) {
    for (int i = -kMaskSize / 2; i < kMaskSize / 2; ++i) {
      if (i * i + j * j <= kMaskRadiusSquared) continue;
      uint8_t* texel = &mask[(static_cast<size_t>(j + kMaskSize / 2) * kMaskSize + (i + kMaskSize / 2)) * 4];
      texel[3] = 255;
    }
  }
  return mask;
}

// The side of the iris square after t of d ms (closing shrinks it from the full size s to 0,
// opening grows it), with its lowest bit cleared.
int IrisSize(bool closing, int t, int d, float s) {
  const float f = static_cast<float>(t) / static_cast<float>(d) * s;
  int g = static_cast<int>(closing ? s - f : f);
  const int full = static_cast<int>(s);
  if (g < 0) g = 0;
  if (g > full) g = full;
  return g & ~1;
}

}  // namespace

void TGraphicsInterface::PlayTransition(int type, int duration, TTextureSprite* first, TTextureSprite* second,
                                        TSignalSlot* sound, TSignalSlot* game) {
  const int d = duration > 0 ? duration : 1;
  const float df = static_cast<float>(d);
  const int W = m_surfaceWidth, H = m_surfaceHeight;
  const TRect full{0, 0, W, H};
  TTimer watch;
  // One frame of the world: update it and paint its layers into the frame begun here.
  // Every frame presents; in a scripted run it is one step of the frame clock.
  auto endFrame = [&](bool applyPasses) {
    EndScene(true, applyPasses);
    PlatformAdvanceFrameClock();
  };
  auto world = [&] {
    Send(game, kSignalFrameUpdate);
    Send(game, kSignalPaintFrame);
  };

  switch (type) {
    case kTransitionFromBlack: {
      BeginScene(true, 0);
      endFrame(true);
      BeginScene(true, 0);
      world();
      FlushDepthQueue();
      FillRect(full, kBlack, 1.0f);
      endFrame(true);
      watch.Start();
      int t = 0;
      do {
        t = watch.GetElapsed();
        float a = 1.0f - static_cast<float>(t) / df;
        if (a < 0.0f) a = 0.0f;
        BeginScene(true, 0);
        world();
        FlushDepthQueue();
        FillRect(full, kBlack, a);
        endFrame(true);
      } while (watch.GetElapsed() < d);
      break;
    }
    case kTransitionToBlack: {
      watch.Start();
      do {
        float a = static_cast<float>(watch.GetElapsed()) / df;
        if (a > 1.0f) a = 1.0f;
        BeginScene(true, 0);
        world();
        FlushDepthQueue();
        FillRect(full, kBlack, a);
        endFrame(false);
      } while (watch.GetElapsed() < d);
      BeginScene(true, 0);
      FillRect(full, kBlack, 1.0f);
      endFrame(true);
      break;
    }
    case kTransitionCrossFade:
    case kTransitionScriptShader: {  // composed inside EndScene
      watch.Start();
      do {
        float p = static_cast<float>(watch.GetElapsed()) / df;
        if (p < 0.0f) p = 0.0f;
        DropPendingEvents();
        SetTransition(type, p, 0);
        BeginScene(true, 0);
        world();
        Send(sound, kSoundSignalUpdateFade, 0);
        endFrame(!m_frameComposed);
      } while (watch.GetElapsed() < d);
      break;
    }
    case kTransitionSlideLeft:
    case kTransitionSlideRight: {  // the tween's eased progress
      watch.Start();
      int elapsedTween = 0;
      do {
        DropPendingEvents();
        BeginScene(true, 0);
        elapsedTween = watch.GetElapsed();
        float x = static_cast<float>(elapsedTween) / df;
        if (x < 0.0f) x = 0.0f;
        if (x > 1.0f) x = 1.0f;
        SetTransition(type, EaseInOutQuad(x), 0);
        world();
        Send(game, kSignalPaintInterfaces);
        Send(sound, kSoundSignalUpdateFade, 0);
        endFrame(!m_frameComposed);
      } while (watch.GetElapsed() < d);
      break;
    }
    case kTransitionIrisClose:
    case kTransitionIrisOpen: {
      std::vector<uint8_t> pixels = MakeIrisMask();
      TTextureSprite* mask = nullptr;
      const bool uploaded = UploadSprite(mask, pixels.data(), kMaskSize, kMaskSize, 4, kMaskSize * 4, true);
      if (uploaded && mask) {
        const int cx = W >> 1, cy = H >> 1;
        const float s = static_cast<float>(W) * 1.2f;
        const TRect source{0, 0, kMaskSize, kMaskSize};
        const uint32_t white = 0xFFFFFFFFu;
        const int pivot[2] = {-1, -1};
        watch.Start();
        do {
          BeginScene(true, 0);
          const int size = IrisSize(type == kTransitionIrisClose, watch.GetElapsed(), d, s);
          const int top = cy - (size >> 1), left = cx - (size >> 1);
          world();
          const TRectF dest{static_cast<float>(left), static_cast<float>(top), static_cast<float>(size),
                            static_cast<float>(size)};
          DrawSprite(mask, source, dest, 1.0f, false, &white, -1, 0.0f, pivot, 1.0f, true);
          if (top > 0) FillRect(TRect{0, 0, W, top}, kBlack, 1.0f);
          const int bottom = top + size - 1;
          if (bottom < H) FillRect(TRect{0, bottom, W, H - bottom}, kBlack, 1.0f);
          if (left > 0) FillRect(TRect{0, 0, left, H}, kBlack, 1.0f);
          const int right = left + size - 1;
          if (right < W) FillRect(TRect{right, 0, W - right, H}, kBlack, 1.0f);
          endFrame(true);
        } while (watch.GetElapsed() < d);
        if (type == kTransitionIrisClose) {
          BeginScene(true, 0);
          endFrame(true);
        }
      }
      // A failed upload still hands over a sprite that holds nothing: it goes as well.
      if (mask) ReleaseSprite(mask);
      break;
    }
    default:
      break;  // no picture for any other type
  }

  // Every transition ends by letting the sound system finish its fade step and releasing the
  // pictures it was given.
  Send(sound, kSoundSignalUpdateFade, 1);
  if (first) ReleaseSprite(first);
  if (second) ReleaseSprite(second);
}
