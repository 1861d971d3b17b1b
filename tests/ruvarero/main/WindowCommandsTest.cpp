// The window, cursor and screenshot commands on a real window (Xvfb) with the OpenGL renderer: a
// 640 x 360 game letterboxed into a 1280 x 840 window (viewport (0,60) 1280 x 720), the pointer
// warped into it, screenshots read back from their PNG files, the gamma, the title and the mode;
// and an event created by a script that reaches the script mouse handlers in the next main-loop
// pass.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/commands/ControlCommands.h"
#include "ruvarero/main/MainSDL.h"
#include "tests/support/LuaEval.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TestVideo.h"

namespace {

// Each test gets a shown 1280 x 840 OpenGL window with the OpenGL renderer as the graphics
// interface, a game control whose game resolution is 640 x 360, and a Lua state with the game
// control commands registered. The game scales by 2 to 1280 x 720 and sits (840 - 720) / 2 = 60
// pixels down, which is the viewport the tests expect.
class WindowCommandsTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1280, kHeight = 840;

  void SetUp() override {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Double buffering is requested before the window and context are made, since SDL applies GL
    // attributes only to contexts created afterwards.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow("window commands", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    // The renderer is made for a 640 x 360 game in the 1280 x 840 window, and Init fills in the
    // viewport that the commands then report.
    m_renderer = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, 640, 360,
                                                kWidth, kHeight);
    TRect viewport;
    ASSERT_TRUE(m_renderer->Init(kWidth, kHeight, 640, 360, viewport));
    SetGraphicsInterface(m_renderer.get());
    m_control = std::make_unique<THGameControl>();
    m_control->GetKestrune()->GetGameObject().SetPoint(TGameXML::GameWindowResolution, TPoint{640, 360},
                                                       TWriteMode::kSilent);
    ScriptingInit(m_control->GetKestrune(), L"", L"");
    // L is the Lua state in which every Lua() call runs its chunk.
    L = LuaGetState();
    ASSERT_NE(L, nullptr);
    RegisterGameControlCommands(L);
  }
  // Teardown undoes setup in reverse: scripting first, then the game control and its database
  // (freed after the control), the renderer, the GL context, the window and SDL.
  void TearDown() override {
    ScriptingClose();
    SetScriptMouseHandlerCaller(nullptr);
    if (m_control) {
      TKestrune* database = m_control->GetKestrune();
      m_control.reset();
      delete database;
    }
    SetGraphicsInterface(nullptr);
    m_renderer.reset();
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }
  // Runs one chunk and returns its result as text, compared in the tests with strings such as "1"
  // and "false".
  std::string Lua(const std::string& chunk) { return LuaEval(L, chunk); }

  // A frame of four colour bands from top to bottom (red, green, blue, white) in the render area.
  void DrawBands() {
    m_renderer->SetClearColor(0x000000);
    m_renderer->BeginScene(true, 0);
    // Colours are written 0xBBGGRR, so 0x0000FF is red, as the screenshot test reads back. Each
    // band is 90 game rows tall, 180 window rows.
    const uint32_t colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    for (int i = 0; i < 4; ++i) m_renderer->FillRect(TRect{0, i * 90, 640, 90}, colours[i], 1.0f);
    m_renderer->EndScene(false, true);
  }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> m_renderer;
  std::unique_ptr<THGameControl> m_control;
  lua_State* L = nullptr;
};

// The display resolution reports the viewport (0, 60, 1280, 720) in window pixels.
TEST_F(WindowCommandsTest, TheViewportIsTheDisplayResolution) {
  EXPECT_EQ(Lua("local r = getProperty('display_resolution') return r.x .. ',' .. r.y .. ',' .. r.width .. ',' .. "
                "r.height"),
            "0,60,1280,720");
}

TEST_F(WindowCommandsTest, SetCursorPosWarpsFromGameIntoWindowPixels) {
  struct Case {
    const char* pos;
    int x, y;
  } cases[] = {{"{x=320, y=180}", 640, 420}, {"{x=0, y=0}", 0, 60}, {"{x=639, y=359}", 1278, 778}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(Lua(std::string("setCursorPos(") + c.pos + ") return 1"), "1");
    // Events are pumped before the global mouse state is read; subtracting the window's position
    // turns screen pixels into window pixels.
    SDL_PumpEvents();
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(m_window, &wx, &wy);
    EXPECT_EQ(gx - wx, c.x);
    EXPECT_EQ(gy - wy, c.y);
  }
}

// The shot holds only the 1280 x 720 viewport, without the black bars, and its rows run top first.
TEST_F(WindowCommandsTest, AScreenshotFileShowsTheFrameTopRowFirst) {
  TTempDir dir;
  DrawBands();
  const std::string file = dir.File("shot.PNG");
  TLogCapture log(kLogWarning);
  EXPECT_EQ(Lua("createScreenshot('" + file + "') return 1"), "1");
  // Nothing is logged at warning level or above by a successful shot.
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
  // The window's own pixels of the viewport, row 0 the top row.
  std::vector<uint8_t> window(static_cast<size_t>(kWidth) * kHeight * 3);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // glReadPixels returns the bottom row first, so window row y + 60 counted from the top sits at
  // buffer row kHeight - 1 - (y + 60). The read comes before Present so that it sees the frame
  // just drawn.
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, window.data());
  m_renderer->Present();

  // The file as libpng reads it: 24-bit RGB, row 0 first.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << "the extension's case does not matter";
  image.format = PNG_FORMAT_RGB;
  // With the RGB format set, PNG_IMAGE_SIZE gives 3 bytes per pixel, 1280 x 720 x 3 in all.
  std::vector<uint8_t> shot(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, shot.data(), 0, nullptr));
  ASSERT_EQ(image.width, 1280u);
  ASSERT_EQ(image.height, 720u);
  auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * 1280 + x) * 3;
    return static_cast<uint32_t>(shot[i] | (shot[i + 1] << 8) | (shot[i + 2] << 16));
  };
  int mismatches = 0;
  // Every 7th row and 13th column is compared; the first four mismatches are reported one by one,
  // while the count covers them all.
  for (int y = 0; y < 720; y += 7) {
    for (int x = 0; x < 1280; x += 13) {
      const size_t i = (static_cast<size_t>(kHeight - 1 - (y + 60)) * kWidth + x) * 3;
      const uint32_t want = window[i] | (window[i + 1] << 8) | (window[i + 2] << 16);
      if (at(x, y) != want && ++mismatches < 5)
        ADD_FAILURE() << "at " << x << "," << y << std::hex << " " << at(x, y) << " " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Shot rows 10, 200 and 710 are game rows 5, 100 and 355, which lie in the red, green and white
  // bands; at() reads red in the low byte.
  EXPECT_EQ(at(640, 10), 0x0000FFu) << "red on top";
  EXPECT_EQ(at(640, 200), 0x00FF00u);
  EXPECT_EQ(at(640, 710), 0xFFFFFFu) << "white at the bottom";
}

// Each bad call fails with an error naming createScreenshot, logs its reason, and writes no file.
// Only the .png extension is accepted, an empty path is refused, and clear cannot be combined with
// a target file.
TEST_F(WindowCommandsTest, ScreenshotTargetsAndFlags) {
  TTempDir dir;
  DrawBands();
  struct Case {
    std::string call;
    const char* error;
  } cases[] = {
      {"createScreenshot('" + dir.File("x.jpg") + "')",
       "Screenshot can only be saved to a file with .png file extension."},
      {"createScreenshot('')", "'' is not a valid path."},
      {"createScreenshot('" + dir.File("y.png") + "', {flags=1, clear=true})",
       "When the flag 'clear' is specified the 'saveTo' Parameter is not allowed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    TLogCapture log;
    EXPECT_TRUE(FailsWith(Lua(c.call), "createScreenshot"));
    EXPECT_TRUE(log.Contains(kLogError, c.error)) << log.Dump();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("y.png")));
  // A folder that does not exist is not created: the call succeeds, the failure is logged.
  TLogCapture log;
  EXPECT_EQ(Lua("createScreenshot('" + dir.File("none/z.png") + "') return 1"), "1");
  EXPECT_TRUE(log.Contains(kLogError, "Saving screenshot failed.")) << log.Dump();

  // A screenshot over a file readable by its user alone stays so.
  {
    const std::string kept = dir.File("kept.png");
    std::ofstream(kept) << "an older shot";
    // The old file is made readable and writable by its owner only. After the shot it keeps
    // exactly those permissions, and its size over 100 bytes shows it was overwritten by an image.
    std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Lua("createScreenshot('" + kept + "') return 1"), "1");
    EXPECT_EQ(std::filesystem::status(kept).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_GT(std::filesystem::file_size(kept), 100u) << "the shot was not written";
  }

  // Without a file the frame is kept for the savegames until a clear.
  EXPECT_EQ(Lua("createScreenshot() return 1"), "1");
  // A call without a file keeps a 1280-pixel-wide picture in the renderer; clear with flags 1
  // frees it again.
  EXPECT_EQ(m_renderer->GetScreenPicture().GetBufferWidth(), 1280);
  EXPECT_NE(m_renderer->GetScreenPicture().GetPixels(), nullptr);
  m_renderer->GrabScreen(false);  // the engine's own capture leaves a kept picture alone
  EXPECT_NE(m_renderer->GetScreenPicture().GetPixels(), nullptr);
  EXPECT_EQ(Lua("createScreenshot({flags=1, clear=true}) return 1"), "1");
  EXPECT_EQ(m_renderer->GetScreenPicture().GetPixels(), nullptr);
  m_renderer->Present();
}

// Brightness is accepted from 0 to 200 and refused outside that range with a warning. A value read
// back may be one lower than the one set (53 reads 52, 59 reads 58, 105 reads 104), while 55, 100,
// 200 and 0 read back unchanged. After 0 is set, the window's own SDL brightness is 0, and the
// test ends by going back to 100.
TEST_F(WindowCommandsTest, BrightnessIsAPercentageOfTheGamma) {
  TLogCapture log;
  for (const char* value : {"201", "-1"}) {
    EXPECT_TRUE(FailsWith(Lua(std::string("setWindowBrightness(") + value + ")"), "setWindowBrightness"));
    EXPECT_TRUE(log.Contains(kLogWarning, "Window brightness is out of range.")) << log.Dump();
  }
  ASSERT_EQ(Lua("setWindowBrightness(55) return 1"), "1") << log.Dump();
  EXPECT_EQ(Lua("return getWindowBrightness()"), "55");
  struct Case {
    int set, read;
  } cases[] = {{53, 52}, {59, 58}, {105, 104}, {100, 100}, {200, 200}, {0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Lua("setWindowBrightness(" + std::to_string(c.set) + ") return getWindowBrightness()"),
              std::to_string(c.read))
        << c.set;
  }
  EXPECT_FLOAT_EQ(SDL_GetWindowBrightness(m_window), 0.0f);
  EXPECT_EQ(Lua("setWindowBrightness(100) return 1"), "1");
}

// An empty title leaves the title unchanged, and a UTF-8 title is set as given. getWindowMode
// answers false in a window and true in full screen. A size set while in full screen is ignored,
// and going back to a window restores the 640 x 480 set before.
TEST_F(WindowCommandsTest, TitleSizeAndMode) {
  EXPECT_EQ(Lua("setWindowTitle('Harbour Tales') return 1"), "1");
  EXPECT_STREQ(SDL_GetWindowTitle(m_window), "Harbour Tales");
  EXPECT_EQ(Lua("setWindowTitle('') return 1"), "1");
  EXPECT_STREQ(SDL_GetWindowTitle(m_window), "Harbour Tales") << "an empty title keeps the old one";
  EXPECT_EQ(Lua("setWindowTitle('Ära') return 1"), "1");
  EXPECT_STREQ(SDL_GetWindowTitle(m_window), "Ära");

  EXPECT_EQ(Lua("return getWindowMode()"), "false");
  EXPECT_EQ(Lua("setWindowSize({x=640, y=480}) return 1"), "1");
  int w = 0, h = 0;
  SDL_GetWindowSize(m_window, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(Lua("toggleWindowMode() return getWindowMode()"), "true");
  EXPECT_EQ(Lua("setWindowSize({x=800, y=600}) return 1"), "1");  // nothing happens in full screen
  EXPECT_EQ(Lua("toggleWindowMode() return getWindowMode()"), "false");
  SDL_GetWindowSize(m_window, &w, &h);
  EXPECT_EQ(w, 640) << "back at the earlier windowed size";
  EXPECT_EQ(h, 480);
}

TEST_F(WindowCommandsTest, GetCursorPosAnswersTheGamePosition) {
  EXPECT_EQ(Lua("local p = getCursorPos() return p.x .. ',' .. p.y"), "0,0");
  // The dispatched position comes back as is, even though 400 lies beyond the 360 game rows.
  m_control->DispatchMouseEvent(1, TPoint{200, 400});
  EXPECT_EQ(Lua("local p = getCursorPos() return p.x .. ',' .. p.y"), "200,400");
}

}  // namespace

// A created event is handled by the next main-loop pass like a device event.
TEST(CreateEventTest, AWheelEventReachesTheScriptMouseHandlersNextFrame) {
  // With only SDL's event queue and no window, a created wheel-up event waits in the queue until
  // RunMainLoopIteration. It then reaches only the handler registered for its code, at (0, 0), as
  // no move came first. A created wheel-down event reaches onOther once. The game is shown
  // unscaled at (0, 0) in a 1280 x 720 area.
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  TTempDir home;
  setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
  auto* game = new THGameControl;
  ScriptingInit(game->GetKestrune(), L"", L"");
  lua_State* L = LuaGetState();
  ASSERT_NE(L, nullptr);
  RegisterGameControlCommands(L);
  TShellState& s = GetShellState();
  s.gameControl = game;
  s.running = true;
  s.windowShown = true;
  s.focus = true;
  s.gameResolution[0] = 1280;
  s.gameResolution[1] = 720;
  s.gameRect = TRect{0, 0, 1280, 720};
  // The main-loop state starts from its defaults, so the first iteration here begins fresh.
  GetMainLoopState() = TMainLoopState{};
  EXPECT_EQ(LuaEval(L, "codes = {} "
                       "function onWheel(code, pos) codes[#codes + 1] = code .. '@' .. pos.x .. ',' .. pos.y end "
                       "function onOther(code) others = (others or 0) + 1 end "
                       "registerEventHandler('mouseEvent', 'onWheel', {12}) "
                       "registerEventHandler('mouseEvent', 'onOther', {3, 13}) "
                       "return createEvent('eEvtMouseWheelUp')"),
            "true");
  EXPECT_EQ(LuaEval(L, "return #codes"), "0") << "nothing before the next frame";
  RunMainLoopIteration();
  EXPECT_EQ(LuaEval(L, "return table.concat(codes, ';')"), "12@0,0");
  EXPECT_EQ(LuaEval(L, "return others"), "nil");
  EXPECT_EQ(LuaEval(L, "return createEvent('eEvtMouseWheelDown')"), "true");
  RunMainLoopIteration();
  EXPECT_EQ(LuaEval(L, "return others"), "1");
  ScriptingClose();
  SetScriptMouseHandlerCaller(nullptr);
  s.gameControl = nullptr;
  // The test frees the database itself, after the game control.
  TKestrune* database = game->GetKestrune();
  delete game;
  delete database;
  SDL_Quit();
}
