// Scene transitions on a real window (Xvfb, Mesa): an iris and a fade from black run their frames
// with the OpenGL renderer, the mask uploaded and drawn over a red world, timed by the frame clock.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "baselib/Signal.h"
#include "graphicslib/GraphicsOGL.h"
#include "platform/Clock.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TestVideo.h"

namespace {

struct TPixel {
  int r, g, b;
  bool operator==(const TPixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const TPixel& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

// A binary PPM as written by the renderer's frame dump.
struct TFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  TPixel At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};
bool ReadPpm(const std::string& path, TFrame& frame) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int max = 0;
  const bool header = std::fscanf(f, "P6 %d %d %d", &frame.width, &frame.height, &max) == 3 && std::fgetc(f) != EOF;
  frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  const bool ok = header && std::fread(frame.rgb.data(), 1, frame.rgb.size(), f) == frame.rgb.size();
  std::fclose(f);
  return ok;
}

// The world of the transition: every painted frame is red; the n-th painted frame is dumped.
class TRedWorld : public TSignalSlot {
 public:
  TRedWorld(TGraphicsOGL& g, int dumpAt, std::string path) : m_g(g), m_dumpAt(dumpAt), m_path(std::move(path)) {}
  void OnSignal(const TSignal& request, TSignal& reply) override {
    reply.code = 0;
    if (request.code == kSignalFrameUpdate) ++updates;
    if (request.code != kSignalPaintFrame) return;
    m_g.FillRect(TRect{0, 0, 320, 180}, 0x0000FF, 1.0f);
    if (++paints == m_dumpAt) m_g.RequestFrameDump(m_path);
  }
  int updates = 0;
  int paints = 0;

 private:
  TGraphicsOGL& m_g;
  int m_dumpAt;
  std::string m_path;
};

class SceneTransitionGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    m_window = SDL_CreateWindow("transition test", 0, 0, 320, 180, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    m_g = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, 320, 180, 320,
                                         180);
    TRect viewport;
    ASSERT_TRUE(m_g->Init(320, 180, 320, 180, viewport));
    SetGraphicsInterface(m_g.get());
    PlatformUseFrameClock(50);
  }
  void TearDown() override {
    PlatformUseFrameClock(0);
    SetGraphicsInterface(nullptr);
    m_g.reset();
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> m_g;
  TTempDir m_dir;
};

const TPixel kRed{255, 0, 0};
const TPixel kBlack{0, 0, 0};

}  // namespace

TEST_F(SceneTransitionGLTest, IrisOpensOverTheWorld) {
  const std::string path = m_dir.File("iris.ppm");
  TRedWorld world(*m_g, 3, path);
  m_g->PlayTransition(9, 200, nullptr, nullptr, nullptr, &world);
  // Frames at 0, 50, 100 and 150 ms: each updates and paints the world once.
  EXPECT_EQ(world.updates, 4);
  EXPECT_EQ(world.paints, 4);
  TFrame frame;
  ASSERT_TRUE(ReadPpm(path, frame));
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 180);
  // Half way the square is 192 wide (0.5 × 1.2 × 320), centred: red inside the circle, black bars
  // beside it and black mask corners.
  EXPECT_EQ(frame.At(160, 90), kRed);
  EXPECT_EQ(frame.At(100, 90), kRed);
  EXPECT_EQ(frame.At(10, 90), kBlack);
  EXPECT_EQ(frame.At(310, 90), kBlack);
  EXPECT_EQ(frame.At(70, 5), kBlack) << "a corner of the mask";
  EXPECT_EQ(frame.At(250, 175), kBlack) << "a corner of the mask";
}

TEST_F(SceneTransitionGLTest, FromBlackShowsTheWorldThroughAFadingOverlay) {
  const std::string path = m_dir.File("fade.ppm");
  // Paints: the black frame first, then t = 0, 50, 100, 150: the fourth paint is at alpha 0.5.
  TRedWorld world(*m_g, 4, path);
  m_g->PlayTransition(1, 200, nullptr, nullptr, nullptr, &world);
  EXPECT_EQ(world.paints, 5);
  TFrame frame;
  ASSERT_TRUE(ReadPpm(path, frame));
  const TPixel p = frame.At(160, 90);
  EXPECT_NEAR(p.r, 128, 2);
  EXPECT_EQ(p.g, 0);
  EXPECT_EQ(p.b, 0);
}

// The transitions that drop pending input keep a request to quit (a closed window, a termination
// signal): the main loop still ends the player after the transition.
TEST_F(SceneTransitionGLTest, ARequestToQuitOutlivesTheTransitionsThatDropInput) {
  for (int type : {4, 5}) {
    SCOPED_TRACE("transition " + std::to_string(type));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    TRedWorld world(*m_g, 0, m_dir.File("quit.ppm"));
    m_g->PlayTransition(type, 200, nullptr, nullptr, nullptr, &world);
    EXPECT_GT(world.paints, 0);
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 0) << "input is dropped";
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1) << "the request to quit is kept";
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}
