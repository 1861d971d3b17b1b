// TGraphicsOGL: the renderer with OpenGL 2.0 (entry points loaded by GLEW) on the SDL window of
// the program. The frame is drawn at render size into an off-screen render target and scaled
// into a letterboxed viewport of the window by EndScene; eight more render targets serve scene
// transitions and the scripts' post-processing passes.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/Shader.h"

struct SDL_Window;

using TGLMatrix = std::array<float, 16>;  // column-major, as GL takes it

// The orthographic projection (no depth scaling): with (0, w, h, 0) the point (0, 0) is the
// upper left corner and y grows downwards.
TGLMatrix MakeOrthoMatrix(float left, float right, float bottom, float top);

// The SDL window the renderer presents into (the shell's window); null when there is none.
void SetGLWindow(SDL_Window* window);
SDL_Window* GetGLWindow();

class TGraphicsOGL : public TGraphicsInterface {
 public:
  TGraphicsOGL(void* window, bool textureForWidescreen, bool nearestNeighbour, int pictureBufferKB,
               int preloadThreads, int preloadedBufferKB, bool startFullscreen, bool resizable,
               bool textureCompression, bool exactSizeTextures, int fullscreenWidth, int fullscreenHeight,
               int windowWidth, int windowHeight);
  ~TGraphicsOGL() override;

  bool Init(int surfaceWidth, int surfaceHeight, int renderWidth, int renderHeight, TRect& viewport) override;
  bool InitExtensions() override;
  void SetClearColor(uint32_t colour) override;
  void ResizeScene(int surfaceWidth, int surfaceHeight, int renderWidth, int renderHeight, TRect& viewport) override;

  // A frame whose composition would be the default pass alone, scaled by nothing (render size =
  // window size, an alpha channel in the window), is drawn straight into the window and composed
  // there in place: one solid pass over the frame lays it on the clear colour with the same blend
  // the default pass uses, where the pass would copy the whole frame from the main target. A frame
  // that turns out otherwise (a second target begun, another composition asked for) moves what
  // the window holds into the main target and is composed as usual.
  void BeginScene(bool useClearColour, int target) override;
  void EndScene(bool present, bool applyPasses) override;
  void Present() override;
  // On by default; off composes every frame through the main target (tests compare the two).
  void SetComposeInPlace(bool allowed) { m_composeInPlaceAllowed = allowed; }
  // Whether the frame in progress is drawn straight into the window.
  bool IsDrawingInPlace() const { return m_inPlace == kInPlaceDrawing; }
  // The next presented frame is written to the file as a binary PPM, top row first (scripted runs).
  void RequestFrameDump(const std::string& path);
  void FlushDepthQueue() override;
  void SetTranslation(float dx, float dy) override;

  void SetLineStyle(bool stipple, bool smooth, float width, int stippleFactor, uint16_t pattern) override;
  void FillGradientRect(const TRect& rect, uint32_t topColour, uint32_t bottomColour, float topAlpha,
                        float bottomAlpha) override;
  void FillRect(const TRect& rect, uint32_t colour, float alpha) override;
  void DrawRect(const TRect& rect, uint32_t colour, float alpha) override;
  void DrawLine(const TPoint& a, const TPoint& b, uint32_t colour, float alpha) override;
  void DrawPolyline(const std::vector<TPoint>& points, uint32_t colour, float alpha) override;
  void DrawPolygon(const std::vector<TPoint>& points, uint32_t colour, float alpha) override;
  void FillTriangle(const TPoint& a, const TPoint& b, const TPoint& c, uint32_t colour, float alpha) override;
  void FillRectF(float x, float y, float width, float height, uint32_t colour, float alpha);

  bool UploadSprite(TTextureSprite*& out, const uint8_t* pixels, int width, int height, int bytesPerPixel, int pitch,
                    bool untrimmed) override;
  bool CreateTexture(int width, int height, int bytesPerTexel, TTextureRecord*& out) override;
  void DeleteTexture(TTextureRecord*& holder) override;
  int GetTextureId(const TTextureSprite* sprite) override;
  void BindTexture(int name) override;
  void AllocateTexture(int width, int height, int name) override;
  bool CaptureScreenSprite(TTextureSprite*& out) override;
  bool ReadPixels(TPictureMEM& picture) override;
  void GrabScreen(bool lock) override;
  TPictureIO& GetScreenPicture() override { return m_screenPicture; }
  void ReleaseScreenPicture(bool unlock) override;
  void CreateVideoTexture(int width, int height, bool fit) override;
  void DrawVideoFrame(const uint8_t* rgb) override;
  void DeleteVideoTexture() override;
  // The video frame's rectangle in render pixels (x0, y0, x1, y1), all 0 without a video texture.
  void GetVideoRect(float rect[4]) const;
  // The viewport read into the grab block (or the read block), top row last as GL gives it; null
  // when the block has no buffer. Width and height receive the viewport size.
  uint8_t* ReadScreen(int& width, int& height, bool fromGrabBlock);
  void DrawSprite(const TTextureSprite* sprite, const TRect& source, const TRectF& dest, float alpha, bool mirrored,
                  const uint32_t* colour, int passIndex, float rotation, const int* pivot, float scale,
                  bool applyWorldTransform) override;
  void DrawSpriteLightmapped(const TTextureSprite* sprite, const TRect& source, const TRectF& dest, float alpha,
                             bool mirrored, const TTextureSprite* lightMap, const void* unused) override;

  bool DrawParticleSystem(TParticleSystem& system) override;
  bool DrawParticleEmitter(TParticleEmitter& emitter, const TTextureSprite* sprite, const float* camera,
                           const float* viewSize) override;

  void ToggleFullscreen() override;
  bool SetWindowSize(int width, int height) override;
  bool IsFullscreen() override;
  bool CheckLastError() override;
  void SetScreenProjection() override;

  // Encodes width x height pixels (red, green, blue, alpha; rows unpadded; both sides multiples of
  // 4, any size: larger than 2048 goes tile by tile) into DXT5 blocks on the GPU and makes them
  // level 0 of the texture, which stays bound. Texture unit 0 must be active. The renderer's frame
  // buffer and viewport are back afterwards, its bound-texture record is -1 and 2 vertex
  // attribute arrays are enabled. False (nothing changed) when the GPU path is not available: its
  // program did not link or its frame buffer is incomplete (logged once).
  bool CompressTextureGPU(const uint8_t* pixels, int width, int height, unsigned texture);
  int GetBoundTextureRecord() const { return m_boundTexture; }
  int GetVertexAttribCount() const { return m_enabledAttribs; }
  int GetCurrentFrameBuffer() const { return m_currentFrameBuffer; }
  bool InitGlew(bool logErrors);
  bool HasExtension(const char* name) const;
  void ComputeTextureSize(int width, int height, int& outWidth, int& outHeight) const;
  void SetVertexAttribCount(int count);
  void SetBoundTexture(int name) { m_boundTexture = name; }
  int GetMaxTextureSize() const { return m_maxTextureSize; }
  const TGLMatrix& GetProjection() const { return m_projection; }
  bool IsInFrame() const { return m_inFrame; }
  int GetMainColourTexture() const { return m_mainColourTexture; }
  int GetMainFrameBuffer() const { return m_mainFrameBuffer; }

  GLShader& SpriteProgram() { return m_spriteProgram; }
  GLShader& SolidColourProgram() { return m_solidColourProgram; }
  // Text blended against a background colour ("bg") by the three coverages of subpixel glyphs.
  GLShader& TextProgram() { return m_textProgram; }

 private:
  void DeleteRenderTargets();
  bool PrepareGPUCompressor();
  void EncodeBlocksGPU(const uint8_t* pixels, int rowPixels, int width, int height, uint8_t* out, int outRowBytes);
  void CreateMissingTargets();
  bool CreateColourTarget(int& frameBuffer, int& texture);
  void LoadProjection(const TGLMatrix& m, bool withParticles);
  void UseSolidColour(uint32_t colour, float alpha);
  void DrawSolid(unsigned mode, const float* vertices, int count);
  void DrawQuad(unsigned buffer, const float* floats);
  void DrawTransitionComposite(bool applyPasses);
  bool CanComposeInPlace() const;
  // The window's picture so far goes into the main target, which the frame goes on in.
  void MoveWindowToMainTarget();
  // The frame in the window laid on the clear colour as the default pass lays the main target.
  void ComposeInPlace();
  void DumpFrameForTests();
  void WritePresentedFrame(const std::string& path);
  // Reads the viewport (RGB rows, bottom row first as GL gives them) into the block; false without one.
  bool ReadViewport(TMemoryBlock* block);
  void FreeTexturePages();
  void LoadParticleProjection(int mode);

  struct TVideoTexture {
    int width = 0, height = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u = 1, v = 1;
    int largestSide = 0;
    unsigned name = 0;
  };
  void LayOutVideo(bool fit);

  std::unique_ptr<TVideoTexture> m_video;
  TPictureIO m_screenPicture;
  bool m_screenLocked = false;
  unsigned m_spriteVertexBuffer = 0;
  unsigned m_spriteElementBuffer = 0;

  int m_particleProjection = 0;  // 0 none loaded, 1 perspective, 2 flat (GraphicsOGLParticles.cpp)
  int m_multitexture = -1;       // GL_ARB_multitexture: -1 not asked yet
  unsigned m_particleWhiteTexture = 0;  // 1 x 1 white: particles without a texture show their colour
  std::vector<uint8_t> m_particleVertices;  // reused from frame to frame
  std::vector<uint16_t> m_particleIndices;
  int m_boundTexture = -1;
  int m_maxTextureSize = 16348;
  std::unique_ptr<uint8_t[]> m_rowBuffer;
  float m_renderWidthF = 0.0f;
  float m_renderHeightF = 0.0f;
  float m_clear[3] = {0.0f, 0.0f, 0.0f};
  bool m_inFrame = false;
  bool m_capturing = false;
  TGLMatrix m_projection{};
  int m_enabledAttribs = 0;
  int m_currentFrameBuffer = 0;
  int m_renderTargetWidth = 0;
  int m_renderTargetHeight = 0;
  bool m_exactSizeTextures = true;
  unsigned m_elementBuffer = 0;
  unsigned m_vertexBuffers[2] = {0, 0};
  int m_presentCount = 0;
  enum : uint8_t { kInPlaceOff, kInPlaceDrawing, kInPlaceComposed };
  uint8_t m_inPlace = kInPlaceOff;
  // The frame before began its composition with the passes (in place or not). A frame composed
  // first without them lays the frame over what the window held, which a frame drawn in the
  // window has overwritten: after one such frame the next ones are not drawn in place.
  bool m_lastFrameWithPasses = true;
  bool m_frameEnded = false;  // an EndScene came in the frame in progress
  bool m_composeInPlaceAllowed = true;
  int m_windowAlphaBits = 0;  // of the window's own frame buffer, read at Init
  std::string m_frameDumpPath;  // the next presented frame goes there (scripted runs)
  // KES_TEST_FRAME_DUMP and KES_TEST_FRAME_DUMP_AT as the renderer was made (empty: no dump).
  std::string m_testDumpPath;
  int m_testDumpAt = 3;

  GLShader m_spriteProgram;
  GLShader m_depthTextureProgram;
  GLShader m_depthMaskProgram;
  GLShader m_solidColourProgram;
  GLShader m_vertexColourProgram;
  GLShader m_particleProgram;
  GLShader m_textProgram;
};
