// The toolkit on a real window (Xvfb, Mesa): a component's clip rectangle becomes the scissor
// box that limits drawing, a text-buffer cache frees its GL buffer, and SDL system cursors are
// created once.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "guilib/BaseContainer.h"
#include "guilib/GuiCursor.h"
#include "guilib/GuiRenderer.h"
#include "tests/support/NoLeakCheck.h"
#include "tests/support/TestVideo.h"

namespace {

// RGB as ints so that failed comparisons print readable values.
struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

const Pixel kRed{255, 0, 0};
const Pixel kBlue{0, 0, 255};

// Fixture: an SDL window of 200x150 with a double-buffered OpenGL context, GLEW loaded, and the
// toolkit's OpenGL renderer selected.
class GuiGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow("gui test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    GLenum glew = glewInit();
    // Without GLX (EGL) Debian's GLEW answers "no GLX display" although it loaded everything.
    ASSERT_TRUE(glew == GLEW_OK || glew == 4) << glew;
    SetGuiRenderer(nullptr);  // the OpenGL renderer
  }
  void TearDown() override {
    // The cursor system is shared, so its cursors are dropped before the context, window and SDL
    // are torn down, and the next test's created count starts from what it creates.
    GetSdlCursorSystem()->ForgetCursors();
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  // The back buffer is read before any swap. A pack alignment of 1 keeps the RGB rows packed
  // tightly, which the index arithmetic in At relies on.
  std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  // Row 0 is the top row, as in the toolkit's coordinates.
  Pixel At(const std::vector<uint8_t>& px, int x, int y) const {
    // GL rows run from the bottom, so toolkit row y is GL row kHeight-1-y; At(px,50,50) reads GL
    // row 99.
    size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3;
    return {px[i], px[i + 1], px[i + 2]};
  }

  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
};

}  // namespace

TEST_F(GuiGlTest, ClipToBoundsLimitsDrawingToTheComponent) {
  BaseContainer root;
  root.SetSize(kWidth, kHeight);
  auto* panel = new Container;
  panel->SetBounds(Rect(20, 10, 120, 100));
  root.AddChild(panel);
  auto* widget = new Component;
  widget->SetBounds(Rect(30, 40, 50, 20));  // (50, 50)-(100, 70) in root coordinates
  panel->AddChild(widget);

  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_SCISSOR_TEST);
  // The whole buffer is cleared red. Then only the scissored area, the widget's 50..99 x 50..69
  // pixels, is cleared blue.
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  widget->ClipToBounds();
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // ClearClip must turn the scissor test off again.
  ClearClip();
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

  std::vector<uint8_t> px = ReadBack();
  EXPECT_EQ(At(px, 50, 50), kBlue) << "top-left corner inside";
  EXPECT_EQ(At(px, 99, 69), kBlue) << "bottom-right corner inside";
  EXPECT_EQ(At(px, 75, 60), kBlue);
  EXPECT_EQ(At(px, 49, 50), kRed) << "left of it";
  EXPECT_EQ(At(px, 50, 49), kRed) << "above it";
  EXPECT_EQ(At(px, 100, 69), kRed) << "right of it";
  EXPECT_EQ(At(px, 99, 70), kRed) << "below it";
  EXPECT_EQ(At(px, 5, 140), kRed);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GuiGlTest, ATextBufferCacheDeletesItsBuffer) {
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(GL_ARRAY_BUFFER, name);
  float data[4] = {0, 1, 2, 3};
  glBufferData(GL_ARRAY_BUFFER, sizeof(data), data, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  ASSERT_TRUE(glIsBuffer(name));
  {
    // The cache gets the buffer's name as an int32 and is destroyed at the end of the block; the
    // buffer must be gone afterwards.
    TextBufferCache cache;
    cache.buffer = static_cast<int32_t>(name);
    cache.vertexCount = 4;
  }
  EXPECT_FALSE(glIsBuffer(name));
}

TEST_F(GuiGlTest, SystemCursorsAreCreatedOnceAndTheRootSwitchesThem) {
  SdlCursorSystem* cursors = GetSdlCursorSystem();
  BaseContainer root;
  root.SetSize(kWidth, kHeight);
  auto* text = new Component;
  text->SetBounds(Rect(0, 0, 100, 100));
  text->SetCursor(kCursorIBeam);
  auto* plain = new Component;
  plain->SetBounds(Rect(150, 0, 50, 50));
  plain->SetCursor(kCursorArrow);
  root.AddChild(text);
  root.AddChild(plain);

  // Each move is followed by a draw, and the cursor checks are made only after both.
  auto moveTo = [&](int px, int py) {
    GuiEvent move = MakeGuiEvent(MouseMove);
    move.x = px;
    move.y = py;
    root.HandleEvent(&move);
    root.Draw();
  };
  moveTo(10, 10);
  SDL_Cursor* ibeam = SDL_GetCursor();
  ASSERT_NE(ibeam, nullptr);
  // The first hover over the I-beam area creates one SDL cursor.
  EXPECT_EQ(cursors->CreatedCount(), 1);
  moveTo(160, 10);
  SDL_Cursor* arrow = SDL_GetCursor();
  EXPECT_NE(arrow, ibeam);
  moveTo(20, 20);
  EXPECT_EQ(SDL_GetCursor(), ibeam) << "the kept I-beam is set again";
  // Returning to the I-beam reuses the cursor made before, so only the I-beam and the arrow were
  // created.
  EXPECT_EQ(cursors->CreatedCount(), 2);

  CursorShape face{"pointer", 1, 1};
  // With a custom shape, hovering over the plain component hides the system cursor without
  // creating another SDL cursor, and leaving shows it again.
  plain->SetCustomCursor(&face);
  moveTo(160, 10);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  moveTo(20, 20);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(cursors->CreatedCount(), 2);
}
