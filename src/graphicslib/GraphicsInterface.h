// TGraphicsInterface: the abstract renderer. Every other part draws and reads the screen only
// through its virtual operations; TGraphicsOGL implements them with OpenGL 2.0. The base class
// owns the shared renderer state: the picture decoding blocks, the render, surface and viewport
// sizes, the texture filter settings, the window flags and the scene-transition state that the
// frame composition reads. It also owns the sprite cache and the picture queue with its worker
// threads, and places pictures in the process-wide texture pages (Texture.h). One renderer exists,
// reached through GetGraphicsInterface().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/Signal.h"
#include "datastruct/ObjectId.h"
#include "graphicslib/MemoryBlock.h"
#include "graphicslib/PictureQueue.h"
#include "graphicslib/SpriteCache.h"
#include "graphicslib/Texture.h"

class TPictureMEM;
class TPictureIO;
class TParticleSystem;
class TParticleEmitter;

// The smallest side of a window and of a game's resolution that is drawn: start-up replaces a
// smaller one (a mistake, not a choice).
inline constexpr int kMinimumScreenSide = 64;

// A rectangle of floats (x, y, width, height), the destination of sprite drawing.
struct TRectF {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// The scene transitions that PlayTransition plays. The scene control passes the game's fade
// effects on as these types (SceneControl.cpp, PlanFade): the cross-fade, the slides and the
// scripts' transition shader share their numbers with the effects that play them.
enum TTransitionType : int {
  kTransitionFromBlack = 1,
  kTransitionToBlack = 2,
  kTransitionCrossFade = 4,
  kTransitionSlideLeft = 5,
  kTransitionSlideRight = 6,
  kTransitionIrisClose = 8,
  kTransitionIrisOpen = 9,
  kTransitionScriptShader = 11,  // the scripts' transition shader composes the two scenes
};

class TGraphicsInterface {
 public:
  // Picture buffer size and preloaded picture buffer size in KB, preloader thread count;
  // values below 1 take the defaults 40000 KB, 16384 KB and 1 thread.
  TGraphicsInterface(int pictureBufferKB, int preloadThreads, int preloadedBufferKB);
  virtual ~TGraphicsInterface();
  TGraphicsInterface(const TGraphicsInterface&) = delete;
  TGraphicsInterface& operator=(const TGraphicsInterface&) = delete;

  // Set-up and window (OpenGL behaviour: renderer set-up).
  virtual bool Init(int surfaceWidth, int surfaceHeight, int renderWidth, int renderHeight, TRect& viewport) = 0;
  virtual bool InitExtensions() = 0;
  virtual void SetClearColor(uint32_t colour) = 0;
  virtual void ResizeScene(int surfaceWidth, int surfaceHeight, int renderWidth, int renderHeight,
                           TRect& viewport) = 0;

  // Frame composition.
  virtual void BeginScene(bool useClearColour, int target) = 0;
  virtual void EndScene(bool present, bool applyPasses) = 0;
  virtual void Present() = 0;
  virtual void FlushDepthQueue() = 0;
  virtual void SetTranslation(float dx, float dy) = 0;

  // Primitives in render pixels; colours 0xBBGGRR, alpha 0 to 1.
  virtual void SetLineStyle(bool stipple, bool smooth, float width, int stippleFactor, uint16_t pattern) = 0;
  virtual void FillGradientRect(const TRect& rect, uint32_t topColour, uint32_t bottomColour, float topAlpha,
                                float bottomAlpha) = 0;
  virtual void FillRect(const TRect& rect, uint32_t colour, float alpha) = 0;
  virtual void DrawRect(const TRect& rect, uint32_t colour, float alpha) = 0;
  virtual void DrawLine(const TPoint& a, const TPoint& b, uint32_t colour, float alpha) = 0;
  virtual void DrawPolyline(const std::vector<TPoint>& points, uint32_t colour, float alpha) = 0;
  virtual void DrawPolygon(const std::vector<TPoint>& points, uint32_t colour, float alpha) = 0;
  virtual void FillTriangle(const TPoint& a, const TPoint& b, const TPoint& c, uint32_t colour, float alpha) = 0;

  // Textures, sprite upload and screen capture.
  // Places the picture (4 or 3 bytes per pixel; null pixels reserve an own texture of 4 bytes per
  // texel) in texture pages and uploads it; out receives the new sprite also on failure.
  virtual bool UploadSprite(TTextureSprite*& out, const uint8_t* pixels, int width, int height, int bytesPerPixel,
                            int pitch, bool untrimmed) = 0;
  // Frees the sprite's page space and deletes it.
  virtual void ReleaseSprite(TTextureSprite* sprite);
  // Deletes the sprite without freeing its page space and clears the holder; true.
  virtual bool DeleteSprite(TTextureSprite*& holder);
  virtual bool CreateTexture(int width, int height, int bytesPerTexel, TTextureRecord*& out) = 0;
  // Deletes the texture and its record; the holder becomes null.
  virtual void DeleteTexture(TTextureRecord*& holder) = 0;
  // The GL name of the first part's page texture, -1 without parts.
  virtual int GetTextureId(const TTextureSprite* sprite) = 0;
  virtual void BindTexture(int name) = 0;
  virtual void AllocateTexture(int width, int height, int name) = 0;
  // Empties the placement lists of every texture page.
  virtual void ResetTexturePages();
  virtual bool CaptureScreenSprite(TTextureSprite*& out) = 0;
  virtual bool ReadPixels(TPictureMEM& picture) = 0;
  virtual void GrabScreen(bool lock) = 0;
  virtual TPictureIO& GetScreenPicture() = 0;
  virtual void ReleaseScreenPicture(bool unlock) = 0;
  // One texture for cut-scene video frames: created for the frame size (fit: scaled to fill the
  // render size, keeping the aspect; else native size, centred), fed and drawn once per frame.
  virtual void CreateVideoTexture(int width, int height, bool fit) = 0;
  virtual void DrawVideoFrame(const uint8_t* rgb) = 0;
  virtual void DeleteVideoTexture() = 0;

  // Drawing of texture sprites: source in picture pixels, destination in render pixels; colour
  // null is white; pivot null or (-1, -1) is the centre of each part's screen rectangle.
  virtual void DrawSprite(const TTextureSprite* sprite, const TRect& source, const TRectF& dest, float alpha,
                          bool mirrored, const uint32_t* colour, int passIndex, float rotation, const int* pivot,
                          float scale, bool applyWorldTransform) = 0;
  virtual void DrawSpriteLightmapped(const TTextureSprite* sprite, const TRect& source, const TRectF& dest, float alpha,
                                     bool mirrored, const TTextureSprite* lightMap, const void* unused) = 0;

  // Particle systems: every emitter with its texture sprite (null without one), in order; false
  // at the first emitter that cannot be drawn (type 3 without a texture or multitexturing), which
  // stops the later ones.
  virtual bool DrawParticleSystem(TParticleSystem& system) = 0;
  // One emitter seen from the camera (x, y offset in pixels, z) over a view of viewSize[0] x
  // viewSize[1] pixels.
  virtual bool DrawParticleEmitter(TParticleEmitter& emitter, const TTextureSprite* sprite, const float* camera,
                                   const float* viewSize) = 0;

  // Window mode.
  virtual void ToggleFullscreen() = 0;
  virtual bool SetWindowSize(int width, int height) = 0;
  virtual bool IsFullscreen() = 0;
  // Drains the GL error queue, logging each error; true when there was one.
  virtual bool CheckLastError() = 0;
  virtual void SetScreenProjection() = 0;

  TMemoryBlock* GetTextureMemoryBlock() const { return m_textureMemory; }
  TMemoryBlock* GetLightMapBlock() const { return m_lightMapBlock; }
  void GetPixelLayout(bool& rgbOrder, bool& bottomUp) const {
    rgbOrder = m_rgbOrder;
    bottomUp = m_bottomUp;
  }
  int GetRenderWidth() const { return m_renderWidth; }
  int GetRenderHeight() const { return m_renderHeight; }
  int GetSurfaceWidth() const { return m_surfaceWidth; }
  int GetSurfaceHeight() const { return m_surfaceHeight; }
  TRect GetViewport() const { return {m_viewportX, m_viewportY, m_viewportWidth, m_viewportHeight}; }
  bool IsStartFullscreen() const { return m_startFullscreen; }
  bool IsResizable() const { return m_resizable; }
  bool UsesFrameBuffer() const { return m_useFrameBuffer; }
  int GetPreloadThreadCount() const { return m_preloadThreads; }
  int32_t GetPreloadedBufferSize() const { return m_preloadedBufferSize; }

  // Plays one scene transition (TTransitionType; any other type draws nothing) as a short blocking
  // loop of frames. Each frame asks the game control (kSignalFrameUpdate, kSignalPaintFrame and, for
  // the slides, kSignalPaintInterfaces) to update and paint the world; the sound system (may be
  // null) follows with kSoundSignalUpdateFade. The two sprites (may be null) are released at the end.
  virtual void PlayTransition(int type, int duration, TTextureSprite* first, TTextureSprite* second, TSignalSlot* sound,
                      TSignalSlot* game);
  void SetTransition(int mode, float progress, int value) {
    m_transitionMode = mode;
    m_transitionProgress = progress;
    m_transitionValue = value;
  }
  void SetTextureFilters(int minification, int magnification) {
    m_minFilter = minification;
    m_magFilter = magnification;
  }
  int GetMinificationFilter() const { return m_minFilter; }
  int GetMagnificationFilter() const { return m_magFilter; }
  bool IsFrameComposed() const { return m_frameComposed; }
  // The scene-matrix switch. The master control turns it on as a frame begins and off before the
  // frame's last EndScene, or earlier at a shader-exclusion split. Within the frame scopes set it
  // for one drawing and put it back: the world's characters and objects turn it off for what has
  // no matrix (TWorldDrawing::TSceneMatrixOff), and a running text turns it on or off by its
  // speaker (TSceneMatrixScope). While it is on, sprites drawn with "apply world transform" take
  // the scripts' world transform, and text anchors the text matrix.
  void SetSceneMatrixOn(bool on) { m_sceneMatrixOn = on; }
  bool IsSceneMatrixOn() const { return m_sceneMatrixOn; }
  // The scripts' world transform (their graphics module's matrix1, row by row): only nine values
  // t0..t8 take effect, as the scene-matrix switch describes; any other length is none.
  void SetWorldTransform(const std::vector<float>& values) { m_worldTransform = values; }
  const std::vector<float>& GetWorldTransform() const { return m_worldTransform; }

  TPictureQueue& GetPictureQueue() { return m_pictureQueue; }
  TSpriteCache& GetSpriteCache() { return m_spriteCache; }

  // Texture pages and picture placement.
  // Places a picture of 4-byte pixels: trims it (unless untrimmed), cuts it into parts and gives
  // each part a texture; false when a texture could not be had (nothing stays placed).
  bool FindSprite(int width, int height, int bytesPerPixel, TTextureSprite& sprite, bool untrimmed,
                  const uint8_t* pixels);
  // Reserves one part for pixels that come later; page index -1 when no texture could be had.
  // The record is overwritten by the next call.
  const TTexturePart& FindSpritePart(int width, int height, int bytesPerTexel, bool ownPage);
  void ReleaseTextureSprite(TTextureSprite* sprite);
  void FreeTexturePart(const TTexturePart& part);
  static int32_t GetTextureSpriteSize(const TTextureSprite* sprite) { return sprite ? sprite->GetSize() : 0; }
  // count pages of page size with 4 bytes per texel, used only by the shared placement.
  void PreallocateTextures(int count);
  std::vector<TTexturePage*>& GetTexturePages() { return GetTexturePageList(); }
  int GetTexturePageCount() const { return static_cast<int>(GetTexturePageList().size()); }
  // Five lines on the pages' sizes and fill for the developer console.
  void GetTextureInfo(std::vector<std::wstring>& lines) const;
  // Debug view of one page for the console: the page at the text position (scaled down by the zoom
  // divisor; 0 or below draws it unscaled) with its placed parts and free areas; the text position moves below and right, and
  // text receives the page's fill line. False for an index outside the list or a page without texture.
  bool DrawTexturePage(int index, TPoint& textPosition, uint32_t background, float backgroundAlpha,
                       std::wstring& text, float zoomDivisor, int mouseX, int mouseY);
  bool IsPreallocated() const { return m_preallocated; }
  bool IsTextureCompression() const { return m_textureCompression; }
  void SetExactSizeTextures(bool on) { m_exactSize = on; }

  // The sprite cache, forwarded.
  int32_t AddCachedSprite(const std::wstring& key, TTextureSprite* sprite) { return m_spriteCache.Add(key, sprite); }
  void ClearSpriteCache() { m_spriteCache.Clear(); }
  int GetCachedSpriteCount() const { return m_spriteCache.GetCount(); }
  TTextureSprite* FindCachedSprite(const std::wstring& key) const { return m_spriteCache.Find(key); }
  bool RemoveCachedSprite(const std::wstring& key) { return m_spriteCache.Remove(key); }
  void SetSpriteCacheSize(int megabytes) { m_spriteCache.SetCacheSize(megabytes); }
  bool UpdateSpriteCache() { return m_spriteCache.UpdateCache(); }
  void GetSpriteCacheInfo(std::vector<std::wstring>& lines) const { m_spriteCache.GetInfo(lines); }

 protected:
  // A page slot without a texture, or a new page at the end; its index.
  int TakeFreePageSlot();
  // Finds a place for a part of tw x th texels: (px, py) and the reserved rw x rh; the edge
  // flags may be cleared when the part is shrunk in a shared page. False when no texture could be had.
  bool PlacePart(int& tw, int& th, int bpp, bool untrimmed, bool& rightEdge, bool& bottomEdge, int& px, int& py,
                 int& rw, int& rh, int& pageIndex);
  bool PlaceShared(int& tw, int& th, int bpp, bool untrimmed, bool& rightEdge, bool& bottomEdge, int& px, int& py,
                   int& rw, int& rh, int& pageIndex, const char* function);

  TSpriteCache m_spriteCache{this};
  TMemoryBlock* m_textureMemory = nullptr;
  TMemoryBlock* m_lightMapBlock = nullptr;
  TMemoryBlock* m_screenGrabBlock = nullptr;
  TMemoryBlock* m_screenReadBlock = nullptr;
  int m_preloadThreads = 1;
  int32_t m_preloadedBufferSize = 0;
  TPictureQueue m_pictureQueue;
  int32_t m_minFilter = 0;
  int32_t m_magFilter = 0;
  int32_t m_renderWidth = 0;
  int32_t m_renderHeight = 0;
  int32_t m_viewportX = 0;
  int32_t m_viewportY = 0;
  int32_t m_viewportWidth = 0;
  int32_t m_viewportHeight = 0;
  int32_t m_surfaceWidth = 0;
  int32_t m_surfaceHeight = 0;
  int32_t m_fullscreenResolution[2] = {0, 0};
  int32_t m_windowSize[2] = {0, 0};
  bool m_useFrameBuffer = false;
  bool m_textureCompression = false;
  int m_mainFrameBuffer = -1;
  int m_mainColourTexture = -1;
  int m_depthTexture = -1;
  int m_targetFrameBuffers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int m_targetTextures[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool m_rgbOrder = true;
  bool m_bottomUp = false;
  bool m_preallocated = false;
  bool m_nearestNeighbour = false;
  bool m_startFullscreen = false;
  bool m_resizable = false;
  bool m_glewReady = false;
  int32_t m_transitionMode = 0;
  int32_t m_transitionValue = 0;
  float m_transitionProgress = 0.0f;
  bool m_frameComposed = false;
  bool m_sceneMatrixOn = false;
  std::vector<float> m_worldTransform;
  bool m_exactSize = true;  // every part gets a texture of its own, sized to the part
  TTexturePart m_foundPart;
};

// The one renderer of the process (null before start-up creates it and after shutdown).
TGraphicsInterface* GetGraphicsInterface();
void SetGraphicsInterface(TGraphicsInterface* renderer);

// Sets the renderer's scene-matrix switch for a scope and puts the previous value back at its end;
// does nothing without a renderer.
class TSceneMatrixScope {
 public:
  TSceneMatrixScope(TGraphicsInterface* renderer, bool on)
      : m_renderer(renderer), m_previous(renderer && renderer->IsSceneMatrixOn()) {
    if (m_renderer) m_renderer->SetSceneMatrixOn(on);
  }
  ~TSceneMatrixScope() {
    if (m_renderer) m_renderer->SetSceneMatrixOn(m_previous);
  }
  TSceneMatrixScope(const TSceneMatrixScope&) = delete;
  TSceneMatrixScope& operator=(const TSceneMatrixScope&) = delete;

 private:
  TGraphicsInterface* m_renderer;
  bool m_previous;
};

// Side length of the texture pages: 2048 until the window exists, then GL_MAX_TEXTURE_SIZE
// capped at 4096.
int GetTexturePageSize();
void SetTexturePageSize(int size);
