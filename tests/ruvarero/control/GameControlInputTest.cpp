// The game control's input, scene view and devices on a small game made in code: keys, controller
// buttons and axes through the scripts' key handlers, the cut-scene skip and the key actions; mouse
// clicks under the interaction lock, the game-wide mouse actions, walks and interfaces under the
// cursor; scrolling to a point and after the scroll character; the interface layout around the
// scene view; switching the current character; and the master control's cursor control and
// loading display as the game control uses them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/ComposedFileManager.h"
#include "baselib/Signal.h"
#include "baselib/StandardPaths.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/LoadingControl.h"
#include "ruvarero/control/ProjectReader.h"
#include "ruvarero/control/devices/GameController.h"
#include "ruvarero/world/Scene.h"
#include "tests/support/GameControlFixture.h"
#include "tests/support/LuaEval.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// Every layout expectation in these tests is built from this picture size, since all interfaces,
// cursor frames and loading sprites show it: two stacked top interfaces reserve 2 x 21 = 42 rows,
// which leaves the scene view 480 - 42 = 438 rows starting at y 42.
constexpr int kPictureWidth = 29;  // tests/data/pictures/png_rgb24.png is 29 x 21
constexpr int kPictureHeight = 21;

std::string Picture() {
  // The path is made absolute against the working directory at the time of the call, so later
  // changes of the working directory do not change where the sprites point; TearDown puts the
  // directory back as well.
  return std::filesystem::absolute(TestDataPath("pictures/png_rgb24.png")).string();
}

TSprite PictureSprite() {
  // A new sprite is made on each call, so every interface, cursor frame and loading field gets its
  // own sprite with the same picture path.
  TSprite sprite;
  sprite.SetPath(TUtf8String(Picture().c_str()));
  return sprite;
}

// An action whose one part runs a line of Lua.
TKesObjRef LuaAction(TKestrune& db, const char* name, int executionType, const wchar_t* lua) {
  // The action goes into the game's action list, and its execution type chooses what starts it. In
  // this file the types are key codes (32 for space, 27 for Escape), 10032 for space on key up,
  // 1000001, which GetControllerKeyCode gives for controller button 0, and 5 on each action that
  // the reader then links into a game or interface slot.
  TKesObjRef action = Make(db, eActions, db.GetGameObject(), TGameXML::GameActions, name);
  // The reader writes silently while it builds the database; the tests write with kNotifyOnChange
  // where a change must lay out or scroll again at once.
  action.SetInt(TGameXML::ActionExecutionType, executionType, TWriteMode::kSilent);
  TKesObjRef part = db.CreateObject(eActionParts, action, TGameXML::ActionActionParts);
  part.SetInt(TGameXML::ActionPartCommand, 138, TWriteMode::kSilent);
  part.SetString(TGameXML::ActionPartString, lua, TWriteMode::kSilent);
  return action;
}

// The fixture and QuayReader share this state. QuayReader is a plain function handed to
// SetProjectLoader, so it cannot reach the fixture, and SetUp resets the state before each test.
struct TInputSpec {
  bool loadingScreen = false;
  // It stays -1 when the progress step never reached a game control. Any other value is the
  // visible width read right after the signal: the tests expect 0 without a loading object and 14
  // with one.
  int signalledStep = -1;  // the loading display's visible width seen at the progress signal
} g_input;

// A wide quay (the view scrolls over it), a tavern, a menu; Wren with two interfaces (a verb bar and
// a bag) and Odo with the bag and a map; key actions; the mouse actions; two cursors; a loading
// screen.
bool QuayReader(TKestrune& db, const std::wstring&, const std::wstring&, TLoadMode mode, TSignalSlot* slot) {
  // The reader runs in two passes that mode tells apart. Mode 0 wipes the database and sets up
  // only the resolution and the optional loading object. Any other mode builds the whole game
  // without clearing first.
  TKesObjRef game = db.GetGameObject();
  if (mode == 0) {
    // The game reference taken above is fetched again after ClearAll rather than reused.
    db.ClearAll();
    game = db.GetGameObject();
    game.SetPoint(TGameXML::GameWindowResolution, TPoint{640, 480}, TWriteMode::kSilent);
    // The loading object is made only when a test asks for it. Without it the display has no
    // picture, no music and no bar width, which the no-loading test checks.
    if (g_input.loadingScreen) {
      TKesObjRef loading = Make(db, eLoadings, game, TGameXML::GameLoading, "Loading");
      loading.SetSprite(TGameXML::LoadingSprite, PictureSprite(), TWriteMode::kSilent);
      loading.SetSprite(TGameXML::LoadingStatusSprite, PictureSprite(), TWriteMode::kSilent);
      loading.SetPath(TGameXML::LoadingMusic, "loading.ogg", TWriteMode::kSilent);
    }
    return true;
  }
  // When a slot is given, progress 6 of 12 is signalled before the game is built. With the 29-wide
  // status picture this traces to 29 / 12 x 6 = 14.5, which the loading test expects to read back
  // as 14.
  if (slot) {
    TSignal progress(kSignalLoadingProgress), reply(0);
    progress.values[0] = 6;
    progress.values[1] = 12;
    slot->OnSignal(progress, reply);
    // The slot may be some other signal receiver, so the visible width is read only when the cast
    // to TGameControl succeeds.
    if (auto* control = dynamic_cast<TGameControl*>(slot))
      g_input.signalledStep = control->GetLoadingControl()->GetVisiblePart().width;
  }
  game.SetPoint(TGameXML::GameWindowResolution, TPoint{640, 480}, TWriteMode::kSilent);
  // At this speed the scroll test covers 0.1 x 500 = 50 px in one 500 ms frame.
  game.SetInt(TGameXML::GameScrollSpeed, 100, TWriteMode::kSilent);  // 0.1 px per ms
  // A character within 100 px of the view's edge makes the view follow. Wren placed at x 600 in
  // the 640-wide view starts a scroll to the right.
  game.SetInt(TGameXML::GameHorizontalScrollDistance, 100, TWriteMode::kSilent);
  // The quay is the first scene and the one the wide-view tests scroll over. The tavern is where
  // Odo starts. The menu is flagged, so the view gets the whole screen there and does not scroll.
  TKesObjRef quay = Make(db, eScenes, game, TGameXML::GameSceneLinks, "Quay");
  TKesObjRef tavern = Make(db, eScenes, game, TGameXML::GameSceneLinks, "Tavern");
  TKesObjRef menu = Make(db, eScenes, game, TGameXML::GameSceneLinks, "Menu");
  menu.SetBool(TGameXML::SceneIsMenu, true, TWriteMode::kSilent);
  game.AddLink(TGameXML::GameFirstScene, quay, TLinkNotify::kQuiet);
  // The walkable area is the quay's lower strip, y 300 to 479 across the full 1280 width, with one
  // way chain along y 400. The clicks the tests make low on the screen fall inside it.
  TKesObjRef ways = db.CreateObject(eWaySystems, quay, TGameXML::SceneWaySystems);
  ways.SetPointList(TGameXML::WaySystemBorder, {{0, 300}, {1280, 300}, {1280, 479}, {0, 479}}, TWriteMode::kSilent);
  AddWayChain(db, ways, {TPoint{50, 400}, TPoint{1200, 400}});
  quay.AddLink(TGameXML::SceneCurrentWaySystem, ways, TLinkNotify::kQuiet);
  // The pier gives Wren her start on the quay and the bar gives Odo his start in the tavern, so
  // making Odo current has to change the scene.
  TKesObjRef pier = Make(db, eObjects, quay, TGameXML::SceneObjects, "Pier");
  pier.SetPoint(TGameXML::ObjectPosition, TPoint{100, 400}, TWriteMode::kSilent);
  pier.SetInt(TGameXML::ObjectDirection, -1, TWriteMode::kSilent);
  TKesObjRef bar = Make(db, eObjects, tavern, TGameXML::SceneObjects, "Bar");
  bar.SetPoint(TGameXML::ObjectPosition, TPoint{300, 350}, TWriteMode::kSilent);

  // Interfaces: all show the 29 x 21 picture.
  auto face = [&](const char* name, int displacement) {
    TKesObjRef f = Make(db, eInterfaces, game, TGameXML::GameInterfaces, name);
    f.SetSprite(TGameXML::InterfaceSprite, PictureSprite(), TWriteMode::kSilent);
    f.SetInt(TGameXML::InterfaceDisplacement, displacement, TWriteMode::kSilent);
    f.SetBool(TGameXML::InterfaceVisible, true, TWriteMode::kSilent);
    return f;
  };
  TKesObjRef verbs = face("Verbs", 0);
  TKesObjRef bag = face("Bag", 0);
  TKesObjRef map = face("Map", 4);
  // Walk is the verb bar's standard command. It is the command active at the start, so its cursor,
  // Arrow, is the one shown first.
  TKesObjRef walk = Make(db, eButtons, verbs, TGameXML::InterfaceButtons, "Walk");
  walk.SetInt(TGameXML::ButtonType, 3, TWriteMode::kSilent);
  verbs.AddLink(TGameXML::InterfaceStandardCommand, walk, TLinkNotify::kQuiet);
  TKesObjRef look = Make(db, eButtons, verbs, TGameXML::InterfaceButtons, "Look");
  look.SetInt(TGameXML::ButtonType, 1, TWriteMode::kSilent);

  // Wren is the first character and holds the verb bar and the bag. Odo holds the map and the bag.
  // The bag is therefore shared and stays shown across a switch, while the verb bar gives way to
  // the map.
  const char* names[] = {"Wren", "Odo"};
  const TKesObjRef starts[] = {pier, bar};
  for (int i = 0; i < 2; ++i) {
    TKesObjRef c = AddWalkingCharacter(db, names[i], starts[i]);
    if (i == 0) {
      c.AddLink(TGameXML::CharacterInterfaces, verbs, TLinkNotify::kQuiet);
      c.AddLink(TGameXML::CharacterInterfaces, bag, TLinkNotify::kQuiet);
      game.AddLink(TGameXML::GameFirstCharacter, c, TLinkNotify::kQuiet);
    } else {
      c.AddLink(TGameXML::CharacterInterfaces, map, TLinkNotify::kQuiet);
      c.AddLink(TGameXML::CharacterInterfaces, bag, TLinkNotify::kQuiet);
    }
  }

  // Key actions: space down, space up (skips texts), the letter k; mouse actions.
  LuaAction(db, "SpaceDown", 32, L"space = (space or 0) + 1");
  // Type 10032 starts this action when space is released. The restricted-mode test checks that
  // this is the action that may start over an active text, and it gets a second part besides its
  // Lua line.
  TKesObjRef skip = LuaAction(db, "SpaceUp", 10032, L"skipped = (skipped or 0) + 1");
  TKesObjRef skipPart = db.CreateObject(eActionParts, skip, TGameXML::ActionActionParts);
  skipPart.SetInt(TGameXML::ActionPartCommand, 107, TWriteMode::kSilent);
  // Escape has its own counting action. The cut-scene test uses it to show that Escape during a
  // cut-scene skips the cut-scene without running this action.
  LuaAction(db, "Escape", 27, L"escape = (escape or 0) + 1");
  LuaAction(db, "PadA", 1000001, L"padA = (padA or 0) + 1");
  // Each action counts its runs in a Lua global. Lua("left") therefore reads "nil" until the
  // action has run, and after that the number of runs.
  game.AddLink(TGameXML::GameLeftClickAction, LuaAction(db, "Left", 5, L"left = (left or 0) + 1"), TLinkNotify::kQuiet);
  game.AddLink(TGameXML::GameRightClickAction, LuaAction(db, "Right", 5, L"right = (right or 0) + 1"),
               TLinkNotify::kQuiet);
  game.AddLink(TGameXML::GameMouseWheelUpAction, LuaAction(db, "Wheel", 5, L"wheel = (wheel or 0) + 1"),
               TLinkNotify::kQuiet);
  game.AddLink(TGameXML::GameLeftHoldingAction, LuaAction(db, "Holding", 5, L"holding = (holding or 0) + 1"),
               TLinkNotify::kQuiet);
  // The verb bar's leave action runs when the cursor goes from the verb bar to somewhere else. In
  // the interface test it runs once for each time the cursor leaves.
  verbs.AddLink(TGameXML::InterfaceLeaveAction, LuaAction(db, "LeaveVerbs", 5, L"leftVerbs = (leftVerbs or 0) + 1"),
                TLinkNotify::kQuiet);
  // This active text has no owner. The tests link it as the current text and toggle TextActive to
  // switch text skipping on and off.
  Make(db, eActiveTexts, TKesObjRef(), -1, "Hello");

  // Cursors: Arrow for the walk command, Eye for look.
  auto cursor = [&](const char* name, TKesObjRef command) {
    TKesObjRef c = Make(db, eCursors, game, TGameXML::GameCursors, name);
    for (TFieldId field : {TGameXML::CursorActiveAnimation, TGameXML::CursorInactiveAnimation}) {
      TKesObjRef animation = db.CreateObject(eAnimations, c, field);
      animation.SetSpriteList(TGameXML::AnimationSprites, TSpriteVector{PictureSprite()}, TWriteMode::kSilent);
    }
    command.AddLink(TGameXML::ButtonCursor, c, TLinkNotify::kQuiet);
    return c;
  };
  cursor("Arrow", walk);
  cursor("Eye", look);
  return true;
}

// This game control plays sound through a recording interface, so the loading test can read which
// music was started. The const_cast lets the const getter hand out the member.
class TInputGameControl : public THGameControl {
 public:
  TSoundInterface* GetSoundInterface() const override { return const_cast<TRecordingSound*>(&sound); }
  TRecordingSound sound;
};

class GameControlInputTest : public ::testing::Test {
 protected:
  // The loader is registered before any test loads, so PreLoad and LoadAndInitGame build the quay
  // through QuayReader instead of parsing the file.
  void SetUp() override {
    m_cwd = std::filesystem::current_path();
    g_input = TInputSpec{};
    SetProjectLoader(&QuayReader);
  }
  void TearDown() override {
    // Teardown runs in reverse: the game control is destroyed before the loader is unregistered
    // and the file manager is shut down, and the working directory saved in SetUp is restored
    // last.
    m_game.reset();
    SetProjectLoader(nullptr);
    TComposedFileManager::Shutdown();
    std::filesystem::current_path(m_cwd);
  }
  bool Load(bool withLoadingScreen = false) {
    // Each load gets a fresh owned game control. The one-byte file only has to exist, because
    // QuayReader ignores the name and password it is given. The steps run in order (pre-load,
    // load, registration, first scene), and any failing step makes Load return false.
    m_game = std::make_unique<TOwnedGameControl<TInputGameControl>>();
    WriteAllBytes(m_dir.File("quay.ked"), {1});
    std::wstring file = FromUtf8(m_dir.File("quay.ked")), password;
    if (!Control().PreLoad(file, password, withLoadingScreen)) return false;
    if (!Control().LoadAndInitGame(file, password, L"", withLoadingScreen)) return false;
    Control().RegisterOnGame();
    Control().ShowCurrentScene();
    return true;
  }
  // Loads and gives the quay its width: 1280 x 480 behind a 640-wide view.
  void LoadWide() {
    // The quay gets 1280 x 480 content after loading, which leaves 1280 - 640 = 640 pixels to
    // scroll. The interfaces are then laid out again around the resized view.
    ASSERT_TRUE(Load());
    View()->SetContentSize(1280, 480);
    Control().LayoutInterfaces();
  }
  TInputGameControl& Control() { return *m_game->owner; }
  TKestrune& Db() { return *Control().GetKestrune(); }
  TKesObjRef Game() { return Db().GetGameObject(); }
  // The current scene's view, from which the layout and scroll checks read positions and sizes.
  TGScene* View() { return Control().GetCurrentScene(); }
  // FindCharacter maps Wren's database object to her live character in the running game.
  TGCharacter* Wren() { return Control().FindCharacter(Find(Db(), L"Wren", eCharacters)); }
  // Reads a Lua expression back as a string. An unset global reads "nil", and the counting checks
  // rely on that.
  std::string Lua(const std::string& chunk) { return LuaEval(LuaGetState(), "return " + chunk); }
  void Frame(int ms) {
    // The test clock moves before the update, so the update sees the elapsed time; the scroll
    // tests depend on the exact amount.
    m_clock.Advance(ms);
    Control().Update();
  }
  // A key event with an empty name and no modifiers, as the script handlers receive it.
  void Key(KeyEventType kind, int code) { Control().OnKeyEvent(kind, L"", code, 0); }

  TTestClock m_clock;
  std::unique_ptr<TOwnedGameControl<TInputGameControl>> m_game;
  TTempDir m_dir;
  std::filesystem::path m_cwd;
};

}  // namespace

// ---- keys and controllers ----

TEST(ControllerCodes, ButtonsAndAxesHaveTheirCodesAndNames) {
  // Controller buttons 0 to 14 map to 1000001 to 1000015, which is how a key action of type
  // 1000001 binds button 0. Anything outside that range gives -1. Axes 0 to 5 have names and axis
  // 6 has none.
  EXPECT_EQ(TGameControl::GetControllerKeyCode(0), 1000001);
  EXPECT_EQ(TGameControl::GetControllerKeyCode(14), 1000015);
  EXPECT_EQ(TGameControl::GetControllerKeyCode(15), -1);
  EXPECT_EQ(TGameControl::GetControllerKeyCode(-1), -1);
  EXPECT_EQ(TGameControl::GetControllerAxisName(0), L"LEFTX");
  EXPECT_EQ(TGameControl::GetControllerAxisName(3), L"RIGHTY");
  EXPECT_EQ(TGameControl::GetControllerAxisName(5), L"TRIGGERRIGHT");
  EXPECT_EQ(TGameControl::GetControllerAxisName(6), L"");
}

TEST_F(GameControlInputTest, KeyHandlersSeeTheEventFirstAndMayConsumeIt) {
  ASSERT_TRUE(Load());
  // The first handler returns the global consume, so setting consume to true later makes it
  // consume every event. The second handler only records that it ran and never consumes.
  LuaDoString(
      L"seen = '' function first(kind, name, code, mods) seen = seen .. kind .. ':' .. name .. ':' .. code .. ':' .. "
      L"mods .. ';' return consume == true end function second() seen = seen .. 'second;' return false end");
  // Handlers are called in the order they were added, as the seen string shows.
  Control().AddKeyEventHandler(L"first");
  Control().AddKeyEventHandler(L"second");
  // Not consumed: both handlers, then the key action.
  Control().OnKeyEvent(eEvtKeyDown, L"", 32, 0x10001);
  // The frame runs the key action, after which space reads 1.
  Frame(16);
  // The modifier value 0x10001 reaches the handler as 1, a key down arrives as kind 1 and a text
  // input as kind 3, as the expected strings show.
  EXPECT_EQ(Lua("seen"), "1:Space:32:1;second;");
  EXPECT_EQ(Lua("space"), "1");
  // A text input hands its text; the axis its name.
  LuaDoString(L"seen = ''");
  Control().OnKeyEvent(eEvtKeyTextInput, L"ä", 0, 0);
  EXPECT_EQ(Lua("seen"), "3:ä:0:0;second;");
  // Consumed: the second handler and the key action see nothing, Escape stops before the cut-scene.
  LuaDoString(L"seen = '' consume = true");
  // Linking any action into GameCutsceneAction marks a cut-scene as running. The link surviving
  // shows that the consumed Escape never reached the cut-scene skip.
  Game().AddLink(TGameXML::GameCutsceneAction, Find(Db(), L"Left", eActions), TLinkNotify::kQuiet);
  Key(eEvtKeyDown, 27);
  EXPECT_EQ(Lua("seen"), "1:Escape:27:0;");
  EXPECT_FALSE(Game().GetLink(TGameXML::GameCutsceneAction).IsInvalid()) << "the script consumed Escape";
}

TEST_F(GameControlInputTest, ControllerEventsBecomeKeyEvents) {
  ASSERT_TRUE(Load());
  LuaDoString(L"seen = '' function onKey(kind, name, code, mods) seen = seen .. kind .. ':' .. name .. ':' .. code .. "
              L"':' .. mods .. ';' return false end");
  Control().AddKeyEventHandler(L"onKey");
  // Axis values become a percent of full deflection: 16384 gives 50, and the extremes 32767 and
  // -32768 give 100 and -100. The third argument of OnControllerAxis arrives as the modifiers (7
  // here), and kind 6 marks an axis event.
  struct Case {
    int value;
    const char* percent;
  } cases[] = {{16384, "50"}, {-16384, "-50"}, {32767, "100"}, {-32768, "-100"}, {0, "0"}};
  for (const Case& c : cases) {
    LuaDoString(L"seen = ''");
    Control().OnControllerAxis(1, c.value, 7);
    EXPECT_EQ(Lua("seen"), std::string("6:LEFTY:") + c.percent + ":7;") << c.value;
  }
  LuaDoString(L"seen = ''");
  Control().OnControllerAxis(6, 16384, 7);
  EXPECT_EQ(Lua("seen"), "") << "axis 6 is not dispatched";
  // A button: the handler gets SDL's name of the key code; button A runs its key action.
  Control().OnControllerButtonDown(0, 3);
  Frame(16);
  EXPECT_EQ(Lua("padA"), "1");
  Control().OnControllerButtonUp(0, 3);
  Frame(16);
  EXPECT_EQ(Lua("padA"), "1") << "bound to the press only";
  EXPECT_NE(Lua("seen").find(":1000001:3;"), std::string::npos) << Lua("seen");
}

TEST_F(GameControlInputTest, EscapeSkipsACutSceneOnKeyDownOnly) {
  ASSERT_TRUE(Load());
  const TKesObjRef cutscene = Find(Db(), L"Left", eActions);
  // Linking an action into GameCutsceneAction is what marks a cut-scene as running in this test.
  Game().AddLink(TGameXML::GameCutsceneAction, cutscene, TLinkNotify::kQuiet);
  // Key up: restricted mode, the Escape action does not run and the cut-scene goes on.
  Key(eEvtKeyUp, 27);
  Frame(16);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCutsceneAction) == cutscene);
  EXPECT_EQ(Lua("escape"), "nil");
  // Other keys run nothing while a cut-scene runs.
  Key(eEvtKeyDown, 32);
  Frame(16);
  EXPECT_EQ(Lua("space"), "nil");
  // Escape pressed down clears the cut-scene link at once, before any frame runs.
  Key(eEvtKeyDown, 27);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCutsceneAction).IsInvalid()) << "skipped";
  Frame(16);
  EXPECT_EQ(Lua("escape"), "nil") << "the skip is all that Escape did";
}

TEST_F(GameControlInputTest, RestrictedModeRunsOnlyTextSkippingActionsOverAnActiveText) {
  ASSERT_TRUE(Load());
  TKesObjRef game = Game();
  TKesObjRef text = Find(Db(), L"Hello", eActiveTexts);
  // Whether the key started its action (the actions themselves wait while a text is shown).
  auto started = [&](KeyEventType kind, const wchar_t* action) {
    // The running list is cleared first, so each check sees only what this one key press started.
    TGAction::ClearRunningActions();
    Key(kind, 32);
    const TKesObjRef wanted = Find(Db(), action, eActions);
    for (THAction* entry : TGAction::GetRunningActionList())
      if (TGAction::GetAction(entry) == wanted) return true;
    return false;
  };
  // The tests call the hidden-cursor state restricted mode. With GameAlwaysAllowSkipText set, a
  // text-skipping key action may still start there, but only while a text is shown.
  game.SetBool(TGameXML::GameHideCursor, true, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameAlwaysAllowSkipText, true, TWriteMode::kSilent);
  EXPECT_FALSE(started(eEvtKeyDown, L"SpaceDown")) << "does not skip texts: never while the cursor is hidden";
  EXPECT_FALSE(started(eEvtKeyUp, L"SpaceUp")) << "skips texts, but no text is shown";
  // An active text needs both the current-text link and TextActive. From here on, the SpaceUp
  // action counts as skipping a shown text.
  game.AddLink(TGameXML::GameCurrentText, text, TLinkNotify::kQuiet);
  text.SetBool(TGameXML::TextActive, true, TWriteMode::kSilent);
  EXPECT_FALSE(started(eEvtKeyDown, L"SpaceDown"));
  EXPECT_TRUE(started(eEvtKeyUp, L"SpaceUp"));
  game.SetBool(TGameXML::GameAlwaysAllowSkipText, false, TWriteMode::kSilent);
  EXPECT_FALSE(started(eEvtKeyUp, L"SpaceUp")) << "only with GameAlwaysAllowSkipText";
  // Normal mode: an active text holds back the actions that do not skip it.
  game.SetBool(TGameXML::GameHideCursor, false, TWriteMode::kSilent);
  EXPECT_FALSE(started(eEvtKeyDown, L"SpaceDown"));
  EXPECT_TRUE(started(eEvtKeyUp, L"SpaceUp"));
  text.SetBool(TGameXML::TextActive, false, TWriteMode::kSilent);
  // With the text inactive, the action that does not skip texts starts again.
  EXPECT_TRUE(started(eEvtKeyDown, L"SpaceDown"));
  // The running list is cleared so that no started action outlives this test.
  TGAction::ClearRunningActions();
}

// ---- the mouse ----

TEST_F(GameControlInputTest, TheInteractionLockFollowsTheAnimationState) {
  ASSERT_TRUE(Load());
  // By lock value: 0 and 3 block none of the states tried, 1 blocks state 4 only, and 2 blocks
  // states 4 and 5. State 3 is never blocked.
  TGCharacter* wren = Wren();
  struct Case {
    int lock, state;
    bool blocked;
  } cases[] = {{0, 4, false}, {0, 5, false}, {1, 4, true},  {1, 5, false}, {1, 3, false},
               {2, 4, true},  {2, 5, true},  {2, 3, false}, {3, 4, false}, {3, 5, false}};
  // Counts the clicks that got through so far; after each frame the left counter must match it.
  int expected = 0;
  for (const Case& c : cases) {
    Game().SetInt(TGameXML::GameDisableInteractionDuringAnim, c.lock, TWriteMode::kSilent);
    wren->SetInt(TGameXML::CharacterAnimState, c.state, TWriteMode::kSilent);
    Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{400, 200});
    // The state is reset before the frame runs. So the lock is decided when the click is
    // dispatched, not when the action runs.
    wren->SetInt(TGameXML::CharacterAnimState, 0, TWriteMode::kSilent);
    Frame(16);
    if (!c.blocked) ++expected;
    EXPECT_EQ(Lua("left"), expected == 0 ? "nil" : std::to_string(expected)) << c.lock << " " << c.state;
  }
}

TEST_F(GameControlInputTest, ClicksStartTheGameActionsAndWalkOnlyWhereAllowed) {
  ASSERT_TRUE(Load());
  TGCharacter* wren = Wren();
  // The wheel starts its action and never walks.
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{500, 400});
  Control().DispatchMouseEvent(eEvtMouseWheelUp, TPoint{500, 400});
  Frame(16);
  EXPECT_EQ(Lua("wheel"), "1");
  EXPECT_NE(wren->GetState(), kCharacterWalking);
  // The right button walks only with GameRightClickBehaviour 1.
  Control().DispatchMouseEvent(eEvtMouseRightButtonUp, TPoint{500, 400});
  Frame(16);
  EXPECT_EQ(Lua("right"), "1");
  EXPECT_NE(wren->GetState(), kCharacterWalking);
  // Behaviour 1 makes the right click walk as well, and the walk starts within the dispatch,
  // before any frame.
  Game().SetInt(TGameXML::GameRightClickBehaviour, 1, TWriteMode::kSilent);
  Control().DispatchMouseEvent(eEvtMouseRightButtonUp, TPoint{500, 400});
  EXPECT_EQ(wren->GetState(), kCharacterWalking);
  // The click point in the scene's content (the view starts below the two top interfaces).
  EXPECT_EQ(View()->GetPosition().y, 2 * kPictureHeight);
  EXPECT_EQ(wren->GetPoint(TGameXML::CharacterDestination), View()->ToContentPosition(TPoint{500, 400}));
  // Holding starts the holding action, only while the cursor shows.
  Control().DispatchMouseEvent(eEvtMouseLeftButtonHolding, TPoint{500, 400});
  Control().GetCursorControl()->SetVisible(false);
  Control().DispatchMouseEvent(eEvtMouseLeftButtonHolding, TPoint{500, 400});
  Frame(16);
  EXPECT_EQ(Lua("holding"), "1");
}

TEST_F(GameControlInputTest, ARightClickWithAnItemInHandDropsTheItem) {
  ASSERT_TRUE(Load());
  TKesObjRef rope = Make(Db(), eObjects, Game(), TGameXML::GameItems, "Rope");
  rope.SetBool(TGameXML::ObjectIsItem, true, TWriteMode::kSilent);
  // Picking the item up makes it the cursor.
  Game().SetBool(TGameXML::GameUsedItemPicked, true, TWriteMode::kSilent);
  Game().AddLink(TGameXML::GameUsedItem, rope, TLinkNotify::kNotify);
  // Linking the used item may already set the item cursor. It is set by hand only if not, so the
  // test starts with an item in hand either way.
  if (!Control().GetCursorControl()->HasItemCursor()) Control().GetCursorControl()->SetItemCursor(rope);
  ASSERT_TRUE(Control().GetCursorControl()->HasItemCursor());
  // With an item in hand, the right click puts the item away instead of starting the right-click
  // action.
  Control().DispatchMouseEvent(eEvtMouseRightButtonUp, TPoint{500, 400});
  Frame(16);
  EXPECT_EQ(Lua("right"), "nil") << "the right-click action does not start";
  EXPECT_TRUE(Game().GetLink(TGameXML::GameUsedItem).IsInvalid()) << "the item is put away";
  EXPECT_FALSE(Control().GetCursorControl()->HasItemCursor());
}

TEST_F(GameControlInputTest, AHiddenCursorOnlySkipsTexts) {
  ASSERT_TRUE(Load());
  // The last mouse position stays at (-1, -1), its value before any move is recorded. This shows
  // the move updated the cursor and nothing else.
  Control().GetCursorControl()->SetVisible(false);
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{300, 100});
  EXPECT_EQ(Control().GetCursorControl()->GetCursorPosition(), (TPoint{300, 100})) << "the cursor still follows";
  EXPECT_EQ(Control().GetLastMousePosition(), (TPoint{-1, -1})) << "nothing else";
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{300, 100});
  Frame(16);
  EXPECT_EQ(Lua("left"), "nil");
}

TEST_F(GameControlInputTest, LeavingAnInterfaceStartsItsLeaveActionOnce) {
  ASSERT_TRUE(Load());
  // The verb bar at the top (0,0), the bag below it (0,21), each 29 x 21.
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{5, 5});
  ASSERT_EQ(Control().GetInterfacesUnderCursor().size(), 1u);
  EXPECT_TRUE(*Control().GetInterfacesUnderCursor()[0] == Find(Db(), L"Verbs", eInterfaces));
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{6, 6});
  Frame(16);
  EXPECT_EQ(Lua("leftVerbs"), "nil") << "staying inside starts nothing";
  // Two moves inside the bag after leaving the verb bar still start the leave action only once.
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{5, 30});
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{5, 31});
  Frame(16);
  EXPECT_EQ(Lua("leftVerbs"), "1");
  ASSERT_EQ(Control().GetInterfacesUnderCursor().size(), 1u);
  EXPECT_TRUE(*Control().GetInterfacesUnderCursor()[0] == Find(Db(), L"Bag", eInterfaces));
  // A click over an interface walks nobody.
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{5, 31});
  EXPECT_NE(Wren()->GetState(), kCharacterWalking);
  // Hidden interfaces are not under the cursor.
  Game().SetBool(TGameXML::GameHideInterfaces, true, TWriteMode::kSilent);
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{5, 5});
  EXPECT_TRUE(Control().GetInterfacesUnderCursor().empty());
}

TEST_F(GameControlInputTest, TheSceneMousePositionHookMovesTheClick) {
  ASSERT_TRUE(Load());
  // The hook receives the screen point as a table and returns the point the scene should use; here
  // it moves x by 100.
  LuaDoString(L"function shift(p) return {x = p.x + 100, y = p.y} end");
  Control().SetSceneMousePositionHook(L"shift");
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{300, 400});
  // The scene position takes the hooked value while the mouse position keeps the raw one, and
  // walking uses the scene position.
  EXPECT_EQ(Control().GetLastScenePosition(), (TPoint{400, 400}));
  EXPECT_EQ(Control().GetLastMousePosition(), (TPoint{300, 400}));
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{300, 400});
  EXPECT_EQ(Wren()->GetPoint(TGameXML::CharacterDestination), View()->ToContentPosition(TPoint{400, 400}));
}

TEST_F(GameControlInputTest, GetCursorPosAnswersTheScenePositionOfTheHook) {
  ASSERT_TRUE(Load());
  // getCursorPos reports the scene position, so it follows whatever hook is set; before any
  // movement it reads 0,0.
  const std::string cursor = "(function() local p = getCursorPos() return p.x .. ',' .. p.y end)()";
  EXPECT_EQ(Lua(cursor), "0,0") << "before the first movement";
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{300, 400});
  EXPECT_EQ(Lua(cursor), "300,400") << "without a hook the scene position is the mouse position";
  // A hook registered from Lua by name takes effect on the next move: the scene position becomes
  // (1, 2) while the mouse position stays raw.
  LuaDoString(L"function fixed(p) return {x = 1, y = 2} end registerHookFunction('sceneMousePosition', 'fixed')");
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{310, 405});
  EXPECT_EQ(Lua(cursor), "1,2");
  EXPECT_EQ(Control().GetMousePosition(), (TPoint{310, 405}));
}

TEST_F(GameControlInputTest, TheLeftStickWalksTheCurrentCharacter) {
  ASSERT_TRUE(Load());
  TGCharacter* wren = Wren();
  TGameController& pad = *Control().GetGameController();
  pad.SetCharacterMoveAxes(0, 0, 8000);
  // The stop mark is static on TGameController, so it is cleared before the test relies on it.
  TGameController::ClearStopMark();
  Control().WalkCurrentCharacterByStick();
  EXPECT_FALSE(wren->IsControllerWalk()) << "a resting stick does nothing";
  // Pushed right: speed 100 x 100 x size 100 x 0.03 / 30 / 100 = 10 px ahead.
  pad.SetCharacterMoveAxes(30000, 0, 8000);
  // A cut-scene blocks the stick walk even with the stick pushed. The link is cleared again before
  // the real walk.
  Game().AddLink(TGameXML::GameCutsceneAction, Find(Db(), L"Left", eActions), TLinkNotify::kQuiet);
  Control().WalkCurrentCharacterByStick();
  EXPECT_FALSE(wren->IsControllerWalk()) << "not during a cut-scene";
  Game().ClearLink(TGameXML::GameCutsceneAction, TLinkNotify::kQuiet);
  // Wren starts facing 270, so a reading of 0 afterwards shows that the stick turned her to the
  // right.
  ASSERT_EQ(wren->GetInt(TGameXML::CharacterDirection), 270);
  Control().WalkCurrentCharacterByStick();
  EXPECT_EQ(wren->GetInt(TGameXML::CharacterDirection) % 360, 0) << "the character goes (or at least turns) right";
  // Back in the dead zone: the stop mark stops the walk at the character's own position, once.
  pad.SetCharacterMoveAxes(100, 0, 8000);
  ASSERT_TRUE(TGameController::HasStopMark());
  Control().WalkCurrentCharacterByStick();
  EXPECT_FALSE(TGameController::HasStopMark());
  EXPECT_EQ(wren->GetPoint(TGameXML::CharacterDestination), wren->GetPoint(TGameXML::CharacterPosition));
}

TEST(StickWalk, TheTargetScalesWithSpeedAndSize) {
  // Target = position + speed x axis x size x 0.03 / 30 / 100, for each axis on its own. The first
  // case gives 100 + 10 = 110. The second gives 100 x -100 x 50 x 0.03 / 30 / 100 = -5, so y 395.
  // The third gives 200 x 70 x 100 x 0.03 / 30 / 100 = 14 each way, so (86, 414).
  struct Case {
    TPoint direction, position;
    int speed;
    float size;
    TPoint target;
  } cases[] = {{{100, 0}, {100, 400}, 100, 100.0f, {110, 400}},  // speed x axis x size x 0.03 / 30 / 100
               {{0, -100}, {100, 400}, 100, 50.0f, {100, 395}},
               {{-70, 70}, {100, 400}, 200, 100.0f, {86, 414}},
               {{100, 0}, {100, 400}, 100, 0.5f, {100, 400}},  // less than a pixel
               {{0, 0}, {7, 9}, 100, 100.0f, {7, 9}}};           // a stop: the own position
  // A size of 0.5 gives 0.05 px, under a pixel, so the target stays on the position. A zero
  // direction also answers the position itself.
  for (const Case& c : cases)
    EXPECT_EQ(TGameControl::StickWalkTarget(c.direction, c.position, c.speed, c.size), c.target)
        << c.direction.x << "," << c.direction.y;
}

// ---- scrolling ----

TEST_F(GameControlInputTest, ScrollingToAPointStepsBySpeedAndLandsOnTheTarget) {
  LoadWide();
  TKesObjRef game = Game();
  game.SetPoint(TGameXML::GameScrollToPoint, TPoint{100, 0}, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameScrollTo, true, TWriteMode::kSilent);
  // The first frame starts the scroll's stopwatch, so distances are measured from here.
  Frame(16);  // the stopwatch starts
  const double start = View()->GetScrollPositionD().x;
  // The 600 ms gap is over 500 ms, so this frame moves 1 px instead of 0.1 x 600 = 60 px.
  Frame(600);
  EXPECT_DOUBLE_EQ(View()->GetScrollPositionD().x, start + 1.0) << "after more than 500 ms the step is 1 px";
  // A 500 ms frame moves 0.1 x 500 = 50 px, giving start + 51 in total. The game's scroll position
  // keeps the integer part, and the scroll is still running.
  Frame(500);
  EXPECT_NEAR(View()->GetScrollPositionD().x, start + 51.0, 1e-3);
  EXPECT_EQ(game.GetPoint(TGameXML::GameScrollPosition).x, static_cast<int>(start + 51.0));
  EXPECT_TRUE(game.GetBool(TGameXML::GameScrollTo));
  Frame(500);  // would overshoot: lands on the target and ends in the same pass
  EXPECT_EQ(View()->GetScrollPosition().x, 100);
  EXPECT_FALSE(game.GetBool(TGameXML::GameScrollTo));
  // When the scroll ends, edge scrolling goes back to the scene's own SceneScrollOnEdges setting.
  EXPECT_EQ(View()->IsEdgeScrolling(), View()->GetBool(TGameXML::SceneScrollOnEdges));

  // Beyond the content: the view stops at the edge (640), the next pass ends the scroll.
  game.SetPoint(TGameXML::GameScrollToPoint, TPoint{5000, 0}, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameScrollTo, true, TWriteMode::kSilent);
  // The loop is bounded, so a scroll that never ends fails the test instead of hanging it. The
  // stop at 640 is 1280 minus the 640-wide view.
  for (int i = 0; i < 20 && game.GetBool(TGameXML::GameScrollTo); ++i) Frame(500);
  EXPECT_FALSE(game.GetBool(TGameXML::GameScrollTo));
  EXPECT_EQ(View()->GetScrollPosition().x, 640);
  EXPECT_EQ(game.GetPoint(TGameXML::GameScrollPosition), (TPoint{640, 0}));
}

TEST_F(GameControlInputTest, TheViewFollowsTheScrollCharacterToTheMiddle) {
  LoadWide();
  TKesObjRef game = Game();
  TGCharacter* wren = Wren();
  // The first frame starts the stopwatch before Wren is moved.
  Frame(16);
  // Placed near the right edge (within the distance of 100): the view starts to follow.
  wren->SetPoint(TGameXML::CharacterPosition, TPoint{600, 400}, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(game.GetInt(TGameXML::GameScrollDirectionHorizontal), 2);
  // Forty 200 ms frames allow up to 40 x 20 = 800 px of travel, enough to centre Wren: 600 - 640 /
  // 2 = 280.
  for (int i = 0; i < 40; ++i) Frame(200);
  EXPECT_EQ(View()->GetScrollPosition().x, 280) << "the character stands in the middle of the view";
  EXPECT_EQ(game.GetInt(TGameXML::GameScrollDirectionHorizontal), 0);
  EXPECT_EQ(game.GetPoint(TGameXML::GameScrollPosition).x, 280);

  // Centring on the current character, and a jump to the scroll point.
  wren->SetPoint(TGameXML::CharacterPosition, TPoint{1000, 400}, TWriteMode::kNotifyOnChange);
  // CenterScrollOnCharacter jumps at once. 1000 - 320 = 680 is past the 640 maximum, so the view
  // stops at 640 and no follow direction is left.
  Control().CenterScrollOnCharacter();
  EXPECT_EQ(View()->GetScrollPosition().x, 640) << "1000 - 320, clamped to the content";
  EXPECT_EQ(game.GetInt(TGameXML::GameScrollDirectionHorizontal), 0);
  game.SetBool(TGameXML::GameScrollCenterCharacter, false, TWriteMode::kSilent);
  game.SetPoint(TGameXML::GameScrollToPoint, TPoint{123, 0}, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameScrollTo, true, TWriteMode::kSilent);
  // ApplyScrollToPoint moves straight to the scroll point without a frame and ends the scroll.
  Control().ApplyScrollToPoint();
  EXPECT_EQ(View()->GetScrollPosition().x, 123);
  EXPECT_EQ(game.GetPoint(TGameXML::GameScrollPosition).x, 123);
  EXPECT_FALSE(game.GetBool(TGameXML::GameScrollTo));
}

TEST_F(GameControlInputTest, TheViewFollowsDownwardsToTheCharactersCentreLine) {
  LoadWide();
  // Doubling the content height to 960 gives the view room to scroll down.
  View()->SetContentSize(1280, 960);
  TKesObjRef game = Game();
  game.SetInt(TGameXML::GameVerticalScrollDistance, 100, TWriteMode::kSilent);
  const int viewHeight = View()->GetViewSize().y;  // below the two top interfaces
  ASSERT_EQ(viewHeight, 480 - 2 * kPictureHeight);
  Frame(16);
  // 400 - 1 + 100 reaches below the view: direction 4 (down).
  Wren()->SetPoint(TGameXML::CharacterPosition, TPoint{300, 400}, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(game.GetInt(TGameXML::GameScrollDirectionVertical), 4);
  EXPECT_EQ(game.GetInt(TGameXML::GameScrollDirectionHorizontal), 0);
  for (int i = 0; i < 30; ++i) Frame(200);
  // Without a model rectangle the centre line is the position's y minus 1 (399): it ends in the
  // middle of the view.
  EXPECT_EQ(View()->GetScrollPosition().y, 399 + viewHeight / 2 - viewHeight);
  EXPECT_EQ(game.GetInt(TGameXML::GameScrollDirectionVertical), 0);
}

TEST_F(GameControlInputTest, AWalkerTurningBackStopsTheFollowing) {
  LoadWide();
  TKesObjRef game = Game();
  TGCharacter* wren = Wren();
  wren->SetPoint(TGameXML::CharacterPosition, TPoint{600, 400}, TWriteMode::kNotifyOnChange);
  ASSERT_EQ(game.GetInt(TGameXML::GameScrollDirectionHorizontal), 2);
  Frame(16);
  // Walking left (direction 180) before the view caught up: the direction returns to 0 at once.
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{60, 400});
  ASSERT_EQ(wren->GetState(), kCharacterWalking);
  wren->SetInt(TGameXML::CharacterDirection, 180, TWriteMode::kSilent);
  const int before = View()->GetScrollPosition().x;
  // One UpdateScrolling pass drops the follow direction and leaves the view where it was.
  Control().UpdateScrolling();
  EXPECT_EQ(game.GetInt(TGameXML::GameScrollDirectionHorizontal), 0);
  EXPECT_EQ(View()->GetScrollPosition().x, before);
}

TEST_F(GameControlInputTest, NoScrollingOnAMenuOrWithTheCharacterElsewhere) {
  LoadWide();
  TKesObjRef game = Game();
  game.SetPoint(TGameXML::GameScrollToPoint, TPoint{0, 0}, TWriteMode::kSilent);
  Wren()->SetPoint(TGameXML::CharacterPosition, TPoint{600, 400}, TWriteMode::kNotifyOnChange);
  // After the change to the menu, no frame scrolls the view even though Wren stands near the
  // quay's right edge, and UpdateScrolling returns false.
  Control().ChangeScene(Find(Db(), L"Menu", eScenes));
  for (int i = 0; i < 5; ++i) Frame(200);
  EXPECT_EQ(View()->GetScrollPosition().x, 0);
  EXPECT_FALSE(Control().UpdateScrolling());
}

// ---- interface layout ----

TEST_F(GameControlInputTest, TwoTopInterfacesStackAndTheViewStartsBelowThem) {
  ASSERT_TRUE(Load());
  // GetInterfaces lists the shown interfaces in the current character's order: the verb bar, then
  // the bag.
  const std::vector<TGInterface*> shown = Control().GetInterfaces();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->GetPosition(), (TPoint{0, 0}));
  EXPECT_EQ(shown[1]->GetPosition(), (TPoint{0, kPictureHeight}));
  // The computed place is also written back to the interface's InterfacePosition field.
  EXPECT_EQ(shown[1]->GetPoint(TGameXML::InterfacePosition), (TPoint{0, kPictureHeight}));
  EXPECT_EQ(shown[1]->GetViewSize(), (TPoint{kPictureWidth, kPictureHeight}));
  EXPECT_EQ(View()->GetPosition(), (TPoint{0, 2 * kPictureHeight}));
  // The view is 640 x (480 - 42) = 640 x 438.
  EXPECT_EQ(View()->GetViewSize(), (TPoint{640, 480 - 2 * kPictureHeight}));
  // InterfaceSize reserves its own height.
  shown[0]->SetInt(TGameXML::InterfaceSize, 50, TWriteMode::kNotifyOnChange);
  // With 50 rows reserved instead of 21, the bag moves to row 50 and the view to row 50 + 21 = 71.
  EXPECT_EQ(shown[1]->GetPosition(), (TPoint{0, 50}));
  EXPECT_EQ(View()->GetPosition(), (TPoint{0, 50 + kPictureHeight}));
}

TEST_F(GameControlInputTest, EachDisplacementPlacesItsInterface) {
  ASSERT_TRUE(Load());
  const std::vector<TGInterface*> shown = Control().GetInterfaces();
  TGInterface* verbs = shown[0];
  TGInterface* bag = shown[1];
  // Each case moves only the bag. Bottom puts it at row 480 - 21 = 459, and the view keeps 438
  // rows under the verb bar. Left takes 29 columns, so the view starts at (29, 21) and is 611
  // wide. Right and absolute place the bag at its offset. The unknown value 9 ignores the offset
  // and puts the bag at (0, 0). Absolute and unknown reserve nothing, so the view keeps 480 - 21 =
  // 459 rows.
  struct Case {
    int displacement;
    TPoint offset, at, viewAt, viewSize;
  } cases[] = {
      {1, {0, 0}, {0, 480 - kPictureHeight}, {0, kPictureHeight}, {640, 480 - 2 * kPictureHeight}},  // bottom
      {2, {0, 0}, {0, 0}, {kPictureWidth, kPictureHeight}, {640 - kPictureWidth, 480 - kPictureHeight}},  // left
      {3, {611, 100}, {611, 100}, {0, kPictureHeight}, {640 - kPictureWidth, 480 - kPictureHeight}},  // right
      {4, {300, 200}, {300, 200}, {0, kPictureHeight}, {640, 480 - kPictureHeight}},  // absolute
      {9, {300, 200}, {0, 0}, {0, kPictureHeight}, {640, 480 - kPictureHeight}},      // unknown
  };
  for (const Case& c : cases) {
    bag->SetPoint(TGameXML::InterfaceOffset, c.offset, TWriteMode::kSilent);
    bag->SetInt(TGameXML::InterfaceDisplacement, c.displacement, TWriteMode::kNotifyOnChange);
    EXPECT_EQ(bag->GetPosition(), c.at) << c.displacement;
    EXPECT_EQ(View()->GetPosition(), c.viewAt) << c.displacement;
    EXPECT_EQ(View()->GetViewSize(), c.viewSize) << c.displacement;
  }
  // The verb bar stays at the top through all of the bag's moves.
  EXPECT_EQ(verbs->GetPosition(), (TPoint{0, 0}));
  // An interface near the right edge shows only what fits on the screen.
  bag->SetPoint(TGameXML::InterfaceOffset, TPoint{630, 0}, TWriteMode::kSilent);
  bag->SetInt(TGameXML::InterfaceDisplacement, 4, TWriteMode::kNotifyOnChange);
  // 640 - 630 = 10 columns of the 29-wide picture fit on the screen.
  EXPECT_EQ(bag->GetViewSize(), (TPoint{10, kPictureHeight}));
}

TEST_F(GameControlInputTest, ARelativeInterfaceOpensAtTheCursorInsideTheScreen) {
  ASSERT_TRUE(Load());
  TGInterface* bag = Control().GetInterfaces()[1];
  // Displacement 5 opens the bag at the cursor less its offset: (200 - 10, 100 - 5) = (190, 95).
  bag->SetPoint(TGameXML::InterfaceOffset, TPoint{10, 5}, TWriteMode::kSilent);
  bag->SetInt(TGameXML::InterfaceDisplacement, 5, TWriteMode::kSilent);
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{200, 100});
  // Passing true places the bag anew at the cursor; passing false, as below, leaves it where it
  // is.
  Control().LayoutInterfaces(true, bag);
  EXPECT_EQ(bag->GetPosition(), (TPoint{190, 95}));
  // Later layouts leave it where it is.
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{300, 300});
  Control().LayoutInterfaces(false, bag);
  EXPECT_EQ(bag->GetPosition(), (TPoint{190, 95}));
  // Near the corner it stays inside the screen; off the top left it starts at 0.
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{638, 479});
  Control().LayoutInterfaces(true, bag);
  EXPECT_EQ(bag->GetPosition(), (TPoint{640 - kPictureWidth, 480 - kPictureHeight}));
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{2, 1});
  Control().LayoutInterfaces(true, bag);
  EXPECT_EQ(bag->GetPosition(), (TPoint{0, 0}));
  // An interface that is not shown changes nothing.
  TGInterface* map = Control().FindInterface(Find(Db(), L"Map", eInterfaces));
  map->SetPosition(TPoint{7, 7});
  Control().LayoutInterfaces(true, map);
  EXPECT_EQ(map->GetPosition(), (TPoint{7, 7}));
}

TEST_F(GameControlInputTest, MenuScenesAndHiddenInterfacesGiveTheViewTheWholeScreen) {
  ASSERT_TRUE(Load());
  ASSERT_EQ(View()->GetPosition(), (TPoint{0, 2 * kPictureHeight}));
  // On a menu scene the view ignores the interfaces and takes the whole 640 x 480. Back on the
  // quay, the 42 rows are reserved again.
  Control().ChangeScene(Find(Db(), L"Menu", eScenes));
  ASSERT_TRUE(View()->IsMenu());
  EXPECT_EQ(View()->GetPosition(), (TPoint{0, 0}));
  EXPECT_EQ(View()->GetViewSize(), (TPoint{640, 480}));
  Control().ChangeScene(Find(Db(), L"Quay", eScenes));
  EXPECT_EQ(View()->GetPosition(), (TPoint{0, 2 * kPictureHeight}));
  // Hiding the interfaces with a notified write lays out the view again at once.
  Game().SetBool(TGameXML::GameHideInterfaces, true, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(View()->GetPosition(), (TPoint{0, 0}));
  EXPECT_EQ(View()->GetViewSize(), (TPoint{640, 480}));
}

// ---- the current character ----

TEST_F(GameControlInputTest, SwitchingTheCurrentCharacter) {
  ASSERT_TRUE(Load());
  TGInterface* verbs = Control().FindInterface(Find(Db(), L"Verbs", eInterfaces));
  TGInterface* bag = Control().FindInterface(Find(Db(), L"Bag", eInterfaces));
  TGInterface* map = Control().FindInterface(Find(Db(), L"Map", eInterfaces));
  const TKesObjRef pier = Find(Db(), L"Pier", eObjects);
  // The same character again: only the layout; the object under the cursor stays.
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{5, 5});
  ASSERT_FALSE(Control().GetInterfacesUnderCursor().empty());
  // Making the current character current again only re-runs the layout, so what is under the
  // cursor is kept.
  Control().SetCurrentCharacter(*Wren(), false);
  EXPECT_FALSE(Control().GetInterfacesUnderCursor().empty());
  EXPECT_EQ(Control().GetInterfaces(), (std::vector<TGInterface*>{verbs, bag}));

  // Odo stands in the tavern: the scene changes; the bag stays shown, in Odo's order.
  Game().AddLink(TGameXML::GameSavedObject, pier, TLinkNotify::kQuiet);
  // Odo stands in the tavern, so making him current changes the scene. He also becomes the scroll
  // character, both in the control and in the game's GameScrollCharacter link.
  Control().SetCurrentCharacter(Find(Db(), L"Odo", eCharacters), false);
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Tavern", eScenes));
  // The order is compared with Odo's own list, and the map and the bag are then checked for
  // membership separately.
  EXPECT_EQ(Control().GetInterfaces(), Control().GetCurrentCharacter()->GetInterfaces());
  EXPECT_EQ(Control().GetInterfaces().size(), 2u);
  EXPECT_NE(std::find(Control().GetInterfaces().begin(), Control().GetInterfaces().end(), map),
            Control().GetInterfaces().end());
  EXPECT_NE(std::find(Control().GetInterfaces().begin(), Control().GetInterfaces().end(), bag),
            Control().GetInterfaces().end());
  EXPECT_EQ(Control().GetScrollCharacter(), Control().GetCurrentCharacter());
  EXPECT_TRUE(Game().GetLink(TGameXML::GameScrollCharacter) == Find(Db(), L"Odo", eCharacters));
  EXPECT_TRUE(Game().GetLink(TGameXML::GameSavedObject).IsInvalid()) << "the interaction was reset";

  // An object that is no character switches to the current one, which counts as a change.
  (void)verbs;
  Game().AddLink(TGameXML::GameSavedObject, pier, TLinkNotify::kQuiet);
  // The pier is no character, so the call falls back to the current character. This still counts
  // as a change, so the saved object is cleared again.
  Control().SetCurrentCharacter(pier, false);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameSavedObject).IsInvalid());
}

// ---- the devices ----

TEST_F(GameControlInputTest, TheMasterControlOwnsTheDevices) {
  // The devices exist right after construction, before any game is loaded.
  m_game = std::make_unique<TOwnedGameControl<TInputGameControl>>();
  TMasterControl& master = Control();
  EXPECT_NE(master.GetGameController(), nullptr);
  EXPECT_NE(master.GetLoadingControl(), nullptr);
  ASSERT_NE(master.GetCursorControl(), nullptr);
  TWorldGameControl& world = Control();
  // The world-facing view of the same control hands out the same cursor control object, cast to
  // its world type.
  EXPECT_EQ(world.GetCursorControl(), static_cast<TWorldCursorControl*>(master.GetCursorControl()));
}

TEST_F(GameControlInputTest, TheCursorShowsTheActiveCommandAndFollowsTheMouse) {
  ASSERT_TRUE(Load());
  TCursorControl* cursor = Control().GetCursorControl();
  ASSERT_EQ(cursor->GetCursors().size(), 2u);
  const TKesObjRef arrow = Find(Db(), L"Arrow", eCursors);
  const TKesObjRef eye = Find(Db(), L"Eye", eCursors);
  // CreateObject is given no names for the animations, yet they read as the cursor's name with
  // "(active)" or "(inactive)".
  EXPECT_EQ(std::string(arrow.GetLink(TGameXML::CursorActiveAnimation).GetName().View()), "Arrow (active)");
  EXPECT_EQ(std::string(eye.GetLink(TGameXML::CursorInactiveAnimation).GetName().View()), "Eye (inactive)");
  // The walk command is active: its cursor (Arrow) shows, in its inactive form over nothing.
  ASSERT_NE(cursor->GetCurrentCursor(), nullptr);
  // cursorIndex is compared with the index of the cursor object's id.
  EXPECT_EQ(cursor->GetCurrentCursor()->cursorIndex, arrow.GetId().GetIndex());
  Frame(16);
  ASSERT_NE(cursor->GetCurrentAnimation(), nullptr);
  EXPECT_TRUE(cursor->GetCurrentAnimation()->GetAnimation() == arrow.GetLink(TGameXML::CursorInactiveAnimation));
  // The mouse moves the cursor.
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{320, 240});
  EXPECT_EQ(cursor->GetCursorPosition(), (TPoint{320, 240}));
  // Over something to act on the active form shows, and goes again over nothing.
  Control().GetInteractionState()->SetCurrentObject(Wren());
  ASSERT_TRUE(Control().GetInteractionState()->HasCurrentTarget());
  Frame(16);
  EXPECT_TRUE(cursor->GetCurrentAnimation()->GetAnimation() == arrow.GetLink(TGameXML::CursorActiveAnimation));
  Control().GetInteractionState()->SetCurrentObject(nullptr);
  Frame(16);
  EXPECT_TRUE(cursor->GetCurrentAnimation()->GetAnimation() == arrow.GetLink(TGameXML::CursorInactiveAnimation));
  // Another active command selects its cursor.
  Game().AddLink(TGameXML::GameActiveCommand, Find(Db(), L"Look", eButtons), TLinkNotify::kNotify);
  EXPECT_EQ(cursor->GetCurrentCursor()->cursorIndex, eye.GetId().GetIndex());
}

TEST_F(GameControlInputTest, ReplacingTheGameForgetsTheCursors) {
  ASSERT_TRUE(Load());
  // The file name carries the process id, so it does not clash with a file of another process. It
  // goes into the resources directory, and ReplaceGame is handed only the bare name.
  const std::string name = "quay-" + std::to_string(::getpid()) + ".ked";
  const std::filesystem::path file = std::filesystem::path(ToUtf8(TStandardPaths().GetResourcesDir(false))) / name;
  WriteAllBytes(file.string(), {1});
  const bool replaced = Control().ReplaceGame(FromUtf8(name), true);
  // The file is removed before the assertion, so a failed replacement does not leave it behind.
  std::filesystem::remove(file);
  ASSERT_TRUE(replaced);
  // The new game's two cursors replace the old two instead of being added to them.
  EXPECT_EQ(Control().GetCursorControl()->GetCursors().size(), 2u) << "the new game's, not four";
  EXPECT_EQ(Control().GetCursorControl()->GetCursors()[0]->cursorIndex,
            Find(Db(), L"Arrow", eCursors).GetId().GetIndex());
  // One frame runs the replaced game with its new cursors.
  Frame(16);
}

TEST_F(GameControlInputTest, TheLoadingDisplayShowsWhileTheProjectIsRead) {
  // The flag tells QuayReader's mode 0 pass to make the loading object before the game is built.
  g_input.loadingScreen = true;
  ASSERT_TRUE(Load(true));
  TLoadingControl* display = Control().GetLoadingControl();
  EXPECT_EQ(display->GetBackgroundPicture().GetWidth(), kPictureWidth);
  // Centred on the 640 x 480 screen.
  EXPECT_EQ(display->GetStatusScreenPosition(), (TPoint{(640 - kPictureWidth) >> 1, (480 - kPictureHeight) >> 1}));
  // Progress 6 of 12 on the 29-wide status picture gives 29 / 12 x 6 = 14.5, cut to 14.
  EXPECT_EQ(g_input.signalledStep, static_cast<int>(kPictureWidth / 12.0f * 6)) << "the progress signal moved the bar";
  // The loading music is started once, through the recording sound interface.
  ASSERT_EQ(Control().sound.played.size(), 1u);
  EXPECT_NE(Control().sound.played[0].find(L"loading.ogg"), std::wstring::npos);
  EXPECT_EQ(display->GetMusic(), std::filesystem::path("loading.ogg"));
}

TEST_F(GameControlInputTest, NoLoadingScreenWithoutALoadingsObject) {
  // Without the flag no loading object is made, yet the progress signal still reaches the control.
  // Its visible width reads 0 and no music plays.
  ASSERT_TRUE(Load(true));
  EXPECT_EQ(g_input.signalledStep, 0) << "nothing was set up";
  EXPECT_TRUE(Control().sound.played.empty());
}
