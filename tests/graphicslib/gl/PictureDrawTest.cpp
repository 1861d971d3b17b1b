// Pictures on screen, read back from the window under Xvfb with nearest filtering: placement with
// scroll factors, mirroring, clipping, seams between parts, trimmed corners, 3-byte uploads,
// compressed uploads, render textures, screen capture and the screen picture.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/ShaderPasses.h"
#include "tests/support/TestVideo.h"

namespace {

struct TPixel {
  int r, g, b;
  bool operator==(const TPixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const TPixel& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

const TPixel kBackground{0, 0, 255};  // clear colour 0xFF0000 (blue)

// The colour of column x of the test pictures: red and green from the column, blue 40.
TPixel ColumnColour(int x) { return {x & 0xFF, (x >> 8) * 13, 40}; }

std::vector<uint8_t> ColumnPicture(int w, int h, int bpp = 4) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * bpp);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * bpp];
      const TPixel c = ColumnColour(x);
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
      if (bpp == 4) p[3] = 255;
    }
  return px;
}

class PictureDrawTest : public ::testing::Test {
 protected:
  void Open(int width, int height, bool compression = false) {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow("picture test", 0, 0, width, height, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    m_width = width;
    m_height = height;
    g = std::make_unique<TGraphicsOGL>(nullptr, true, true, 64 * 1024, 1, 64, false, false, compression, true, width,
                                       height, width, height);
    SetGraphicsInterface(g.get());
    TRect viewport;
    ASSERT_TRUE(g->Init(width, height, width, height, viewport));
    g->SetTextureFilters(1, 1);
    g->SetClearColor(0xFF0000);
    m_control.ResetArea(width, height);
    m_control.MakeCurrent();
  }
  void TearDown() override {
    m_pictures.clear();
    g.reset();
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }
  TPictureIO& Picture(const char* name, const std::vector<uint8_t>& px, int w, int h, int bpp = 4) {
    m_pictures.push_back(std::make_unique<TPictureIO>());
    TPictureIO& p = *m_pictures.back();
    p.SetPath(TUtf8String(name));
    p.CreateFromPixels(px.data(), w, h, bpp);
    return p;
  }
  std::vector<uint8_t> ReadWindow() {
    std::vector<uint8_t> px(static_cast<size_t>(m_width) * m_height * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  TPixel At(const std::vector<uint8_t>& px, int x, int y) const {
    const size_t i = (static_cast<size_t>(m_height - 1 - y) * m_width + x) * 3;
    return {px[i], px[i + 1], px[i + 2]};
  }
  // Draws through the callback into a frame and reads it back.
  template <typename F>
  std::vector<uint8_t> Frame(F draw) {
    g->BeginScene(true, 0);
    draw();
    g->EndScene(false, true);
    auto px = ReadWindow();
    g->Present();
    return px;
  }

  std::unique_ptr<TGraphicsOGL> g;
  TPaintControl m_control;
  std::vector<std::unique_ptr<TPictureIO>> m_pictures;
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  int m_width = 0, m_height = 0;
};

}  // namespace

TEST_F(PictureDrawTest, ScrollFactorsPlaceThePicture) {
  Open(640, 480);
  TPictureIO& p = Picture("columns", ColumnPicture(400, 40), 400, 40);
  p.SetPosition(TPoint{10, 20}, 0);
  m_control.SetScrollPosition(TPoint{300, 0});
  // Scroll factor 100 (offset 0): moves with the scene, drawn at x 10 - 300 = -290.
  auto px = Frame([&] { p.Draw(1.0f, 0xFFFFFFFF); });
  EXPECT_EQ(p.GetDrawRect().x, 10);
  EXPECT_EQ(At(px, 0, 25), ColumnColour(290));
  EXPECT_EQ(At(px, 109, 25), ColumnColour(399));
  EXPECT_EQ(At(px, 110, 25), kBackground);
  EXPECT_EQ(At(px, 50, 19), kBackground);
  EXPECT_EQ(At(px, 50, 20), ColumnColour(340));
  EXPECT_EQ(At(px, 50, 59), ColumnColour(340));
  EXPECT_EQ(At(px, 50, 60), kBackground);
  // Scroll factor 0 (offset -100): fixed on the screen at x 10.
  p.SetScrollFactor(-100, -100);
  px = Frame([&] { p.Draw(1.0f, 0xFFFFFFFF); });
  EXPECT_EQ(p.GetDrawRect().x, 310);
  EXPECT_EQ(At(px, 9, 25), kBackground);
  EXPECT_EQ(At(px, 10, 25), ColumnColour(0));
  EXPECT_EQ(At(px, 409, 25), ColumnColour(399));
  // Scale 50 halves the size.
  p.SetPosition(TPoint{10, 20}, 50.0f);
  px = Frame([&] { p.Draw(1.0f, 0xFFFFFFFF); });
  EXPECT_EQ(p.GetDrawRect().width, 200);
  EXPECT_EQ(p.GetDrawRect().height, 20);
  EXPECT_EQ(At(px, 209, 25).g, ColumnColour(398).g);
  EXPECT_NEAR(At(px, 209, 25).r, ColumnColour(398).r, 1);
  EXPECT_EQ(At(px, 210, 25), kBackground);
  EXPECT_FALSE(g->CheckLastError());
}

TEST_F(PictureDrawTest, MirroredPictureShowsItsLastColumnFirst) {
  Open(320, 240);
  TPictureIO& p = Picture("mirror", ColumnPicture(64, 8), 64, 8);
  TSprite mirrored;
  mirrored.SetPath(TUtf8String("mirror"));
  mirrored.SetTransparency(p.GetTransparency(), 0);
  mirrored.SetMirrored();
  p.TSprite::Assign(mirrored);  // the sprite values only: the texture stays
  auto px = Frame([&] { p.Draw(1.0f, 0xFFFFFFFF); });
  EXPECT_EQ(At(px, 0, 2), ColumnColour(63));
  EXPECT_EQ(At(px, 63, 2), ColumnColour(0));
  EXPECT_EQ(At(px, 64, 2), kBackground);
}

TEST_F(PictureDrawTest, ClippedSpriteShowsNothingOutsideItsSource) {
  Open(320, 240);
  TPictureIO& p = Picture("clip", ColumnPicture(64, 8), 64, 8);
  auto px = Frame([&] {
    const uint32_t white = 0xFFFFFF;
    g->DrawSprite(p.GetTextureSprite(), TRect{16, 2, 16, 4}, TRectF{100, 100, 16, 4}, 1.0f, false, &white, -1, 0.0f,
                  nullptr, 1.0f, true);
  });
  EXPECT_EQ(At(px, 99, 101), kBackground);
  EXPECT_EQ(At(px, 100, 101), ColumnColour(16));
  EXPECT_EQ(At(px, 115, 101), ColumnColour(31));
  EXPECT_EQ(At(px, 116, 101), kBackground);
  EXPECT_EQ(At(px, 105, 99), kBackground);
  EXPECT_EQ(At(px, 105, 104), kBackground);
  // DrawPart: a glyph-like part of the picture at the sprite's position.
  p.SetPosition(TPoint{200, 50}, 0);
  px = Frame([&] { p.DrawPart(TRect{40, 0, 8, 8}, 1.0f, 0xFFFFFFFF); });
  EXPECT_EQ(At(px, 199, 52), kBackground);
  EXPECT_EQ(At(px, 200, 52), ColumnColour(40));
  EXPECT_EQ(At(px, 207, 52), ColumnColour(47));
  EXPECT_EQ(At(px, 208, 52), kBackground);
}

TEST_F(PictureDrawTest, PartsOfAWidePictureMeetWithoutAGap) {
  Open(320, 240);
  SetTexturePageSize(4096);
  TPictureIO& p = Picture("wide", ColumnPicture(5000, 100), 5000, 100);
  ASSERT_EQ(p.GetTextureSprite()->GetParts().size(), 2u);
  auto px = Frame([&] {
    const uint32_t white = 0xFFFFFF;
    g->DrawSprite(p.GetTextureSprite(), TRect{4000, 0, 200, 100}, TRectF{0, 0, 200, 100}, 1.0f, false, &white, -1,
                  0.0f, nullptr, 1.0f, true);
  });
  for (int x : {0, 92, 93, 94, 95, 199}) EXPECT_EQ(At(px, x, 50), ColumnColour(4000 + x)) << x;
  EXPECT_EQ(At(px, 200, 50), kBackground);
  SetTexturePageSize(2048);
}

TEST_F(PictureDrawTest, PartsStagedAfterALargerPictureKeepNothingOfIt) {
  Open(320, 240);
  SetTexturePageSize(64);
  // An opaque white picture of many parts fills the staging rows first; the red one after it is
  // smaller, so its parts reuse the same rows: around its content only zeros may lie.
  // The first pixel of each differs from the rest, so that no border is trimmed as uniform.
  std::vector<uint8_t> white(static_cast<size_t>(150) * 150 * 4, 255);
  white[0] = white[1] = white[2] = 0;
  ASSERT_GT(Picture("white", white, 150, 150).GetTextureSprite()->GetParts().size(), 1u);
  std::vector<uint8_t> red(static_cast<size_t>(100) * 90 * 4, 0);
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i] = 255;
    red[i + 3] = 255;
  }
  red[0] = 0;
  red[2] = 255;
  TPictureIO& p = Picture("red", red, 100, 90);
  ASSERT_GT(p.GetTextureSprite()->GetParts().size(), 1u);
  int redTexels = 0;
  for (const TTexturePart& part : p.GetTextureSprite()->GetParts()) {
    const TTexturePage* page = g->GetTexturePages()[static_cast<size_t>(part.pageIndex)];
    ASSERT_NE(page->texture, nullptr);
    const int w = page->texture->width, h = page->texture->height;
    std::vector<uint8_t> texels(static_cast<size_t>(w) * h * 4, 7);
    glBindTexture(GL_TEXTURE_2D, page->texture->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The page area the part was uploaded to, with its border texels.
    const int x0 = std::max(0, part.pageX0 - 1), y0 = std::max(0, part.pageY0 - 1);
    for (int y = y0; y <= std::min(part.pageY1, h - 1); ++y)
      for (int x = x0; x <= std::min(part.pageX1, w - 1); ++x) {
        const uint8_t* t = &texels[(static_cast<size_t>(y) * w + x) * 4];
        const bool isRed = t[0] == 255 && t[1] == 0 && t[2] == 0 && t[3] == 255;
        const bool isBlue = t[0] == 0 && t[1] == 0 && t[2] == 255 && t[3] == 255;
        const bool isClear = t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0;
        ASSERT_TRUE(isRed || isBlue || isClear)
            << "page " << part.pageIndex << " texel " << x << "," << y << ": " << int(t[0]) << " " << int(t[1]) << " "
            << int(t[2]) << " " << int(t[3]);
        if (isRed) ++redTexels;
      }
  }
  // Every red pixel lies on a page, some twice where the parts share a seam.
  EXPECT_GE(redTexels, 100 * 90 - 1);
  SetTexturePageSize(2048);
}

TEST_F(PictureDrawTest, TrimmedCornerIsFilledAndThreeBytePicturesAreOpaque) {
  Open(320, 240);
  // Top 10 rows uniform green: trimmed away and drawn as a filled rectangle.
  auto px3 = ColumnPicture(50, 30, 3);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 50; ++x) {
      uint8_t* q = &px3[(static_cast<size_t>(y) * 50 + x) * 3];
      q[0] = 0;
      q[1] = 200;
      q[2] = 0;
    }
  TPictureIO& p = Picture("trim", px3, 50, 30, 3);
  EXPECT_EQ(p.GetTextureSprite()->GetTopTrim(), 10);
  p.SetPosition(TPoint{20, 20}, 0);
  auto px = Frame([&] { p.Draw(1.0f, 0xFFFFFFFF); });
  EXPECT_EQ(At(px, 25, 22), (TPixel{0, 200, 0}));
  EXPECT_EQ(At(px, 69, 29), (TPixel{0, 200, 0}));
  EXPECT_EQ(At(px, 25, 35), ColumnColour(5));
  EXPECT_EQ(At(px, 69, 49), ColumnColour(49));
  EXPECT_EQ(At(px, 70, 35), kBackground);
  // Half alpha over the blue background blends.
  px = Frame([&] { p.Draw(0.5f, 0xFFFFFFFF); });
  const TPixel half = At(px, 25, 35);
  EXPECT_GT(half.b, 40);
  EXPECT_LT(half.b, 255);
  // A tint multiplies the colour.
  px = Frame([&] { p.Draw(1.0f, 0x0000FF); });
  EXPECT_EQ(At(px, 25, 22), (TPixel{0, 0, 0}));
  EXPECT_EQ(At(px, 25, 35).r, 5);
  EXPECT_EQ(At(px, 25, 35).g, 0);
}

TEST_F(PictureDrawTest, CompressedUploadsArePaddedAndDrawClose) {
  Open(320, 240, true);
  TTextureRecord* record = nullptr;
  ASSERT_TRUE(g->CreateTexture(2048, 2048, 4, record));
  EXPECT_EQ(record->width, 2048);  // already a multiple of 4: no growth past the page size
  EXPECT_EQ(record->height, 2048);
  g->DeleteTexture(record);
  EXPECT_EQ(record, nullptr);
  ASSERT_TRUE(g->CreateTexture(30, 17, 4, record));
  EXPECT_EQ(record->width, 32);
  EXPECT_EQ(record->height, 20);
  g->DeleteTexture(record);

  std::vector<uint8_t> flat(static_cast<size_t>(30) * 17 * 4);
  for (size_t i = 0; i < flat.size(); i += 4) {
    flat[i] = 200;
    flat[i + 1] = 100 + static_cast<uint8_t>((i / 4) % 30);
    flat[i + 2] = 20;
    flat[i + 3] = 255;
  }
  TPictureIO& p = Picture("packed", flat, 30, 17);
  const TTexturePart& part = p.GetTextureSprite()->GetParts().front();
  const TTexturePage* page = GetTexturePageList()[static_cast<size_t>(part.pageIndex)];
  EXPECT_EQ(page->width, 32.0f);
  EXPECT_EQ(page->height, 20.0f);
  p.SetPosition(TPoint{10, 10}, 0);
  auto px = Frame([&] { p.Draw(1.0f, 0xFFFFFFFF); });
  const TPixel c = At(px, 15, 15);
  EXPECT_NEAR(c.r, 200, 8);
  EXPECT_NEAR(c.g, 105, 8);
  EXPECT_NEAR(c.b, 20, 8);
  EXPECT_EQ(At(px, 40, 15), kBackground);
  EXPECT_FALSE(g->CheckLastError());
}

TEST_F(PictureDrawTest, ScreenCaptureOfAFullHdViewportIsUpright) {
  Open(1920, 1080);
  auto px = Frame([&] {
    g->FillRect(TRect{0, 0, 1920, 100}, 0x0000FF, 1.0f);     // red band on top
    g->FillRect(TRect{0, 980, 1920, 100}, 0x00FF00, 1.0f);   // green band at the bottom
  });
  TTextureSprite* captured = nullptr;
  ASSERT_TRUE(g->CaptureScreenSprite(captured));
  ASSERT_NE(captured, nullptr);
  EXPECT_EQ(captured->GetWidth(), 1920);
  EXPECT_EQ(captured->GetHeight(), 1080);
  // Drawn again at half size: red stays on top.
  px = Frame([&] {
    const uint32_t white = 0xFFFFFF;
    g->DrawSprite(captured, TRect{0, 0, 1920, 1080}, TRectF{0, 0, 960, 540}, 1.0f, false, &white, -1, 0.0f, nullptr,
                  1.0f, true);
  });
  EXPECT_EQ(At(px, 480, 10), (TPixel{255, 0, 0}));
  EXPECT_EQ(At(px, 480, 530), (TPixel{0, 255, 0}));
  EXPECT_EQ(At(px, 480, 270), kBackground);
  EXPECT_EQ(At(px, 1500, 10), kBackground);
  g->ReleaseSprite(captured);

  // ReadPixels: row 0 of the picture is the top row.
  Frame([&] { g->FillRect(TRect{0, 0, 1920, 100}, 0x0000FF, 1.0f); });
  TPictureMEM picture;
  ASSERT_TRUE(g->ReadPixels(picture));
  EXPECT_EQ(picture.GetBufferWidth(), 1920);
  EXPECT_EQ(picture.GetPixel(TPoint{5, 5}, 1.0f), 0x0000FFu);
  EXPECT_EQ(picture.GetPixel(TPoint{5, 500}, 1.0f), 0xFF0000u);

  // A locked grab survives unlocked grabs until it is released with unlock.
  g->GrabScreen(true);
  EXPECT_EQ(g->GetScreenPicture().GetPixel(TPoint{5, 5}, 1.0f), 0x0000FFu);
  Frame([&] { g->FillRect(TRect{0, 0, 1920, 100}, 0x00FF00, 1.0f); });
  g->GrabScreen(false);
  EXPECT_EQ(g->GetScreenPicture().GetPixel(TPoint{5, 5}, 1.0f), 0x0000FFu);
  g->ReleaseScreenPicture(true);
  EXPECT_EQ(g->GetScreenPicture().GetPixels(), nullptr);
  g->GrabScreen(false);
  EXPECT_EQ(g->GetScreenPicture().GetPixel(TPoint{5, 5}, 1.0f), 0x00FF00u);
}

TEST_F(PictureDrawTest, RenderTextureAndRotation) {
  Open(320, 240);
  TPictureIO target;
  const int id = target.CreateRenderTexture(64, 32, 4, false);
  EXPECT_GT(id, 0);
  EXPECT_EQ(target.GetWidth(), 64);
  target.Release();
  // A quarter turn about the centre of a 40 x 10 bar makes it 10 x 40.
  std::vector<uint8_t> white(static_cast<size_t>(40) * 10 * 4, 255);
  white[0] = 0;  // not uniform, so nothing is trimmed away and every pixel turns with the part
  TPictureIO& bar = Picture("bar", white, 40, 10);
  auto px = Frame([&] {
    const uint32_t w = 0xFFFFFF;
    const int centre[2] = {-1, -1};
    g->DrawSprite(bar.GetTextureSprite(), TRect{0, 0, 40, 10}, TRectF{100, 100, 40, 10}, 1.0f, false, &w, -1,
                  static_cast<float>(M_PI / 2), centre, 1.0f, true);
  });
  EXPECT_EQ(At(px, 120, 90), (TPixel{255, 255, 255}));
  EXPECT_EQ(At(px, 120, 120), (TPixel{255, 255, 255}));
  EXPECT_EQ(At(px, 102, 105), kBackground);
  EXPECT_EQ(At(px, 138, 105), kBackground);
}

TEST_F(PictureDrawTest, SharedTexturesAreReleasedWithTheirLastUser) {
  Open(320, 240);
  const auto px = ColumnPicture(16, 16);
  TPictureIO& a = Picture("shared", px, 16, 16);
  TTextureSprite* s = a.GetTextureSprite();
  EXPECT_EQ(s->GetUseCount(), 2);  // the picture and the cache
  EXPECT_EQ(g->FindCachedSprite(a.GetCacheKey()), s);
  TPictureIO b;
  b.SetPath(TUtf8String("shared"));
  b.SetTransparency(a.GetTransparency(), 0);
  EXPECT_TRUE(b.LookUpCache());
  EXPECT_EQ(b.GetTextureSprite(), s);
  EXPECT_EQ(b.GetWidth(), 16);
  EXPECT_EQ(s->GetUseCount(), 3);
  b.Release();
  a.Release();
  EXPECT_EQ(s->GetUseCount(), 1);  // held by the cache alone
  EXPECT_TRUE(g->RemoveCachedSprite(a.GetCacheKey()));
  EXPECT_EQ(g->GetCachedSpriteCount(), 0);
}

TEST_F(PictureDrawTest, VideoFramesAreFittedIntoTheRenderSize) {
  Open(1280, 720);
  g->CreateVideoTexture(640, 480, true);
  float rect[4];
  g->GetVideoRect(rect);
  EXPECT_EQ(rect[0], 160.0f);
  EXPECT_EQ(rect[1], 0.0f);
  EXPECT_EQ(rect[2], 1120.0f);
  EXPECT_EQ(rect[3], 720.0f);
  std::vector<uint8_t> frame(static_cast<size_t>(640) * 480 * 3);
  for (size_t i = 0; i < frame.size(); i += 3) {
    frame[i] = 250;
    frame[i + 1] = 200;
    frame[i + 2] = 10;
  }
  auto px = Frame([&] { g->DrawVideoFrame(frame.data()); });
  EXPECT_EQ(At(px, 159, 360), kBackground);
  EXPECT_EQ(At(px, 161, 360), (TPixel{250, 200, 10}));
  EXPECT_EQ(At(px, 1118, 5), (TPixel{250, 200, 10}));
  EXPECT_EQ(At(px, 1121, 360), kBackground);
  // Without fit: native size, centred.
  g->CreateVideoTexture(100, 50, false);
  g->GetVideoRect(rect);
  EXPECT_EQ(rect[0], 590.0f);
  EXPECT_EQ(rect[1], 335.0f);
  EXPECT_EQ(rect[2], 690.0f);
  g->DeleteVideoTexture();
  g->GetVideoRect(rect);
  EXPECT_EQ(rect[2], 0.0f);
  g->DrawVideoFrame(frame.data());  // nothing without a texture
  EXPECT_FALSE(g->CheckLastError());
}

TEST_F(PictureDrawTest, PrimitivesAndLightMapsAndPassBlending) {
  Open(320, 240);
  auto px = Frame([&] {
    g->DrawRect(TRect{10, 10, 5, 5}, 0xFFFFFF, 1.0f);
    g->DrawPolygon({TPoint{30, 30}}, 0xFFFFFF, 1.0f);
    g->DrawPolygon({}, 0xFFFFFF, 1.0f);
    g->FillGradientRect(TRect{100, 100, 10, 100}, 0x0000FF, 0x00FF00, 1.0f, 1.0f);
    g->FillTriangle(TPoint{200, 10}, TPoint{240, 10}, TPoint{200, 50}, 0x00FFFF, 1.0f);
  });
  EXPECT_EQ(At(px, 12, 10), (TPixel{255, 255, 255}));
  EXPECT_EQ(At(px, 14, 12), (TPixel{255, 255, 255}));
  EXPECT_EQ(At(px, 12, 14), (TPixel{255, 255, 255}));
  EXPECT_EQ(At(px, 12, 12), kBackground);
  EXPECT_EQ(At(px, 15, 12), kBackground);
  EXPECT_EQ(At(px, 105, 100).r, 255 - (255 / 200));  // the top row is nearly all red
  EXPECT_GT(At(px, 105, 199).g, 240);
  EXPECT_EQ(At(px, 205, 15), (TPixel{255, 255, 0}));
  EXPECT_EQ(At(px, 235, 45), kBackground);

  // A light map without parts draws the sprite tinted blue; the next plain sprite is drawn again.
  std::vector<uint8_t> white(static_cast<size_t>(16) * 16 * 4, 255);
  white[0] = 0;
  TPictureIO& p = Picture("lit", white, 16, 16);
  TTextureSprite empty;
  px = Frame([&] {
    g->DrawSpriteLightmapped(p.GetTextureSprite(), TRect{0, 0, 16, 16}, TRectF{50, 50, 16, 16}, 1.0f, false, &empty,
                             nullptr);
    const uint32_t w = 0xFFFFFF;
    g->DrawSprite(p.GetTextureSprite(), TRect{0, 0, 16, 16}, TRectF{80, 50, 16, 16}, 1.0f, false, &w, -1, 0.0f,
                  nullptr, 1.0f, true);
  });
  EXPECT_EQ(At(px, 58, 58), (TPixel{0, 0, 255}));
  EXPECT_EQ(At(px, 88, 58), (TPixel{255, 255, 255}));

  // A pass list of one pass sets its blend function for the sprite; two passes change nothing.
  TShaderPassTables& tables = GetShaderPassTables();
  tables.passLists.assign(3, {TShaderPass{}});  // list 0: the frame's own composition
  TShaderPass additive;
  additive.blendSource = GL_ONE;
  additive.blendDestination = GL_ONE;
  tables.passLists[1] = {additive};
  tables.passLists[2] = {additive, additive};
  std::vector<uint8_t> dim(static_cast<size_t>(16) * 16 * 4);
  for (size_t i = 0; i < dim.size(); i += 4) {
    dim[i] = 100;
    dim[i + 1] = static_cast<uint8_t>(i / 4);
    dim[i + 2] = 0;
    dim[i + 3] = 128;
  }
  TPictureIO& q = Picture("dim", dim, 16, 16);
  px = Frame([&] {
    const uint32_t w = 0xFFFFFF;
    g->DrawSprite(q.GetTextureSprite(), TRect{0, 0, 16, 16}, TRectF{10, 100, 16, 16}, 1.0f, false, &w, 1, 0.0f,
                  nullptr, 1.0f, true);
    g->DrawSprite(q.GetTextureSprite(), TRect{0, 0, 16, 16}, TRectF{40, 100, 16, 16}, 1.0f, false, &w, 2, 0.0f,
                  nullptr, 1.0f, true);
  });
  // Additive: the blue background stays whole under the sprite; alpha blending darkens it.
  EXPECT_EQ(At(px, 15, 108).b, 255);
  EXPECT_LT(At(px, 45, 108).b, 240);
  tables.passLists.clear();
}

TEST_F(PictureDrawTest, TexturePageView) {
  Open(320, 240);
  TPictureIO& p = Picture("paged", ColumnPicture(40, 20), 40, 20);
  const int index = p.GetTextureSprite()->GetParts().front().pageIndex;
  TPoint at{10, 10};
  std::wstring text;
  auto px = Frame([&] {
    EXPECT_FALSE(g->DrawTexturePage(g->GetTexturePageCount(), at, 0, 1.0f, text, 1, 0, 0));
    EXPECT_TRUE(g->DrawTexturePage(index, at, 0x000000, 1.0f, text, 1, -1, -1));
  });
  EXPECT_EQ(at.x, 310);
  EXPECT_EQ(at.y, 10 + 21);
  EXPECT_EQ(text, L"Ratio: 100%, Memory Size: 3/3 KB, Byte/Texel: 4");
  EXPECT_EQ(At(px, 9, 9), (TPixel{0, 0, 0}));  // the frame around the page
  // The part is held by the picture and the cache: tinted red over the page.
  EXPECT_GT(At(px, 30, 20).r, ColumnColour(20).r);
}

TEST_F(PictureDrawTest, WorldTransformAppliesOnlyInTheSceneLayer) {
  Open(320, 240);
  TPictureIO& p = Picture("world", ColumnPicture(20, 10), 20, 10);
  g->SetWorldTransform({1, 0, 0, 0, 1, 0, 50, 30, 1});  // a shift by (50, 30)
  auto draw = [&](bool inScene, bool apply) {
    g->SetSceneMatrixOn(inScene);
    auto px = Frame([&] {
      const uint32_t w = 0xFFFFFF;
      g->DrawSprite(p.GetTextureSprite(), TRect{0, 0, 20, 10}, TRectF{10, 10, 20, 10}, 1.0f, false, &w, -1, 0.0f,
                    nullptr, 1.0f, apply);
    });
    g->SetSceneMatrixOn(false);
    return px;
  };
  auto px = draw(true, true);
  EXPECT_EQ(At(px, 15, 15), kBackground);
  EXPECT_EQ(At(px, 65, 45), ColumnColour(5));
  px = draw(false, true);
  EXPECT_EQ(At(px, 15, 15), ColumnColour(5));
  px = draw(true, false);
  EXPECT_EQ(At(px, 15, 15), ColumnColour(5));
  g->SetWorldTransform({});
}

TEST_F(PictureDrawTest, ContentRectDrawsOnlyThatPartWithTheSamePixels) {
  Open(320, 240);
  g->SetTextureFilters(0, 0);  // linear filtering: the border around the content counts
  // Two copies of a 128 x 128 picture that is transparent but for a block in (40, 50)-(80, 70)
  // with soft edges and a red marker at (4, 4)-(12, 12). The second copy says that its content
  // is the block only, so that the marker, against what it says, shows only where the whole
  // picture is drawn.
  constexpr int kSize = 128;
  std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4, 0);
  for (int y = 50; y < 70; ++y)
    for (int x = 40; x < 80; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
      p[0] = static_cast<uint8_t>(x * 3);
      p[1] = static_cast<uint8_t>(y * 3);
      p[2] = 200;
      p[3] = (x == 40 || y == 50 || x == 79 || y == 69) ? 100 : 255;
    }
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
      p[0] = 255;
      p[1] = p[2] = 0;
      p[3] = 255;
    }
  TPictureIO& whole = Picture("whole", pixels, kSize, kSize);
  TPictureIO& part = Picture("part", pixels, kSize, kSize);
  part.SetContentRect(TRect{40, 50, 40, 20});

  for (const float scale : {100.0f, 37.0f, 230.0f}) {
    whole.SetPosition(TPoint{13, 7}, scale);
    part.SetPosition(TPoint{13, 7}, scale);
    const auto all = Frame([&] { whole.Draw(0.8f, 0xFFFFFFFF); });
    const auto some = Frame([&] { part.Draw(0.8f, 0xFFFFFFFF); });
    // The marker's place on the screen, with a pixel for the filter.
    const float f = scale / 100.0f;
    const int mx0 = 13 + static_cast<int>(4 * f) - 1, mx1 = 13 + static_cast<int>(std::ceil(12 * f)) + 1;
    const int my0 = 7 + static_cast<int>(4 * f) - 1, my1 = 7 + static_cast<int>(std::ceil(12 * f)) + 1;
    int differing = 0, markerShown = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool marker = x >= mx0 && x < mx1 && y >= my0 && y < my1;
        if (marker) {
          EXPECT_EQ(At(some, x, y), kBackground) << "scale " << scale << " at " << x << "," << y;
          markerShown += At(all, x, y).r > 150 && At(all, x, y).b < 100;
        } else {
          differing += !(At(some, x, y) == At(all, x, y));
        }
      }
    EXPECT_EQ(differing, 0) << "scale " << scale << ": the content is drawn with the same pixels";
    EXPECT_GT(markerShown, 0) << "scale " << scale;
    EXPECT_EQ(part.GetDrawRect().width, static_cast<int>(kSize * f)) << "the whole picture's place";
  }
  // Drawn other than plainly, the picture is drawn whole: the marker shows.
  part.SetPosition(TPoint{13, 7}, 100.0f);
  part.SetDrawParameters(0.0f, -1, -1, -1, 1, 1.5f);
  auto px = Frame([&] { part.Draw(1.0f, 0xFFFFFFFF); });
  int red = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) red += At(px, x, y) == (TPixel{255, 0, 0});
  EXPECT_GT(red, 0) << "a draw scale draws the whole picture";
  // An empty content rect draws nothing at all.
  part.SetDrawParameters(0.0f, -1, -1, -1, 1, 1.0f);
  part.SetContentRect(TRect{});
  px = Frame([&] { part.Draw(1.0f, 0xFFFFFFFF); });
  for (int y = 0; y < 240; y += 3)
    for (int x = 0; x < 320; x += 3) ASSERT_EQ(At(px, x, y), kBackground) << x << "," << y;
  EXPECT_FALSE(g->CheckLastError());
}
