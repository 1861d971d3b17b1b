// The game control's world: the run-time characters, interfaces and start scripts that loading
// builds, the first scene and the start action, the frame update (tweens, main-loop handlers,
// walking), a click that sends the current character walking, the reactions to game fields, and a
// replaced game that does not keep the old world. The project reader is a stand-in that fills the
// database with a small harbour game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "baselib/StandardPaths.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kscommon/CFont.h"
#include "kscommon/FontManager.h"
#include "kscommon/Tween.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "kstables/TextLanguage.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/ProjectReader.h"
#include "ruvarero/scripting/PlayerCommandHost.h"
#include "ruvarero/world/GameText.h"
#include "ruvarero/world/Savegame.h"
#include "tests/support/GameControlFixture.h"
#include "tests/support/LuaEval.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

struct TWorldSpec {
  int loads = 0;
  int characters = 2;
  int fonts = 0;
  const char* firstCharacter = "Wren";
  std::wstring unreadable;                // a game file whose project does not read (after the pre-load)
  std::function<void()> whileLoading;     // runs as a game file's project is read
  std::vector<const char*> languages;      // Languages objects; the last one is the standard language
  int holdTime = 600;                      // the game's GameHoldTime (ms)
} g_spec;

// Two scenes, a start object for each character, a verb bar for Wren, a start script, a script
// that is not a start script, and a start action that runs a script text.
bool HarbourReader(TKestrune& db, const std::wstring& file, const std::wstring&, TLoadMode mode, TSignalSlot*) {
  if (mode == 0) {
    // The pre-load reads the game object: the window resolution is known before the play load.
    db.ClearAll();
    db.GetGameObject().SetPoint(TGameXML::GameWindowResolution, TPoint{640, 480}, TWriteMode::kSilent);
    return true;
  }
  if (!g_spec.unreadable.empty() && file.find(g_spec.unreadable) != std::wstring::npos) return false;
  if (g_spec.whileLoading) g_spec.whileLoading();
  ++g_spec.loads;
  TKesObjRef game = db.GetGameObject();
  game.SetPoint(TGameXML::GameWindowResolution, TPoint{640, 480}, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameScrollSpeed, 100, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameHoldTime, g_spec.holdTime, TWriteMode::kSilent);
  TKesObjRef harbour = Make(db, eScenes, game, TGameXML::GameSceneLinks, "Harbour");
  TKesObjRef tavern = Make(db, eScenes, game, TGameXML::GameSceneLinks, "Tavern");
  game.AddLink(TGameXML::GameFirstScene, harbour, TLinkNotify::kQuiet);
  // The harbour's walkable quay: a border and a chain of two way points.
  TKesObjRef ways = db.CreateObject(eWaySystems, harbour, TGameXML::SceneWaySystems);
  ways.SetPointList(TGameXML::WaySystemBorder, {{0, 300}, {640, 300}, {640, 479}, {0, 479}}, TWriteMode::kSilent);
  AddWayChain(db, ways, {TPoint{50, 400}, TPoint{600, 400}});
  harbour.AddLink(TGameXML::SceneCurrentWaySystem, ways, TLinkNotify::kQuiet);
  TKesObjRef quay = Make(db, eObjects, harbour, TGameXML::SceneObjects, "Quay");
  quay.SetPoint(TGameXML::ObjectPosition, TPoint{100, 400}, TWriteMode::kSilent);
  quay.SetInt(TGameXML::ObjectDirection, -1, TWriteMode::kSilent);
  TKesObjRef bar = Make(db, eObjects, tavern, TGameXML::SceneObjects, "Bar");
  bar.SetPoint(TGameXML::ObjectPosition, TPoint{300, 350}, TWriteMode::kSilent);
  bar.SetInt(TGameXML::ObjectDirection, 90, TWriteMode::kSilent);

  TKesObjRef verbs = Make(db, eInterfaces, game, TGameXML::GameInterfaces, "Verbs");
  TKesObjRef walk = Make(db, eButtons, verbs, TGameXML::InterfaceButtons, "Walk");
  walk.SetInt(TGameXML::ButtonType, 3, TWriteMode::kSilent);
  verbs.AddLink(TGameXML::InterfaceStandardCommand, walk, TLinkNotify::kQuiet);

  const char* names[] = {"Wren", "Odo", "Gull"};
  const TKesObjRef starts[] = {quay, bar, bar};
  for (int i = 0; i < g_spec.characters; ++i) {
    TKesObjRef c = AddWalkingCharacter(db, names[i], starts[i]);
    if (i == 0) c.AddLink(TGameXML::CharacterInterfaces, verbs, TLinkNotify::kQuiet);
    if (std::string(names[i]) == g_spec.firstCharacter)
      game.AddLink(TGameXML::GameFirstCharacter, c, TLinkNotify::kQuiet);
  }
  const char* fontNames[] = {"Plain", "Bold"};
  for (int i = 0; i < g_spec.fonts && i < 2; ++i) Make(db, eFonts, game, TGameXML::GameFontLinks, fontNames[i]);
  TKesObjRef start = Make(db, eScripts, game, TGameXML::GameScriptLinks, "Start");
  start.SetInt(TGameXML::ScriptType, 1, TWriteMode::kSilent);
  start.SetString(TGameXML::ScriptScript, L"startValue = 1<br/>startValue = startValue + 1", TWriteMode::kSilent);
  TKesObjRef other = Make(db, eScripts, game, TGameXML::GameScriptLinks, "Library");
  other.SetInt(TGameXML::ScriptType, 0, TWriteMode::kSilent);
  other.SetString(TGameXML::ScriptScript, L"libraryValue = 1", TWriteMode::kSilent);

  TKesObjRef action = Make(db, eActions, game, TGameXML::GameActions, "Begin");
  action.SetInt(TGameXML::ActionExecutionType, 5, TWriteMode::kSilent);
  TKesObjRef part = db.CreateObject(eActionParts, action, TGameXML::ActionActionParts);
  part.SetInt(TGameXML::ActionPartCommand, 138, TWriteMode::kSilent);
  part.SetString(TGameXML::ActionPartString, L"startActionRan = (startActionRan or 0) + 1", TWriteMode::kSilent);
  game.AddLink(TGameXML::GameStartAction, action, TLinkNotify::kQuiet);
  Make(db, eValues, TKesObjRef(), -1, "Counter").SetInt(TGameXML::ValueInt, 0, TWriteMode::kSilent);
  for (const char* language : g_spec.languages)
    game.AddLink(TGameXML::GameStandardLanguage, Make(db, eLanguages, game, TGameXML::GameLanguages, language),
                 TLinkNotify::kQuiet);
  return true;
}

// Records which fields of the game object were notified.
class TFieldSpy : public TEventHandlerInterface {
 public:
  void OnEvent(int, TFieldId field, TKestruneObject*) override { fields.push_back(field); }
  bool Saw(TFieldId field) const { return std::find(fields.begin(), fields.end(), field) != fields.end(); }
  std::vector<TFieldId> fields;
};

class GameControlWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cwd = std::filesystem::current_path();
    g_spec = TWorldSpec{};
    SetProjectLoader(&HarbourReader);
  }
  void TearDown() override {
    m_game.reset();
    SetProjectLoader(nullptr);
    TComposedFileManager::Shutdown();
    std::filesystem::current_path(m_cwd);
  }
  // Loads the harbour game; false when loading failed.
  bool Load() {
    m_game = std::make_unique<TOwnedGameControl<>>();
    WriteAllBytes(m_dir.File("harbour.ked"), {1});
    std::wstring file = FromUtf8(m_dir.File("harbour.ked")), password;
    if (!Control().PreLoad(file, password, false)) return false;
    return Control().LoadAndInitGame(file, password, L"", false);
  }
  THGameControl& Control() { return *m_game->owner; }
  TKestrune& Db() { return *Control().GetKestrune(); }
  TKesObjRef Game() { return Db().GetGameObject(); }
  std::string Lua(const std::string& chunk) { return LuaEval(LuaGetState(), "return " + chunk); }
  void Frame(int ms) {
    m_clock.Advance(ms);
    Control().Update();
  }

  TTestClock m_clock;
  std::unique_ptr<TOwnedGameControl<>> m_game;
  TTempDir m_dir;
  std::filesystem::path m_cwd;
};

}  // namespace

TEST_F(GameControlWorldTest, LoadingBuildsTheCharactersAndInterfaces) {
  TLogCapture cap;
  ASSERT_TRUE(Load());
  EXPECT_TRUE(cap.Contains(kLogMessage, "Interfaces loaded. Needed time: "));
  EXPECT_TRUE(cap.Contains(kLogMessage, "Scripts loaded. Needed time: "));
  EXPECT_EQ(GetWorldGameControl(), static_cast<TWorldGameControl*>(&Control()));
  EXPECT_NE(GetPlayerCommandHost(), nullptr);

  ASSERT_EQ(Control().GetCharacters().size(), 2u);
  TGCharacter* wren = Control().FindCharacter(Find(Db(), L"Wren", eCharacters));
  TGCharacter* odo = Control().FindCharacter(Find(Db(), L"Odo", eCharacters));
  ASSERT_NE(wren, nullptr);
  ASSERT_NE(odo, nullptr);
  EXPECT_EQ(Control().GetCurrentCharacter(), wren);
  EXPECT_EQ(Control().GetScrollCharacter(), wren);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCurrentCharacter) == *wren);
  // Placed at the start object; a start object facing -1 makes the character face 270.
  EXPECT_TRUE(wren->GetLink(TGameXML::CharacterScene) == Find(Db(), L"Harbour", eScenes));
  EXPECT_EQ(wren->GetPosition().x, 100);
  EXPECT_EQ(wren->GetPosition().y, 400);
  EXPECT_EQ(wren->GetInt(TGameXML::CharacterDirection), 270);
  EXPECT_EQ(odo->GetInt(TGameXML::CharacterDirection), 90);
  EXPECT_TRUE(odo->GetLink(TGameXML::CharacterScene) == Find(Db(), L"Tavern", eScenes));

  // Lookups: an unknown object resolves to the current character.
  EXPECT_EQ(Control().FindCharacter(TKesObjRef()), nullptr);
  EXPECT_EQ(Control().ResolveCharacter(TKesObjRef()), wren);
  EXPECT_EQ(Control().ResolveCharacter(Find(Db(), L"Harbour", eScenes)), wren);
  EXPECT_EQ(Control().FindManagedObject(*odo), odo);

  ASSERT_EQ(Control().GetAllInterfaces().size(), 1u);
  ASSERT_EQ(Control().GetInterfaces().size(), 1u);  // Wren's verb bar is shown
  EXPECT_TRUE(*Control().GetInterfaces()[0] == Find(Db(), L"Verbs", eInterfaces));
  EXPECT_EQ(Control().FindInterface(Find(Db(), L"Verbs", eInterfaces)), Control().GetInterfaces()[0]);
}

TEST_F(GameControlWorldTest, OnlyStartScriptsRunAtLoading) {
  ASSERT_TRUE(Load());
  ASSERT_NE(LuaGetState(), nullptr);
  EXPECT_EQ(Lua("startValue"), "2");  // "<br/>" separates the lines
  EXPECT_EQ(Lua("libraryValue"), "nil");
  EXPECT_EQ(Lua("startActionRan"), "nil");
}

TEST_F(GameControlWorldTest, ValidGameRules) {
  struct Case {
    int characters;
    const char* first;
    const char* error;
  } cases[] = {{0, "Wren", "There must be at least one character for a valid game."},
               {2, "Nobody", "An active character must be defined for a valid game."}};
  for (const Case& c : cases) {
    g_spec = TWorldSpec{};
    g_spec.characters = c.characters;
    g_spec.firstCharacter = c.first;
    TLogCapture cap;
    EXPECT_FALSE(Load());
    EXPECT_TRUE(cap.Contains(kLogError, c.error)) << cap.Dump();
    m_game.reset();
  }
}

TEST_F(GameControlWorldTest, TheFirstSceneAndTheStartAction) {
  ASSERT_TRUE(Load());
  TGCharacter* wren = Control().GetCurrentCharacter();
  Control().ShowCurrentScene();
  const TKesObjRef harbour = Find(Db(), L"Harbour", eScenes);
  EXPECT_TRUE(Control().GetCurrentSceneData() == harbour);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCurrentScene) == harbour);
  ASSERT_EQ(Control().GetCurrentScene()->GetCharacterList().size(), 1u);
  EXPECT_EQ(Control().GetCurrentScene()->GetCharacterList()[0], wren);
  EXPECT_TRUE(Control().TakeIgnoreMouseEventFlag());  // the scene change drops a pending click
  Control().RunStartAction();
  EXPECT_EQ(Lua("startActionRan"), "1");
}

TEST_F(GameControlWorldTest, ALeftClickOnTheSceneWalksTheCurrentCharacter) {
  ASSERT_TRUE(Load());
  Control().ShowCurrentScene();
  TGCharacter* wren = Control().GetCurrentCharacter();
  Frame(16);
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{400, 400});
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{400, 400});
  EXPECT_EQ(wren->GetState(), kCharacterWalking);
  for (int i = 0; i < 20; ++i) Frame(50);
  EXPECT_GT(wren->GetPosition().x, 100);
  EXPECT_EQ(wren->GetPosition().y, 400);
  // Other buttons do not walk.
  const TPoint before = wren->GetPosition();
  Control().DispatchMouseEvent(eEvtMouseRightButtonUp, TPoint{10, 400});
  for (int i = 0; i < 5; ++i) Frame(50);
  EXPECT_GE(wren->GetPosition().x, before.x);
}

TEST_F(GameControlWorldTest, MainLoopHandlersRunOncePerFrameInOrder) {
  ASSERT_TRUE(Load());
  EXPECT_TRUE(Control().AddMainLoopHandler(L"second"));
  EXPECT_FALSE(Control().AddMainLoopHandler(L"second"));
  EXPECT_TRUE(Control().AddMainLoopHandler(L"first"));
  LuaDoString(L"order = '' function second() order = order .. 'b' end function first() order = order .. 'a' end");
  Frame(16);
  EXPECT_EQ(Lua("order"), "ba");
  Frame(16);
  EXPECT_EQ(Lua("order"), "baba");
  EXPECT_TRUE(Control().RemoveMainLoopHandler(L"second"));
  EXPECT_FALSE(Control().RemoveMainLoopHandler(L"second"));
  Frame(16);
  EXPECT_EQ(Lua("order"), "babaa");
  Control().SetSceneMousePositionHook(L"hook");
  EXPECT_EQ(Control().GetSceneMousePositionHook(), L"hook");
}

TEST_F(GameControlWorldTest, TweensAdvanceWithTheFrames) {
  ASSERT_TRUE(Load());
  Frame(16);  // the first frame takes the time since the start
  // Through the commands' host, as "startTween" does.
  GetPlayerCommandHost()->AddVariableTween(Tween(0.0, 100.0, 1000.0, false, false, GetLinearEasing()), "glow");
  TKesObjRef counter = Find(Db(), L"Counter", eValues);
  Control().AddObjectTween(ObjectTween(Tween(0.0, 10.0, 100.0, false, false, GetLinearEasing()),
                                       Tween(0.0, 0.0, 1.0, false, false, GetLinearEasing()), counter,
                                       TGameXML::ValueInt));
  Frame(500);
  EXPECT_EQ(Lua("glow"), "50");
  EXPECT_EQ(counter.GetInt(TGameXML::ValueInt), 10);
  EXPECT_EQ(Control().GetTweens().GetObjectTweenCount(), 0u);  // finished
  // A new tween of the same variable replaces the running one.
  Control().AddVariableTween(Tween(200.0, 300.0, 1000.0, false, false, GetLinearEasing()), "glow");
  EXPECT_EQ(Control().GetTweens().GetVariableTweenCount(), 1u);
  Frame(1000);
  EXPECT_EQ(Lua("glow"), "300");  // set in the frame it finishes, then removed
  EXPECT_EQ(Control().GetTweens().GetVariableTweenCount(), 0u);
}

// A tween's first step counts from when it started: one started before the first frame (as a start
// script starts it) or between two frames advances by the time since its start, not by the time
// since the previous frame or since the clock began.
TEST_F(GameControlWorldTest, ATweensFirstStepCountsFromItsStart) {
  ASSERT_TRUE(Load());
  // In this order: the first case runs before the game control's first frame.
  const struct {
    const char* what;
    int64_t idle;       // ms from the previous frame (or the load) to the tween's start
    int frame;          // the next frame comes this many ms after the start
    const char* value;  // of q after that frame (0 to 10 in 1000 ms, linear)
    const char* later;  // and after another frame of 100 ms
  } cases[] = {
      {"before the first frame", 300, 17, "0.17", "1.17"},
      {"between two frames", 400, 20, "0.2", "1.2"},
      {"right after a frame", 0, 50, "0.5", "1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_clock.Advance(c.idle);
    GetPlayerCommandHost()->AddVariableTween(Tween(0.0, 10.0, 1000.0, false, false, GetLinearEasing()), "q");
    Frame(c.frame);
    EXPECT_EQ(Lua("q"), c.value);
    Frame(100);
    EXPECT_EQ(Lua("q"), c.later);
  }
  // Object tweens the same way.
  TKesObjRef counter = Find(Db(), L"Counter", eValues);
  m_clock.Advance(500);
  Control().AddObjectTween(ObjectTween(Tween(0.0, 100.0, 1000.0, false, false, GetLinearEasing()),
                                       Tween(0.0, 0.0, 1.0, false, false, GetLinearEasing()), counter,
                                       TGameXML::ValueInt));
  Frame(30);
  EXPECT_EQ(counter.GetInt(TGameXML::ValueInt), 3);
}

TEST_F(GameControlWorldTest, TheObjectHintsFadeWithTheFrames) {
  ASSERT_TRUE(Load());
  Control().ShowCurrentScene();
  Frame(16);
  TGScene* scene = Control().GetCurrentScene();
  ASSERT_NE(scene, nullptr);
  scene->StartSnoopFade(true, 200);
  EXPECT_FLOAT_EQ(Control().GetSnoopAlpha(), 0.0f);
  Frame(100);
  EXPECT_NEAR(Control().GetSnoopAlpha(), 0.5f, 0.01f);
  Frame(150);
  EXPECT_FLOAT_EQ(Control().GetSnoopAlpha(), 1.0f);
  scene->StartSnoopFade(false, 100);
  Frame(120);
  Frame(16);  // the frame after the target is reached ends the fade-out
  EXPECT_FLOAT_EQ(Control().GetSnoopAlpha(), 0.0f);
}

TEST_F(GameControlWorldTest, GameFieldChangesTakeEffect) {
  ASSERT_TRUE(Load());
  Control().RegisterOnGame();
  Control().ShowCurrentScene();
  TKesObjRef game = Game();

  game.SetInt(TGameXML::GameScrollSpeed, 250, TWriteMode::kNotifyOnChange);
  EXPECT_FLOAT_EQ(Control().GetScrollSpeed(), 0.25f);
  game.SetInt(TGameXML::GameHoldTime, 420, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(Control().GetHoldTime(), 420);

  // The quake follows GameQuake; force and speed changes restart it, a speed of 0 included.
  game.SetInt(TGameXML::GameQuakeForce, 6, TWriteMode::kNotifyOnChange);
  EXPECT_FALSE(Control().IsQuaking());
  game.SetBool(TGameXML::GameQuake, true, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(Control().IsQuaking());
  game.SetInt(TGameXML::GameQuakeSpeed, 0, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(Control().IsQuaking());
  game.SetBool(TGameXML::GameQuake, false, TWriteMode::kNotifyOnChange);
  EXPECT_FALSE(Control().IsQuaking());

  const TKesObjRef tavern = Find(Db(), L"Tavern", eScenes);
  game.AddLink(TGameXML::GameCurrentScene, tavern, TLinkNotify::kNotify);
  EXPECT_TRUE(Control().GetCurrentSceneData() == tavern);
  EXPECT_EQ(Control().GetCurrentScene()->GetCharacterList().size(), 1u);  // Odo

  game.SetPoint(TGameXML::GameScrollPosition, TPoint{0, 0}, TWriteMode::kNotifyOnChange);
  TFieldSpy spy;
  game.RegisterEventHandler(&spy, 1);
  game.SetPoint(TGameXML::GameScrollToPoint, TPoint{30, 0}, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(game.GetBool(TGameXML::GameScrollTo));
  EXPECT_FALSE(spy.Saw(TGameXML::GameScrollTo));  // set silently
  EXPECT_FALSE(Control().GetCurrentScene()->IsEdgeScrolling());
  game.UnregisterEventHandler(&spy);

  // The current character changes: Odo stands in the shown tavern, so the scene stays.
  const TKesObjRef odo = Find(Db(), L"Odo", eCharacters);
  game.AddLink(TGameXML::GameCurrentCharacter, odo, TLinkNotify::kNotify);
  EXPECT_EQ(Control().GetCurrentCharacter(), Control().FindCharacter(odo));
  EXPECT_TRUE(Control().GetCurrentSceneData() == tavern);
  EXPECT_TRUE(Control().GetInterfaces().empty());  // Odo has no interfaces
  // Back to Wren: her scene is shown again with her interfaces.
  const TKesObjRef wren = Find(Db(), L"Wren", eCharacters);
  game.AddLink(TGameXML::GameCurrentCharacter, wren, TLinkNotify::kNotify);
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Harbour", eScenes));
  EXPECT_EQ(Control().GetInterfaces().size(), 1u);

  game.AddLink(TGameXML::GameScrollCharacter, odo, TLinkNotify::kNotify);
  EXPECT_EQ(Control().GetScrollCharacter(), Control().FindCharacter(odo));
  game.ClearLink(TGameXML::GameScrollCharacter, TLinkNotify::kNotify);
  EXPECT_EQ(Control().GetScrollCharacter(), Control().GetCurrentCharacter());

  // An empty active command still drops a picked item.
  TKesObjRef rope = Make(Db(), eObjects, game, TGameXML::GameItems, "Rope");
  rope.SetBool(TGameXML::ObjectIsItem, true, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameUsedItemPicked, true, TWriteMode::kSilent);
  game.AddLink(TGameXML::GameUsedItem, rope, TLinkNotify::kQuiet);
  game.ClearLink(TGameXML::GameActiveCommand, TLinkNotify::kNotify);
  EXPECT_TRUE(game.GetLink(TGameXML::GameUsedItem).IsInvalid());
}

TEST_F(GameControlWorldTest, ReplacingTheGameTearsTheOldWorldDown) {
  ASSERT_TRUE(Load());
  Control().RegisterOnGame();
  Control().ShowCurrentScene();
  Control().AddMainLoopHandler(L"tick");
  Control().AddVariableTween(Tween(0.0, 1.0, 1000.0, true, false, GetLinearEasing()), "spin");
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{400, 400});  // Wren walks
  ASSERT_EQ(Control().GetCharacters().size(), 2u);
  EXPECT_EQ(Control().GetHoldTime(), 600) << "the loaded game's hold time";
  Game().SetInt(TGameXML::GameHoldTime, 0, TWriteMode::kNotifyOnChange);  // the running game's own
  ASSERT_EQ(Control().GetHoldTime(), 0);

  // The new game is a file of the resources folder.
  const std::string name = "replace-" + std::to_string(::getpid()) + ".ked";
  const std::filesystem::path file = std::filesystem::path(ToUtf8(TStandardPaths().GetResourcesDir(false))) / name;
  WriteAllBytes(file.string(), {1});
  g_spec.characters = 3;
  g_spec.holdTime = 250;
  const bool replaced = Control().ReplaceGame(FromUtf8(name), true);
  std::filesystem::remove(file);
  ASSERT_TRUE(replaced);

  EXPECT_EQ(g_spec.loads, 2);
  EXPECT_EQ(Control().GetHoldTime(), 250) << "a quick tap is judged by the new game's hold time";
  EXPECT_EQ(Control().GetCharacters().size(), 3u);  // the new game's, not five
  EXPECT_EQ(Control().GetAllInterfaces().size(), 1u);
  EXPECT_TRUE(Control().GetMainLoopHandlers().empty());
  EXPECT_EQ(Control().GetTweens().GetVariableTweenCount(), 0u);
  TGCharacter* wren = Control().GetCurrentCharacter();
  ASSERT_NE(wren, nullptr);
  EXPECT_NE(wren->GetState(), kCharacterWalking);
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Harbour", eScenes));
  EXPECT_EQ(Control().GetCurrentScene()->GetCharacterList().size(), 1u);
  EXPECT_TRUE(Control().IsRegistered());
  EXPECT_EQ(Lua("startActionRan"), "1");  // the new game started
  // The observer follows the new game object.
  Game().SetInt(TGameXML::GameScrollSpeed, 500, TWriteMode::kNotifyOnChange);
  EXPECT_FLOAT_EQ(Control().GetScrollSpeed(), 0.5f);
  for (int i = 0; i < 3; ++i) Frame(16);
}

// Replacing the game lets go of the old game's fonts: after two replacements the font manager
// holds the running game's fonts only, and the console draws with the running game's font.
TEST_F(GameControlWorldTest, ReplacingTheGameReplacesItsFonts) {
  g_spec.fonts = 2;
  ASSERT_TRUE(Load());
  TFontManager* fonts = Control().GetFontManager();
  ASSERT_EQ(fonts->GetFontCount(), 2);
  const std::string name = "fonts-" + std::to_string(::getpid()) + ".ked";
  const std::filesystem::path file = std::filesystem::path(ToUtf8(TStandardPaths().GetResourcesDir(false))) / name;
  WriteAllBytes(file.string(), {1});
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("replacement " + std::to_string(round));
    ASSERT_TRUE(Control().ReplaceGame(FromUtf8(name), true));
    ASSERT_EQ(fonts->GetFontCount(), 2);
    EXPECT_EQ(fonts->GetFont(0)->GetObject(), Find(Db(), L"Plain", eFonts).GetObject());
    EXPECT_EQ(fonts->GetFont(1)->GetObject(), Find(Db(), L"Bold", eFonts).GetObject());
  }
  std::filesystem::remove(file);
  int index = Control().GetConsole().GetFontIndex();
  fonts->SelectFontByIndex(index);
  ASSERT_NE(fonts->GetCurrentFont(), nullptr);
  EXPECT_EQ(fonts->GetCurrentFont()->GetObject(), Find(Db(), L"Plain", eFonts).GetObject());
}

// A game without Languages objects shows the texts of no language, also when it replaces a game
// that had languages: the old game's language is not kept.
TEST_F(GameControlWorldTest, AGameWithoutLanguagesKeepsNoLanguageOfTheGameBefore) {
  g_spec.languages = {"English", "German"};
  ASSERT_TRUE(Load());
  const TKesObjRef german = Find(Db(), L"German", eLanguages);
  ASSERT_FALSE(german.IsInvalid());
  EXPECT_EQ(GetCurrentTextLanguage(), german.GetId().GetIndex()) << "the standard language";

  const std::string name = "plain-" + std::to_string(::getpid()) + ".ked";
  const std::filesystem::path file = std::filesystem::path(ToUtf8(TStandardPaths().GetResourcesDir(false))) / name;
  WriteAllBytes(file.string(), {1});
  g_spec.languages.clear();
  const bool replaced = Control().ReplaceGame(FromUtf8(name), true);
  std::filesystem::remove(file);
  ASSERT_TRUE(replaced);
  TObjectVector languages;
  Db().GetTableObjects(eLanguages, languages, false);
  ASSERT_TRUE(languages.empty());
  EXPECT_EQ(GetCurrentTextLanguage(), -1);
  // The new game's texts carry entries of no language, and those are the ones shown.
  TKesObjRef text = Db().CreateObject(eTexts, TKesObjRef(), -1);
  text.SetTextList(TGameXML::TextTextLanguages, {TTextItem{TUtf8String("Ahoy"), TUtf8String(""), -1}},
                   TWriteMode::kSilent);
  EXPECT_EQ(TTText(text).GetText(), L"Ahoy");
}

TEST_F(GameControlWorldTest, GoingAwayUninstallsTheServices) {
  ASSERT_TRUE(Load());
  Control().ShowCurrentScene();
  // While it lives the game control answers every service the world asks of it.
  const TWorldServices& services = GetWorldServices();
  EXPECT_EQ(services.gameControl, &Control());
  EXPECT_EQ(services.characters, &Control());
  EXPECT_EQ(services.texts, &Control());
  EXPECT_EQ(services.interfaces, &Control());
  EXPECT_EQ(services.sceneView, &Control());
  EXPECT_EQ(services.input, &Control());
  EXPECT_EQ(services.savegames, &Control());
  EXPECT_EQ(services.media, &Control());
  EXPECT_NE(services.scripting, nullptr);
  EXPECT_NE(services.drawing, nullptr);
  EXPECT_NE(services.actionParts, nullptr);
  m_game.reset();
  EXPECT_EQ(GetWorldGameControl(), nullptr);
  EXPECT_EQ(services.characters, nullptr);
  EXPECT_EQ(services.texts, nullptr);
  EXPECT_EQ(services.interfaces, nullptr);
  EXPECT_EQ(services.sceneView, nullptr);
  EXPECT_EQ(services.input, nullptr);
  EXPECT_EQ(services.savegames, nullptr);
  EXPECT_EQ(services.media, nullptr);
  EXPECT_EQ(services.scripting, nullptr);
  EXPECT_EQ(services.drawing, nullptr);
  EXPECT_EQ(services.actionParts, nullptr);
  EXPECT_EQ(GetPlayerCommandHost(), nullptr);
  EXPECT_EQ(LuaGetState(), nullptr);  // the game control started the scripting and closed it
}

// The running game's scripting answers the world's typed hook calls from the game's Lua state: a
// text-position hook gets the text object and its boolean answer comes back; a missing or failing
// function is no answer.
TEST_F(GameControlWorldTest, TheScriptHooksAnswerFromTheGamesScripts) {
  ASSERT_TRUE(Load());
  TWorldScripting* scripting = GetWorldServices().scripting;
  ASSERT_NE(scripting, nullptr);
  LuaDoString(L"seen = nil function place(text) seen = text ~= nil return true end "
              L"function refuse(text) return false end function broken(text) error('no') end");
  const TKesObjRef game = Game();
  bool placed = false;
  EXPECT_TRUE(scripting->CallBoolFunction("place", game, placed));
  EXPECT_TRUE(placed);
  EXPECT_EQ(Lua("seen"), "true");
  EXPECT_TRUE(scripting->CallBoolFunction("refuse", game, placed));
  EXPECT_FALSE(placed);
  placed = true;
  EXPECT_FALSE(scripting->CallBoolFunction("missing", game, placed));
  EXPECT_FALSE(scripting->CallBoolFunction("broken", game, placed));
  EXPECT_TRUE(placed) << "a failed call leaves the answer alone";
}

TEST(WalkingSound, BalanceAndVolumeFollowThePlaceAndSize) {
  struct Case {
    int x, scroll, width, balance;
  } cases[] = {{0, 0, 640, -100},   {320, 0, 640, 0},     {640, 0, 640, 100}, {900, 0, 640, 100},
               {-20, 0, 640, -100}, {500, 180, 640, 0},  {160, 0, 640, -50}, {10, 0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(WalkingSoundBalance(c.x, c.scroll, c.width), c.balance) << c.x << " " << c.scroll << " " << c.width;
  EXPECT_EQ(WalkingSoundVolume(150.0f), 100);
  EXPECT_EQ(WalkingSoundVolume(-5.0f), 0);
  EXPECT_EQ(WalkingSoundVolume(42.9f), 42);
}

namespace {

// The sound system of a game control under test: records the property changes by file.
class TPropertySound : public TRecordingSound {
 public:
  bool SetSoundPropertiesByFile(const std::wstring& file, int volume, int balance, int type, bool loop,
                                int offset) override {
    changes.push_back(ToUtf8(file) + " " + std::to_string(volume) + " " + std::to_string(balance) + " " +
                      std::to_string(type) + " " + std::to_string(loop) + " " + std::to_string(offset));
    return true;
  }
  std::vector<std::string> changes;
};

class TSoundGameControl : public THGameControl {
 public:
  TSoundInterface* GetSoundInterface() const override { return const_cast<TPropertySound*>(&sound); }
  TPropertySound sound;
};

}  // namespace

TEST_F(GameControlWorldTest, WalkingSoundsAreUpdatedEveryHalfSecond) {
  m_game = std::make_unique<TOwnedGameControl<>>();
  {
    std::unique_ptr<THGameControl> plain = std::move(m_game->owner);
    TKestrune* database = plain->GetKestrune();
    m_game->owner = std::make_unique<TSoundGameControl>();
    plain.reset();
    delete database;
  }
  auto& control = static_cast<TSoundGameControl&>(*m_game->owner);
  WriteAllBytes(m_dir.File("harbour.ked"), {1});
  std::wstring file = FromUtf8(m_dir.File("harbour.ked")), password;
  ASSERT_TRUE(control.PreLoad(file, password, false));
  ASSERT_TRUE(control.LoadAndInitGame(file, password, L"", false));
  control.ShowCurrentScene();
  TGCharacter* wren = control.GetCurrentCharacter();
  wren->SetFloat(TGameXML::CharacterSize, 150.0f, TWriteMode::kSilent);
  control.DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{600, 400});
  wren->SetWalkingSound("steps.ogg");
  ASSERT_TRUE(wren->IsWalkingSoundPlaying());
  Frame(16);  // the pacing starts
  Frame(100);
  EXPECT_TRUE(control.sound.changes.empty());
  // The sounds are updated before the characters move in the frame.
  const int x = wren->GetPosition().x;
  Frame(450);
  ASSERT_EQ(control.sound.changes.size(), 1u);
  const TGScene* scene = control.GetCurrentScene();
  EXPECT_EQ(scene->GetViewSize().x, 640);
  const int balance = WalkingSoundBalance(x, scene->GetScrollPosition().x, 640);
  EXPECT_LT(balance, 0);  // left of the middle
  EXPECT_EQ(control.sound.changes[0], "steps.ogg 100 " + std::to_string(balance) + " 3 0 0");
  Frame(100);
  EXPECT_EQ(control.sound.changes.size(), 1u);
}

TEST_F(GameControlWorldTest, AMenuSceneHoldsTheWalkers) {
  ASSERT_TRUE(Load());
  Control().ShowCurrentScene();
  TGCharacter* wren = Control().GetCurrentCharacter();
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{600, 400});
  Frame(100);
  TKesObjRef menu = Make(Db(), eScenes, Game(), TGameXML::GameSceneLinks, "Menu");
  menu.SetBool(TGameXML::SceneIsMenu, true, TWriteMode::kSilent);
  Control().ChangeScene(menu);
  const TPoint held = wren->GetPosition();
  for (int i = 0; i < 5; ++i) Frame(100);
  EXPECT_EQ(wren->GetPosition().x, held.x);
  // A click on a menu scene walks nobody.
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{50, 400});
  Control().ChangeScene(Find(Db(), L"Harbour", eScenes));
  for (int i = 0; i < 5; ++i) Frame(100);
  EXPECT_GT(wren->GetPosition().x, held.x);  // the walk goes on after the menu
}

// ---- savegames ----

namespace {

// A savegame folder of the test's own, forgotten afterwards.
struct TSavegameFolder {
  explicit TSavegameFolder(const std::filesystem::path& folder) { InitSavegameFolder(FromUtf8(folder.string())); }
  ~TSavegameFolder() { InitSavegameFolder(std::wstring()); }
};

// A renderer whose screen picture holds a 64 x 48 frame.
class TScreenRenderer : public TRecordingRenderer {
 public:
  TScreenRenderer() {
    auto* pixels = new uint8_t[64 * 48 * 4];
    for (int i = 0; i < 64 * 48 * 4; ++i) pixels[i] = static_cast<uint8_t>(i);
    screen.SetSize(64, 48);
    screen.SetPixels(pixels, 64, 48, true, 1, 0);
  }
  TPictureIO& GetScreenPicture() override { return screen; }
  TPictureIO screen;
};

TKesObjRef MakeAnimation(TKestrune& db, const TKesObjRef& owner, const char* name, int frames, int pause) {
  TKesObjRef animation = db.CreateObject(eAnimations, owner, TGameXML::ObjectAnimations);
  animation.SetName(TUtf8String(name));
  TSpriteVector sprites;
  for (int i = 1; i <= frames; ++i) {
    TSprite sprite;
    sprite.SetPath(TUtf8String((std::string(name) + "_" + std::to_string(i) + ".png").c_str()));
    sprites.push_back(sprite);
  }
  animation.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
  animation.SetInt(TGameXML::AnimationPause, pause, TWriteMode::kSilent);
  animation.SetInt(TGameXML::AnimationNumberOfLoops, 0, TWriteMode::kSilent);
  return animation;
}

// An action that waits `ms` and then counts its runs in the Lua global `waited`.
TKesObjRef MakeWaitingAction(TKestrune& db, int ms) {
  TKesObjRef action = Make(db, eActions, db.GetGameObject(), TGameXML::GameActions, "Wait");
  action.SetInt(TGameXML::ActionExecutionType, 5, TWriteMode::kSilent);
  TKesObjRef pause = db.CreateObject(eActionParts, action, TGameXML::ActionActionParts);
  pause.SetInt(TGameXML::ActionPartCommand, 30, TWriteMode::kSilent);
  pause.SetInt(TGameXML::ActionPartInt, ms, TWriteMode::kSilent);
  TKesObjRef count = db.CreateObject(eActionParts, action, TGameXML::ActionActionParts);
  count.SetInt(TGameXML::ActionPartCommand, 138, TWriteMode::kSilent);
  count.SetString(TGameXML::ActionPartString, L"waited = (waited or 0) + 1", TWriteMode::kSilent);
  return action;
}

}  // namespace

TEST_F(GameControlWorldTest, ALoadedSavegameResumesTheWorldWhereItWasSaved) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  Control().ShowCurrentScene();
  TGCharacter* wren = Control().GetCurrentCharacter();
  const TKesObjRef quay = Find(Db(), L"Quay", eObjects);
  const TKesObjRef gull = MakeAnimation(Db(), quay, "Gull", 3, 100);
  TGAction::AddRunningAction(MakeWaitingAction(Db(), 1000));
  ASSERT_FALSE(GetPlayerCommandHost()->StartAnimationByUser(gull, false).IsInvalid());
  LuaDoString(L"gold = 5 bag = {10, 20, x = true}");
  Frame(16);
  for (int i = 0; i < 3; ++i) Frame(50);  // the wait is 150 ms on, the gull on its second frame
  ASSERT_EQ(TGAnimation::FindRunningAnimation(gull)->GetSpriteIndex(), 1);
  const TPoint saved = wren->GetPosition();
  Control().AddMainLoopHandler(L"tick");
  LuaDoString(L"function tick() end");
  Control().AddMouseEventHandler(L"onClick", {1, 4});

  ASSERT_TRUE(Control().SaveGame(3));
  EXPECT_TRUE(std::filesystem::is_regular_file(m_dir.Path() / "saves" / "bookmark03.dat"));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "saves" / "savegame03.dat"));
  EXPECT_TRUE(Control().SavegameExists(3));
  EXPECT_FALSE(Control().SavegameExists(4));
  TObjectVector variables;
  Db().GetTableObjects(eScriptVariables, variables, false);
  EXPECT_TRUE(variables.empty()) << "the script variables go once written";
  ReleaseObjectVector(variables);
  EXPECT_EQ(Game().GetString(TGameXML::GameRegisteredEventHandlers),
            L"mainLoop:tick;mouseEvent:onClick|1|4;keyEvent:;animationStarted:;animationStopped:;textStarted:;"
            L"textStopped:");

  // The game goes on: the wait ends, the gull flies on, Wren walks off, the globals change.
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{400, 400});
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{400, 400});
  for (int i = 0; i < 20; ++i) Frame(50);
  EXPECT_EQ(Lua("waited"), "1");
  EXPECT_NE(wren->GetPosition().x, saved.x);
  LuaDoString(L"gold = 99 bag = nil");
  Control().RemoveMainLoopHandler(L"tick");
  Control().RemoveMouseEventHandler(L"onClick");

  TLogCapture log;
  ASSERT_TRUE(Control().LoadGame(3)) << log.Dump();
  EXPECT_FALSE(Control().IsLoadingSavegame());
  EXPECT_EQ(wren->GetPosition().x, saved.x);
  EXPECT_EQ(wren->GetPosition().y, saved.y);
  EXPECT_EQ(Control().GetCurrentCharacter(), wren);
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Harbour", eScenes));
  EXPECT_EQ(Lua("gold"), "5");
  EXPECT_EQ(Lua("bag[2] + (bag.x and 1 or 0)"), "21");
  TGAnimation* flying = TGAnimation::FindRunningAnimation(gull);
  ASSERT_NE(flying, nullptr) << "the user-started animation is running again";
  EXPECT_EQ(flying->GetSpriteIndex(), 1) << "on the frame it was saved on";
  EXPECT_EQ(Control().GetMainLoopHandlers(), std::vector<std::wstring>{L"tick"});
  ASSERT_EQ(Control().GetMouseEventHandlers().size(), 1u);
  EXPECT_EQ(Control().GetMouseEventHandlers()[0].codes, (std::vector<int>{1, 4}));
  // The wait resumes where it was: 150 of its 1000 ms had passed.
  for (int i = 0; i < 16; ++i) Frame(50);  // 800 ms
  EXPECT_EQ(Lua("waited"), "1") << "the wait is not over yet";
  for (int i = 0; i < 2; ++i) Frame(50);
  EXPECT_EQ(Lua("waited"), "2");
}

// A load takes the savegame's hold time and speech language, which it does not notify: the hold
// time goes to the game control's owner, and a savegame without a speech language speaks that of
// the text language again, whatever the running game had set.
TEST_F(GameControlWorldTest, ALoadTakesTheSavegamesHoldTimeAndSpeechLanguage) {
  g_spec.languages = {"German", "English"};
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  Control().RegisterOnGame();
  Control().ShowCurrentScene();
  const TKesObjRef german = Find(Db(), L"German", eLanguages);
  const TKesObjRef english = Find(Db(), L"English", eLanguages);
  ClearCurrentSpeechLanguage();
  struct Case {
    int savedHold;
    TKesObjRef savedSpeech;  // empty: none set
    int runningHold;
    TKesObjRef runningSpeech;
    int speechAfterLoad;
  };
  const Case cases[] = {
      {0, german, 500, english, german.GetId().GetIndex()},
      {-1, TKesObjRef(), 250, german, -1},
      {700, english, 0, german, english.GetId().GetIndex()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.savedHold);
    Game().SetInt(TGameXML::GameHoldTime, c.savedHold, TWriteMode::kNotifyOnChange);
    if (c.savedSpeech.IsInvalid())
      Game().ClearLink(TGameXML::GameSpeechLanguage, TLinkNotify::kNotify);
    else
      Game().AddLink(TGameXML::GameSpeechLanguage, c.savedSpeech, TLinkNotify::kNotify);
    ASSERT_TRUE(Control().SaveGame(4));
    Game().SetInt(TGameXML::GameHoldTime, c.runningHold, TWriteMode::kNotifyOnChange);
    Game().AddLink(TGameXML::GameSpeechLanguage, c.runningSpeech, TLinkNotify::kNotify);
    ASSERT_EQ(Control().GetHoldTime(), c.runningHold);
    ASSERT_TRUE(Control().LoadGame(4));
    EXPECT_EQ(Game().GetInt(TGameXML::GameHoldTime), c.savedHold);
    EXPECT_EQ(Control().GetHoldTime(), c.savedHold);
    EXPECT_EQ(GetCurrentSpeechLanguage(), c.speechAfterLoad);
  }
  ClearCurrentSpeechLanguage();
}

// The texts shown when the game was saved are shown again after loading, in their roles; the
// texts shown at the time of the load are gone.
TEST_F(GameControlWorldTest, TextsComeBackFromTheSavegame) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  Control().ShowCurrentScene();
  const int language = Game().GetLink(TGameXML::GameStandardLanguage).GetId().GetIndex();
  auto text = [&](const char* said) {
    TKesObjRef t = Db().CreateObject(eTexts, TKesObjRef(), -1);
    t.SetName(TUtf8String(said));
    t.SetTextList(TGameXML::TextTextLanguages, {TTextItem{TUtf8String(said), TUtf8String(""), language}},
                  TWriteMode::kSilent);
    return t;
  };
  const TKesObjRef wren = Find(Db(), L"Wren", eCharacters);
  const TKesObjRef spoken = text("The lamp must be lit before the boat comes home.");
  const TKesObjRef murmur = text("Gulls everywhere.");
  Control().StartCurrentText(spoken, wren, 0);
  // A speaking character says nothing in the background: the murmur is Odo's.
  const TKesObjRef odo = Find(Db(), L"Odo", eCharacters);
  Control().StartBackgroundText(murmur, odo, 0, TKesObjRef(), TPoint{-1, -1});
  ASSERT_NE(Control().GetCurrentText(), nullptr);
  ASSERT_EQ(Control().GetBackgroundTexts().size(), 1u);
  Frame(16);
  ASSERT_TRUE(Control().SaveGame(2));

  Control().ClearTexts();
  Control().StartCurrentText(text("Something else entirely."), wren, 0);
  ASSERT_TRUE(Control().LoadGame(2));
  ASSERT_NE(Control().GetCurrentText(), nullptr);
  EXPECT_TRUE(Control().GetCurrentText()->GetLink(TGameXML::TextSavedObject) == spoken);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCurrentText) == *Control().GetCurrentText());
  ASSERT_EQ(Control().GetBackgroundTexts().size(), 1u);
  EXPECT_TRUE(Control().GetBackgroundTexts()[0]->GetLink(TGameXML::TextSavedObject) == murmur);
  EXPECT_TRUE(Control().IsCharacterSpeaking(wren));
  EXPECT_TRUE(Control().IsCharacterSpeaking(odo));
}

TEST_F(GameControlWorldTest, ASavegameThatCannotBeLoadedLeavesTheGameAsItIs) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  Control().ShowCurrentScene();
  Game().SetPath(TGameXML::GameComposedFile, std::filesystem::path("/games/islands/islands.kes"), TWriteMode::kSilent);
  LuaDoString(L"gold = 5");
  ASSERT_TRUE(Control().SaveGame(1));

  // The same savegame, written by another game.
  Game().SetPath(TGameXML::GameComposedFile, std::filesystem::path("/games/reef/reef.kes"), TWriteMode::kSilent);
  ASSERT_TRUE(Control().SaveGame(2));
  Game().SetPath(TGameXML::GameComposedFile, std::filesystem::path("/games/islands/islands.kes"), TWriteMode::kSilent);
  LuaDoString(L"gold = 7");
  Control().SetCurrentCharacter(Find(Db(), L"Odo", eCharacters), false);
  const TKesObjRef tavern = Find(Db(), L"Tavern", eScenes);
  ASSERT_TRUE(Control().GetCurrentSceneData() == tavern);

  struct Case {
    int slot;
    const char* error;
  } cases[] = {{2, "the game 'reef.kes' of the savegame"}, {9, "cannot be read"}};
  for (const Case& c : cases) {
    TLogCapture log;
    EXPECT_FALSE(Control().LoadGame(c.slot));
    EXPECT_TRUE(log.Contains(kLogError, c.error)) << log.Dump();
    EXPECT_TRUE(Control().GetCurrentSceneData() == tavern) << "the scene stays shown";
    EXPECT_EQ(Lua("gold"), "7");
    EXPECT_EQ(Control().GetCurrentCharacter(), Control().FindCharacter(Find(Db(), L"Odo", eCharacters)));
  }
  // A damaged file is refused as well.
  ASSERT_TRUE(WriteAllBytes(m_dir.File("saves/bookmark05.dat"), {1, 2, 3, 4}));
  EXPECT_FALSE(Control().LoadGame(5));
  EXPECT_TRUE(Control().GetCurrentSceneData() == tavern);

  // Its own savegame loads.
  ASSERT_TRUE(Control().LoadGame(1));
  EXPECT_EQ(Lua("gold"), "5");
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Harbour", eScenes));
  EXPECT_EQ(Control().GetCurrentCharacter(), Control().FindCharacter(Find(Db(), L"Wren", eCharacters)));
}

TEST_F(GameControlWorldTest, ASavegameOfAnotherGameBringsThatGameIn) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  Control().ShowCurrentScene();
  const std::string name = "other-" + std::to_string(::getpid()) + ".ked";
  Game().SetPath(TGameXML::GameComposedFile, std::filesystem::path("/games/other") / name, TWriteMode::kSilent);
  LuaDoString(L"gold = 5");
  ASSERT_TRUE(Control().SaveGame(3));
  Game().SetPath(TGameXML::GameComposedFile, std::filesystem::path("/games/islands/islands.kes"), TWriteMode::kSilent);
  LuaDoString(L"gold = 7");
  Control().SetCurrentCharacter(Find(Db(), L"Odo", eCharacters), false);

  // The other game is a file of the resources folder.
  const std::filesystem::path file = std::filesystem::path(ToUtf8(TStandardPaths().GetResourcesDir(false))) / name;
  WriteAllBytes(file.string(), {1});
  TLogCapture log;
  const bool loaded = Control().LoadGame(3);
  std::filesystem::remove(file);
  ASSERT_TRUE(loaded) << log.Dump();
  EXPECT_EQ(g_spec.loads, 2) << "the other game was loaded first";
  EXPECT_EQ(Lua("gold"), "5");
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Harbour", eScenes));
  EXPECT_EQ(Control().GetCurrentCharacter(), Control().FindCharacter(Find(Db(), L"Wren", eCharacters)));
  for (int i = 0; i < 3; ++i) Frame(16);
}

// The savegame's file changes while the other game is brought in (another program writes it): the
// state no longer reads, and the game brought in starts from its beginning in a playable scene.
TEST_F(GameControlWorldTest, AnotherGameWhoseSavedStateFailsStartsFromItsBeginning) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  Control().ShowCurrentScene();
  const std::string name = "other-" + std::to_string(::getpid()) + ".ked";
  Game().SetPath(TGameXML::GameComposedFile, std::filesystem::path("/games/other") / name, TWriteMode::kSilent);
  ASSERT_TRUE(Control().SaveGame(3));
  Game().SetPath(TGameXML::GameComposedFile, std::filesystem::path("/games/islands/islands.kes"), TWriteMode::kSilent);
  Control().SetCurrentCharacter(Find(Db(), L"Odo", eCharacters), false);
  ASSERT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Tavern", eScenes));

  const std::filesystem::path file = std::filesystem::path(ToUtf8(TStandardPaths().GetResourcesDir(false))) / name;
  WriteAllBytes(file.string(), {1});
  const std::filesystem::path saved = m_dir.Path() / "saves" / "bookmark03.dat";
  g_spec.whileLoading = [&] { std::filesystem::resize_file(saved, 16); };
  TLogCapture log;
  const bool loaded = Control().LoadGame(3);
  std::filesystem::remove(file);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(g_spec.loads, 2) << "the other game was brought in";
  EXPECT_TRUE(log.Contains(kLogError, "the game state of")) << log.Dump();
  // The other game from its beginning: its first scene shown, its first character current, its
  // start action run.
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Harbour", eScenes));
  ASSERT_NE(Control().GetCurrentScene(), nullptr);
  EXPECT_EQ(Control().GetCurrentScene()->GetCharacterList().size(), 1u);
  EXPECT_EQ(Control().GetCurrentCharacter(), Control().FindCharacter(Find(Db(), L"Wren", eCharacters)));
  EXPECT_EQ(Lua("startActionRan"), "1");
  EXPECT_FALSE(Control().IsLoadingSavegame());
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{400, 400});
  for (int i = 0; i < 3; ++i) Frame(16);
  EXPECT_EQ(Control().GetCurrentCharacter()->GetState(), kCharacterWalking) << "the game plays";
}

// The other game's file is there but does not load. A file that does not even open is refused
// before anything changes; a project that fails to read once the running world is down starts
// the running game again from its beginning, so that the player keeps a playable world.
TEST_F(GameControlWorldTest, AnotherGameThatDoesNotLoadLeavesAPlayableGame) {
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::string file;
    std::vector<uint8_t> bytes;
    bool restarted;
    const char* error;
  } cases[] = {{"damaged-" + pid + ".kes", {1, 2, 3, 4}, false, "cannot be opened"},
               {"unreadable-" + pid + ".ked", {1}, true, "could not be loaded; the game"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    g_spec = TWorldSpec{};
    ASSERT_TRUE(Load());
    TSavegameFolder folder(m_dir.Path() / "saves");
    Control().RegisterOnGame();
    Control().ShowCurrentScene();
    Game().SetPath(TGameXML::GameComposedFile, std::filesystem::path("/games/other") / c.file, TWriteMode::kSilent);
    ASSERT_TRUE(Control().SaveGame(4));
    Game().SetPath(TGameXML::GameComposedFile, std::filesystem::path("/games/islands/islands.kes"),
                   TWriteMode::kSilent);
    Control().SetCurrentCharacter(Find(Db(), L"Odo", eCharacters), false);

    const std::filesystem::path file =
        std::filesystem::path(ToUtf8(TStandardPaths().GetResourcesDir(false))) / c.file;
    WriteAllBytes(file.string(), c.bytes);
    g_spec.unreadable = FromUtf8(c.file);
    TLogCapture log;
    const bool loaded = Control().LoadGame(4);
    std::filesystem::remove(file);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(log.Contains(kLogError, c.error)) << log.Dump();
    EXPECT_TRUE(log.Contains(kLogError, "could not be loaded")) << log.Dump();

    // A world to play in: the characters, the interfaces, a shown scene with its character, the
    // game observer.
    EXPECT_EQ(Control().GetCharacters().size(), 2u);
    EXPECT_EQ(Control().GetAllInterfaces().size(), 1u);
    ASSERT_NE(Control().GetCurrentScene(), nullptr);
    EXPECT_EQ(Control().GetCurrentScene()->GetCharacterList().size(), 1u);
    EXPECT_TRUE(Control().IsRegistered());
    if (c.restarted) {
      EXPECT_EQ(g_spec.loads, 2) << "the running game was read again";
      EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Harbour", eScenes));
      EXPECT_EQ(Control().GetCurrentCharacter(), Control().FindCharacter(Find(Db(), L"Wren", eCharacters)));
      EXPECT_EQ(Lua("startActionRan"), "1") << "it started from its beginning";
    } else {
      EXPECT_EQ(g_spec.loads, 1) << "nothing was loaded";
      EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Tavern", eScenes)) << "the game goes on as it was";
      EXPECT_EQ(Control().GetCurrentCharacter(), Control().FindCharacter(Find(Db(), L"Odo", eCharacters)));
      EXPECT_EQ(Lua("startActionRan"), "nil");
    }
    // Wren walks the harbour's quay at a click (Odo's tavern has no walkable ground).
    Control().SetCurrentCharacter(Find(Db(), L"Wren", eCharacters), false);
    TGCharacter* wren = Control().GetCurrentCharacter();
    ASSERT_NE(wren, nullptr);
    const TPoint before = wren->GetPosition();
    Control().DispatchMouseEvent(eEvtMouseMove, TPoint{400, 400});
    Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{400, 400});
    for (int i = 0; i < 10; ++i) Frame(50);
    EXPECT_NE(wren->GetPosition().x, before.x) << "a click walks the current character";
  }
}

// A renderer whose screen grab keeps the name of the scene the frame shows (`shown`), with the
// kept mark of a script's screenshot; its screen picture has pixels only while a grab is held.
class TGrabRenderer : public TScreenRenderer {
 public:
  void GrabScreen(bool lock) override {
    if (locked && !lock) return;
    grabbed = shown;
    if (lock) locked = true;
  }
  void ReleaseScreenPicture(bool unlock) override {
    if (!locked || unlock) grabbed.clear();
    if (unlock) locked = false;
  }
  TPictureIO& GetScreenPicture() override { return grabbed.empty() ? none : screen; }
  std::string shown, grabbed;
  bool locked = false;
  TPictureIO none;
};

// A savegame made in a menu shows the scene the menu was opened from (taken when the menu was
// entered), not the menu; without such a picture, and outside a menu, it shows the frame shown.
TEST_F(GameControlWorldTest, ASavegameMadeInAMenuShowsTheSceneTheMenuWasOpenedFrom) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  TGrabRenderer renderer;
  Control().ShowCurrentScene();
  // A savegame written in the Harbour shows the frame shown.
  renderer.shown = "harbour";
  {
    TMSavegame slot(false, 5, 40, 30, &Db());
    ASSERT_TRUE(Control().SaveGameTo(slot));
    EXPECT_EQ(renderer.grabbed, "harbour");
  }

  TKesObjRef menu = Make(Db(), eScenes, Game(), TGameXML::GameSceneLinks, "Save");
  menu.SetBool(TGameXML::SceneIsMenu, true, TWriteMode::kSilent);
  menu.SetRectList(TGameXML::SceneSavegameAreas, {TRect{0, 0, 40, 30}, TRect{0, 40, 40, 30}}, TWriteMode::kSilent);
  renderer.shown = "harbour at the menu";
  Control().ChangeScene(menu);
  ASSERT_TRUE(Control().GetCurrentSceneData() == menu);
  EXPECT_EQ(renderer.grabbed, "harbour at the menu") << "entering the menu takes the scene's last frame";
  renderer.shown = "menu";
  Control().GetCurrentScene()->SelectSavegameAtPoint(TPoint{10, 10});
  ASSERT_TRUE(Control().SaveGame(-1));
  EXPECT_EQ(renderer.grabbed, "harbour at the menu") << "the savegame shows the Harbour, not the menu";
  ASSERT_TRUE(Control().SaveGame(-1));
  EXPECT_EQ(renderer.grabbed, "harbour at the menu") << "saved again in the same menu";

  // A menu without a picture (the game started in it, or a script dropped it): the menu's frame.
  renderer.ReleaseScreenPicture(true);
  ASSERT_TRUE(Control().SaveGame(-1));
  EXPECT_EQ(renderer.grabbed, "menu");
  EXPECT_TRUE(Control().DeleteSavegame(-1));  // the slot's picture goes with the renderer
}

TEST_F(GameControlWorldTest, TheSelectedSlotAndMissingSlots) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  Control().ShowCurrentScene();
  // Without a savegame menu there is no selected slot: nothing happens, and each says why.
  TLogCapture log;
  EXPECT_FALSE(Control().SaveGame(-1));
  EXPECT_FALSE(Control().LoadGame(-1));
  EXPECT_FALSE(Control().DeleteSavegame(-1));
  EXPECT_EQ(log.Count(kLogWarning), 3u) << log.Dump();
  for (const TLogRecord& record : log.Records())
    if (record.level == kLogWarning)
      EXPECT_NE(record.message.find("no savegame slot is selected"), std::string::npos) << record.message;
  EXPECT_FALSE(Control().SavegameExists(-1));
  EXPECT_FALSE(Control().SavegameExists(-2));
  EXPECT_FALSE(Control().SavegameExists(-3));
  EXPECT_FALSE(Control().SavegameExists(-4));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "saves"));

  // Bookmarks are not savegames of the menu; a savegame slot made through the world is.
  ASSERT_TRUE(Control().SaveGame(0));
  EXPECT_FALSE(Control().SavegameExists(-3));
  std::unique_ptr<TSavegameSlot> slot(Control().CreateSavegameSlot(6, 40, 30));
  auto* savegame = dynamic_cast<TMSavegame*>(slot.get());
  ASSERT_NE(savegame, nullptr);
  EXPECT_FALSE(savegame->IsBookmark());
  EXPECT_EQ(savegame->GetFileName().filename(), "savegame06.dat");
  std::vector<int> numbers;
  EXPECT_FALSE(Control().ListSavegameNumbers(numbers));
  std::filesystem::create_directories(m_dir.Path() / "saves");
  ASSERT_TRUE(WriteAllBytes(m_dir.File("saves/savegame06.dat"), {1}));
  EXPECT_TRUE(Control().SavegameExists(-3));
  EXPECT_TRUE(Control().ListSavegameNumbers(numbers));
  EXPECT_EQ(numbers, std::vector<int>{6});

  EXPECT_TRUE(Control().DeleteSavegame(0));
  EXPECT_FALSE(Control().SavegameExists(0));
}

TEST_F(GameControlWorldTest, TheRegisteredHandlersComeBackFromTheirText) {
  ASSERT_TRUE(Load());
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> mainLoop;
    std::vector<std::wstring> mouseNames;
    std::vector<std::vector<int>> mouseCodes;
    std::vector<std::wstring> keys;
  } cases[] = {
      // An empty section changes nothing.
      {L"mainLoop:;mouseEvent:;keyEvent:", {L"kept"}, {L"kept"}, {{7}}, {L"kept"}},
      // Two commas in a row register an empty name.
      {L"mainLoop:a,,b;keyEvent:k1,k2", {L"a", L"", L"b"}, {L"kept"}, {{7}}, {L"k1", L"k2"}},
      // Codes that are no numbers are skipped; an entry without codes is dropped.
      {L"mouseEvent:m|x|2,n|x,o|1|4", {L"kept"}, {L"m", L"o"}, {{2}, {1, 4}}, {L"kept"}},
      // Unknown and malformed sections are ignored.
      {L"other:z;mainLoop:a:b;;keyEvent", {L"kept"}, {L"kept"}, {{7}}, {L"kept"}},
  };
  for (const Case& c : cases) {
    for (const std::wstring& h : std::vector<std::wstring>(Control().GetMainLoopHandlers()))
      Control().RemoveMainLoopHandler(h);
    Control().AddMainLoopHandler(L"kept");
    for (const MouseEventHandler& h : std::vector<MouseEventHandler>(Control().GetMouseEventHandlers()))
      Control().RemoveMouseEventHandler(h.name);
    for (const std::wstring& k : std::vector<std::wstring>(Control().GetKeyEventHandlers()))
      Control().RemoveKeyEventHandler(k);
    Control().AddMouseEventHandler(L"kept", {7});
    Control().AddKeyEventHandler(L"kept");
    Game().SetString(TGameXML::GameRegisteredEventHandlers, c.text, TWriteMode::kSilent);
    Control().RestoreEventHandlers();
    EXPECT_EQ(Control().GetMainLoopHandlers(), c.mainLoop) << ToUtf8(c.text);
    std::vector<std::wstring> names;
    std::vector<std::vector<int>> codes;
    for (const MouseEventHandler& h : Control().GetMouseEventHandlers()) {
      names.push_back(h.name);
      codes.push_back(h.codes);
    }
    EXPECT_EQ(names, c.mouseNames) << ToUtf8(c.text);
    EXPECT_EQ(codes, c.mouseCodes) << ToUtf8(c.text);
    EXPECT_EQ(Control().GetKeyEventHandlers(), c.keys) << ToUtf8(c.text);
  }
  Game().SetString(TGameXML::GameRegisteredEventHandlers,
                   L"animationStarted:as;animationStopped:ae;textStarted:ts;textStopped:te", TWriteMode::kSilent);
  Control().RestoreEventHandlers();
  EXPECT_EQ(TGAnimation::GetAnimationStartedHandler(), L"as");
  EXPECT_EQ(TGAnimation::GetAnimationStoppedHandler(), L"ae");
  EXPECT_EQ(TGText::GetTextStartedHandler(), L"ts");
  EXPECT_EQ(TGText::GetTextStoppedHandler(), L"te");
  EXPECT_EQ(TGameControl::BuildEventHandlerText({L"a", L"b"}, {{L"m", {1, 4}}, {L"n", {}}}, {L"k"}, L"", L"", L"t1", L""),
            L"mainLoop:a,b;mouseEvent:m|1|4,n|;keyEvent:k;animationStarted:;animationStopped:;textStarted:t1;"
            L"textStopped:");
  for (const wchar_t* name : {L"animationStarted", L"animationStopped", L"textStarted", L"textStopped"})
    Game().SetString(TGameXML::GameRegisteredEventHandlers, std::wstring(name) + L":", TWriteMode::kSilent);
  TGAnimation::SetAnimationStartedHandler(L"");
  TGAnimation::SetAnimationStoppedHandler(L"");
  TGText::SetTextStartedHandler(L"");
  TGText::SetTextStoppedHandler(L"");
}

TEST_F(GameControlWorldTest, AFailedSaveLeavesThePreviousSavegame) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  Control().ShowCurrentScene();
  LuaDoString(L"gold = 5");
  ASSERT_TRUE(Control().SaveGame(4));
  const std::filesystem::path file = m_dir.Path() / "saves" / "bookmark04.dat";
  const auto size = std::filesystem::file_size(file);

  // A bigger state than the file system lets this process write.
  LuaDoString(L"gold = 6 ballast = string.rep('n', 200000)");
  TLogCapture log;
  bool saved = true;
  ASSERT_TRUE(RunUnderFileSizeLimit(4096, [&] { saved = Control().SaveGame(4); }));
  EXPECT_FALSE(saved);
  EXPECT_TRUE(log.Contains(kLogError, "SaveGame: Write to disk failed")) << log.Dump();
  EXPECT_EQ(std::filesystem::file_size(file), size);
  TObjectVector variables;
  Db().GetTableObjects(eScriptVariables, variables, false);
  EXPECT_TRUE(variables.empty()) << "the script variables go after a failed save too";
  ReleaseObjectVector(variables);

  LuaDoString(L"ballast = nil");
  ASSERT_TRUE(Control().LoadGame(4));
  EXPECT_EQ(Lua("gold"), "5");
}

// Each save writes the globals of its moment once: the rows a loaded savegame brought are not
// written again beside them, so a global set to nil after a load stays nil, and four save and
// load cycles hold one row per global.
TEST_F(GameControlWorldTest, EachSaveWritesTheGlobalsOfItsMomentOnce) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  Control().ShowCurrentScene();
  LuaDoString(L"gold = 5 gone = 'here'");
  // The global rows of that name, and all rows, the table holds.
  auto rows = [&](const char* name) {
    TObjectVector variables;
    Db().GetTableObjects(eScriptVariables, variables, false);
    int named = 0;
    for (TKestruneObject* object : variables)
      if (object->GetName().View() == name && TKesObjRef(object).GetBool(TGameXML::ScriptVariableIsGlobalVar)) ++named;
    const int all = static_cast<int>(variables.size());
    ReleaseObjectVector(variables);
    return std::make_pair(named, all);
  };
  int loadedRows = -1;
  for (int cycle = 1; cycle <= 4; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_TRUE(Control().SaveGame(1));
    EXPECT_EQ(rows("gold").second, 0) << "the table is emptied once the savegame is written";
    LuaDoString(L"gold = 0");
    ASSERT_TRUE(Control().LoadGame(1));
    EXPECT_EQ(Lua("gold"), "5");
    EXPECT_EQ(rows("gold").first, 1) << "the loaded savegame's rows, once";
    if (cycle == 1) {
      EXPECT_EQ(rows("gone").first, 1);
      EXPECT_EQ(Lua("gone"), "here");
      LuaDoString(L"gone = nil");
    } else {
      EXPECT_EQ(rows("gone").first, 0);
      EXPECT_EQ(Lua("gone"), "nil");
    }
    if (cycle == 2) loadedRows = rows("gold").second;
    if (cycle > 2) EXPECT_EQ(rows("gold").second, loadedRows) << "nothing piles up";
  }
}

TEST_F(GameControlWorldTest, StartUpLoadsTheSavegameOfTheCommandLine) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  TScreenRenderer renderer;
  Control().ShowCurrentScene();
  LuaDoString(L"gold = 5");
  ASSERT_TRUE(Control().SaveGame(2));  // bookmark 2
  LuaDoString(L"gold = 8");
  Control().SetCurrentCharacter(Find(Db(), L"Odo", eCharacters), false);

  // No savegame 2: bookmark 2 loads.
  EXPECT_TRUE(Control().LoadSavegameAtStart(2));
  EXPECT_EQ(Lua("gold"), "5");
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Harbour", eScenes));

  // Savegame 2 of the menu, with its snapshot, comes before bookmark 2.
  LuaDoString(L"gold = 6");
  TMSavegame menuSlot(false, 2, 40, 30, &Db());
  ASSERT_TRUE(Control().SaveGameTo(menuSlot));
  EXPECT_TRUE(std::filesystem::is_regular_file(m_dir.Path() / "saves" / "savegame02.dat"));
  EXPECT_TRUE(Control().SavegameExists(-3));
  LuaDoString(L"gold = 8");
  EXPECT_TRUE(Control().LoadSavegameAtStart(2));
  EXPECT_EQ(Lua("gold"), "6");

  // Nothing of that number: nothing loads and the caller starts the game.
  LuaDoString(L"gold = 9");
  TLogCapture log;
  EXPECT_FALSE(Control().LoadSavegameAtStart(3));
  EXPECT_FALSE(Control().LoadSavegameAtStart(-1));
  EXPECT_EQ(Lua("gold"), "9");
}

TEST_F(GameControlWorldTest, TheSlotSelectedInASavegameMenu) {
  ASSERT_TRUE(Load());
  TSavegameFolder folder(m_dir.Path() / "saves");
  TScreenRenderer renderer;
  Control().ShowCurrentScene();
  const TKesObjRef harbour = Find(Db(), L"Harbour", eScenes);
  TKesObjRef menu = Make(Db(), eScenes, Game(), TGameXML::GameSceneLinks, "Save");
  menu.SetBool(TGameXML::SceneIsMenu, true, TWriteMode::kSilent);
  menu.SetRectList(TGameXML::SceneSavegameAreas, {TRect{0, 0, 40, 30}, TRect{0, 40, 40, 30}}, TWriteMode::kSilent);
  Control().ChangeScene(menu);
  ASSERT_TRUE(Control().GetCurrentSceneData() == menu);
  LuaDoString(L"gold = 5");

  // The first empty area selected: saving creates savegame 0 there, with its snapshot.
  Control().GetCurrentScene()->SelectSavegameAtPoint(TPoint{10, 10});
  EXPECT_FALSE(Control().SavegameExists(-1));
  ASSERT_TRUE(Control().SaveGame(-1));
  EXPECT_TRUE(std::filesystem::is_regular_file(m_dir.Path() / "saves" / "savegame00.dat"));
  EXPECT_TRUE(Control().SavegameExists(-1));
  EXPECT_TRUE(Control().SavegameExists(-3));
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCurrentScene) == menu) << "the menu is still the scene shown";

  // Loading it returns to the scene the menu was opened from.
  LuaDoString(L"gold = 7");
  ASSERT_TRUE(Control().LoadGame(-1));
  EXPECT_EQ(Lua("gold"), "5");
  EXPECT_TRUE(Control().GetCurrentSceneData() == harbour);

  // The menu again: the slot shows the savegame; deleting removes its file and the slot.
  Control().ChangeScene(menu);
  ASSERT_EQ(Control().GetCurrentScene()->GetSavegames().size(), 1u);
  Control().GetCurrentScene()->SelectSavegameAtPoint(TPoint{10, 10});
  EXPECT_TRUE(Control().SavegameExists(-1));
  EXPECT_TRUE(Control().DeleteSavegame(-1));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "saves" / "savegame00.dat"));
  EXPECT_TRUE(Control().GetCurrentScene()->GetSavegames().empty());
  EXPECT_FALSE(Control().SavegameExists(-1));
  EXPECT_FALSE(Control().SavegameExists(-3));
}
