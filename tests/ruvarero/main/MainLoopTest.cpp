// One pass of the main loop at a time, fed with pushed SDL events: the mouse-event codes that
// reach the script handlers and the game control, the mouse mapping and the quit pass.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StandardPaths.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "mmedialib/SoundInterface.h"
#include "platform/Clock.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/main/MainSDL.h"
#include "ruvarero/main/TestScript.h"
#include "tests/support/NoLeakCheck.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestUtil.h"

namespace {

std::vector<int> g_scriptCodes;
void RecordScriptCall(const std::wstring&, int code, const TPoint&) { g_scriptCodes.push_back(code); }

class TRecordingGame : public THGameControl {
 public:
  void OnMouseClick(const TPoint& p, int code) override { clicks.push_back(code), lastClick = p; }
  void OnMouseHolding(const TPoint&) override { ++holdings; }
  void OnKeyEvent(KeyEventType kind, const std::wstring&, int key, int) override {
    keys.push_back({kind, key});
    // A game's key handler that changes the hold time.
    if (keyHoldTime && kind == eEvtKeyDown)
      GetKestrune()->GetGameObject().SetInt(TGameXML::GameHoldTime, *keyHoldTime, TWriteMode::kNotifyOnChange);
  }
  // Slot 9 fails, as a missing savegame would.
  bool SaveGame(int slot) override {
    savegames.push_back("save " + std::to_string(slot) + " after " + std::to_string(clicks.size()) + " clicks");
    return slot != 9;
  }
  bool LoadGame(int slot) override {
    savegames.push_back("load " + std::to_string(slot) + " after " + std::to_string(clicks.size()) + " clicks");
    return slot != 9;
  }
  std::vector<std::string> savegames;
  std::vector<int> clicks;
  TPoint lastClick;
  int holdings = 0;
  std::vector<std::pair<int, int>> keys;
  std::optional<int> keyHoldTime;
};

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    setenv("XDG_DATA_HOME", m_home.Path().c_str(), 1);
    // The config folder of a player without a game's names (a start-up test before may have set them).
    SetConfigDirNames(L"", L"", L"");
    SetUseLocalDir(false);
    g_scriptCodes.clear();
    SetScriptMouseHandlerCaller(&RecordScriptCall);
    m_game = new TRecordingGame;
    std::vector<int> all;
    for (int c = 2; c <= 13; ++c) all.push_back(c);
    m_game->AddMouseEventHandler(L"onMouse", all);
    TShellState& s = GetShellState();
    ConnectGameControl(m_game);
    s.running = true;
    s.windowShown = true;
    s.focus = true;
    s.gameResolution[0] = 1280;
    s.gameResolution[1] = 720;
    s.gameRect = TRect{0, 60, 1920, 1080};
    s.holdTime = 10000;
    GetMainLoopState() = TMainLoopState{};
    SDL_SetModState(KMOD_NONE);
    Pass();  // settles the click stopwatch
    g_scriptCodes.clear();
  }
  void TearDown() override {
    // A scripted test that stopped half-way leaves no script, frame clock or settings behind.
    ResetTestHooks();
    PlatformUseFrameClock(0);
    for (const char* v : {"KES_TEST_SCRIPT", "KES_TEST_FRAME_MS"}) unsetenv(v);
    SetScriptMouseHandlerCaller(nullptr);
    if (THGameControl* game = GetShellState().gameControl) {
      TKestrune* database = game->GetKestrune();
      delete game;
      delete database;
      GetShellState().gameControl = nullptr;
    }
    SDL_Quit();
  }

  static void Push(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = 0;
    SDL_PushEvent(&e);
  }
  static void Pass() { RunMainLoopIteration(); }

  // Clicks, double clicks and holds are timed by the game's clock, which only the test moves.
  TTestClock m_clock;
  TTempDir m_home;
  TRecordingGame* m_game = nullptr;
};

}  // namespace

TEST_F(MainLoopTest, PressAndReleaseInOnePassReachTheScriptsInOrder) {
  m_clock.Advance(460);  // no click in the last 450 ms
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  Pass();
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{eEvtMouseLeftButtonDown, eEvtMouseLeftButtonUp}));
}

// The player's first click is never half of a double click, however soon after start-up it comes
// (a scripted run's first click came within 450 ms of the process start on a fast machine).
TEST_F(MainLoopTest, TheFirstClickSoonAfterStartUpIsASingleClick) {
  m_clock.Advance(20);
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  Pass();
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  Pass();
  m_clock.Advance(20);
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  Pass();
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  Pass();
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{eEvtMouseLeftButtonDown, eEvtMouseLeftButtonUp,
                                             eEvtMouseLeftButtonDown, eEvtMouseLeftButtonDoubleClick}));
}

TEST_F(MainLoopTest, ThreeQuickClicksGiveUpDoubleDouble) {
  m_clock.Advance(460);  // no click in the last 450 ms
  for (int i = 0; i < 3; ++i) {
    Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    Pass();
    Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    Pass();
  }
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{3, 4, 3, 2, 3, 2}));
  EXPECT_EQ(m_game->clicks, (std::vector<int>{4, 2, 2}));  // presses reach only the scripts
}

TEST_F(MainLoopTest, HoldGivesHoldingOnceThenHold) {
  GetShellState().holdTime = 30;
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  Pass();
  m_clock.Advance(40);
  Pass();
  Pass();
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  Pass();
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{3, 6, 5}));
  EXPECT_EQ(m_game->holdings, 1);
  EXPECT_EQ(m_game->clicks, (std::vector<int>{5}));
}

// A game that changes its hold time (a script or an action part sets GameHoldTime) holds presses
// by the new time at once: a key handler's change counts for a release later in the same pass,
// and a negative time is taken as it is (every release is a hold, as with 0).
TEST_F(MainLoopTest, AHoldTimeTheGameChangesHoldsPressesAtOnce) {
  m_game->RegisterOnGame();
  TKesObjRef game = m_game->GetKestrune()->GetGameObject();
  ASSERT_FALSE(game.IsInvalid());
  game.SetInt(TGameXML::GameHoldTime, 30, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(m_game->GetHoldTime(), 30);
  EXPECT_EQ(GetShellState().holdTime, 30) << "at once, not after the next pass's update";
  g_scriptCodes.clear();
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  Pass();
  m_clock.Advance(40);
  Pass();
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  Pass();
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{3, 6, 5})) << "held past the game's 30 ms";
  EXPECT_EQ(m_game->holdings, 1);

  // A key whose handler sets the hold time, then a click, all in one pass.
  game.SetInt(TGameXML::GameHoldTime, 10000, TWriteMode::kNotifyOnChange);
  m_clock.Advance(1000);  // no double click
  m_game->keyHoldTime = -5;
  g_scriptCodes.clear();
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_h;
  SDL_PushEvent(&key);
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  Pass();
  EXPECT_EQ(GetShellState().holdTime, -5);
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{3, 5})) << "the release of the same pass is a hold";
}

TEST_F(MainLoopTest, HoldTimeZeroMakesEveryReleaseAHold) {
  GetShellState().holdTime = 0;
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  Pass();
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  Pass();
  // The holding event of the press pass is dispatched before that pass's pending press code.
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{6, 3, 5}));
}

TEST_F(MainLoopTest, CtrlLeftIsARightClick) {
  GetShellState().holdTime = 0;
  SDL_SetModState(KMOD_LCTRL);
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
  Pass();
  SDL_SetModState(KMOD_NONE);
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);  // measured from the last plain left press: a hold
  Pass();
  Pass();
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{8, 5}));  // no holding event: left held was never set
  SDL_SetModState(KMOD_LCTRL);
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
  Pass();
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(g_scriptCodes.back(), eEvtMouseRightButtonUp);
}

TEST_F(MainLoopTest, OtherButtonsAndWheel) {
  const std::pair<Uint8, int> buttons[] = {{SDL_BUTTON_RIGHT, 8}, {SDL_BUTTON_MIDDLE, 10}};
  for (auto [button, down] : buttons) {
    Push(SDL_MOUSEBUTTONDOWN, button);
    Pass();
    Push(SDL_MOUSEBUTTONUP, button);
    Pass();
    EXPECT_EQ(g_scriptCodes, (std::vector<int>{down, down + 1}));
    g_scriptCodes.clear();
  }
  for (int y : {1, -2, 0}) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    SDL_PushEvent(&e);
    Pass();
  }
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{12, 13}));
  SDL_Event touch{};
  touch.type = SDL_MOUSEBUTTONDOWN;
  touch.button.button = SDL_BUTTON_LEFT;
  touch.button.which = SDL_TOUCH_MOUSEID;
  SDL_PushEvent(&touch);
  Pass();
  EXPECT_EQ(g_scriptCodes.size(), 2u);  // touch emulation is ignored
}

TEST_F(MainLoopTest, IgnoreFlagDropsThePendingCode) {
  m_game->SetIgnoreMouseEventFlag();
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
  Pass();
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
  Pass();
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{9}));
}

TEST_F(MainLoopTest, MouseIsMappedIntoTheGameRectangle) {
  struct Case {
    int x, y, gx, gy;
  } cases[] = {{960, 600, 640, 360}, {960, 30, 640, 0}, {1919, 1139, 1279, 719}, {-5, 2000, 0, 719}};
  for (const auto& c : cases) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = c.x;
    e.motion.y = c.y;
    SDL_PushEvent(&e);
    Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
    Pass();
    EXPECT_EQ(m_game->lastClick.x, c.gx) << c.x << "," << c.y;
    EXPECT_EQ(m_game->lastClick.y, c.gy) << c.x << "," << c.y;
  }
}

TEST_F(MainLoopTest, AltReturnIsStillAKeyForTheGame) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_RETURN;
  e.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&e);
  Pass();
  ASSERT_EQ(m_game->keys.size(), 1u);
  EXPECT_EQ(m_game->keys[0], (std::pair<int, int>{eEvtKeyDown, SDLK_RETURN}));
}

TEST_F(MainLoopTest, FocusLossMutesTheSoundSystem) {
  auto focus = [&](Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
    Pass();
  };
  focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(m_game->GetSoundInterface()->IsMuted());
  focus(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_FALSE(m_game->GetSoundInterface()->IsMuted());
}

TEST_F(MainLoopTest, QuitRequestShutsDownAndWritesTheVolumes) {
  m_game->SetVolumes(11, 22, 33, 44, 55);
  m_game->RequestQuit();
  Pass();
  EXPECT_FALSE(GetShellState().running);
  EXPECT_EQ(GetShellState().gameControl, nullptr);
  auto bytes = ReadAllBytes(m_home.File("KestruneStudio/config.ini"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "MusicVolume = 11\r\nSoundVolume = 22\r\nSpeechVolume = 33\r\nMovieVolume = 44\r\nGlobalVolume = 55\r\n");
}

TEST_F(MainLoopTest, ScriptedClicksTakeTheRoadOfRealInput) {
  // 100 ms per pass: the first click comes long after the fixture's last one, the double click's
  // halves 200 ms apart, the hold released one pass after the 300 ms hold time was reached.
  GetShellState().holdTime = 300;
  const std::string script =
      "10 click 300 200\n30 click 10 10 double\n50 click 50 60 hold\n60 click 640 360 right\n";
  WriteAllBytes(m_home.File("script.txt"), std::vector<uint8_t>(script.begin(), script.end()));
  setenv("KES_TEST_SCRIPT", m_home.File("script.txt").c_str(), 1);
  setenv("KES_TEST_FRAME_MS", "100", 1);
  const bool ready = SetupTestHooks();
  unsetenv("KES_TEST_SCRIPT");
  unsetenv("KES_TEST_FRAME_MS");
  ASSERT_TRUE(ready);
  for (int pass = 0; pass < 70; ++pass) Pass();
  ResetTestHooks();
  PlatformUseFrameClock(0);
  EXPECT_EQ(g_scriptCodes, (std::vector<int>{3, 4, 3, 4, 3, 2, 3, 6, 5, 8, 9}));
  EXPECT_EQ(m_game->clicks, (std::vector<int>{4, 4, 2, 5, 9}));
  EXPECT_EQ(m_game->holdings, 1);
  EXPECT_EQ(m_game->lastClick.x, 640);
  EXPECT_EQ(m_game->lastClick.y, 360);
}

TEST_F(MainLoopTest, ScriptedSavesAndLoadsReachTheGameControlBeforeThePassInput) {
  // The click of pass 10 is released (and reaches the game) in pass 11, after that pass's save;
  // the load of pass 12 comes after it.
  const std::string script = "10 click 300 200\n11 save 4\n12 load 4\n13 load 9\n14 save 9\n";
  WriteAllBytes(m_home.File("script.txt"), std::vector<uint8_t>(script.begin(), script.end()));
  setenv("KES_TEST_SCRIPT", m_home.File("script.txt").c_str(), 1);
  const bool ready = SetupTestHooks();
  unsetenv("KES_TEST_SCRIPT");
  ASSERT_TRUE(ready);
  TLogCapture capture;
  for (int pass = 0; pass < 16; ++pass) Pass();
  ResetTestHooks();
  EXPECT_EQ(m_game->savegames, (std::vector<std::string>{"save 4 after 0 clicks", "load 4 after 1 clicks",
                                                         "load 9 after 1 clicks", "save 9 after 1 clicks"}));
  EXPECT_TRUE(capture.Contains(kLogMessage, "Test hook: saved slot 4"));
  EXPECT_TRUE(capture.Contains(kLogMessage, "Test hook: loaded slot 4"));
  EXPECT_TRUE(capture.Contains(kLogError, "The test script's load of slot 9 failed"));
  EXPECT_TRUE(capture.Contains(kLogError, "The test script's save of slot 9 failed"));
  EXPECT_EQ(capture.Count(kLogError), 2u) << capture.Dump();
}

TEST_F(MainLoopTest, ScriptedRunTakesOnlyTheScriptsMouseAndKeepsTheFocus) {
  // What the display sends on its own (its pointer entering the window when another window goes
  // away, a focus change) must not reach a scripted run; once the script is gone it does again.
  auto real = [](bool wheel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 1500;
    e.motion.y = 900;
    SDL_PushEvent(&e);
    Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
    if (wheel) {
      e = SDL_Event{};
      e.type = SDL_MOUSEWHEEL;
      e.wheel.y = 1;
      SDL_PushEvent(&e);
    }
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
  };
  // 100 ms per pass: the click comes long after the fixture's last one.
  const std::string script = "2 move 100 100\n10 click 200 200\n";
  WriteAllBytes(m_home.File("script.txt"), std::vector<uint8_t>(script.begin(), script.end()));
  setenv("KES_TEST_SCRIPT", m_home.File("script.txt").c_str(), 1);
  setenv("KES_TEST_FRAME_MS", "100", 1);
  const bool ready = SetupTestHooks();
  unsetenv("KES_TEST_SCRIPT");
  unsetenv("KES_TEST_FRAME_MS");
  ASSERT_TRUE(ready);
  for (int pass = 0; pass < 14; ++pass) {
    if (pass == 3 || pass == 11) real(pass == 3);
    Pass();
    if (pass == 3) {
      EXPECT_EQ(GetMainLoopState().mousePosition.x, 100);
      EXPECT_EQ(GetMainLoopState().mousePosition.y, 100);
    }
  }
  ResetTestHooks();
  PlatformUseFrameClock(0);
  EXPECT_EQ(m_game->clicks, (std::vector<int>{eEvtMouseLeftButtonUp}));
  EXPECT_EQ(m_game->lastClick.x, 200);
  EXPECT_EQ(m_game->lastClick.y, 200);
  EXPECT_TRUE(GetShellState().focus);
  EXPECT_FALSE(m_game->GetSoundInterface()->IsMuted());

  real(false);
  Pass();
  EXPECT_EQ(m_game->clicks, (std::vector<int>{eEvtMouseLeftButtonUp, eEvtMouseRightButtonUp}));
  EXPECT_EQ(m_game->lastClick.x, 1000);
  EXPECT_EQ(m_game->lastClick.y, 560);
  EXPECT_TRUE(m_game->GetSoundInterface()->IsMuted());
}
