// The OpenGL renderer on a real window (Xvfb, Mesa): letterboxed composition read back from the
// window's buffer before the swap, the projection helpers, render targets and the shader texts.
#include "graphicslib/GraphicsOGL.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "baselib/Log.h"
#include "graphicslib/ShaderPasses.h"
#include "tests/support/NoLeakCheck.h"
#include "tests/support/TestVideo.h"

namespace {

struct TPixel {
  int r, g, b;
  bool operator==(const TPixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const TPixel& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

class GraphicsOGLTest : public ::testing::Test {
 protected:
  void OpenWindow(int width, int height) {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    m_window = SDL_CreateWindow("renderer test", 0, 0, width, height, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    m_width = width;
    m_height = height;
  }

  std::unique_ptr<TGraphicsOGL> MakeRenderer(int renderWidth, int renderHeight, TRect& viewport) {
    auto g = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, renderWidth,
                                            renderHeight, m_width, m_height);
    EXPECT_TRUE(g->Init(m_width, m_height, renderWidth, renderHeight, viewport));
    return g;
  }

  // The window's frame as composed, read before the swap; row 0 is the top row.
  std::vector<uint8_t> ReadWindow() {
    std::vector<uint8_t> px(static_cast<size_t>(m_width) * m_height * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  TPixel At(const std::vector<uint8_t>& px, int x, int y) const {
    size_t i = (static_cast<size_t>(m_height - 1 - y) * m_width + x) * 3;
    return {px[i], px[i + 1], px[i + 2]};
  }

  void TearDown() override {
    GetShaderPassTables().passLists.clear();
    GetShaderPassTables().renderTargetCount = 0;
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  int m_width = 0, m_height = 0;
};

const TPixel kRed{255, 0, 0};
const TPixel kBlue{0, 0, 255};

}  // namespace

TEST_F(GraphicsOGLTest, LetterboxedFrameIsComposedIntoTheViewport) {
  struct Case {
    int sw, sh, rw, rh;
    TRect expect;
  } cases[] = {
      {1920, 1080, 1280, 720, {0, 0, 1920, 1080}},
      {1920, 1200, 1280, 720, {0, 60, 1920, 1080}},
      {1600, 1200, 1920, 1080, {0, 150, 1600, 900}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " render " << c.rw << "x" << c.rh);
    OpenWindow(c.sw, c.sh);
    TRect viewport;
    {
      auto g = MakeRenderer(c.rw, c.rh, viewport);
      EXPECT_EQ(viewport.x, c.expect.x);
      EXPECT_EQ(viewport.y, c.expect.y);
      EXPECT_EQ(viewport.width, c.expect.width);
      EXPECT_EQ(viewport.height, c.expect.height);
      EXPECT_TRUE(g->UsesFrameBuffer());
      g->SetClearColor(0xFF0000);  // blue (0xBBGGRR)
      g->BeginScene(true, 0);
      g->FillRect(TRect{0, 0, c.rw, c.rh}, 0x0000FF, 1.0f);  // red over the whole render area
      g->EndScene(false, true);
      auto px = ReadWindow();
      const TRect& v = c.expect;
      EXPECT_EQ(At(px, v.x + v.width / 2, v.y), kRed);
      EXPECT_EQ(At(px, v.x + v.width / 2, v.y + v.height - 1), kRed);
      EXPECT_EQ(At(px, v.x, v.y + v.height / 2), kRed);
      EXPECT_EQ(At(px, v.x + v.width - 1, v.y + v.height / 2), kRed);
      if (v.y > 0) {
        EXPECT_EQ(At(px, c.sw / 2, v.y - 1), kBlue);
        EXPECT_EQ(At(px, c.sw / 2, v.y + v.height), kBlue);
        EXPECT_EQ(At(px, 0, 0), kBlue);
        EXPECT_EQ(At(px, c.sw - 1, c.sh - 1), kBlue);
      }
      g->Present();
      EXPECT_FALSE(g->CheckLastError());
    }
    TearDown();
    m_window = nullptr;
    m_context = nullptr;
  }
}

TEST_F(GraphicsOGLTest, SameSurfaceSizeChangesNothing) {
  OpenWindow(320, 200);
  TRect viewport;
  auto g = MakeRenderer(320, 200, viewport);
  TRect untouched{-7, -7, -7, -7};
  g->ResizeScene(320, 200, 640, 480, untouched);
  EXPECT_EQ(untouched.x, -7);
  EXPECT_EQ(g->GetRenderWidth(), 320);
  g->ResizeScene(640, 400, 320, 200, untouched);
  EXPECT_EQ(untouched.width, 640);
  EXPECT_EQ(g->GetSurfaceWidth(), 640);
}

// A render size whose targets exceed the largest texture falls back to the window once: later
// resizes at that size neither try the frame buffers again nor repeat the warning, and a size that
// fits brings them back.
TEST_F(GraphicsOGLTest, AFrameBufferFallbackIsNotRetriedAtTheSameSize) {
  OpenWindow(320, 200);
  TRect viewport;
  auto g = MakeRenderer(320, 200, viewport);
  ASSERT_TRUE(g->UsesFrameBuffer());
  const int tooWide = g->GetMaxTextureSize() + 1;
  const char* warning = "is too low for widescreen support.";
  TLogCapture log;
  TRect v;
  g->ResizeScene(640, 400, tooWide, tooWide / 2, v);
  EXPECT_FALSE(g->UsesFrameBuffer());
  EXPECT_EQ(log.Count(kLogWarning), 1u) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogWarning, warning)) << log.Dump();
  for (int width : {800, 1024, 640}) {
    SCOPED_TRACE(width);
    g->ResizeScene(width, width * 5 / 8, tooWide, tooWide / 2, v);
    EXPECT_FALSE(g->UsesFrameBuffer());
    EXPECT_EQ(g->GetSurfaceWidth(), width);
  }
  EXPECT_EQ(log.Count(kLogWarning), 1u) << log.Dump();
  EXPECT_FALSE(log.Contains("Using Framebuffer with texture.")) << log.Dump();
  g->ResizeScene(320, 200, 320, 200, v);
  EXPECT_TRUE(g->UsesFrameBuffer());
  EXPECT_TRUE(log.Contains(kLogInfo, "Using Framebuffer with texture.")) << log.Dump();
  g->BeginScene(true, 0);
  g->EndScene(false, true);
  g->Present();
  EXPECT_FALSE(g->CheckLastError());
}

TEST_F(GraphicsOGLTest, TranslationMovesLaterDrawing) {
  OpenWindow(100, 50);
  TRect viewport;
  auto g = MakeRenderer(100, 50, viewport);
  g->SetClearColor(0xFF0000);
  g->BeginScene(true, 0);
  g->SetTranslation(10, 0);
  g->FillRect(TRect{0, 0, 10, 50}, 0x0000FF, 1.0f);
  g->SetTranslation(0, 0);
  g->EndScene(false, true);
  auto px = ReadWindow();
  EXPECT_EQ(At(px, 5, 25), kBlue);
  EXPECT_EQ(At(px, 15, 25), kRed);
  EXPECT_EQ(At(px, 25, 25), kBlue);
}

TEST_F(GraphicsOGLTest, RenderTargetsAreCreatedOnDemand) {
  OpenWindow(64, 64);
  TRect viewport;
  auto g = MakeRenderer(64, 64, viewport);
  g->BeginScene(true, 3);
  EXPECT_EQ(GetShaderPassTables().renderTargetCount, 3);
  g->EndScene(false, true);
  g->BeginScene(true, 0);
  g->EndScene(false, true);
  EXPECT_EQ(GetShaderPassTables().renderTargetCount, 3);
  ASSERT_EQ(GetShaderPassTables().passLists.size(), 1u);  // the default pass was added
  EXPECT_EQ(GetShaderPassTables().passLists[0].size(), 1u);
  EXPECT_FALSE(g->CheckLastError());
}

TEST_F(GraphicsOGLTest, ExtensionsAreMatchedAsWholeWords) {
  OpenWindow(32, 32);
  TRect viewport;
  auto g = MakeRenderer(32, 32, viewport);
  EXPECT_TRUE(g->HasExtension("GL_ARB_multitexture"));
  EXPECT_FALSE(g->HasExtension("GL_ARB"));
  EXPECT_FALSE(g->HasExtension(nullptr));
}

TEST(MakeOrthoMatrix, MapsTheCornersOfTheRenderArea) {
  const TGLMatrix m = MakeOrthoMatrix(0, 1280, 720, 0);
  auto map = [&](float x, float y) { return std::pair<float, float>{m[0] * x + m[12], m[5] * y + m[13]}; };
  EXPECT_EQ(map(0, 0), (std::pair<float, float>{-1.0f, 1.0f}));
  EXPECT_EQ(map(1280, 720), (std::pair<float, float>{1.0f, -1.0f}));
  EXPECT_EQ(m[10], 1.0f);
  EXPECT_EQ(m[15], 1.0f);
}

TEST_F(GraphicsOGLTest, EmptiedPassListComposesNothing) {
  OpenWindow(64, 32);
  TRect viewport;
  auto g = MakeRenderer(64, 32, viewport);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, 64, 32);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  GetShaderPassTables().passLists = {{}};  // a script emptied pass list 0
  g->BeginScene(true, 0);
  g->FillRect(TRect{0, 0, 64, 32}, 0x0000FF, 1.0f);
  g->EndScene(false, true);
  auto px = ReadWindow();
  EXPECT_EQ(At(px, 32, 16), (TPixel{0, 255, 0}));
}

TEST_F(GraphicsOGLTest, PassesRunThroughRenderTargets) {
  OpenWindow(64, 32);
  TRect viewport;
  auto g = MakeRenderer(64, 32, viewport);
  TShaderPassTables& tables = GetShaderPassTables();
  tables.renderTargetCount = 2;
  TShaderPass toTarget;
  toTarget.target = 2;  // main target into target 2, cleared to transparent black first
  TShaderPass toWindow;
  toWindow.source = 2;  // target 2 into the window
  tables.passLists = {{toTarget, toWindow}};
  g->SetClearColor(0xFF0000);
  g->BeginScene(true, 0);
  g->FillRect(TRect{0, 0, 32, 32}, 0x0000FF, 1.0f);  // left half red
  g->EndScene(false, true);
  auto px = ReadWindow();
  EXPECT_EQ(At(px, 10, 16), kRed);
  EXPECT_EQ(At(px, 50, 16), kBlue);  // the window's clear colour shows where nothing was drawn
  EXPECT_FALSE(g->CheckLastError());
}

TEST_F(GraphicsOGLTest, CrossFadeMixesTheTwoTransitionTargets) {
  OpenWindow(64, 32);
  TRect viewport;
  auto g = MakeRenderer(64, 32, viewport);
  g->BeginScene(true, 1);
  g->FillRect(TRect{0, 0, 64, 32}, 0x0000FF, 1.0f);  // the old scene: red
  g->EndScene(false, false);
  g->BeginScene(true, 2);
  g->FillRect(TRect{0, 0, 64, 32}, 0xFF0000, 1.0f);  // the new scene: blue
  g->SetTransition(4, 0.5f, 0);
  g->EndScene(false, false);  // the composite goes straight into the window
  auto px = ReadWindow();
  const TPixel p = At(px, 32, 16);
  EXPECT_NEAR(p.r, 128, 2);
  EXPECT_EQ(p.g, 0);
  EXPECT_NEAR(p.b, 128, 2);
  g->SetTransition(0, 0.0f, 0);
}

namespace {

// The window's frame with its alpha, read before the swap.
std::vector<uint8_t> ReadWindowRGBA(int width, int height) {
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

}  // namespace

TEST_F(GraphicsOGLTest, FrameComposedInPlaceIsTheFrameComposedThroughTheMainTarget) {
  constexpr int kW = 160, kH = 120;
  OpenWindow(kW, kH);
  TRect viewport;
  auto g = MakeRenderer(kW, kH, viewport);
  GLint alphaBits = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  ASSERT_GE(alphaBits, 8) << "the window has an alpha channel here";
  g->SetClearColor(0x996633);
  // A sprite whose texels run through every alpha, over nothing but the clear colour.
  std::vector<uint8_t> pixels(static_cast<size_t>(64) * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * 64 + x) * 4];
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(255 - y * 4);
      p[2] = static_cast<uint8_t>((x * y) & 0xFF);
      p[3] = static_cast<uint8_t>((y * 64 + x) & 0xFF);
    }
  TTextureSprite* sprite = nullptr;
  ASSERT_TRUE(g->UploadSprite(sprite, pixels.data(), 64, 64, 4, 64 * 4, true));
  const uint32_t white = 0xFFFFFF;
  const int centre[2] = {-1, -1};
  // The layers a frame has: translucent fills, an opaque strip, the sprite twice (once after the
  // blend that text drawing leaves, which lowers the frame's alpha), a gradient.
  const auto layers = [&] {
    for (int i = 0; i < 8; ++i)
      g->FillRect(TRect{i * 20, 0, 20, 40}, 0x2040C0 + i * 0x0F0F0F, static_cast<float>(i) / 7.0f);
    g->FillRect(TRect{0, 40, kW, 10}, 0x00FF00, 1.0f);
    g->DrawSprite(sprite, TRect{0, 0, 64, 64}, TRectF{10, 30, 64, 64}, 0.9f, false, &white, -1, 0.0f, centre, 1.0f,
                  true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g->DrawSprite(sprite, TRect{0, 0, 64, 64}, TRectF{60, 50, 96, 64}, 0.7f, false, &white, -1, 0.0f, centre, 1.0f,
                  true);
    g->FillGradientRect(TRect{100, 0, 60, 120}, 0xFF0000, 0x0000FF, 0.2f, 0.9f);
  };
  bool beganInPlace = false;
  const auto begin = [&] {
    g->BeginScene(true, 0);
    beganInPlace = g->IsDrawingInPlace();
  };
  struct Case {
    const char* what;
    std::function<void()> frame;
  };
  const std::vector<Case> cases = {
      {"one layer",
       [&] {
         begin();
         layers();
         g->EndScene(false, true);
       }},
      {"split: the later layer laid over the composed one",
       [&] {
         begin();
         layers();
         g->EndScene(false, true);
         g->BeginScene(false, 0);
         g->FillRect(TRect{30, 20, 50, 50}, 0xFFFFFF, 0.5f);
         g->DrawSprite(sprite, TRect{0, 0, 64, 64}, TRectF{90, 40, 64, 64}, 0.6f, false, &white, -1, 0.0f, centre,
                       1.0f, true);
         g->EndScene(false, false);
       }},
      {"a transition target begun in the frame",
       [&] {
         begin();
         layers();
         g->BeginScene(false, 1);
         g->FillRect(TRect{0, 0, kW, kH}, 0x0000FF, 1.0f);
         g->BeginScene(false, 0);
         g->FillRect(TRect{5, 5, 20, 20}, 0xFFFF00, 0.5f);
         g->EndScene(false, true);
       }},
      {"without the passes, the frame opaque",
       [&] {
         // Laid over what the window held before the frame (which a frame drawn in the window
         // has overwritten): alike only where the frame is opaque, as here everywhere.
         begin();
         g->FillRect(TRect{0, 0, kW, kH}, 0x404040, 1.0f);
         g->FillRect(TRect{20, 20, 60, 60}, 0x2080FF, 0.4f);
         g->DrawSprite(sprite, TRect{0, 0, 64, 64}, TRectF{10, 30, 64, 64}, 0.9f, false, &white, -1, 0.0f, centre,
                       1.0f, true);
         g->EndScene(false, false);
       }},
  };
  for (const Case& c : cases) {
    g->SetComposeInPlace(false);
    c.frame();
    EXPECT_FALSE(beganInPlace) << c.what;
    const std::vector<uint8_t> composed = ReadWindowRGBA(kW, kH);
    g->Present();
    g->SetComposeInPlace(true);
    // A frame with the passes first: the frame after it is drawn in place.
    g->BeginScene(true, 0);
    g->EndScene(false, true);
    g->Present();
    c.frame();
    EXPECT_TRUE(beganInPlace) << c.what;
    const std::vector<uint8_t> inPlace = ReadWindowRGBA(kW, kH);
    g->Present();
    size_t differing = 0;
    for (size_t i = 0; i < composed.size(); ++i) differing += composed[i] != inPlace[i];
    EXPECT_EQ(differing, 0u) << c.what << ": the same colours and alpha in every pixel";
  }
  // A frame composed first without the passes lays itself over what the window held: the frame
  // after it is composed through the main target, until one is composed with the passes again.
  g->BeginScene(true, 0);
  EXPECT_FALSE(g->IsDrawingInPlace());
  g->EndScene(false, true);
  g->Present();
  g->BeginScene(true, 0);
  EXPECT_TRUE(g->IsDrawingInPlace());
  g->EndScene(false, true);
  g->Present();
  EXPECT_FALSE(g->CheckLastError());
  g->DeleteSprite(sprite);
}

TEST_F(GraphicsOGLTest, OnlyTheDefaultCompositionAtTheWindowsSizeIsDoneInPlace) {
  OpenWindow(64, 32);
  TRect viewport;
  auto g = MakeRenderer(64, 32, viewport);
  TShaderPassTables& tables = GetShaderPassTables();
  struct Case {
    const char* what;
    std::vector<std::vector<TShaderPass>> lists;
    bool inPlace;
  };
  TShaderPass copy;  // the renderer's own screen pass, as the demo sets it
  TShaderPass noClear;
  noClear.clear = 0;
  TShaderPass additive;
  additive.blendSource = GL_ONE;
  TShaderPass intoTarget;
  intoTarget.target = 1;
  TShaderPass unknownShader;
  unknownShader.shader = 5;  // names no compiled program: the sprite program composes
  const std::vector<Case> cases = {
      {"no pass list yet", {}, true},
      {"the default pass", {{copy}}, true},
      {"a shader index without a program", {{unknownShader}}, true},
      {"an emptied pass list", {{}}, false},
      {"two passes", {{copy, copy}}, false},
      {"no clearing", {{noClear}}, false},
      {"another blend", {{additive}}, false},
      {"into a render target", {{intoTarget}}, false},
  };
  tables.renderTargetCount = 1;
  for (const Case& c : cases) {
    tables.passLists = c.lists;
    g->BeginScene(true, 0);
    EXPECT_EQ(g->IsDrawingInPlace(), c.inPlace) << c.what;
    g->EndScene(false, true);
    g->Present();
  }
  // A render size other than the window's is scaled by the composition.
  tables.passLists.clear();
  TRect letterbox;
  g->ResizeScene(64, 48, 64, 32, letterbox);
  g->BeginScene(true, 0);
  EXPECT_FALSE(g->IsDrawingInPlace()) << "letterboxed";
  g->EndScene(false, true);
  g->Present();
  EXPECT_FALSE(g->CheckLastError());
}
