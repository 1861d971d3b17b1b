// The GPU texture compressor under Xvfb (Mesa llvmpipe): the block encoder links, single blocks come
// out bit-exact, block order and orientation match an uncompressed upload, whole pictures agree
// with the reference encoder kept beside these tests, the renderer's state comes back, large parts
// are encoded tile by tile, and a program that does not link falls back to the CPU compressor with
// pictures still drawn correctly.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "baselib/Log.h"
#include "graphicslib/Compressor.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureIO.h"
#include "tests/graphicslib/gl/ReferenceBlockEncoder.h"
#include "tests/support/TestVideo.h"

namespace {

using TBytes = std::vector<uint8_t>;

// The block encoder's steps on the CPU in the same float arithmetic: the reference the GPU result
// is compared with block by block.
TBytes EncodeBox(const TBytes& px, int w, int h) { return ReferenceEncode(px, w, h); }

// DXT5 decode (four-colour mode always) into RGBA pixels.
TBytes Decode(const TBytes& blocks, int w, int h) {
  TBytes px(static_cast<size_t>(w) * h * 4);
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      const uint8_t* b = &blocks[(static_cast<size_t>(by) * (w / 4) + bx) * 16];
      int a[8] = {b[0], b[1]};
      if (a[0] > a[1]) {
        for (int k = 1; k <= 6; ++k) a[k + 1] = ((7 - k) * a[0] + k * a[1]) / 7;
      } else {
        for (int k = 1; k <= 4; ++k) a[k + 1] = ((5 - k) * a[0] + k * a[1]) / 5;
        a[6] = 0;
        a[7] = 255;
      }
      uint64_t abits = 0;
      std::memcpy(&abits, b, 8);
      abits >>= 16;
      const int c0 = b[8] | (b[9] << 8), c1 = b[10] | (b[11] << 8);
      int pal[4][3];
      auto expand = [](int v, int* c) {
        const int r = v >> 11, g = (v >> 5) & 63, bl = v & 31;
        c[0] = (r << 3) | (r >> 2);
        c[1] = (g << 2) | (g >> 4);
        c[2] = (bl << 3) | (bl >> 2);
      };
      expand(c0, pal[0]);
      expand(c1, pal[1]);
      for (int c = 0; c < 3; ++c) {
        pal[2][c] = (2 * pal[0][c] + pal[1][c]) / 3;
        pal[3][c] = (pal[0][c] + 2 * pal[1][c]) / 3;
      }
      uint32_t cbits = 0;
      std::memcpy(&cbits, b + 12, 4);
      for (int i = 0; i < 16; ++i) {
        uint8_t* p = &px[(static_cast<size_t>(4 * by + i / 4) * w + 4 * bx + i % 4) * 4];
        const int ci = (cbits >> (2 * i)) & 3;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(pal[ci][c]);
        p[3] = static_cast<uint8_t>(a[(abits >> (3 * i)) & 7]);
      }
    }
  return px;
}

double RgbPsnr(const TBytes& a, const TBytes& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    for (int c = 0; c < 3; ++c, ++n) {
      const double d = static_cast<double>(a[i + c]) - b[i + c];
      sum += d * d;
    }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

TBytes Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  TBytes px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

TBytes Gradient(int w, int h) {
  TBytes px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<uint8_t>(255 - (x + y) * 255 / (w + h - 2));
      p[3] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
    }
  return px;
}

TBytes SmoothPlusNoise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  TBytes px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      const double s = std::sin(x / 17.0) * std::cos(y / 23.0);
      const int base[4] = {static_cast<int>(128 + 90 * s), static_cast<int>(100 + 80 * std::sin((x + y) / 31.0)),
                           static_cast<int>(60 + 50 * std::cos(y / 11.0)), static_cast<int>(200 + 50 * s)};
      for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(std::clamp(base[c] + noise(rng), 0, 255));
    }
  return px;
}

class CompressorGPUTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow("compressor test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    g = std::make_unique<TGraphicsOGL>(nullptr, true, true, 64 * 1024, 1, 64, false, false, true, true, kWidth,
                                       kHeight, kWidth, kHeight);
    SetGraphicsInterface(g.get());
    TRect viewport;
    ASSERT_TRUE(g->Init(kWidth, kHeight, kWidth, kHeight, viewport));
    g->SetTextureFilters(1, 1);
    g->SetClearColor(0xFF0000);
    m_control.ResetArea(kWidth, kHeight);
    m_control.MakeCurrent();
    glActiveTexture(GL_TEXTURE0);
  }
  void TearDown() override {
    SetGPUCompressorFragmentText(nullptr);
    m_pictures.clear();
    if (m_texture) glDeleteTextures(1, &m_texture);
    g.reset();
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }
  // The blocks the GPU path stores into a texture of its own, read back from the driver.
  TBytes Gpu(const TBytes& px, int w, int h) {
    if (!m_texture) glGenTextures(1, &m_texture);
    EXPECT_TRUE(g->CompressTextureGPU(px.data(), w, h, m_texture));
    glBindTexture(GL_TEXTURE_2D, m_texture);
    GLint format = 0, size = 0, tw = 0, th = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    EXPECT_EQ(format, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    EXPECT_EQ(size, w * h);
    EXPECT_EQ(tw, w);
    EXPECT_EQ(th, h);
    TBytes blocks(static_cast<size_t>(w) * h);
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocks.data());
    g->SetBoundTexture(-1);
    return blocks;
  }
  // Blocks of the GPU path against the reference encoder.
  void CompareWithReference(const TBytes& px, int w, int h) {
    const TBytes gpu = Gpu(px, w, h), ref = EncodeBox(px, w, h);
    const size_t count = gpu.size() / 16;
    const TBytes dg = Decode(gpu, w, h), dr = Decode(ref, w, h);
    // Blocks with the reference's end points differ only where a texel lies half way between two
    // palette colours, a tie that the two float paths may break apart (either choice is as near):
    // nearly every decoded value is within 3. The few blocks with other end points had a
    // covariance of about 0, whose sign the two paths may see apart.
    size_t sameEndPoints = 0, values = 0, apart = 0;
    for (size_t k = 0; k < count; ++k) {
      if (std::memcmp(&gpu[16 * k], &ref[16 * k], 2) != 0 || std::memcmp(&gpu[16 * k + 8], &ref[16 * k + 8], 4) != 0)
        continue;
      ++sameEndPoints;
      const size_t bx = k % static_cast<size_t>(w / 4), by = k / static_cast<size_t>(w / 4);
      for (size_t i = 0; i < 16; ++i)
        for (size_t c = 0; c < 4; ++c, ++values) {
          const size_t at = ((4 * by + i / 4) * static_cast<size_t>(w) + 4 * bx + i % 4) * 4 + c;
          if (std::abs(dg[at] - dr[at]) > 3) ++apart;
        }
    }
    EXPECT_GE(static_cast<double>(sameEndPoints), 0.999 * static_cast<double>(count));
    EXPECT_LE(static_cast<double>(apart), 0.001 * static_cast<double>(values));
    EXPECT_NEAR(RgbPsnr(px, dg), RgbPsnr(px, dr), 0.2);
  }

  static constexpr int kWidth = 320, kHeight = 240;
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> g;
  TPaintControl m_control;
  std::vector<std::unique_ptr<TPictureIO>> m_pictures;
  GLuint m_texture = 0;
};

TEST_F(CompressorGPUTest, ProgramLinksAndSolidBlocksComeOutExact) {
  TLogCapture log(kLogError);
  const TBytes blocks = Gpu(Solid(4, 4, 10, 200, 30, 255), 4, 4);
  const TBytes expected = {0xff, 0xff, 0, 0, 0, 0, 0, 0, 0x44, 0x0e, 0x24, 0x0e, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(blocks, expected);
  EXPECT_TRUE(log.Records().empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Solid blocks of other colours, transparent and half transparent: the reference encoder's end
  // points; alpha 0 and 255 come back exactly, colours within the 5:6:5 step.
  const uint8_t colours[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 128}, {0, 0, 255, 0}, {7, 99, 201, 13}};
  for (const auto& c : colours) {
    SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
                 std::to_string(c[3]));
    const TBytes px = Solid(4, 4, c[0], c[1], c[2], c[3]);
    const TBytes gpu = Gpu(px, 4, 4), ref = EncodeBox(px, 4, 4);
    EXPECT_TRUE(std::equal(gpu.begin(), gpu.begin() + 12, ref.begin()));
    const TBytes decoded = Decode(gpu, 4, 4);
    for (int i = 0; i < 16; ++i) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(decoded[4 * i + k], c[k], 4);
      if (c[3] == 0 || c[3] == 255) EXPECT_EQ(decoded[4 * i + 3], c[3]);
      EXPECT_NEAR(decoded[4 * i + 3], c[3], 1);
    }
  }
}

TEST_F(CompressorGPUTest, EndPointsAndAlphaFollowTheEncodersRules) {
  auto word = [](const TBytes& b, int at) { return b[static_cast<size_t>(at)] | (b[static_cast<size_t>(at) + 1] << 8); };
  // Pure colours: red in bits 11 to 15, blue in bits 0 to 4 of both end points.
  struct TPure {
    uint8_t r, g, b;
    int word;
  };
  for (const TPure& c : {TPure{255, 0, 0, 0xF800}, TPure{0, 0, 255, 0x001F}, TPure{0, 255, 0, 0x07E0}}) {
    const TBytes b = Gpu(Solid(4, 4, c.r, c.g, c.b, 255), 4, 4);
    EXPECT_EQ(word(b, 8), c.word);
    EXPECT_EQ(word(b, 10), c.word);
  }
  // Red falling while blue rises: the end point with the larger blue has the smaller red.
  TBytes ramp = Solid(4, 4, 0, 0, 0, 255);
  for (int i = 0; i < 16; ++i) {
    ramp[4 * i] = static_cast<uint8_t>(255 - 17 * i);
    ramp[4 * i + 2] = static_cast<uint8_t>(17 * i);
  }
  const TBytes r = Gpu(ramp, 4, 4);
  const int c0 = word(r, 8), c1 = word(r, 10);
  EXPECT_GE(c0, c1);
  EXPECT_EQ((c0 & 0x1F) > (c1 & 0x1F), (c0 >> 11) < (c1 >> 11)) << std::hex << c0 << " " << c1;
  // Alpha mixing 0 and 255 in one block: the end points are drawn in by a thirty-second of the
  // range (less half a step), so the extremes come back as 248 and 7.
  TBytes mixed = Solid(4, 4, 9, 9, 9, 0);
  for (int i = 0; i < 16; i += 2) mixed[4 * static_cast<size_t>(i) + 3] = 255;
  const TBytes back = Decode(Gpu(mixed, 4, 4), 4, 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[4 * static_cast<size_t>(i) + 3], i % 2 == 0 ? 248 : 7) << i;
}

TEST_F(CompressorGPUTest, BlocksStandInPlaceLikeAnUncompressedUpload) {
  // 8 x 12: 3 block rows of 2 blocks, one colour each that 5:6:5 holds exactly.
  const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {132, 130, 74}};
  TBytes px(8 * 12 * 4);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t* c = colours[(y / 4) * 2 + x / 4];
      uint8_t* p = &px[(static_cast<size_t>(y) * 8 + x) * 4];
      std::memcpy(p, c, 3);
      p[3] = 255;
    }
  const TBytes blocks = Gpu(px, 8, 12);
  ASSERT_EQ(blocks.size(), 96u);
  TBytes compressed(px.size()), plain(px.size());
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, compressed.data());
  GLuint reference = 0;
  glGenTextures(1, &reference);
  glBindTexture(GL_TEXTURE_2D, reference);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 12, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, plain.data());
  glDeleteTextures(1, &reference);
  EXPECT_EQ(compressed, plain);
  EXPECT_EQ(compressed, px);
}

TEST_F(CompressorGPUTest, PicturesAgreeWithTheReferenceEncoder) {
  {
    SCOPED_TRACE("gradient");
    CompareWithReference(Gradient(256, 256), 256, 256);
  }
  {
    SCOPED_TRACE("smooth plus noise");
    CompareWithReference(SmoothPlusNoise(512, 384, 7), 512, 384);
  }
}

TEST_F(CompressorGPUTest, RendererStateComesBack) {
  for (bool inFrame : {false, true}) {
    SCOPED_TRACE(inFrame ? "inside a frame" : "outside a frame");
    if (inFrame) g->BeginScene(true, 0);
    glViewport(3, 5, 200, 100);
    Gpu(Gradient(64, 32), 64, 32);
    // The renderer's frame buffer: the window outside a frame, its render target inside one.
    GLint fb = -1, viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(fb, std::max(0, g->GetCurrentFrameBuffer()));
    if (inFrame) EXPECT_EQ(fb, g->GetMainFrameBuffer());
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[1], 5);
    EXPECT_EQ(viewport[2], 200);
    EXPECT_EQ(viewport[3], 100);
    EXPECT_EQ(g->GetBoundTextureRecord(), -1);
    EXPECT_EQ(g->GetVertexAttribCount(), 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (inFrame) g->EndScene(false, true);
  }
}

TEST_F(CompressorGPUTest, SmallCallAfterALargeOneEqualsAFirstCall) {
  const TBytes small = SmoothPlusNoise(4, 4, 3);
  const TBytes first = Gpu(small, 4, 4);
  const TBytes large = Gpu(SmoothPlusNoise(2048, 2048, 5), 2048, 2048);
  EXPECT_EQ(large.size(), 2048u * 2048u);
  EXPECT_EQ(Gpu(small, 4, 4), first);
  ReleaseGPUCompressor();  // a really first call: new GL objects
  EXPECT_EQ(Gpu(small, 4, 4), first);
  EXPECT_EQ(first, EncodeBox(small, 4, 4));
}

// Blocks of the rectangle (x, y, w, h) of a picture, encoded on their own.
TBytes Tile(const TBytes& px, int pw, int x, int y, int w, int h) {
  TBytes out(static_cast<size_t>(w) * h * 4);
  for (int r = 0; r < h; ++r)
    std::memcpy(&out[static_cast<size_t>(r) * w * 4], &px[(static_cast<size_t>(y + r) * pw + x) * 4],
                static_cast<size_t>(w) * 4);
  return out;
}

TEST_F(CompressorGPUTest, LargePartsAreEncodedTileByTile) {
  struct TCase {
    int w, h;
  };
  for (const TCase& c : {TCase{4096, 8}, TCase{3000, 2000}, TCase{8, 2056}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const TBytes px = SmoothPlusNoise(c.w, c.h, 11);
    const TBytes whole = Gpu(px, c.w, c.h);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const size_t rowBytes = static_cast<size_t>(c.w / 4) * 16;
    for (int ty = 0; ty < c.h; ty += 2048)
      for (int tx = 0; tx < c.w; tx += 2048) {
        const int tw = std::min(2048, c.w - tx), th = std::min(2048, c.h - ty);
        const TBytes tile = Gpu(Tile(px, c.w, tx, ty, tw, th), tw, th);
        bool same = true;
        for (int r = 0; r < th / 4 && same; ++r)
          same = std::memcmp(&whole[static_cast<size_t>(ty / 4 + r) * rowBytes + static_cast<size_t>(tx / 4) * 16],
                             &tile[static_cast<size_t>(r) * (tw / 4) * 16], static_cast<size_t>(tw / 4) * 16) == 0;
        EXPECT_TRUE(same) << "tile at " << tx << "," << ty;
      }
  }
}

TEST_F(CompressorGPUTest, AProgramThatDoesNotLinkFallsBackToTheCPU) {
  ReleaseGPUCompressor();
  SetGPUCompressorFragmentText("#version 400\nthis is not a program\n");
  TLogCapture log(kLogError);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  const TBytes px = Solid(8, 8, 10, 200, 30, 255);
  EXPECT_FALSE(g->CompressTextureGPU(px.data(), 8, 8, texture));
  EXPECT_FALSE(g->CompressTextureGPU(px.data(), 8, 8, texture));
  glDeleteTextures(1, &texture);
  size_t errors = 0;
  for (const TLogRecord& r : log.Records())
    if (r.level == kLogError) ++errors;
  EXPECT_EQ(errors, 1u);
  EXPECT_TRUE(log.Contains("compressed on the CPU"));

  // A picture still draws in its colours (the CPU compressor's blocks).
  m_pictures.push_back(std::make_unique<TPictureIO>());
  TPictureIO& p = *m_pictures.back();
  p.SetPath(TUtf8String("fallback"));
  const TBytes picture = Solid(40, 30, 200, 40, 40, 255);
  p.CreateFromPixels(picture.data(), 40, 30, 4);
  p.SetPosition(TPoint{10, 20}, 100.0f);
  g->BeginScene(true, 0);
  p.Draw(1.0f, 0xFFFFFFFF);
  g->EndScene(false, true);
  TBytes window(static_cast<size_t>(kWidth) * kHeight * 3);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, window.data());
  g->Present();
  const uint8_t* at = &window[(static_cast<size_t>(kHeight - 1 - 35) * kWidth + 30) * 3];
  EXPECT_NEAR(at[0], 200, 4);
  EXPECT_NEAR(at[1], 40, 4);
  EXPECT_NEAR(at[2], 40, 4);
  const uint8_t* outside = &window[(static_cast<size_t>(kHeight - 1 - 5) * kWidth + 5) * 3];
  EXPECT_EQ(outside[2], 255);  // the clear colour (blue)
}

TEST_F(CompressorGPUTest, CompressedPicturesDrawThroughTheGPUPath) {
  TLogCapture log(kLogError);
  m_pictures.push_back(std::make_unique<TPictureIO>());
  TPictureIO& p = *m_pictures.back();
  p.SetPath(TUtf8String("gpu"));
  TBytes picture = Solid(41, 30, 200, 40, 40, 255);  // 41: padded to whole blocks
  for (int y = 0; y < 30; ++y)
    for (int x = 20; x < 41; ++x) std::memcpy(&picture[(static_cast<size_t>(y) * 41 + x) * 4], "\x28\xc8\x28\xff", 4);
  p.CreateFromPixels(picture.data(), 41, 30, 4);
  p.SetPosition(TPoint{10, 20}, 100.0f);
  g->BeginScene(true, 0);
  p.Draw(1.0f, 0xFFFFFFFF);
  g->EndScene(false, true);
  TBytes window(static_cast<size_t>(kWidth) * kHeight * 3);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, window.data());
  g->Present();
  auto at = [&](int x, int y) { return &window[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3]; };
  EXPECT_NEAR(at(15, 35)[0], 200, 4);
  EXPECT_NEAR(at(15, 35)[1], 40, 4);
  EXPECT_NEAR(at(45, 35)[0], 40, 4);
  EXPECT_NEAR(at(45, 35)[1], 200, 4);
  EXPECT_EQ(at(5, 5)[2], 255);
  EXPECT_TRUE(log.Records().empty());
}

}  // namespace
