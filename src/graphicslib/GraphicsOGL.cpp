/*
 * Implements the abstract renderer on OpenGL 2.0 through GLEW and an SDL window. Init reads the
 * texture size limit, makes the page staging buffer, loads GLEW and calls ResizeScene. ResizeScene
 * letterboxes the render size into the surface, rebuilds the main frame buffer with its depth
 * texture and the pass targets, sizes the screen read blocks and compiles the built-in programs.
 * Each frame runs BeginScene (main target, a pass target, or the window itself when composing in
 * place), then drawing calls whose programs take m_projection, then EndScene, which draws
 * transitions and pass list 0 onto the window and may Present. m_boundTexture caches the bound
 * texture name and is set to -1 whenever a call binds behind it.
 */
#include "graphicslib/GraphicsOGL.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "baselib/File.h"
#include "baselib/Log.h"
#include "baselib/MemoryStatistics.h"
#include "graphicslib/Compressor.h"
#include "graphicslib/ShaderPasses.h"
#include "graphicslib/VectorMatrix.h"

namespace {

// Set through SetGLWindow. While it is null, the window calls return early and Present does not
// swap.
SDL_Window* g_window = nullptr;
// The staging buffer of the texture pages: page size x page size x 4 bytes, made once.
std::unique_ptr<uint8_t[]> g_stagingBuffer;
bool g_exactSizeTextures = true;
// The slide program of the transition modes 5 and 6, compiled at its first use.
GLShader* g_slideProgram = nullptr;
// The light-map program, compiled at the first light-mapped sprite.
GLShader* g_lightMapProgram = nullptr;

// GL names are kept as int with -1 meaning none. Name(-1) gives 0, which binds the default frame
// buffer or no texture; Name(5) gives 5.
GLuint Name(int glName) { return glName < 0 ? 0u : static_cast<GLuint>(glName); }

// Colours are 0xBBGGRR, so the low byte is red: 0x0000FF gives (1, 0, 0).
void ColourToFloats(uint32_t colour, float out[3]) {
  out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

// A value-initialised pass. EndScene uses it when no pass list exists and for every frame drawn
// without passes.
const TShaderPass kDefaultPass{};

}  // namespace

// One set of pass tables for the process, made at first use and shared by every renderer.
TShaderPassTables& GetShaderPassTables() {
  static TShaderPassTables tables;
  return tables;
}

void SetGLWindow(SDL_Window* window) { g_window = window; }
SDL_Window* GetGLWindow() { return g_window; }

// Column-major orthographic matrix with z passed through. Callers give bottom as the height and
// top as 0. For 0..800 by 600..0, x 0 maps to -1 and x 800 to +1, while y 0 maps to +1 and y 600
// to -1, so pixel row 0 is the top.
TGLMatrix MakeOrthoMatrix(float left, float right, float bottom, float top) {
  TGLMatrix m{};
  m[0] = 2.0f / (right - left);
  m[5] = 2.0f / (top - bottom);
  m[10] = 1.0f;
  m[12] = -(right + left) / (right - left);
  m[13] = -(top + bottom) / (top - bottom);
  m[15] = 1.0f;
  return m;
}

// The window and widescreen arguments are ignored; the base constructor has already reserved the
// memory blocks and started the picture workers.
TGraphicsOGL::TGraphicsOGL(void* /*window*/, bool /*textureForWidescreen*/, bool nearestNeighbour,
                           int pictureBufferKB, int preloadThreads, int preloadedBufferKB, bool startFullscreen,
                           bool resizable, bool textureCompression, bool exactSizeTextures, int fullscreenWidth,
                           int fullscreenHeight, int windowWidth, int windowHeight)
    : TGraphicsInterface(pictureBufferKB, preloadThreads, preloadedBufferKB) {
  // The frame-dump hook is read by each renderer, so that a process that makes several (the tests
  // of the start-up) dumps where the current one is told to.
  if (const char* path = std::getenv("KES_TEST_FRAME_DUMP")) m_testDumpPath = path;
  // Only a positive number replaces the default present number; a missing, zero or non-numeric
  // value keeps it.
  if (const char* at = std::getenv("KES_TEST_FRAME_DUMP_AT"); at && std::atoi(at) > 0) m_testDumpAt = std::atoi(at);
  m_nearestNeighbour = nearestNeighbour;
  m_startFullscreen = startFullscreen;
  m_resizable = resizable;
  m_textureCompression = textureCompression;
  m_exactSizeTextures = exactSizeTextures;
  g_exactSizeTextures = exactSizeTextures;
  m_fullscreenResolution[0] = fullscreenWidth;
  m_fullscreenResolution[1] = fullscreenHeight;
  m_windowSize[0] = windowWidth;
  m_windowSize[1] = windowHeight;
}

// Deletions that call GL are guarded by m_glewReady, because without GLEW no context or GL entry
// points existed.
TGraphicsOGL::~TGraphicsOGL() {
  // Programs and render targets exist only when the window's context was made; shutdown deletes
  // the renderer while that context is still current.
  GetShaderPassTables().shaders.clear();
  delete g_slideProgram;
  g_slideProgram = nullptr;
  delete g_lightMapProgram;
  g_lightMapProgram = nullptr;
  if (m_glewReady) ReleaseGPUCompressor();
  m_screenPicture.Clear();
  if (m_glewReady) DeleteVideoTexture();
  // The cache's textures and the pages go while this renderer (and its context) is still whole.
  m_pictureQueue.StopPreloaders();
  ClearSpriteCache();
  FreeTexturePages();
  if (m_glewReady) {
    if (m_spriteVertexBuffer) glDeleteBuffers(1, &m_spriteVertexBuffer);
    if (m_spriteElementBuffer) glDeleteBuffers(1, &m_spriteElementBuffer);
    DeleteRenderTargets();
    if (m_elementBuffer) glDeleteBuffers(1, &m_elementBuffer);
    if (m_vertexBuffers[0]) glDeleteBuffers(2, m_vertexBuffers);
    if (m_particleWhiteTexture) glDeleteTextures(1, &m_particleWhiteTexture);
  }
  // Freed here; the next Init or sprite upload makes a new one, since both check for null.
  g_stagingBuffer.reset();
  // The global pointer is cleared only when it still points at this renderer, so a newer renderer
  // keeps its registration.
  if (GetGraphicsInterface() == this) SetGraphicsInterface(nullptr);
  SetCurrentShaderProgram(-1);
}

bool TGraphicsOGL::Init(int surfaceWidth, int surfaceHeight, int renderWidth, int renderHeight, TRect& viewport) {
  GLint maxSize = 0;
  // Queried before GLEW is loaded; this core call needs no extension pointer.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  m_maxTextureSize = maxSize;
  // Made once at the page size in force then: a 2048 page gives 2048 x 2048 x 4 = 16,777,216
  // bytes. A later page size change does not resize it.
  if (!g_stagingBuffer) {
    const int64_t page = GetTexturePageSize();
    AddMemoryStatistic(page * page * 4, L"Texture Memory");
    g_stagingBuffer.reset(new uint8_t[static_cast<size_t>(page * page * 4)]);
  }
  BeginMemoryCheckpoint(L"Graphics Init");
  if (!InitGlew(true)) return false;
  KES_LOG_INFO("Initializing graphics interface. Surface size: %dx%d, render size: %dx%d", surfaceWidth,
               surfaceHeight, renderWidth, renderHeight);
  SetClearColor(0);
  {
    // The window's own frame buffer is bound only long enough to read its alpha bits, then the
    // previous binding is restored. CanComposeInPlace needs at least 8.
    GLint saved = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetIntegerv(GL_ALPHA_BITS, &m_windowAlphaBits);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  }
  // The stored surface size starts at 0, so the first resize always runs in full.
  ResizeScene(surfaceWidth, surfaceHeight, renderWidth, renderHeight, viewport);
  return true;
}

bool TGraphicsOGL::InitGlew(bool logErrors) {
  // glewInit runs only until it succeeds once; later calls skip to the swap interval.
  if (!m_glewReady) {
    GLenum err = glewInit();
    // Without a GLX display (an EGL context) GLEW answers 4 although every entry point loaded.
    if (err != GLEW_OK && err != GLEW_ERROR_NO_GLX_DISPLAY) {
      if (logErrors)
        KES_LOG_ERROR("GLEW initialization error: %s", reinterpret_cast<const char*>(glewGetErrorString(err)));
      return false;
    }
    if (!GLEW_VERSION_2_0) {
      if (logErrors)
        KES_LOG_ERROR(
            "OpenGL 2.0 not supported. Make sure you have the latest video card driver installed and that "
            "hardware acceleration is turned on.");
      return false;
    }
  }
  m_glewReady = true;
  // With a current context the swap interval ends at 1, so presents wait for the display's
  // refresh.
  if (SDL_GL_GetCurrentContext()) {
    SDL_GL_SetSwapInterval(0);
    SDL_GL_SetSwapInterval(1);
  }
  return true;
}

// The same set-up as Init's, without logging its failures.
bool TGraphicsOGL::InitExtensions() { return InitGlew(false); }

void TGraphicsOGL::SetClearColor(uint32_t colour) { ColourToFloats(colour, m_clear); }

// Matches whole space-separated tokens only, so "GL_EXT_framebuffer" does not match
// "GL_EXT_framebuffer_object". A null or empty name, or no extension string, gives false.
bool TGraphicsOGL::HasExtension(const char* name) const {
  if (!name) return false;
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  std::string_view all(list), want(name);
  if (want.empty()) return false;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(' ', pos);
    if (end == std::string_view::npos) end = all.size();
    if (all.substr(pos, end - pos) == want) return true;
    pos = end + 1;
  }
  return false;
}

// Exact sizes pass through. Otherwise each side grows to the next power of two of at least 4: 1280
// x 720 becomes 2048 x 1024, and 3 becomes 4.
void TGraphicsOGL::ComputeTextureSize(int width, int height, int& outWidth, int& outHeight) const {
  if (m_exactSizeTextures) {
    outWidth = width;
    outHeight = height;
    return;
  }
  auto pow2 = [](int v) {
    int p = 4;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
  };
  outWidth = pow2(width);
  outHeight = pow2(height);
}

// Keeps attribute arrays 0 to count - 1 enabled and no others. Only the difference from the last
// call is switched.
void TGraphicsOGL::SetVertexAttribCount(int count) {
  while (m_enabledAttribs < count) glEnableVertexAttribArray(static_cast<GLuint>(m_enabledAttribs++));
  while (m_enabledAttribs > count) glDisableVertexAttribArray(static_cast<GLuint>(--m_enabledAttribs));
}

// Each helper sets its handle back to -1, so a second call deletes nothing.
void TGraphicsOGL::DeleteRenderTargets() {
  auto delFb = [](int& fb) {
    if (fb != -1) {
      GLuint n = Name(fb);
      glDeleteFramebuffers(1, &n);
      fb = -1;
    }
  };
  auto delTex = [](int& tex) {
    if (tex != -1) {
      GLuint n = Name(tex);
      glDeleteTextures(1, &n);
      tex = -1;
    }
  };
  delFb(m_mainFrameBuffer);
  for (int i = 0; i < 8; ++i) {
    delFb(m_targetFrameBuffers[i]);
    delTex(m_targetTextures[i]);
  }
  delTex(m_mainColourTexture);
  delTex(m_depthTexture);
}

// Sized by m_renderTargetWidth and m_renderTargetHeight, which must be set first. The new frame
// buffer and texture stay bound, which is why the texture cache is cleared. It returns true in
// every case.
bool TGraphicsOGL::CreateColourTarget(int& frameBuffer, int& texture) {
  GLuint fb = 0, tex = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const GLint filter = m_nearestNeighbour ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_renderTargetWidth, m_renderTargetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  frameBuffer = static_cast<int>(fb);
  texture = static_cast<int>(tex);
  m_boundTexture = -1;
  return true;
}

// Fills in targets up to the pass tables' count (8 at most) that have no frame buffer yet. It then
// rebinds the current frame buffer, because each creation left its own bound.
void TGraphicsOGL::CreateMissingTargets() {
  const int n = GetShaderPassTables().renderTargetCount;
  bool created = false;
  for (int i = 0; i < n && i < 8; ++i) {
    if (m_targetFrameBuffers[i] != -1) continue;
    CreateColourTarget(m_targetFrameBuffers[i], m_targetTextures[i]);
    created = true;
  }
  if (created) glBindFramebuffer(GL_FRAMEBUFFER, Name(m_currentFrameBuffer));
}

// Letterboxing: for surface 1920 x 1200 and render 1280 x 720, 0.5625 is not above 0.625. The
// width therefore fills 1920, the height is 720 x 1.5 = 1080, and y is (1200 - 1080) / 2 = 60.
void TGraphicsOGL::ResizeScene(int sw, int sh, int rw, int rh, TRect& viewport) {
  TRect v;
  // A zero or negative size changes nothing and leaves the caller's viewport unwritten.
  if (sw <= 0 || sh <= 0 || rw <= 0 || rh <= 0) return;
  if (static_cast<double>(rh) / rw > static_cast<double>(sh) / sw) {
    v.height = sh;
    v.width = static_cast<int>(rw * (static_cast<double>(sh) / rh));
  } else {
    v.width = sw;
    v.height = static_cast<int>(rh * (static_cast<double>(sw) / rw));
  }
  v.x = (sw - v.width) / 2;
  v.y = (sh - v.height) / 2;
  // Only a change of the surface size goes on. The same surface with a new render size keeps the
  // stored viewport, render size and targets as they were.
  if (sw == m_surfaceWidth && sh == m_surfaceHeight) return;

  m_viewportX = v.x;
  m_viewportY = v.y;
  m_viewportWidth = v.width;
  m_viewportHeight = v.height;
  viewport = v;
  m_renderWidth = rw;
  m_renderHeight = rh;
  m_renderWidthF = static_cast<float>(rw);
  m_renderHeightF = static_cast<float>(rh);
  m_surfaceWidth = sw;
  m_surfaceHeight = sh;
  // Assumed on, then turned off below wherever the targets cannot be used.
  m_useFrameBuffer = true;

  int tw = 0, th = 0;
  ComputeTextureSize(rw, rh, tw, th);
  if (tw == m_renderTargetWidth && th == m_renderTargetHeight) {
    // The targets of this size stand, or frame buffers failed for it already and the frame goes
    // to the window: neither is tried again until the size changes.
    if (m_mainFrameBuffer == -1) m_useFrameBuffer = false;
  } else {
    m_renderTargetWidth = tw;
    m_renderTargetHeight = th;
    DeleteRenderTargets();
    // glGenFramebuffers is a GLEW function pointer and is null when the driver offers no entry
    // point.
    const bool haveFbo =
        glGenFramebuffers && (HasExtension("GL_EXT_framebuffer_object") || HasExtension("GL_ARB_framebuffer_object"));
    if (!haveFbo) {
      KES_LOG_WARNING("Framebuffers not supported. Make sure your OpenGL driver is up-to-date.");
      m_useFrameBuffer = false;
    } else if (tw > m_maxTextureSize || th > m_maxTextureSize) {
      KES_LOG_WARNING("Maximum texture size (%dx%d) is too low for widescreen support.", m_maxTextureSize,
                      m_maxTextureSize);
      m_useFrameBuffer = false;
    } else {
      m_useFrameBuffer = true;
      CreateColourTarget(m_mainFrameBuffer, m_mainColourTexture);
      GLuint depth = 0;
      glGenTextures(1, &depth);
      glBindTexture(GL_TEXTURE_2D, depth);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      // The depth texture is attached to the main frame buffer, which CreateColourTarget left
      // bound.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, tw, th, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
      m_depthTexture = static_cast<int>(depth);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
      // The status is taken before the pass targets are made, because each of them binds its own
      // frame buffer.
      const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      for (int i = 0; i < GetShaderPassTables().renderTargetCount && i < 8; ++i)
        CreateColourTarget(m_targetFrameBuffers[i], m_targetTextures[i]);
      // The main target is bound again after the pass targets, ready for BeginScene.
      glBindFramebuffer(GL_FRAMEBUFFER, Name(m_mainFrameBuffer));
      KES_LOG_INFO("Using Framebuffer with texture.");
      if (status != GL_FRAMEBUFFER_COMPLETE) {
        m_useFrameBuffer = false;
        if (status == GL_FRAMEBUFFER_UNSUPPORTED) KES_LOG_ERROR("OpenGL init: Framebuffer unsupported.");
        else KES_LOG_ERROR("OpenGL init: invalid Framebuffer.");
      }
    }
    // Falling back to the window deletes the main frame buffer and sets it to -1. A later resize
    // to the same target size then keeps frame buffers off.
    if (!m_useFrameBuffer) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      if (m_mainFrameBuffer != -1) {
        GLuint n = Name(m_mainFrameBuffer);
        glDeleteFramebuffers(1, &n);
        m_mainFrameBuffer = -1;
      }
      m_currentFrameBuffer = 0;
    }
  }

  // The screen blocks follow the viewport: 1920 x 1080 x 3 = 6,220,800 bytes each, clamped to the
  // 32-bit range. The row buffer holds one RGB row plus one byte.
  FreeMemoryBlock(m_screenGrabBlock);
  FreeMemoryBlock(m_screenReadBlock);
  m_rowBuffer.reset(new uint8_t[static_cast<size_t>(v.width) * 3 + 1]);
  const int64_t blockBytes = static_cast<int64_t>(v.width) * v.height * 3;
  m_screenGrabBlock = AllocateMemoryBlock(static_cast<int32_t>(blockBytes > INT32_MAX ? INT32_MAX : blockBytes));
  m_screenReadBlock = AllocateMemoryBlock(static_cast<int32_t>(blockBytes > INT32_MAX ? INT32_MAX : blockBytes));

  using namespace ShaderText;
  // Each program is compiled only once; later resizes keep the compiled ones.
  if (!m_spriteProgram.IsCompiled()) m_spriteProgram.Compile(kTexturedFragment, kSpriteVertex);
  if (!m_depthTextureProgram.IsCompiled()) m_depthTextureProgram.Compile(kTexturedFragment, kDepthTextureVertex);
  if (!m_depthMaskProgram.IsCompiled()) m_depthMaskProgram.Compile(kWhiteFragment, kDepthMaskVertex);
  if (!m_solidColourProgram.IsCompiled()) m_solidColourProgram.Compile(kSolidColorFragment, kPlainVertex);
  if (!m_vertexColourProgram.IsCompiled()) m_vertexColourProgram.Compile(kVertexColorFragment, kVertexColorVertex);
  if (!m_particleProgram.IsCompiled()) m_particleProgram.Compile(kParticleFragment, kParticleVertex);
  if (!m_textProgram.IsCompiled()) m_textProgram.Compile(kTextBackgroundFragment, kTextVertex);

  // Render pixels with y growing downward, loaded into every built-in program, including the depth
  // programs that LoadProjection does not touch.
  const TGLMatrix ortho = MakeOrthoMatrix(0, m_renderWidthF, m_renderHeightF, 0);
  m_projection = ortho;
  for (GLShader* s : {&m_spriteProgram, &m_solidColourProgram, &m_vertexColourProgram, &m_textProgram,
                      &m_depthTextureProgram, &m_depthMaskProgram}) {
    s->Use();
    s->SetUniformMatrix4("mvp_mat", ortho.data());
  }
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Zero marks that the particle program's projection was overwritten here.
  m_particleProjection = 0;
  m_particleProgram.Use();
  m_particleProgram.SetUniformMatrix4("p_mat", ortho.data());
  m_particleProgram.SetUniformMatrix4("mv_mat", kIdentity);
  m_particleProgram.SetUniformMatrix4("t_mat", kIdentity);
}

// Loads the matrix into the sprite, solid, vertex-colour and text programs, and optionally the
// particle program. The program last used stays current on return.
void TGraphicsOGL::LoadProjection(const TGLMatrix& m, bool withParticles) {
  for (GLShader* s : {&m_spriteProgram, &m_solidColourProgram, &m_vertexColourProgram, &m_textProgram}) {
    s->Use();
    s->SetUniformMatrix4("mvp_mat", m.data());
  }
  if (withParticles) {
    m_particleProjection = 0;  // the particle drawing loads its own again
    m_particleProgram.Use();
    m_particleProgram.SetUniformMatrix4("p_mat", m.data());
  }
}

// Composing in place draws the frame straight into the window and skips the main target. That
// needs frame buffers on, no capture running, a window with at least 8 alpha bits, and a render
// size equal to the surface with a viewport covering it, so nothing scales or letterboxes.
bool TGraphicsOGL::CanComposeInPlace() const {
  if (!m_composeInPlaceAllowed || !m_useFrameBuffer || m_capturing || m_windowAlphaBits < 8) return false;
  if (m_renderWidth != m_surfaceWidth || m_renderHeight != m_surfaceHeight || m_viewportX != 0 || m_viewportY != 0 ||
      m_viewportWidth != m_surfaceWidth || m_viewportHeight != m_surfaceHeight)
    return false;
  // The default pass, as EndScene adds it when no pass list exists: the main target onto the
  // window cleared to the clear colour, blended by its alpha, through the sprite program.
  const TShaderPassTables& tables = GetShaderPassTables();
  // With no pass list, EndScene would add the default pass, which this path reproduces.
  if (tables.passLists.empty()) return true;
  const std::vector<TShaderPass>& list0 = tables.passLists[0];
  if (list0.size() != 1) return false;
  const TShaderPass& p = list0[0];
  const int n = tables.renderTargetCount;
  // The single pass must read and write no render target, use no script shader, blend by source
  // alpha and clear first.
  return !(p.target >= 1 && p.target <= n) && !(p.source >= 1 && p.source <= n) && !tables.FindShader(p.shader) &&
         p.blendSource == GL_SRC_ALPHA && p.blendDestination == GL_ONE_MINUS_SRC_ALPHA && p.clear == 1;
}

// Copies what was already drawn in the window into the main target. The frame then goes on there,
// so the normal pass path can compose it.
void TGraphicsOGL::MoveWindowToMainTarget() {
  m_inPlace = kInPlaceOff;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Name(m_mainFrameBuffer));
  glBlitFramebuffer(0, 0, m_renderWidth, m_renderHeight, 0, 0, m_renderWidth, m_renderHeight, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, Name(m_mainFrameBuffer));
  m_currentFrameBuffer = m_mainFrameBuffer;
  glViewport(0, 0, m_renderWidth, m_renderHeight);
}

void TGraphicsOGL::ComposeInPlace() {
  // The window holds what the main target would (colour and alpha, drawn with the same blends):
  // the clear colour under it by one minus its alpha gives the default pass's colour, and alpha
  // 0 from the quad gives its alpha (the frame's alpha squared).
  m_inPlace = kInPlaceComposed;
  glViewport(0, 0, m_surfaceWidth, m_surfaceHeight);
  // The quad covers the whole surface in surface pixels. The solid program's matrix is put back to
  // m_projection afterwards.
  const TGLMatrix w = MakeOrthoMatrix(0, static_cast<float>(m_surfaceWidth), static_cast<float>(m_surfaceHeight), 0);
  m_solidColourProgram.Use();
  m_solidColourProgram.SetUniformMatrix4("mvp_mat", w.data());
  m_solidColourProgram.SetUniform4f("color", m_clear[0], m_clear[1], m_clear[2], 0.0f);
  glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
  const float x1 = static_cast<float>(m_surfaceWidth), y1 = static_cast<float>(m_surfaceHeight);
  const float quad[8] = {0, 0, x1, 0, x1, y1, 0, y1};
  DrawSolid(GL_TRIANGLE_FAN, quad, 4);
  m_solidColourProgram.SetUniformMatrix4("mvp_mat", m_projection.data());
}

void TGraphicsOGL::BeginScene(bool useClearColour, int target) {
  // FlushDepthQueue draws nothing in this renderer.
  FlushDepthQueue();
  // Another target begun in a frame drawn in the window: the frame goes on composed.
  if (m_inPlace == kInPlaceDrawing) MoveWindowToMainTarget();
  TShaderPassTables& tables = GetShaderPassTables();
  // A higher target raises the target count, capped at 8: target 3 with a count of 2 makes it 3,
  // and target 10 makes it 8.
  if (target > tables.renderTargetCount) tables.renderTargetCount = target > 8 ? 8 : target;
  if (m_useFrameBuffer) CreateMissingTargets();
  // In-place drawing starts only at the frame's first BeginScene, for the main target, and after a
  // frame that ended with passes, when CanComposeInPlace agrees.
  const bool inPlace = !m_inFrame && target <= 0 && m_lastFrameWithPasses && CanComposeInPlace();
  // Cleared only at the frame's first BeginScene, so EndScene records whether passes apply once
  // per frame.
  if (!m_inFrame) m_frameEnded = false;
  m_inPlace = inPlace ? kInPlaceDrawing : kInPlaceOff;
  m_inFrame = true;
  m_boundTexture = -1;
  EndTimingProbe(3);
  StartTimingProbe(3);

  if (m_useFrameBuffer) {
    m_currentFrameBuffer = m_mainFrameBuffer;
    if (inPlace) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      m_currentFrameBuffer = 0;
    } else if (target <= 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, Name(m_mainFrameBuffer));
    } else if (target <= 8 && m_targetFrameBuffers[target - 1] != -1) {
      // Drawing into a pass target marks a capture, so EndScene draws the transition composite.
      m_capturing = true;
      glBindFramebuffer(GL_FRAMEBUFFER, Name(m_targetFrameBuffers[target - 1]));
      // The one depth texture moves to the pass target being drawn.
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, Name(m_depthTexture), 0);
      m_currentFrameBuffer = m_targetFrameBuffers[target - 1];
    }
    glViewport(0, 0, m_renderWidth, m_renderHeight);
  } else {
    // Drawn straight into the window: the frame goes into the letterboxed viewport.
    glViewport(m_viewportX, m_surfaceHeight - m_viewportY - m_viewportHeight, m_viewportWidth, m_viewportHeight);
  }

  if (useClearColour) {
    // The colour clears with alpha 0 in both cases. Only the colour buffer is cleared; the depth
    // clear value is only set.
    glClearColor(m_clear[0], m_clear[1], m_clear[2], 0.0f);
    glClearDepth(1.0);
  } else {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  // Colour blends by source alpha, while alpha adds source and destination alphas, so a target's
  // alpha builds up with what was drawn on it.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
  glDisable(GL_CULL_FACE);
  // Each scene starts from the plain render projection, dropping any earlier SetTranslation.
  m_projection = MakeOrthoMatrix(0, m_renderWidthF, m_renderHeightF, 0);
  LoadProjection(m_projection, true);
}

// Only streams the 16 floats into the given buffer and leaves it bound; callers set the attribute
// pointers and draw with the bound element buffer.
void TGraphicsOGL::DrawQuad(unsigned buffer, const float* floats) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), floats, GL_STREAM_DRAW);
}

// Draws a transition from the pass target textures. With passes it draws into the frame buffer
// still bound, in render pixels. Without passes it draws into the window's letterboxed viewport in
// surface pixels.
void TGraphicsOGL::DrawTransitionComposite(bool applyPasses) {
  const TShaderPassTables& tables = GetShaderPassTables();
  if (applyPasses) {
    glBindTexture(GL_TEXTURE_2D, Name(m_mainColourTexture));
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_currentFrameBuffer = 0;
  }
  const TGLMatrix p = applyPasses ? MakeOrthoMatrix(0, m_renderWidthF, m_renderHeightF, 0)
                                  : MakeOrthoMatrix(0, static_cast<float>(m_surfaceWidth),
                                                    static_cast<float>(m_surfaceHeight), 0);
  float x0 = 0, y0 = 0, x1 = m_renderWidthF, y1 = m_renderHeightF;
  if (!applyPasses) {
    x0 = static_cast<float>(m_viewportX);
    y0 = static_cast<float>(m_viewportY);
    x1 = x0 + static_cast<float>(m_viewportWidth);
    y1 = y0 + static_cast<float>(m_viewportHeight);
  }
  // Targets may be larger than the render size: 1280 rendered in a 2048 target gives u = 0.625.
  const float u = m_renderWidthF / static_cast<float>(m_renderTargetWidth);
  const float v = m_renderHeightF / static_cast<float>(m_renderTargetHeight);
  // Texture coordinates first, then positions: top-left, top-right, bottom-right, bottom-left.
  const float quad[16] = {0, v, u, v, u, 0, 0, 0, x0, y0, x1, y0, x1, y1, x0, y1};
  DrawQuad(m_vertexBuffers[0], quad);
  SetVertexAttribCount(2);
  // Offsets into the bound buffer: texture coordinates at 0, positions after the eight texture
  // floats.
  const auto* texOffset = reinterpret_cast<const void*>(0);
  const auto* posOffset = reinterpret_cast<const void*>(8 * sizeof(float));

  const int mode = m_transitionMode;
  // Target 1 goes to unit 0 as composite and target 2 to unit 1. The shader's further inputs start
  // at unit 2 and are unbound after the draw.
  if (mode == kTransitionScriptShader) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, Name(m_targetTextures[0]));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, Name(m_targetTextures[1]));
    // Without a compiled transition shader nothing is drawn for this mode.
    if (GLShader* s = tables.FindShader(tables.transitionShader)) {
      s->Use();
      s->SetUniform1i("composite", 0);
      s->SetUniform1i("tex2", 1);
      s->SetUniform1f("progress", m_transitionProgress);
      s->SetUniformMatrix4("mvp_mat", p.data());
      const int inputs = s->BindTextureInputs(2);
      int pos = s->GetAttrib("position"), uv = s->GetAttrib("uv");
      if (pos >= 0) glVertexAttribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 8, posOffset);
      if (uv >= 0) glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 8, texOffset);
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
      for (int unit = 2; unit < 2 + inputs; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
      }
      glActiveTexture(GL_TEXTURE0);
    }
  } else if (mode == kTransitionCrossFade) {
    m_spriteProgram.Use();
    m_spriteProgram.SetUniformMatrix4("mvp_mat", p.data());
    m_spriteProgram.SetUniform1i("texel", 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, posOffset);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, texOffset);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, Name(m_targetTextures[0]));
    m_spriteProgram.SetUniform4f("color", 1, 1, 1, 1);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    glBindTexture(GL_TEXTURE_2D, Name(m_targetTextures[1]));
    m_spriteProgram.SetUniform4f("color", 1, 1, 1, m_transitionProgress);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  } else if (mode == kTransitionSlideLeft || mode == kTransitionSlideRight) {
    // Compiled at the first slide and kept until the renderer's destructor.
    if (!g_slideProgram) {
      g_slideProgram = new GLShader;
      g_slideProgram->Compile(ShaderText::kSlideFragment, ShaderText::kSlideVertex);
    }
    g_slideProgram->Use();
    g_slideProgram->SetUniformMatrix4("mvp_mat", p.data());
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, posOffset);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, texOffset);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, Name(m_targetTextures[mode == kTransitionSlideLeft ? 0 : 1]));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, Name(m_targetTextures[mode == kTransitionSlideLeft ? 1 : 0]));
    g_slideProgram->SetUniform1i("texel", 0);
    g_slideProgram->SetUniform1i("texel2", 1);
    g_slideProgram->SetUniform4f("color", 1, 1, 1, 1);
    g_slideProgram->SetUniform1f("progress",
                                 mode == kTransitionSlideLeft ? m_transitionProgress : 1.0f - m_transitionProgress);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  }
  // Leaves unit 1 empty and unit 0 active for the drawing that follows.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

void TGraphicsOGL::EndScene(bool present, bool applyPasses) {
  FlushDepthQueue();
  // Made once: six indices draw the four corners of a quad as two triangles, and two vertex
  // buffers hold the composite quads.
  if (!m_elementBuffer) {
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    glGenBuffers(1, &m_elementBuffer);
    glGenBuffers(2, m_vertexBuffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer);

  // Only the frame's first EndScene records whether passes apply; the next frame's BeginScene
  // reads it to decide on in-place drawing.
  if (!m_frameEnded) m_lastFrameWithPasses = applyPasses;
  m_frameEnded = true;
  bool composedInPlace = false;
  // A frame drawn in the window is either finished there or, when composing in place is not
  // allowed now, moved to the main target for the pass path below.
  if (m_inPlace == kInPlaceDrawing) {
    if (applyPasses && CanComposeInPlace()) {
      ComposeInPlace();
      composedInPlace = true;
    } else {
      MoveWindowToMainTarget();
    }
  }
  if (m_capturing && m_useFrameBuffer) DrawTransitionComposite(applyPasses);
  if (applyPasses) m_frameComposed = true;
  m_boundTexture = -1;

  TShaderPassTables& tables = GetShaderPassTables();
  // Composed in place or through the passes, the frame makes pass list 0 when there is none.
  if (composedInPlace && tables.passLists.empty()) tables.passLists.push_back({kDefaultPass});
  // The pass path is skipped when the frame was composed in place, when it was drawn straight into
  // the window, and when a capture ends without passes (the composite already reached the window).
  if (m_useFrameBuffer && !composedInPlace && !(m_capturing && !applyPasses)) {
    const TGLMatrix w =
        MakeOrthoMatrix(0, static_cast<float>(m_surfaceWidth), static_cast<float>(m_surfaceHeight), 0);
    m_spriteProgram.Use();
    m_spriteProgram.SetUniformMatrix4("mvp_mat", w.data());
    m_spriteProgram.SetUniform4f("color", 1, 1, 1, 1);
    m_spriteProgram.SetUniform1i("texel", 0);
    CreateMissingTargets();
    if (tables.passLists.empty()) tables.passLists.push_back({kDefaultPass});
    const std::vector<TShaderPass>& list0 = tables.passLists[0];
    const int n = tables.renderTargetCount;
    // Without passes only the default pass runs once. With passes each pass of list 0 runs in
    // order, the loop ending at the break below.
    for (size_t k = 0; !list0.empty(); ++k) {
      const TShaderPass& p = applyPasses ? list0[k] : kDefaultPass;
      // Any target outside 1 to the target count means the window: with 2 targets, target 0 or 3
      // draws to the window.
      const bool toWindow = !(p.target >= 1 && p.target <= n);
      if (toWindow) glViewport(0, 0, m_surfaceWidth, m_surfaceHeight);
      else glViewport(0, 0, m_renderWidth, m_renderHeight);
      const TGLMatrix m =
          toWindow ? w : MakeOrthoMatrix(0, m_renderWidthF, m_renderHeightF, 0);
      GLShader* program = &m_spriteProgram;
      // Shader 0 means the sprite program. A listed shader that cannot be found leaves the program
      // in use, and the attribute positions are then taken from the sprite program.
      if (p.shader != 0 && p.shader >= 1 && p.shader <= static_cast<int>(tables.shaders.size())) {
        if (GLShader* s = tables.FindShader(p.shader)) {
          program = s;
          s->Use();
          s->SetUniform1i("composite", 0);
          s->SetUniform1i("pass", static_cast<int>(k));
          s->SetUniformMatrix4("mvp_mat", m.data());
          s->BindTextureInputs(1);
        } else {
          program = nullptr;  // a program that did not compile: keep the one in use
        }
      }
      if (program == &m_spriteProgram) {
        m_spriteProgram.Use();
        m_spriteProgram.SetUniformMatrix4("mvp_mat", m.data());
      }
      // Pass targets are numbered from 1, so target 2 binds frame buffer index 1.
      const int fb = toWindow ? 0 : m_targetFrameBuffers[p.target - 1];
      glBindFramebuffer(GL_FRAMEBUFFER, Name(fb));
      m_currentFrameBuffer = fb;
      const bool fromTarget = p.source >= 1 && p.source <= n;
      glActiveTexture(GL_TEXTURE0);
      // The pass reads a target's texture when its source names one, else the main frame's colour
      // texture.
      glBindTexture(GL_TEXTURE_2D, Name(fromTarget ? m_targetTextures[p.source - 1] : m_mainColourTexture));
      // Clearing applies only with passes: the window takes the clear colour, a target transparent
      // black.
      if (p.clear == 1 && applyPasses) {
        if (toWindow) glClearColor(m_clear[0], m_clear[1], m_clear[2], 0.0f);
        else glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      glBlendFunc(static_cast<GLenum>(p.blendSource), static_cast<GLenum>(p.blendDestination));
      // A target gets the whole render area; the window gets the letterboxed viewport in surface
      // pixels.
      float x0 = 0, y0 = 0, x1 = m_renderWidthF, y1 = m_renderHeightF;
      if (toWindow) {
        x0 = static_cast<float>(m_viewportX);
        y0 = static_cast<float>(m_viewportY);
        x1 = x0 + static_cast<float>(m_viewportWidth);
        y1 = y0 + static_cast<float>(m_viewportHeight);
      }
      const float u = m_renderWidthF / static_cast<float>(m_renderTargetWidth);
      const float v = m_renderHeightF / static_cast<float>(m_renderTargetHeight);
      // Positions first, then texture coordinates.
      const float quad[16] = {x0, y0, x1, y0, x1, y1, x0, y1, 0, v, u, v, u, 0, 0, 0};
      // This quad is laid out positions first, the reverse of the transition composite's, so the
      // offsets below differ.
      DrawQuad(m_vertexBuffers[1], quad);
      SetVertexAttribCount(2);
      GLShader* attribSource = program ? program : &m_spriteProgram;
      int pos = attribSource->GetAttrib("position"), uv = attribSource->GetAttrib("uv");
      if (pos >= 0)
        glVertexAttribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 8, reinterpret_cast<const void*>(0));
      if (uv >= 0)
        glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 8,
                              reinterpret_cast<const void*>(8 * sizeof(float)));
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
      if (!applyPasses || k + 1 >= list0.size()) break;
    }
  }

  // A capture lasts until the end of the frame's EndScene.
  m_capturing = false;
  if (present) Present();
  // The default blend is restored and both buffers unbound, so later client-array drawing reads
  // CPU pointers.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TGraphicsOGL::Present() {
  // Clears the frame flags, so the next BeginScene starts a new frame.
  m_frameComposed = false;
  m_inFrame = false;
  m_inPlace = kInPlaceOff;
  ++m_presentCount;
  DumpFrameForTests();
  // A dump asked for by RequestFrameDump is written once, then forgotten.
  if (!m_frameDumpPath.empty()) {
    WritePresentedFrame(m_frameDumpPath);
    m_frameDumpPath.clear();
  }
  // Both dumps read the window before this swap.
  if (g_window) SDL_GL_SwapWindow(g_window);
}

// Test hook: KES_TEST_FRAME_DUMP names a file that receives the window's frame (binary PPM,
// top row first) as composed for the present number KES_TEST_FRAME_DUMP_AT (default 3).
// Whole-program tests read it back, since the window's buffer is undefined after a swap.
void TGraphicsOGL::DumpFrameForTests() {
  // Only the present whose number equals the configured one is written.
  if (!m_testDumpPath.empty() && m_presentCount == m_testDumpAt) WritePresentedFrame(m_testDumpPath);
}

// The next Present writes its frame to this path.
void TGraphicsOGL::RequestFrameDump(const std::string& path) { m_frameDumpPath = path; }

// Reads the whole surface from the window's frame buffer as tightly packed RGB. GL gives the
// bottom row first, so rows are written from last to first.
void TGraphicsOGL::WritePresentedFrame(const std::string& path) {
  if (m_surfaceWidth <= 0 || m_surfaceHeight <= 0) return;
  const int w = m_surfaceWidth, h = m_surfaceHeight;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Alignment 1 keeps rows at exactly w x 3 bytes: a width of 1366 gives 4098 bytes, not 4100.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, Name(m_currentFrameBuffer));
  // A reader sees the whole frame or the one before: the new file takes the name once written.
  TFile out;
  // For a 1920 x 1080 surface the header is "P6", then "1920 1080", then "255", each on its own
  // line.
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  // The replacement file takes the target's name only when every write succeeded.
  bool ok = out.CreateReplacement(path) && out.WriteBytes(header.data(), static_cast<uint32_t>(header.size()), false) ==
                                               header.size();
  for (int row = h - 1; ok && row >= 0; --row)
    ok = out.WriteBytes(&pixels[static_cast<size_t>(row) * w * 3], static_cast<uint32_t>(w) * 3, false) ==
         static_cast<uint32_t>(w) * 3;
  std::string why;
  if (!ok || !out.ReplaceTarget(why))
    KES_LOG_ERROR("The frame cannot be written to %s: %s", path, ok ? why : out.GetWriteErrorText());
}

void TGraphicsOGL::FlushDepthQueue() {
  // Nothing in the player fills the depth queue, so there is nothing to draw.
}

// Shifts by render pixels: dx of 640 on a 1280-wide render moves by 1.0 in clip space, half the
// screen. Y is subtracted because the projection flips it. Each call starts from the plain
// projection, so translations do not add up.
void TGraphicsOGL::SetTranslation(float dx, float dy) {
  m_projection = MakeOrthoMatrix(0, m_renderWidthF, m_renderHeightF, 0);
  m_projection[12] += dx * 2.0f / m_renderWidthF;
  m_projection[13] -= dy * 2.0f / m_renderHeightF;
  LoadProjection(m_projection, true);
}

// Surface pixels for the sprite, solid and vertex-colour programs only; m_projection keeps this
// until the next BeginScene or SetTranslation.
void TGraphicsOGL::SetScreenProjection() {
  m_projection =
      MakeOrthoMatrix(0, static_cast<float>(m_surfaceWidth), static_cast<float>(m_surfaceHeight), 0);
  for (GLShader* s : {&m_spriteProgram, &m_solidColourProgram, &m_vertexColourProgram}) {
    s->Use();
    s->SetUniformMatrix4("mvp_mat", m_projection.data());
  }
}

void TGraphicsOGL::UseSolidColour(uint32_t colour, float alpha) {
  float c[3];
  ColourToFloats(colour, c);
  m_solidColourProgram.Use();
  m_solidColourProgram.SetUniform4f("color", c[0], c[1], c[2], alpha);
}

// Draws from client memory: the array buffer is unbound so the pointer is a CPU address, and only
// attribute 0 (two floats per vertex) is used.
void TGraphicsOGL::DrawSolid(unsigned mode, const float* vertices, int count) {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  SetVertexAttribCount(1);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, vertices);
  glDrawArrays(mode, 0, count);
}

void TGraphicsOGL::SetLineStyle(bool stipple, bool smooth, float width, int stippleFactor, uint16_t pattern) {
  if (stipple) glEnable(GL_LINE_STIPPLE);
  else glDisable(GL_LINE_STIPPLE);
  if (smooth) glEnable(GL_LINE_SMOOTH);
  else glDisable(GL_LINE_SMOOTH);
  glLineWidth(width);
  // Stipple and line width are fixed-function line state.
  glLineStipple(stippleFactor, pattern);
}

// The two top corners take the top colour and alpha, the two bottom ones the bottom's. If the
// program lacks either attribute, nothing is drawn.
void TGraphicsOGL::FillGradientRect(const TRect& r, uint32_t top, uint32_t bottom, float topAlpha,
                                    float bottomAlpha) {
  float t[3], b[3];
  ColourToFloats(top, t);
  ColourToFloats(bottom, b);
  const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
  const float x1 = x0 + static_cast<float>(r.width), y1 = y0 + static_cast<float>(r.height);
  const float positions[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
  const float colours[16] = {t[0], t[1], t[2], topAlpha,    t[0], t[1], t[2], topAlpha,
                             b[0], b[1], b[2], bottomAlpha, b[0], b[1], b[2], bottomAlpha};
  m_vertexColourProgram.Use();
  int pos = m_vertexColourProgram.GetAttrib("position"), col = m_vertexColourProgram.GetAttrib("color");
  if (pos < 0 || col < 0) return;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  SetVertexAttribCount(2);
  glVertexAttribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 8, positions);
  glVertexAttribPointer(static_cast<GLuint>(col), 4, GL_FLOAT, GL_FALSE, 16, colours);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void TGraphicsOGL::FillRect(const TRect& r, uint32_t colour, float alpha) {
  FillRectF(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
            static_cast<float>(r.height), colour, alpha);
}

void TGraphicsOGL::FillRectF(float x, float y, float w, float h, uint32_t colour, float alpha) {
  UseSolidColour(colour, alpha);
  const float v[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
  DrawSolid(GL_TRIANGLE_FAN, v, 4);
}

void TGraphicsOGL::DrawRect(const TRect& r, uint32_t colour, float alpha) {
  UseSolidColour(colour, alpha);
  // Half-pixel offsets put the lines on pixel centres: a rectangle at 10 with width 4 runs from
  // 10.5 to 13.5 and outlines pixels 10 to 13.
  const float x0 = static_cast<float>(r.x) + 0.5f, y0 = static_cast<float>(r.y) + 0.5f;
  const float x1 = static_cast<float>(r.x + r.width - 1) + 0.5f, y1 = static_cast<float>(r.y + r.height - 1) + 0.5f;
  const float v[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
  DrawSolid(GL_LINE_LOOP, v, 4);
}

void TGraphicsOGL::DrawLine(const TPoint& a, const TPoint& b, uint32_t colour, float alpha) {
  UseSolidColour(colour, alpha);
  // The same half-pixel offset as DrawRect, so the line runs through pixel centres.
  const float v[4] = {static_cast<float>(a.x) + 0.5f, static_cast<float>(a.y) + 0.5f, static_cast<float>(b.x) + 0.5f,
                      static_cast<float>(b.y) + 0.5f};
  DrawSolid(GL_LINES, v, 2);
}

void TGraphicsOGL::DrawPolyline(const std::vector<TPoint>& points, uint32_t colour, float alpha) {
  // Fewer than two points draw nothing.
  for (size_t i = 0; i + 1 < points.size(); ++i) DrawLine(points[i], points[i + 1], colour, alpha);
}

void TGraphicsOGL::DrawPolygon(const std::vector<TPoint>& points, uint32_t colour, float alpha) {
  if (points.empty()) return;
  DrawPolyline(points, colour, alpha);
  // Closes the shape; a single point draws only a line from itself to itself.
  DrawLine(points.back(), points.front(), colour, alpha);
}

void TGraphicsOGL::FillTriangle(const TPoint& a, const TPoint& b, const TPoint& c, uint32_t colour, float alpha) {
  UseSolidColour(colour, alpha);
  const float v[6] = {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                      static_cast<float>(b.y), static_cast<float>(c.x), static_cast<float>(c.y)};
  DrawSolid(GL_TRIANGLES, v, 3);
}

void TGraphicsOGL::ToggleFullscreen() {
  if (!g_window) return;
  // Leaving fullscreen restores the stored window size. Entering sets the fullscreen resolution
  // before switching, so the mode takes that size.
  if (IsFullscreen()) {
    SDL_SetWindowFullscreen(g_window, 0);
    SetWindowSize(m_windowSize[0], m_windowSize[1]);
  } else {
    SDL_SetWindowSize(g_window, m_fullscreenResolution[0], m_fullscreenResolution[1]);
    SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN);
  }
}

bool TGraphicsOGL::SetWindowSize(int width, int height) {
  // In fullscreen the request is ignored and the stored window size is left as it was, but it
  // still reports true.
  if (IsFullscreen()) return true;
  m_windowSize[0] = width;
  m_windowSize[1] = height;
  if (g_window) {
    SDL_SetWindowSize(g_window, width, height);
    SDL_SetWindowPosition(g_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  return true;
}

bool TGraphicsOGL::IsFullscreen() {
  if (!g_window) return false;
  const Uint32 flags = SDL_GetWindowFlags(g_window);
  return (flags & SDL_WINDOW_FULLSCREEN) != 0 ||
         (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

bool TGraphicsOGL::CheckLastError() {
  bool any = false;
  // At most 64 errors are drained, so a queue that keeps reporting cannot hang the loop.
  for (int guard = 0; guard < 64; ++guard) {
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) break;
    any = true;
    const GLubyte* text = gluErrorString(e);
    if (text) KES_LOG_WARNING("An OpenGL error occured: %s", reinterpret_cast<const char*>(text));
    else KES_LOG_WARNING("An unknown OpenGL error occured. %d", static_cast<int>(e));
  }
  return any;
}

void TGraphicsOGL::FreeTexturePages() {
  // Sprites still alive lose their pages with them; their parts must not free into them later.
  for (TTexturePage* page : GetTexturePageList()) {
    if (page->texture) DeleteTexture(page->texture);
    delete page;
  }
  GetTexturePageList().clear();
  for (TTextureSprite* sprite : GetTextureSpriteList())
    for (TTexturePart& part : sprite->GetParts()) part.pageIndex = -1;
}

bool TGraphicsOGL::CreateTexture(int w, int h, int bpp, TTextureRecord*& out) {
  auto* record = new TTextureRecord;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  m_boundTexture = static_cast<int>(name);
  // A non-zero filter setting chooses nearest sampling, zero chooses linear.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_minFilter ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_magFilter ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Other texel sizes delete the new texture again, set out to null and return false.
  if (bpp != 3 && bpp != 4) {
    glDeleteTextures(1, &name);
    m_boundTexture = -1;
    delete record;
    out = nullptr;
    KES_LOG_ERROR("Unsupported texture format. Bytes per texel: %d", bpp);
    return false;
  }
  const GLenum format = bpp == 4 ? GL_RGBA : GL_RGB;
  GLint internal = static_cast<GLint>(format);
  if (m_textureCompression) {
    // DXT5 for RGBA and DXT1 for RGB.
    internal = bpp == 4 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    // Sides grow to the next multiple of 4 only when they are not one already (as the upload pads).
    if (w % 4) w += 4 - w % 4;
    // For example 30 x 17 becomes 32 x 20; the record keeps these padded sizes.
    if (h % 4) h += 4 - h % 4;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
  record->name = name;
  record->width = w;
  record->height = h;
  record->bytesPerTexel = bpp;
  out = record;
  return true;
}

void TGraphicsOGL::DeleteTexture(TTextureRecord*& holder) {
  if (!holder) return;
  GLuint name = holder->name;
  // The record is deleted even without a context; the GL name is freed only while GLEW is ready.
  if (m_glewReady && name) glDeleteTextures(1, &name);
  if (m_boundTexture == static_cast<int>(name)) m_boundTexture = -1;
  delete holder;
  holder = nullptr;
}

int TGraphicsOGL::GetTextureId(const TTextureSprite* sprite) {
  if (!sprite || sprite->GetParts().empty()) return -1;
  const int index = sprite->GetParts().front().pageIndex;
  const auto& pages = GetTexturePageList();
  // -1 also for a page index outside the list or a page without a texture.
  if (index < 0 || index >= static_cast<int>(pages.size()) || !pages[static_cast<size_t>(index)]->texture) return -1;
  return static_cast<int>(pages[static_cast<size_t>(index)]->texture->name);
}

void TGraphicsOGL::BindTexture(int name) {
  // Enables fixed-function texturing and sets a mipmap minification filter: LINEAR_MIPMAP_NEAREST
  // when the filter setting is non-zero, else LINEAR_MIPMAP_LINEAR.
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, Name(name));
  m_boundTexture = name;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_minFilter ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
}

void TGraphicsOGL::AllocateTexture(int w, int h, int name) {
  glBindTexture(GL_TEXTURE_2D, Name(name));
  m_boundTexture = name;
  // Gives the texture uninitialised RGBA storage of w x h, then the same filters and edge clamping
  // as CreateTexture.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_minFilter ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_magFilter ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool TGraphicsOGL::UploadSprite(TTextureSprite*& out, const uint8_t* pixels, int width, int height, int bpp, int pitch,
                                bool untrimmed) {
  auto* sprite = new TTextureSprite;
  sprite->SetDimensions(width, height);
  // The sprite is handed out before any work, so the caller owns it even when placement fails.
  out = sprite;
  if (!pixels) {
    const TTexturePart& part = FindSpritePart(width, height, bpp, true);
    sprite->AddPart(part);
    return true;
  }
  std::unique_ptr<uint8_t[]> widened;
  // Three-byte pixels are widened to RGBA with alpha 255, reading each source row at its own
  // pitch.
  if (bpp == 3) {
    widened.reset(new uint8_t[static_cast<size_t>(width) * height * 4]);
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = pixels + static_cast<size_t>(y) * pitch;
      uint8_t* dst = widened.get() + static_cast<size_t>(y) * width * 4;
      for (int x = 0; x < width; ++x) {
        dst[4 * x] = src[3 * x];
        dst[4 * x + 1] = src[3 * x + 1];
        dst[4 * x + 2] = src[3 * x + 2];
        dst[4 * x + 3] = 255;
      }
    }
    pixels = widened.get();
    pitch = width * 4;
    bpp = 4;
  }
  // The placement reads rows of width x 4 bytes: a wider pitch is packed first.
  std::unique_ptr<uint8_t[]> packed;
  if (pitch != width * bpp) {
    packed.reset(new uint8_t[static_cast<size_t>(width) * height * bpp]);
    for (int y = 0; y < height; ++y)
      std::memcpy(packed.get() + static_cast<size_t>(y) * width * bpp, pixels + static_cast<size_t>(y) * pitch,
                  static_cast<size_t>(width) * bpp);
    pixels = packed.get();
    pitch = width * bpp;
  }
  // On failure the sprite stays in out with the parts FindSprite left.
  if (!FindSprite(width, height, bpp, *sprite, untrimmed, pixels)) return false;

  const int pageSize = GetTexturePageSize();
  for (const TTexturePart& part : sprite->GetParts()) {
    if (part.pageIndex < 0) continue;
    TTexturePage* page = GetTexturePageList()[static_cast<size_t>(part.pageIndex)];
    if (!page->texture) continue;
    // The part's texel size in the page, before borders and padding.
    int W = part.pageX1 - part.pageX0, H = part.pageY1 - part.pageY0;
    int padX = 0, padY = 0;
    if (m_textureCompression) {
      // Compressed blocks are 4 x 4 texels, so W of 30 gets padX 2.
      padX = W % 4 ? 4 - W % 4 : 0;
      padY = H % 4 ? 4 - H % 4 : 0;
    }
    if (!g_stagingBuffer) {
      AddMemoryStatistic(static_cast<int64_t>(pageSize) * pageSize * 4, L"Texture Memory");
      g_stagingBuffer.reset(new uint8_t[static_cast<size_t>(pageSize) * pageSize * 4]);
    }
    const uint8_t* source = pixels + static_cast<size_t>(part.srcX0) * bpp + static_cast<size_t>(part.srcY0) * pitch;
    // A part not at the page's left or top edge gets one extra zero column or row before it, and
    // its upload starts one texel earlier.
    const bool leftBorder = part.pageX > 0, topBorder = part.pageY > 0;
    if (leftBorder) W += 1;
    if (topBorder) H += 1;
    const uint8_t* upload = source;
    const int rowTexels = W + padX;
    // A whole picture in one part at its origin, without compression, is uploaded straight from
    // the picture rows.
    const bool straight = part.srcX0 == 0 && part.srcY0 == 0 && W == width && H == height && !m_textureCompression;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!straight && !m_textureCompression) {
      // The same texels as a staged block (below), written in place: the content straight from
      // the picture and zeros only around it, so that no picture is copied through the stage.
      glBindTexture(GL_TEXTURE_2D, page->texture->name);
      // The block starts one texel before the part's page position, clipped at the page edge.
      const int x = std::max(0, part.pageX0 - 1), y = std::max(0, part.pageY0 - 1);
      const int left = leftBorder ? 1 : 0, top = topBorder ? 1 : 0;
      // One trailing zero column and row follow the content, hence W - 1 - left. Content is also
      // clipped to the picture: W of 66 with a left border gives 64 texels.
      const int copyTexels = std::max(0, std::min(W - 1 - left, width - part.srcX0));
      const int copyRows = std::max(0, std::min(H - 1 - top, height - part.srcY0));
      if (copyTexels > 0 && copyRows > 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bpp);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x + left, y + top, copyTexels, copyRows, GL_RGBA, GL_UNSIGNED_BYTE, source);
      }
      const auto zeros = [&](int x0, int y0, int w, int h) {
        if (w <= 0 || h <= 0) return;
        std::memset(g_stagingBuffer.get(), 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x + x0, y + y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, g_stagingBuffer.get());
      };
      // Four zero strips frame the content: the rows above and below it, then the columns left and
      // right of it. The zeroed staging buffer is their source.
      zeros(0, 0, W, top);
      zeros(0, top + copyRows, W, H - top - copyRows);
      zeros(0, top, left, copyRows);
      zeros(left + copyTexels, top, W - left - copyTexels, copyRows);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      m_boundTexture = -1;
      continue;
    }
    if (straight) {
      glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bpp);
    } else {
      // Rows of W texels and padX zero texels: a zero row on top with a top border, the content
      // rows (one zero texel after them, one before with a left border), a zero row below, padY
      // zero rows.
      uint8_t* stage = g_stagingBuffer.get();
      const size_t rowBytes = static_cast<size_t>(rowTexels) * 4;
      // One zero row follows the content, and with a top border one precedes it.
      const int contentRows = topBorder ? H - 2 : H - 1;
      const int contentTexels = leftBorder ? W - 2 : W - 1;
      // Only pixels inside the picture are copied; anything beyond stays transparent. Each byte of
      // the stage is written once: the content, and zeros around it.
      const int copyTexels = std::max(0, std::min(contentTexels, width - part.srcX0));
      const int copyRows = std::max(0, std::min(contentRows, height - part.srcY0));
      const int firstRow = topBorder ? 1 : 0;
      const size_t before = leftBorder ? 4 : 0;
      const size_t content = static_cast<size_t>(copyTexels) * 4;
      for (int r = 0; r < H + padY; ++r) {
        uint8_t* row = stage + static_cast<size_t>(r) * rowBytes;
        if (r < firstRow || r >= firstRow + copyRows) {
          std::memset(row, 0, rowBytes);
          continue;
        }
        std::memset(row, 0, before);
        std::memcpy(row + before, source + static_cast<size_t>(r - firstRow) * pitch, content);
        std::memset(row + before + content, 0, rowBytes - before - content);
      }
      upload = stage;
      glPixelStorei(GL_UNPACK_ROW_LENGTH, rowTexels);
    }
    glBindTexture(GL_TEXTURE_2D, page->texture->name);
    m_boundTexture = static_cast<int>(page->texture->name);
    if (m_textureCompression) {
      // The compressed image replaces the whole texture level, so the page's size becomes the
      // padded block.
      page->width = static_cast<float>(W + padX);
      page->height = static_cast<float>(H + padY);
      uint8_t* blocks = nullptr;
      int size = 0;
      // The GPU encodes the blocks; without a working GPU path the CPU encoder stands in.
      if (!CompressTextureGPU(upload, W + padX, H + padY, page->texture->name)) {
        CompressTexture(upload, W + padX, H + padY, blocks, size);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, W + padX, H + padY, 0, size,
                               blocks);
        delete[] blocks;
      }
    } else {
      // The staged or straight block goes one texel before the part's page position, as in the
      // in-place path.
      glTexSubImage2D(GL_TEXTURE_2D, 0, std::max(0, part.pageX0 - 1), std::max(0, part.pageY0 - 1), W, H, GL_RGBA,
                      GL_UNSIGNED_BYTE, upload);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_boundTexture = -1;
  }
  return true;
}

// Reads the letterboxed viewport from the window as packed RGB, bottom row first. It refuses when
// the block is too small, then restores the current frame buffer.
bool TGraphicsOGL::ReadViewport(TMemoryBlock* block) {
  if (!block || !block->start || m_viewportWidth <= 0 || m_viewportHeight <= 0) return false;
  if (static_cast<int64_t>(m_viewportWidth) * m_viewportHeight * 3 > block->size) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(m_viewportX, m_surfaceHeight - m_viewportY - m_viewportHeight, m_viewportWidth, m_viewportHeight,
               GL_RGB, GL_UNSIGNED_BYTE, block->start);
  glBindFramebuffer(GL_FRAMEBUFFER, Name(m_currentFrameBuffer));
  return true;
}

bool TGraphicsOGL::CaptureScreenSprite(TTextureSprite*& out) {
  if (!m_rowBuffer || !m_screenReadBlock || !m_screenReadBlock->start) return false;
  if (!ReadViewport(m_screenReadBlock)) return false;
  const int w = m_viewportWidth, h = m_viewportHeight;
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  uint8_t* data = m_screenReadBlock->start;
  // Swaps rows pairwise through the row buffer, so the picture runs top row first before it is
  // uploaded.
  for (int i = 0; i < h / 2; ++i) {
    uint8_t* a = data + static_cast<size_t>(i) * rowBytes;
    uint8_t* b = data + static_cast<size_t>(h - 1 - i) * rowBytes;
    std::memcpy(m_rowBuffer.get(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, m_rowBuffer.get(), rowBytes);
  }
  return UploadSprite(out, data, w, h, 3, w * 3, false);
}

bool TGraphicsOGL::ReadPixels(TPictureMEM& picture) {
  if (!m_screenReadBlock || !m_screenReadBlock->start) return false;
  if (!ReadViewport(m_screenReadBlock)) return false;
  picture.SetMemoryBlock(m_screenReadBlock);
  // The block keeps GL's bottom-up row order; the picture is given the pixels in place.
  picture.SetPixels(m_screenReadBlock->start, m_viewportWidth, m_viewportHeight, false, 1, 1);
  return true;
}

void TGraphicsOGL::GrabScreen(bool lock) {
  // A locked grab is not replaced by an unlocked one.
  if (m_screenLocked && !lock) return;
  ReleaseScreenPicture(false);
  if (m_screenGrabBlock && m_screenGrabBlock->start && ReadViewport(m_screenGrabBlock)) {
    m_screenPicture.SetMemoryBlock(m_screenGrabBlock);
    m_screenPicture.SetPixels(m_screenGrabBlock->start, m_viewportWidth, m_viewportHeight, false, 1, 1);
  }
  if (lock) m_screenLocked = true;
}

void TGraphicsOGL::ReleaseScreenPicture(bool unlock) {
  // A locked picture is freed only when unlocking.
  if (!m_screenLocked || unlock) m_screenPicture.FreePixels();
  if (unlock) m_screenLocked = false;
}

void TGraphicsOGL::DrawSprite(const TTextureSprite* sprite, const TRect& s, const TRectF& d, float alpha,
                              bool mirrored, const uint32_t* colourPtr, int passIndex, float rotation, const int* pivot,
                              float scale, bool applyWorld) {
  // A null sprite or an empty source draws nothing.
  if (!sprite || s.width == 0 || s.height == 0) return;
  const uint32_t colour = colourPtr ? *colourPtr : 0xFFFFFF;
  float c[3];
  ColourToFloats(colour, c);
  const float sw = static_cast<float>(s.width), sh = static_cast<float>(s.height);

  // The trimmed rows and columns are filled with their colour instead of being sampled.
  const int L = sprite->GetLeftTrim(), T = sprite->GetTopTrim();
  if (L > 0 || T > 0) {
    const uint32_t trim = sprite->GetCornerColour();
    // The trim colour is multiplied per channel by the tint: a red of 200 tinted by 128 gives 100.
    // Its alpha comes from the corner colour's top byte times the given alpha.
    const uint32_t tinted = (((trim & 0xFF) * (colour & 0xFF) / 255) & 0xFF) |
                            (((((trim >> 8) & 0xFF) * ((colour >> 8) & 0xFF)) / 255) << 8) |
                            (((((trim >> 16) & 0xFF) * ((colour >> 16) & 0xFF)) / 255) << 16);
    const float trimAlpha = static_cast<float>(trim >> 24) / 255.0f * alpha;
    // Only the trimmed area inside the source is filled, on the mirrored side when mirrored.
    const int right = s.x + s.width, bottom = s.y + s.height;
    // Only the trimmed columns inside the source are filled: L of 10 with source x 4 and width 100
    // fills 6/100 of the destination width.
    if (L > s.x) {
      const float fw = static_cast<float>(std::min(L, right) - s.x) / sw * d.width;
      FillRectF(mirrored ? d.x + d.width - fw : d.x, d.y, fw, d.height, tinted, trimAlpha);
    }
    // The top strip starts after the left strip, so no area is filled twice.
    const int from = std::max(L, s.x);
    if (T > s.y && from < right) {
      const float fx = static_cast<float>(from - s.x) / sw * d.width;
      const float fw = static_cast<float>(right - from) / sw * d.width;
      const float fh = static_cast<float>(std::min(T, bottom) - s.y) / sh * d.height;
      FillRectF(mirrored ? d.x + d.width - fx - fw : d.x + fx, d.y, fw, fh, tinted, trimAlpha);
    }
  }

  GLShader* program = &m_spriteProgram;
  TShaderPassTables& tables = GetShaderPassTables();
  // Only a pass index above 0 whose pass list has exactly one pass applies its shader and blend;
  // -1 and 0 keep the sprite program.
  if (passIndex != -1 && passIndex > 0 && passIndex < static_cast<int>(tables.passLists.size()) &&
      tables.passLists[static_cast<size_t>(passIndex)].size() == 1) {
    const TShaderPass& pass = tables.passLists[static_cast<size_t>(passIndex)].front();
    if (GLShader* script = tables.FindShader(pass.shader)) {
      program = script;
      program->Use();
      program->SetUniformMatrix4("mvp_mat", m_projection.data());
    }
    glBlendFunc(static_cast<GLenum>(pass.blendSource), static_cast<GLenum>(pass.blendDestination));
  }

  // Made once; these indices are 32-bit, unlike the composite's 16-bit ones.
  if (!m_spriteVertexBuffer) {
    static const uint32_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    glGenBuffers(1, &m_spriteVertexBuffer);
    glGenBuffers(1, &m_spriteElementBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_spriteElementBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_spriteElementBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, m_spriteVertexBuffer);

  const std::vector<float>& world = m_worldTransform;
  // The world transform applies only with nine values, the scene matrix on and the caller asking
  // for it.
  const bool useWorld = world.size() == 9 && IsSceneMatrixOn() && applyWorld;
  const bool transformed = rotation != 0.0f || scale != 1.0f || world.size() == 9;
  const auto& pages = GetTexturePageList();
  for (const TTexturePart& part : sprite->GetParts()) {
    if (part.pageIndex < 0 || part.pageIndex >= static_cast<int>(pages.size())) continue;
    const TTexturePage* page = pages[static_cast<size_t>(part.pageIndex)];
    if (!page->texture) continue;
    TRect clip;
    const TRect partRect{part.srcX0, part.srcY0, part.srcX1 - part.srcX0, part.srcY1 - part.srcY0};
    // Each part draws only its overlap with the source rectangle.
    if (!IntersectRects(clip, partRect, s)) continue;
    int x = clip.x, y = clip.y, w = clip.width, h = clip.height;
    // Each seam flag drops one texel on its side before the rectangle is mapped.
    if (part.seams & kSeamRight) w -= 1;
    if (part.seams & kSeamBottom) h -= 1;
    if (part.seams & kSeamLeft) {
      x += 1;
      w -= 1;
    }
    if (part.seams & kSeamTop) {
      y += 1;
      h -= 1;
    }
    float xa, xb;
    if (!mirrored) {
      xa = static_cast<float>(x - s.x) / sw * d.width + d.x;
      xb = static_cast<float>(x + w - s.x) / sw * d.width + d.x;
    } else {
      xa = d.x + d.width - static_cast<float>(x - s.x) / sw * d.width;
      xb = d.x + d.width - static_cast<float>(x + w - s.x) / sw * d.width;
    }
    const float ya = static_cast<float>(y - s.y) / sh * d.height + d.y;
    const float yb = static_cast<float>(y + h - s.y) / sh * d.height + d.y;
    const float lx = static_cast<float>(x - part.srcX0), ly = static_cast<float>(y - part.srcY0);
    // Texture coordinates are the offset inside the part plus the part's page position, over the
    // page size: offset 0 at page x 65 on a 2048 page gives about 0.0317.
    const float ul = (lx + part.pageX) / page->width, ur = (lx + static_cast<float>(w) + part.pageX) / page->width;
    const float vt = (ly + part.pageY) / page->height, vb = (ly + static_cast<float>(h) + part.pageY) / page->height;
    const int texture = static_cast<int>(page->texture->name);
    // The texture is rebound only when it differs from the cached one.
    if (texture != m_boundTexture) {
      glBindTexture(GL_TEXTURE_2D, page->texture->name);
      m_boundTexture = texture;
    }
    const float vertices[16] = {xa, ya, ul, vt, xb, ya, ur, vt, xb, yb, ur, vb, xa, yb, ul, vb};
    program->Use();
    program->SetUniform4f("color", c[0], c[1], c[2], alpha);
    program->SetUniform1i("texel", 0);
    if (transformed) {
      TMatrix4 m;
      std::memcpy(m.m, m_projection.data(), sizeof m.m);
      if (useWorld) {
        TMatrix4 wm;
        // The nine values widen to a 4 x 4 matrix with z passing through unchanged.
        const float v[16] = {world[0], world[1], 0, world[2], world[3], world[4], 0, world[5],
                             0,        0,        1, 0,        world[6], world[7], 0, world[8]};
        std::memcpy(wm.m, v, sizeof v);
        m = wm * m;
      }
      if (rotation != 0.0f || scale != 1.0f) {
        // Without a pivot, or with -1, the centre of this part's screen rectangle is used,
        // truncated to whole pixels.
        const int px = pivot ? pivot[0] : -1, py = pivot ? pivot[1] : -1;
        const float qx = static_cast<float>(px == -1 ? static_cast<int>((xb - xa) * 0.5f + xa) : px);
        const float qy = static_cast<float>(py == -1 ? static_cast<int>((yb - ya) * 0.5f + ya) : py);
        // The two pivot translations surround the rotation and the scale so that both act about
        // the pivot.
        m = TMatrix4::Translation(qx, qy, 0) * m;
        if (rotation != 0.0f) m = TMatrix4::RotationZ(rotation) * m;
        if (scale != 1.0f) m = TMatrix4::Scale(scale, scale, 1) * m;
        m = TMatrix4::Translation(-qx, -qy, 0) * m;
      }
      program->SetUniformMatrix4("mvp_mat", m.m);
    }
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    const int pos = program->GetAttrib("position"), uv = program->GetAttrib("uv");
    // Enables attribute arrays up to the highest location either attribute uses.
    SetVertexAttribCount(std::max(pos, uv) + 1);
    if (pos >= 0)
      glVertexAttribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    if (uv >= 0)
      glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    // The matrix goes back to the projection, so the next part or drawing starts untransformed.
    if (transformed) program->SetUniformMatrix4("mvp_mat", m_projection.data());
  }
  // Any pass index other than -1 restores the default blend, even when no pass applied.
  if (passIndex != -1) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TGraphicsOGL::DrawSpriteLightmapped(const TTextureSprite* sprite, const TRect& source, const TRectF& dest,
                                         float alpha, bool mirrored, const TTextureSprite* lightMap, const void*) {
  if (!g_lightMapProgram) {
    g_lightMapProgram = new GLShader;
    g_lightMapProgram->Compile(ShaderText::kLightMapFragment, ShaderText::kLightMapVertex);
  }
  g_lightMapProgram->Use();
  g_lightMapProgram->SetUniform1i("source", 0);
  g_lightMapProgram->SetUniform1i("lightmap", 1);
  static const int kCentre[2] = {-1, -1};
  // The light map's first part supplies the rectangle that the uniforms describe.
  const auto& pages = GetTexturePageList();
  if (lightMap && !lightMap->GetParts().empty()) {
    const TTexturePart& q = lightMap->GetParts().front();
    const float g = static_cast<float>(GetTexturePageSize());
    // The light map's source extent over the surface size.
    g_lightMapProgram->SetUniform2f("surfacefactor", static_cast<float>(q.srcX1) / static_cast<float>(m_surfaceWidth),
                                    static_cast<float>(q.srcY1) / static_cast<float>(m_surfaceHeight));
    g_lightMapProgram->SetUniform2f("texture", g, g);
    // The light map's position and extent in its page, as fractions of the page size.
    g_lightMapProgram->SetUniform4f("lmrect", q.pageX / g, q.pageY / g, static_cast<float>(q.pageX1 - q.pageX0) / g,
                                    static_cast<float>(q.pageY1 - q.pageY0) / g);
    if (q.pageIndex >= 0 && q.pageIndex < static_cast<int>(pages.size()) && pages[static_cast<size_t>(q.pageIndex)]->texture) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, pages[static_cast<size_t>(q.pageIndex)]->texture->name);
      glActiveTexture(GL_TEXTURE0);
    }
    const uint32_t white = 0xFFFFFF;
    DrawSprite(sprite, source, dest, alpha, mirrored, &white, 0, 0.0f, kCentre, 1.0f, true);
  } else {
    // Without a light map the sprite is tinted 0xFF0000, blue in 0xBBGGRR.
    const uint32_t blue = 0xFF0000;
    DrawSprite(sprite, source, dest, alpha, mirrored, &blue, 0, 0.0f, kCentre, 1.0f, true);
  }
  // No program is left in use afterwards.
  glUseProgram(0);
  SetCurrentShaderProgram(0);
}

uint8_t* TGraphicsOGL::ReadScreen(int& width, int& height, bool fromGrabBlock) {
  TMemoryBlock* block = fromGrabBlock ? m_screenGrabBlock : m_screenReadBlock;
  // The sizes are set even when no block exists and null is returned.
  width = m_viewportWidth;
  height = m_viewportHeight;
  if (!block || !block->start) return nullptr;
  ReadViewport(block);
  return block->start;
}

// With fit, the video fills one side and keeps its aspect. For render 1280 x 720 and video 640 x
// 480, 960 is above 720, so y spans 0 to 720, the width is 960, and x runs 160 to 1120. Without
// fit it is centred at native size: x0 = 640 - 320 = 320.
void TGraphicsOGL::LayOutVideo(bool fit) {
  TVideoTexture& v = *m_video;
  const float rw = m_renderWidthF, rh = m_renderHeightF;
  const float w = static_cast<float>(v.width), h = static_cast<float>(v.height);
  if (fit) {
    if (rh >= rw / w * h) {
      v.x0 = 0;
      v.x1 = rw;
      v.y0 = (rh - rw / w * h) * 0.5f;
      v.y1 = rh - v.y0;
    } else {
      v.y0 = 0;
      v.y1 = rh;
      v.x0 = (rw - rh / h * w) * 0.5f;
      v.x1 = rw - v.x0;
    }
  } else {
    v.x0 = static_cast<float>((m_renderWidth >> 1) - (v.width >> 1));
    v.x1 = v.x0 + w;
    v.y0 = static_cast<float>((m_renderHeight >> 1) - (v.height >> 1));
    v.y1 = v.y0 + h;
  }
}

void TGraphicsOGL::CreateVideoTexture(int width, int height, bool fit) {
  // Any previous video texture goes first; a zero or negative size leaves none.
  DeleteVideoTexture();
  if (width <= 0 || height <= 0) return;
  m_video = std::make_unique<TVideoTexture>();
  m_video->width = width;
  m_video->height = height;
  // The largest side is capped at the largest texture size.
  m_video->largestSide = std::min(std::max(width, height), m_maxTextureSize);
  LayOutVideo(fit);
  // The texture is exactly the frame's size, so the coordinates span the whole texture.
  m_video->u = 1.0f;
  m_video->v = 1.0f;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  m_video->name = name;
  m_boundTexture = -1;
}

void TGraphicsOGL::DeleteVideoTexture() {
  if (!m_video) return;
  if (m_video->name) glDeleteTextures(1, &m_video->name);
  m_video.reset();
  m_boundTexture = -1;
}

void TGraphicsOGL::GetVideoRect(float rect[4]) const {
  // All zeros while no video texture exists.
  rect[0] = m_video ? m_video->x0 : 0;
  rect[1] = m_video ? m_video->y0 : 0;
  rect[2] = m_video ? m_video->x1 : 0;
  rect[3] = m_video ? m_video->y1 : 0;
}

void TGraphicsOGL::DrawVideoFrame(const uint8_t* rgb) {
  if (!m_video || !rgb) return;
  // This frame draws with the layout from before the call. The layout is then recomputed with fit,
  // so a centred native layout lasts only for the first frame.
  const TVideoTexture kept = *m_video;
  glBindTexture(GL_TEXTURE_2D, m_video->name);
  // The frame is tightly packed RGB of width x 3 bytes per row.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_video->width, m_video->height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  m_boundTexture = static_cast<int>(m_video->name);
  LayOutVideo(true);  // for the next frame, at the render size then in force
  static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  const float positions[8] = {kept.x0, kept.y0, kept.x1, kept.y0, kept.x1, kept.y1, kept.x0, kept.y1};
  const float uvs[8] = {0, 0, kept.u, 0, kept.u, kept.v, 0, kept.v};
  m_spriteProgram.Use();
  m_spriteProgram.SetUniform4f("color", 1, 1, 1, 1);
  m_spriteProgram.SetUniform1i("texel", 0);
  const int pos = m_spriteProgram.GetAttrib("position"), uv = m_spriteProgram.GetAttrib("uv");
  // Both buffers are unbound, so the position, coordinate and index pointers are CPU addresses.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  SetVertexAttribCount(std::max(pos, uv) + 1);
  if (pos >= 0) glVertexAttribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 8, positions);
  if (uv >= 0) glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 8, uvs);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
}
