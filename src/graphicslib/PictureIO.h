// TPictureIO: the picture that the engine holds and draws: choosing a codec for a file (by its
// first bytes, else by its extension), reading the header and the pixels into picture memory,
// sharing uploaded textures through the renderer's sprite cache by cache key, uploading, waiting
// for a picture the picture workers decode, placing and drawing it for the current paint control,
// click tests against its transparent parts, and writing pictures as PNG or WebP. A picture whose
// file failed is not read again until it is cleared or reassigned.
// Main thread only, except Load in mode 2 (decode only) on the picture worker the queue handed the
// picture to; the preload state is the one member shared between threads, under its own lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "graphicslib/PictureFormat.h"
#include "graphicslib/PictureMEM.h"

class TFile;
class TPicturePreloader;
class TTextureSprite;
struct TRectF;

class TPictureIO : public TPictureMEM {
 public:
  TPictureIO();
  TPictureIO(const TSprite& sprite, bool buildHitMask);
  ~TPictureIO() override;
  TPictureIO(const TPictureIO&) = delete;
  TPictureIO& operator=(const TPictureIO&) = delete;
  TPictureIO& operator=(const TSprite& sprite) {
    Assign(sprite);
    return *this;
  }

  // Nothing happens for an equal sprite; otherwise the failed and untrimmed flags are cleared,
  // width and height become 0, the pixels are freed, and the sprite values are copied.
  void Assign(const TSprite& other) override;
  // Releases the texture, clears the failed and untrimmed flags, sets width and height to 0 and
  // frees the pixels.
  void Clear();

  // Loading and uploading. Modes: 0 looks the cache up, reads and uploads; 1 reads and uploads
  // keeping the pixels; 2 (the picture workers) only reads, keeping the pixels for a later upload.
  bool Load(const std::filesystem::path& fileName, int mode);
  // Untrimmed (particle textures), mode 0.
  bool LoadUntrimmed(const std::filesystem::path& fileName);
  // Called by every drawing operation: waits for a picture in the picture queue, else loads it.
  // True when a texture sprite exists afterwards.
  bool EnsureLoaded(bool keepPixels);
  bool UploadTexture(bool keepPixels);
  // Takes the cached texture of the cache key (one use more); true when there was one.
  bool LookUpCache();
  // Withdraws the picture from the picture queue and drops its use of the texture.
  void Release();
  // Borrows the caller's pixels for an upload (the caller keeps them); true.
  bool CreateFromPixels(const uint8_t* pixels, int width, int height, int bytesPerPixel);
  // An empty texture of the size for rendering into; its GL name, or -1.
  int CreateRenderTexture(int width, int height, int bytesPerPixel, bool bind);

  TTextureSprite* GetTextureSprite() const { return m_textureSprite; }
  int32_t GetTextureSpriteSize() const;
  int GetPreloadState() const;
  void SetPreloadState(int state);
  TPicturePreloader* GetPreloader() const { return m_preloader; }
  void SetPreloader(TPicturePreloader* preloader) { m_preloader = preloader; }

  // Placement and drawing for the current paint control.
  void GetDrawRects(TRect& source, TRectF& dest);
  const TRect& GetDrawRect() const { return m_lastDrawRect; }
  // The object's scroll factor in percent minus 100 (0: scrolls with the scene).
  void SetScrollFactor(int32_t offsetX, int32_t offsetY) {
    m_scrollOffsetX = offsetX;
    m_scrollOffsetY = offsetY;
  }
  void Draw(float alpha, uint32_t colour);
  // Where a picture that is rendered into holds anything (a 3D model's picture): outside that part
  // every pixel is transparent black, so Draw, when it draws the picture plainly (no rotation, draw
  // scale, shader pass, mirroring or world transform), draws only that part and a border for the
  // texture filter, which gives the same pixels. Unknown (the whole picture) until it is set.
  void SetContentRect(const TRect& rect) {
    m_contentRect = rect;
    m_contentKnown = true;
  }
  void DrawStretched(const TRect& rect, float alpha, uint32_t colour);
  void DrawPart(const TRect& part, float alpha, uint32_t colour);
  void DrawWithLightmap(float alpha, const TTextureSprite* lightMap);
  // Whether the 4 x 4 block of the click mask at the point (unscaled picture pixels) is transparent.
  bool IsTransparentAt(const TPoint& point) const;

  // Draw parameters handed unchanged to the renderer.
  void SetDrawParameters(float rotation, int32_t pivotX, int32_t pivotY, int32_t passIndex, int32_t applyWorld,
                         float scale) {
    m_rotation = rotation;
    m_pivot[0] = pivotX;
    m_pivot[1] = pivotY;
    m_passIndex = passIndex;
    m_applyWorldTransform = applyWorld;
    m_drawScale = scale;
  }
  float GetRotation() const { return m_rotation; }
  TPoint GetPivot() const { return TPoint{m_pivot[0], m_pivot[1]}; }
  int32_t GetPassIndex() const { return m_passIndex; }
  int32_t GetApplyWorldTransform() const { return m_applyWorldTransform; }
  float GetDrawScale() const { return m_drawScale; }

  // Reads the header and the pixels of the picture's file (always 4 bytes per pixel).
  bool ReadPictureFile();
  // Opens the picture's file through the container file manager, chooses the codec and reads
  // the header: sets width, height and the alpha flag, and mode 2 for an undefined mode. The codec
  // stays open for the caller, who closes it.
  bool OpenAndReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& codec);
  // The codec for an open file: "RIFF" at the start is WebP, "PNG" at bytes 1 to 3 is PNG (files
  // longer than 4 bytes only); else the first three characters of the extension, ignoring case:
  // PNG, WEB(P), JPG, GIF, PCX. False (no codec) for anything else, ".jpeg" included.
  static bool CreateFormat(TFile& file, std::unique_ptr<TPictureFormat>& codec, const std::wstring& extension);
  // Reads the header for width and height when the picture never had pixels; always true.
  bool ReadSize();
  // Reads the header of the sprite's file; on success the sprite gets width and height, and for an
  // undefined mode the resolved one (key colour 0).
  bool MeasureSprite(TSprite& sprite);

  // "path_0_mode_keycolour_untrimmed" (key colour only in colour-key mode, else 0), with
  // "_filetime" added when the class-wide switch is on.
  std::wstring GetCacheKey() const;
  static void SetUseFileTimeInKey(bool use);

  // Writes the picture's pixels (buffer size, bytes per pixel, alpha flag) as WebP or PNG.
  bool WriteFile(const std::filesystem::path& fileName, bool asWebP);
  bool WriteWithFormat(TPictureFormat& codec, const std::filesystem::path& fileName);

  bool HasAlpha() const { return (GetFlags() & kFlagAlpha) != 0; }
  void SetHasAlpha(bool hasAlpha);
  bool IsFailed() const { return m_failed != 0; }
  void SetFailed(bool failed) { m_failed = failed ? 1 : 0; }
  bool IsUntrimmed() const { return m_untrimmed != 0; }
  void SetUntrimmed(bool untrimmed) { m_untrimmed = untrimmed ? 1 : 0; }
  bool GetBuildHitMask() const { return m_buildHitMask != 0; }

 private:
  void DrawWith(const TRect& source, const TRectF& dest, float alpha, uint32_t colour, int passIndex, float rotation,
                const int* pivot, float scale, bool applyWorld);

  TTextureSprite* m_textureSprite = nullptr;
  uint8_t m_failed = 0;
  TRect m_lastDrawRect;
  uint8_t m_buildHitMask = 0;
  int32_t m_scrollOffsetX = 0;
  int32_t m_scrollOffsetY = 0;
  int32_t m_preloadState = 0;
  mutable std::mutex m_lock;  // guards the preload state
  TPicturePreloader* m_preloader = nullptr;
  uint8_t m_untrimmed = 0;
  float m_rotation = 0.0f;
  int32_t m_pivot[2] = {-1, -1};
  int32_t m_passIndex = -1;
  int32_t m_applyWorldTransform = 1;
  float m_drawScale = 1.0f;
  TRect m_contentRect;
  bool m_contentKnown = false;
};
