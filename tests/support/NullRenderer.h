// TNullRenderer: a renderer without a window that draws nothing. Drawing does nothing, set-up and
// window changes succeed, and queries answer "nothing" (no texture, no capture, an empty screen
// picture). Test renderers derive from it and override only what they record or answer otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"

class TNullRenderer : public TGraphicsInterface {
 public:
  TNullRenderer(int pictureBufferKB, int preloadThreads, int preloadedBufferKB)
      : TGraphicsInterface(pictureBufferKB, preloadThreads, preloadedBufferKB) {}

  bool Init(int, int, int, int, TRect&) override { return true; }
  bool InitExtensions() override { return true; }
  void SetClearColor(uint32_t) override {}
  void ResizeScene(int, int, int, int, TRect&) override {}

  void BeginScene(bool, int) override {}
  void EndScene(bool, bool) override {}
  void Present() override {}
  void FlushDepthQueue() override {}
  void SetTranslation(float, float) override {}

  void SetLineStyle(bool, bool, float, int, uint16_t) override {}
  void FillGradientRect(const TRect&, uint32_t, uint32_t, float, float) override {}
  void FillRect(const TRect&, uint32_t, float) override {}
  void DrawRect(const TRect&, uint32_t, float) override {}
  void DrawLine(const TPoint&, const TPoint&, uint32_t, float) override {}
  void DrawPolyline(const std::vector<TPoint>&, uint32_t, float) override {}
  void DrawPolygon(const std::vector<TPoint>&, uint32_t, float) override {}
  void FillTriangle(const TPoint&, const TPoint&, const TPoint&, uint32_t, float) override {}

  // No sprite is made.
  bool UploadSprite(TTextureSprite*& out, const uint8_t*, int, int, int, int, bool) override {
    out = nullptr;
    return false;
  }
  bool CreateTexture(int, int, int, TTextureRecord*&) override { return false; }
  void DeleteTexture(TTextureRecord*& holder) override { holder = nullptr; }
  int GetTextureId(const TTextureSprite*) override { return -1; }
  void BindTexture(int) override {}
  void AllocateTexture(int, int, int) override {}
  bool CaptureScreenSprite(TTextureSprite*&) override { return false; }
  bool ReadPixels(TPictureMEM&) override { return false; }
  void GrabScreen(bool) override {}
  // An empty picture that stays the same while the renderer lives.
  TPictureIO& GetScreenPicture() override { return m_screen; }
  void ReleaseScreenPicture(bool) override {}
  void CreateVideoTexture(int, int, bool) override {}
  void DrawVideoFrame(const uint8_t*) override {}
  void DeleteVideoTexture() override {}

  void DrawSprite(const TTextureSprite*, const TRect&, const TRectF&, float, bool, const uint32_t*, int, float,
                  const int*, float, bool) override {}
  void DrawSpriteLightmapped(const TTextureSprite*, const TRect&, const TRectF&, float, bool, const TTextureSprite*,
                             const void*) override {}
  // Nothing to draw stops nothing.
  bool DrawParticleSystem(TParticleSystem&) override { return true; }
  bool DrawParticleEmitter(TParticleEmitter&, const TTextureSprite*, const float*, const float*) override {
    return true;
  }

  void ToggleFullscreen() override {}
  bool SetWindowSize(int, int) override { return true; }
  bool IsFullscreen() override { return false; }
  bool CheckLastError() override { return false; }
  void SetScreenProjection() override {}

 private:
  TPictureIO m_screen;
};
