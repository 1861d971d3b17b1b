// TGraphicsInterface: the abstract renderer. Every other part draws and reads the screen only
// through its virtual operations; TGraphicsOGL implements them with OpenGL 2.0. The base class
// owns the shared renderer state: the picture decoding blocks, the render, surface and viewport
// sizes, the texture filter settings, the window flags and the scene-transition state that the
// frame composition reads. One renderer exists, reached through GetGraphicsInterface().
#pragma once

#include <cstdint>
#include <vector>

#include "datastruct/ObjectId.h"
#include "graphicslib/MemoryBlock.h"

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

  // Window mode.
  virtual void ToggleFullscreen() = 0;
  virtual bool SetWindowSize(int width, int height) = 0;
  virtual bool IsFullscreen() = 0;
  virtual bool CheckLastError(int unused = 0) = 0;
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

 protected:
  TMemoryBlock* m_textureMemory = nullptr;
  TMemoryBlock* m_lightMapBlock = nullptr;
  TMemoryBlock* m_screenGrabBlock = nullptr;
  TMemoryBlock* m_screenReadBlock = nullptr;
  int m_preloadThreads = 1;
  int32_t m_preloadedBufferSize = 0;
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
};

// The one renderer of the process (null before start-up creates it and after shutdown).
TGraphicsInterface* GetGraphicsInterface();
void SetGraphicsInterface(TGraphicsInterface* renderer);

// Side length of the texture pages: 2048 until the window exists, then GL_MAX_TEXTURE_SIZE
// capped at 4096.
int GetTexturePageSize();
void SetTexturePageSize(int size);
