// Particle systems drawn by the OpenGL renderer on a real window (Xvfb, Mesa), read back from the
// window's buffer before the swap: where particles land, additive blending, and the emitters that
// cannot be drawn.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/ParticleSystem.h"
#include "graphicslib/ShaderPasses.h"
#include "tests/support/TestVideo.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

class ParticleDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow("particle test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    m_renderer = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, kWidth,
                                                kHeight, kWidth, kHeight);
    TRect viewport;
    ASSERT_TRUE(m_renderer->Init(kWidth, kHeight, kWidth, kHeight, viewport));
    SetGraphicsInterface(m_renderer.get());
  }

  void TearDown() override {
    m_system.reset();  // its pictures give their textures back to the renderer
    SetGraphicsInterface(nullptr);
    m_renderer.reset();
    GetShaderPassTables().passLists.clear();
    GetShaderPassTables().renderTargetCount = 0;
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  // A picture of 8 x 8 opaque white pixels with its texture (one corner pixel off-white, so that
  // the placement does not trim the uniform picture away).
  std::unique_ptr<TPictureIO> WhitePicture() {
    auto picture = std::make_unique<TPictureIO>();
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xFF);
    pixels[0] = pixels[1] = pixels[2] = 0xF0;
    picture->CreateFromPixels(pixels.data(), 8, 8, 4);
    EXPECT_NE(picture->GetTextureSprite(), nullptr);
    EXPECT_FALSE(picture->GetTextureSprite()->GetParts().empty());
    return picture;
  }

  // An emitter holding still particles of the given size at pixel (x, y) of the view.
  std::unique_ptr<TParticleEmitter> Emitter(int type, int material, float x, float y, float size) {
    auto e = std::make_unique<TParticleEmitter>();
    e->SetPointEmitter({x, y, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f, 0.0f);
    e->SetCapacity(16, type);
    TParticleSettings& s = e->Settings();
    s.materialMode = material;
    s.emissionRate = 1.0f;
    s.minLife = s.maxLife = 1000;
    s.minSpeed = s.maxSpeed = 0.0f;
    s.minSize = s.maxSize = size;
    s.forceStrength = 0.0f;
    e->UpdateForceVector();
    return e;
  }

  // Draws the system (after one step) into a black frame; the frame read back, row 0 at the top.
  bool DrawFrame(std::vector<uint8_t>& px) {
    m_system->SetViewSize(kWidth, kHeight);
    m_system->Update();
    m_renderer->SetClearColor(0x000000);
    m_renderer->BeginScene(true, 0);
    const bool drawn = m_renderer->DrawParticleSystem(*m_system);
    m_renderer->EndScene(false, true);
    px.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    EXPECT_FALSE(m_renderer->CheckLastError());
    return drawn;
  }
  static int Brightness(const std::vector<uint8_t>& px, int x, int y) {
    const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3;
    return px[i] + px[i + 1] + px[i + 2];
  }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> m_renderer;
  std::unique_ptr<TParticleSystem> m_system = std::make_unique<TParticleSystem>();
};

}  // namespace

TEST_F(ParticleDrawTest, AdditiveTiledParticleLightsItsPlace) {
  // World units per pixel are 4 / 240; a size of 0.2 is a square of about 24 pixels.
  struct Case {
    float x, y;
  } cases[] = {{160, 120}, {60, 50}, {250, 190}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    m_system = std::make_unique<TParticleSystem>();
    m_system->AddEmitter(Emitter(1, 1, c.x, c.y, 0.2f), WhitePicture());
    std::vector<uint8_t> px;
    EXPECT_TRUE(DrawFrame(px));
    ASSERT_EQ(m_system->GetEmitter(0)->GetCount(), 1);
    EXPECT_EQ(Brightness(px, static_cast<int>(c.x), static_cast<int>(c.y)), 3 * 255);
    EXPECT_GT(Brightness(px, static_cast<int>(c.x) + 8, static_cast<int>(c.y) - 8), 0);
    EXPECT_EQ(Brightness(px, static_cast<int>(c.x) + 20, static_cast<int>(c.y)), 0);
    EXPECT_EQ(Brightness(px, static_cast<int>(c.x), static_cast<int>(c.y) + 20), 0);
    EXPECT_FLOAT_EQ(m_system->GetEmitter(0)->GetTileAspect(), 1.0f);
  }
}

TEST_F(ParticleDrawTest, CameraOffsetMovesTheParticles) {
  m_system->AddEmitter(Emitter(1, 1, 160, 120, 0.1f), WhitePicture());
  m_system->SetCameraOffset(40.0f, -30.0f);  // scrolled 40 right and 30 down
  std::vector<uint8_t> px;
  EXPECT_TRUE(DrawFrame(px));
  EXPECT_EQ(Brightness(px, 160, 120), 0);
  EXPECT_EQ(Brightness(px, 120, 90), 3 * 255);
}

TEST_F(ParticleDrawTest, BlendedTilesWithoutTextureStopTheLaterEmitters) {
  // Type 3 without a texture first: false, and the additive emitter after it is not drawn.
  m_system->AddEmitter(Emitter(3, 1, 100, 120, 0.2f), std::make_unique<TPictureIO>());
  m_system->AddEmitter(Emitter(1, 1, 220, 120, 0.2f), WhitePicture());
  std::vector<uint8_t> px;
  EXPECT_FALSE(DrawFrame(px));
  EXPECT_EQ(Brightness(px, 220, 120), 0);
  EXPECT_EQ(Brightness(px, 100, 120), 0);

  // The other way round the first emitter is drawn before the refusal.
  m_system = std::make_unique<TParticleSystem>();
  m_system->AddEmitter(Emitter(1, 1, 220, 120, 0.2f), WhitePicture());
  m_system->AddEmitter(Emitter(3, 1, 100, 120, 0.2f), nullptr);
  EXPECT_FALSE(DrawFrame(px));
  EXPECT_EQ(Brightness(px, 220, 120), 3 * 255);
  EXPECT_EQ(Brightness(px, 100, 120), 0);

  // With a texture type 3 draws.
  m_system = std::make_unique<TParticleSystem>();
  m_system->AddEmitter(Emitter(3, 1, 100, 120, 0.2f), WhitePicture());
  EXPECT_TRUE(DrawFrame(px));
  EXPECT_EQ(Brightness(px, 100, 120), 3 * 255);
}

TEST_F(ParticleDrawTest, OtherTypesAndEmptyEmittersDraw) {
  // An empty emitter, plain particles (nothing to draw), streaks and alpha-blended sorted quads.
  auto empty = Emitter(1, 1, 100, 100, 0.2f);
  empty->Settings().emissionRate = 0.0f;
  m_system->AddEmitter(std::move(empty), nullptr);
  m_system->AddEmitter(Emitter(0, 1, 100, 100, 0.2f), WhitePicture());
  auto streaks = Emitter(2, 1, 100, 100, 0.2f);
  streaks->Settings().minSpeed = streaks->Settings().maxSpeed = 0.5f;
  m_system->AddEmitter(std::move(streaks), nullptr);
  auto sorted = Emitter(1, 0, 60, 60, 0.1f);
  sorted->Settings().emissionRate = 8.0f;
  m_system->AddEmitter(std::move(sorted), WhitePicture());
  std::vector<uint8_t> px;
  EXPECT_TRUE(DrawFrame(px));
  EXPECT_EQ(Brightness(px, 60, 60), 3 * 255);
  EXPECT_EQ(Brightness(px, 300, 220), 0);
}

TEST_F(ParticleDrawTest, ParticlesWithoutTextureShowTheirColour) {
  // A red quad without a texture and a green streak, which never takes the texture.
  auto quad = Emitter(1, 1, 80, 120, 0.2f);
  quad->Settings().minColour = quad->Settings().maxColour = 0x0000FF;
  quad->Settings().activeStages = 0;
  m_system->AddEmitter(std::move(quad), nullptr);
  auto streak = Emitter(2, 1, 240, 150, 0.2f);
  streak->Settings().minColour = streak->Settings().maxColour = 0x00FF00;
  streak->Settings().activeStages = 0;
  streak->Settings().minSpeed = streak->Settings().maxSpeed = 0.5f;  // 30 pixels a step, upwards
  streak->Settings().forceBlend = 1.0f;
  m_system->AddEmitter(std::move(streak), WhitePicture());
  m_system->SetViewSize(kWidth, kHeight);
  m_system->Update();
  m_system->GetEmitter(1)->Settings().emissionRate = 0.0f;
  std::vector<uint8_t> px;
  EXPECT_TRUE(DrawFrame(px));  // the streak runs from y 150 up to 120
  const size_t red = (static_cast<size_t>(kHeight - 1 - 120) * kWidth + 80) * 3;
  EXPECT_EQ(px[red], 255);
  EXPECT_EQ(px[red + 1], 0);
  int greenRows = 0;
  for (int y = 110; y < 160; ++y)
    for (int x = 238; x <= 242; ++x)
      if (px[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3 + 1] > 0) {
        ++greenRows;
        break;
      }
  EXPECT_GE(greenRows, 25);
  EXPECT_LE(greenRows, 32);
}

TEST_F(ParticleDrawTest, EmitterDrawnAloneAfterTheScreenProjectionUsesTheParticleCamera) {
  m_system->AddEmitter(Emitter(1, 1, 200, 60, 0.1f), WhitePicture());
  std::vector<uint8_t> px;
  EXPECT_TRUE(DrawFrame(px));
  EXPECT_EQ(Brightness(px, 200, 60), 3 * 255);
  // The screen projection replaces the particle program's projection; the next emitter drawn on
  // its own loads the particle camera again.
  m_renderer->BeginScene(true, 0);
  m_renderer->SetScreenProjection();
  float view[3];
  m_system->GetViewSize(view);
  EXPECT_TRUE(m_renderer->DrawParticleEmitter(*m_system->GetEmitter(0), m_system->GetPicture(0)->GetTextureSprite(),
                                              m_system->GetCamera(), view));
  m_renderer->EndScene(false, true);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(Brightness(px, 200, 60), 3 * 255);
}
