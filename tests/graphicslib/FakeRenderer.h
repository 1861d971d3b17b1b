// A renderer without GL for the placement, cache and queue tests: textures are records with
// counted names, uploads place the picture (no texels go anywhere), drawing does nothing.
#pragma once

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"

class TFakeRenderer : public TGraphicsInterface {
 public:
  explicit TFakeRenderer(int preloadThreads = 1, int pictureBufferKB = 4096, int preloadedBufferKB = 4096)
      : TGraphicsInterface(pictureBufferKB, preloadThreads, preloadedBufferKB) {
    SetGraphicsInterface(this);
  }
  ~TFakeRenderer() override {
    m_pictureQueue.StopPreloaders();
    ClearSpriteCache();
    if (GetGraphicsInterface() == this) SetGraphicsInterface(nullptr);
  }

  bool UploadSprite(TTextureSprite*& out, const uint8_t* pixels, int width, int height, int bytesPerPixel, int pitch,
                    bool untrimmed) override {
    ++uploads;
    out = new TTextureSprite;
    out->SetDimensions(width, height);
    if (!pixels) {
      out->AddPart(FindSpritePart(width, height, bytesPerPixel, true));
      return true;
    }
    return FindSprite(width, height, bytesPerPixel, *out, untrimmed, pixels);
  }
  bool CreateTexture(int width, int height, int bytesPerTexel, TTextureRecord*& out) override {
    if (failTexturesFrom >= 0 && created >= failTexturesFrom) return false;
    ++created;
    ++live;
    out = new TTextureRecord{static_cast<uint32_t>(created), width, height, bytesPerTexel};
    return true;
  }
  void DeleteTexture(TTextureRecord*& holder) override {
    if (!holder) return;
    --live;
    delete holder;
    holder = nullptr;
  }
  int GetTextureId(const TTextureSprite* sprite) override {
    if (!sprite || sprite->GetParts().empty()) return -1;
    const TTexturePage* page = GetTexturePageList()[static_cast<size_t>(sprite->GetParts().front().pageIndex)];
    return page->texture ? static_cast<int>(page->texture->name) : -1;
  }
  void BindTexture(int) override {}
  void AllocateTexture(int, int, int) override {}
  bool CaptureScreenSprite(TTextureSprite*&) override { return false; }
  bool ReadPixels(TPictureMEM&) override { return false; }
  void GrabScreen(bool) override {}
  TPictureIO& GetScreenPicture() override { return m_screen; }
  void ReleaseScreenPicture(bool) override {}
  void CreateVideoTexture(int, int, bool) override {}
  void DrawVideoFrame(const uint8_t*) override {}
  void DeleteVideoTexture() override {}
  void DrawSprite(const TTextureSprite*, const TRect&, const TRectF&, float, bool, const uint32_t*, int, float,
                  const int*, float, bool) override {
    ++draws;
  }
  void DrawSpriteLightmapped(const TTextureSprite*, const TRect&, const TRectF&, float, bool, const TTextureSprite*,
                             const void*) override {}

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
  void ToggleFullscreen() override {}
  bool SetWindowSize(int, int) override { return true; }
  bool IsFullscreen() override { return false; }
  bool CheckLastError(int) override { return false; }
  void SetScreenProjection() override {}

  void SetPreallocatedFlag(bool on) { m_preallocated = on; }

  int created = 0;           // textures made so far
  int live = 0;              // textures not deleted
  int failTexturesFrom = -1; // texture creation fails once this many were made
  int uploads = 0;
  int draws = 0;

 private:
  TPictureIO m_screen;
};
