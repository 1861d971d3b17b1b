// A renderer without GL for the placement, cache and queue tests: textures are records with
// counted names, uploads place the picture (no texels go anywhere), drawing does nothing.
#pragma once

#include "tests/support/NullRenderer.h"

class TFakeRenderer : public TNullRenderer {
 public:
  explicit TFakeRenderer(int preloadThreads = 1, int pictureBufferKB = 4096, int preloadedBufferKB = 4096)
      : TNullRenderer(pictureBufferKB, preloadThreads, preloadedBufferKB) {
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
  void DrawSprite(const TTextureSprite*, const TRect&, const TRectF&, float, bool, const uint32_t*, int, float,
                  const int*, float, bool) override {
    ++draws;
  }

  void SetPreallocatedFlag(bool on) { m_preallocated = on; }

  int created = 0;           // textures made so far
  int live = 0;              // textures not deleted
  int failTexturesFrom = -1; // texture creation fails once this many were made
  int uploads = 0;
  int draws = 0;
};
