// The wait cursor over SDL's pointer (under Xvfb): it shows the system pointer in the wait shape
// and puts back the shape and the shown state there were before, nests, tells its observer, and
// does nothing without SDL's video.
#include "platform/WaitCursor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/SystemCursorText.h"
#include "tests/support/TestVideo.h"

namespace {

std::vector<std::string> g_told;

void Note(bool waiting) { g_told.push_back((waiting ? "begin: " : "end: ") + DescribeSystemCursor()); }

class WaitCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_told.clear();
    SetWaitCursorObserver(&Note);
  }
  void TearDown() override {
    SetWaitCursorObserver(nullptr);
    if (m_window) SDL_DestroyWindow(m_window);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
  }
  void StartVideo() {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    m_window = SDL_CreateWindow("wait cursor", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
  }
  SDL_Window* m_window = nullptr;
};

}  // namespace

TEST_F(WaitCursorTest, WithoutVideoNothingHappens) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  BeginWaitCursor();
  const TSystemCursorState during = QuerySystemCursor();
  EndWaitCursor();
  EXPECT_FALSE(during.video);
  EXPECT_FALSE(during.shown);
  EXPECT_EQ(g_told, std::vector<std::string>{});
}

// As in the player: the pointer hidden (the game draws its own) in SDL's default shape.
TEST_F(WaitCursorTest, AHiddenPointerShowsTheWaitShapeAndIsHiddenAgain) {
  StartVideo();
  SDL_ShowCursor(SDL_DISABLE);
  BeginWaitCursor();
  BeginWaitCursor();  // nested: the outer pair alone shows and puts back
  EndWaitCursor();
  const TSystemCursorState nested = QuerySystemCursor();
  EndWaitCursor();
  EndWaitCursor();  // one too many: nothing
  EXPECT_TRUE(nested.shown);
  EXPECT_TRUE(nested.wait);
  EXPECT_EQ(g_told, (std::vector<std::string>{"begin: shown wait", "end: hidden standard"}));
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
}

TEST_F(WaitCursorTest, AShownPointerGetsItsOwnShapeBack) {
  StartVideo();
  SDL_Cursor* hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  ASSERT_NE(hand, nullptr) << SDL_GetError();
  SDL_SetCursor(hand);
  SDL_ShowCursor(SDL_ENABLE);
  BeginWaitCursor();
  EXPECT_NE(SDL_GetCursor(), hand);
  EndWaitCursor();
  EXPECT_EQ(g_told, (std::vector<std::string>{"begin: shown wait", "end: shown other"}));
  EXPECT_EQ(SDL_GetCursor(), hand);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  SDL_FreeCursor(hand);
}

// SDL frees its cursors when its video stops: an end after that has nothing to put back.
TEST_F(WaitCursorTest, VideoThatStopsInBetweenLeavesNothingToPutBack) {
  StartVideo();
  BeginWaitCursor();
  SDL_DestroyWindow(m_window);
  m_window = nullptr;
  SDL_Quit();
  EndWaitCursor();
  EXPECT_EQ(g_told, (std::vector<std::string>{"begin: shown wait", "end: no video"}));
  // A new start of the video begins from nothing.
  StartVideo();
  SDL_ShowCursor(SDL_DISABLE);
  g_told.clear();
  BeginWaitCursor();
  EndWaitCursor();
  EXPECT_EQ(g_told, (std::vector<std::string>{"begin: shown wait", "end: hidden standard"}));
}
