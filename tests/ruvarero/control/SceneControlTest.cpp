// Scene changes: the transitions and sound fades of every GameFadeEffect, the two scene views
// while a transition shows both scenes, the music hand-over, the screen grab on entering a menu,
// placing a character at an object, and the dropped click after a change. The world runs on the
// harness; the renderer records the transitions it is asked to play.
#include "ruvarero/control/SceneControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kstables/GameIds.h"
#include "ruvarero/control/MasterControl.h"
#include "ruvarero/world/Character.h"
#include "tests/support/WorldHarness.h"

namespace {

// One log of what the renderer and the sound system were asked, in order.
std::vector<std::string>* g_events = nullptr;

// Drops lines while no fixture has set g_events. The fixture clears it in its destructor body,
// before its members are torn down, so nothing is written into a destroyed log.
void Record(const std::string& line) {
  if (g_events) g_events->push_back(line);
}

class TTransitionRenderer : public TRecordingRenderer {
 public:
  // Keeps the slots it was handed, for the check after the cases. It then runs onTransition inside
  // the call, so a test can inspect and paint the scene control in the middle of a transition.
  void PlayTransition(int type, int duration, TTextureSprite*, TTextureSprite*, TSignalSlot* sound,
                      TSignalSlot* game) override {
    Record("play " + std::to_string(type) + " " + std::to_string(duration));
    soundSlots.push_back(sound);
    gameSlots.push_back(game);
    if (onTransition) onTransition(type);
  }
  void GrabScreen(bool lock) override { Record(lock ? "grab locked" : "grab"); }
  // Frame begins are recorded only while recordScenes is on, which isolates the render targets of
  // one chosen Paint. bool goes through to_string as 0 or 1.
  void BeginScene(bool clear, int target) override {
    if (recordScenes) Record("begin " + std::to_string(clear) + " " + std::to_string(target));
  }
  std::vector<TSignalSlot*> soundSlots;
  std::vector<TSignalSlot*> gameSlots;
  std::function<void(int)> onTransition;
  bool recordScenes = false;
};

class TFadeSound : public TRecordingSound {
 public:
  void FinishFade() override { Record("finish"); }
  // " keep" marks a fade started with out false.
  void StartFade(int mode, int duration, bool out) override {
    Record("fade " + std::to_string(mode) + " " + std::to_string(duration) + (out ? "" : " keep"));
  }
  int Play(const std::wstring& file, int volume, int balance, bool loop, bool reuse, bool fade, int type,
           int offset) override {
    // Logs " fading" when the fade flag is set, then forwards to the recording base, so the play
    // is still counted there.
    Record("music " + std::string(file.begin(), file.end()) + (fade ? " fading" : ""));
    return TRecordingSound::Play(file, volume, balance, loop, reuse, fade, type, offset);
  }
};

// A master control that only counts its frames.
class TTestMaster : public TMasterControl {
 public:
  void Update() override {}
  bool PaintDialog() override { return false; }
  bool PaintTexts() override { return false; }
  void PaintConsole() override {}
  void OnMouseMove(const TPoint&) override {}
  void OnMouseClick(const TPoint&, int) override {}
  void OnMouseHolding(const TPoint&) override {}
};

class SceneControlTest : public ::testing::Test {
 protected:
  SceneControlTest() {
    // g_events is set first, so records made during setup land in events. The fade delay of 1000
    // ms is the source of the durations in the expected steps.
    g_events = &events;
    h.control.sound = &sound;
    scenes.SetMasterControl(&master);
    first = h.Scene("Harbour");
    second = h.Scene("Tavern");
    menu = h.Scene("Menu", true);
    Game().SetInt(TGameXML::GameFadeDelay, 1000, TWriteMode::kSilent);
  }
  ~SceneControlTest() override { g_events = nullptr; }

  TKesObjRef Game() { return h.Game(); }
  void Effect(int effect) { Game().SetInt(TGameXML::GameFadeEffect, effect, TWriteMode::kSilent); }
  // Shows the first scene without a transition and forgets what that did.
  void Start() {
    // Changes without a transition, then takes the ignore-mouse flag that the change set, so each
    // test starts with the flag clear and an empty log.
    scenes.ChangeScene(first, false, false);
    master.TakeIgnoreMouseEventFlag();
    events.clear();
  }
  // Only the transitions and the fades.
  std::vector<std::string> Steps() const {
    std::vector<std::string> out;
    // rfind with position 0 matches the prefix only at the start of the entry.
    for (const std::string& e : events)
      if (e.rfind("play", 0) == 0 || e.rfind("fade", 0) == 0) out.push_back(e);
    return out;
  }

  std::vector<std::string> events;
  TWorldHarness h;
  TFadeSound sound;
  TTransitionRenderer renderer;
  TTestMaster master;
  TSceneControl scenes;
  TKesObjRef first, second, menu;
};

using TSteps = std::vector<std::string>;

}  // namespace

TEST_F(SceneControlTest, EveryFadeEffectPlaysItsTransitionsAndFades) {
  struct Case {
    int effect;
    TSteps steps;
  } cases[] = {
      {0, {"fade 0 1000"}},
      {1, {"fade 1 1000", "play 1 1000"}},
      {2, {"fade 2 1000", "play 2 1000"}},
      {3, {"fade 2 500", "play 2 500", "fade 1 500", "play 1 500"}},
      {4, {"fade 4 1000", "play 4 1000"}},
      {5, {"fade 4 1000", "play 5 1000"}},
      {6, {"fade 4 1000", "play 6 1000"}},
      {7, {"fade 2 500", "play 8 500", "fade 1 500", "play 9 500"}},
  };
  // Each case first returns to the first scene with effect 0, so every case measures one change
  // from first to second.
  for (const Case& c : cases) {
    Effect(0);
    Start();
    Effect(c.effect);
    scenes.ChangeScene(second, true, false);
    EXPECT_EQ(Steps(), c.steps) << "effect " << c.effect;
    EXPECT_TRUE(h.Game().GetLink(TGameXML::GameCurrentScene) == second);
    EXPECT_TRUE(static_cast<const TKesObjRef&>(*scenes.GetCurrentScene()) == second);
    EXPECT_FALSE(scenes.IsSwitching());
    EXPECT_FALSE(scenes.IsShowingTwoScenes());
  }
  // The renderer is handed the sound system and the master control.
  ASSERT_FALSE(renderer.soundSlots.empty());
  EXPECT_EQ(renderer.soundSlots.back(), &sound);
  EXPECT_EQ(renderer.gameSlots.back(), &master);
}

TEST_F(SceneControlTest, OddFadeDelayHalvesRoundTowardsZero) {
  Start();
  Effect(3);
  Game().SetInt(TGameXML::GameFadeDelay, 7, TWriteMode::kSilent);
  scenes.ChangeScene(second, true, false);
  // 7 / 2 gives 3 for each half, so the two halves add up to 6, not 7.
  EXPECT_EQ(Steps(), (TSteps{"fade 2 3", "play 2 3", "fade 1 3", "play 1 3"}));
}

TEST_F(SceneControlTest, WithoutTransitionOnlyTheSoundFadeStarts) {
  Start();
  Effect(4);
  // The hook fails the test if any transition is played when the second argument is false.
  renderer.onTransition = [](int) { ADD_FAILURE() << "no transition expected"; };
  scenes.ChangeScene(second, false, false);
  EXPECT_EQ(Steps(), (TSteps{"fade 4 1000"}));
  EXPECT_FALSE(scenes.IsShowingTwoScenes());
}

TEST_F(SceneControlTest, CrossFadeShowsBothScenesWhileItPlays) {
  Start();
  Effect(4);
  bool checked = false;
  renderer.onTransition = [&](int) {
    EXPECT_TRUE(scenes.IsSwitching());
    EXPECT_TRUE(scenes.IsShowingTwoScenes());
    renderer.recordScenes = true;
    events.clear();
    scenes.Paint();
    renderer.recordScenes = false;
    // During the cross-fade, Paint begins target 1, then 2, then 0, all without clearing.
    EXPECT_EQ(events, (TSteps{"begin 0 1", "begin 0 2", "begin 0 0"}));
    // The left scene is still shown in the second view.
    EXPECT_TRUE(static_cast<const TKesObjRef&>(*scenes.GetPaintingScene()) == second);
    checked = true;
  };
  scenes.ChangeScene(second, true, false);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(scenes.IsShowingTwoScenes());
  events.clear();
  renderer.recordScenes = true;
  scenes.Paint();
  // Outside a transition, Paint begins no render target at all.
  EXPECT_TRUE(events.empty());  // one scene: no render targets
}

TEST_F(SceneControlTest, AChangeDropsTheNextClick) {
  Start();
  EXPECT_FALSE(master.TakeIgnoreMouseEventFlag());
  scenes.ChangeScene(second, true, false);
  // The first take returns true and clears the flag.
  EXPECT_TRUE(master.TakeIgnoreMouseEventFlag());
  EXPECT_FALSE(master.TakeIgnoreMouseEventFlag());  // used up by one dispatch
}

TEST_F(SceneControlTest, EnteringAMenuFromAGameSceneGrabsTheScreen) {
  Start();
  scenes.ChangeScene(menu, true, false);
  // std::count compares whole entries, so a "grab locked" record would not count here.
  EXPECT_EQ(std::count(events.begin(), events.end(), "grab"), 1);
  TKesObjRef menu2 = h.Scene("Options", true);
  events.clear();
  scenes.ChangeScene(menu2, true, false);
  EXPECT_EQ(std::count(events.begin(), events.end(), "grab"), 0);  // menu to menu
  // Going from one menu to another leaves the previous scene marked as a menu.
  EXPECT_TRUE(scenes.IsPreviousSceneMenu());
  events.clear();
  scenes.ChangeScene(second, true, false);
  EXPECT_EQ(std::count(events.begin(), events.end(), "grab"), 0);  // back to the game
}

TEST_F(SceneControlTest, MusicIsHandedOverUnlessASavegameIsRestored) {
  first.SetPath(TGameXML::SceneBackgroundMusic, "harbour.ogg", TWriteMode::kSilent);
  second.SetBool(TGameXML::SceneContinueMusic, true, TWriteMode::kSilent);
  Start();
  scenes.ChangeScene(second, true, false);
  // With SceneContinueMusic, the entered scene takes over the left scene's music path.
  EXPECT_EQ(second.GetPath(TGameXML::SceneBackgroundMusic), std::filesystem::path("harbour.ogg"));
  // The music that plays goes on: it is not started again.
  for (const std::string& e : events) EXPECT_EQ(e.rfind("music", 0), std::string::npos) << e;

  TKesObjRef third = h.Scene("Door");
  third.SetBool(TGameXML::SceneContinueMusic, true, TWriteMode::kSilent);
  third.SetPath(TGameXML::SceneBackgroundMusic, "door.ogg", TWriteMode::kSilent);
  // When restoring a savegame, the entered scene keeps its own path even with SceneContinueMusic
  // set.
  scenes.ChangeScene(third, true, true);  // restoring
  EXPECT_EQ(third.GetPath(TGameXML::SceneBackgroundMusic), std::filesystem::path("door.ogg"));
}

TEST_F(SceneControlTest, MusicFadesExceptForFadeOut) {
  second.SetPath(TGameXML::SceneBackgroundMusic, "tavern.ogg", TWriteMode::kSilent);
  Start();
  Effect(2);
  scenes.ChangeScene(second, true, false);
  // Under effect 2, the tavern music starts without the fade flag.
  EXPECT_NE(std::find(events.begin(), events.end(), "music tavern.ogg"), events.end());
  Effect(1);
  // Going back to first and then to second again starts the tavern music once more, this time
  // under effect 1. events is not cleared, so the search below covers both changes.
  scenes.ChangeScene(first, true, false);
  scenes.ChangeScene(second, true, false);
  EXPECT_NE(std::find(events.begin(), events.end(), "music tavern.ogg fading"), events.end());
}

TEST_F(SceneControlTest, InvalidScenesChangeNothing) {
  Start();
  // The calls cover a null scene, a null character and scene, a null object, and an item on no
  // scene. None of them records anything, moves the current scene or sets the ignore flag.
  scenes.ChangeScene(TKesObjRef(), true, false);
  scenes.ChangeSceneWithCharacter(TKesObjRef(), TKesObjRef(), true, TPoint{1, 1}, 0);
  scenes.ChangeSceneToObject(TKesObjRef(), TKesObjRef(), true, -1);
  TKesObjRef item = h.Item("rope");  // not on a scene
  scenes.ChangeSceneToObject(TKesObjRef(), item, true, -1);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(h.Game().GetLink(TGameXML::GameCurrentScene) == first);
  EXPECT_FALSE(master.TakeIgnoreMouseEventFlag());
}

TEST_F(SceneControlTest, ChangeToAnObjectPlacesTheCurrentCharacterFacingAway) {
  TKesObjRef data = h.Character("Wren");
  data.SetFloat(TGameXML::CharacterSize, 100.0f, TWriteMode::kSilent);
  data.SetBool(TGameXML::CharacterActive, true, TWriteMode::kSilent);
  TKesObjRef outfit = h.database.CreateObject(eOutfits, data, TGameXML::CharacterOutfits);
  data.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kQuiet);
  Game().AddLink(TGameXML::GameCurrentCharacter, data, TLinkNotify::kQuiet);
  // The character is registered in both of the harness's character lists and placed on the first
  // scene before Start.
  auto wren = std::make_unique<THCharacter>(data, first);
  h.control.characters.push_back(wren.get());
  h.control.gameCharacters.push_back(wren.get());
  wren->PlaceOnScene(first, TPoint{10, 10}, 0);
  Start();

  TKesObjRef door = h.Object(second, "door");
  door.SetPoint(TGameXML::ObjectPosition, TPoint{300, 200}, TWriteMode::kSilent);
  door.SetInt(TGameXML::ObjectDirection, 90, TWriteMode::kSilent);
  scenes.ChangeSceneToObject(TKesObjRef(), door, true, -1);
  EXPECT_TRUE(wren->GetLink(TGameXML::CharacterScene) == second);
  EXPECT_EQ(wren->GetPosition().x, 300);
  EXPECT_EQ(wren->GetPosition().y, 200);
  // The door faces 90, so the character is placed at its position facing 90 + 180 = 270.
  EXPECT_EQ(data.GetInt(TGameXML::CharacterDirection), 270);
  EXPECT_EQ(scenes.GetCurrentScene()->GetCharacterList().size(), 1u);

  // An explicit direction of 180 is taken as given, without turning it.
  scenes.ChangeSceneWithCharacter(TKesObjRef(), first, false, TPoint{40, 50}, 180);
  EXPECT_TRUE(wren->GetLink(TGameXML::CharacterScene) == first);
  EXPECT_EQ(data.GetInt(TGameXML::CharacterDirection), 180);
  // wren is destroyed at the end of this body, before the fixture's scenes, which is why the views
  // are reset here.
  scenes.ResetViews();  // the views let go of the character before it goes
}

TEST_F(SceneControlTest, TheCursorHidesDuringTheChangeAndTheViewFollowsTheScrollCharacter) {
  Start();
  h.control.calls.clear();
  scenes.ChangeScene(second, true, false);
  auto& calls = h.control.calls;
  ASSERT_FALSE(calls.empty());
  // The cursor is hidden first and shown again during the change. The scroll directions are
  // updated last.
  EXPECT_EQ(calls.front(), "HideCursor");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ShowCursor"), calls.end());
  EXPECT_EQ(calls.back(), "UpdateScrollDirections");  // after the switch
  calls.clear();
  // With GameHideCursor set, the change never shows the cursor.
  Game().SetBool(TGameXML::GameHideCursor, true, TWriteMode::kSilent);
  scenes.ChangeScene(first, true, false);
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "ShowCursor"), calls.end());
}

TEST_F(SceneControlTest, OnlyAnEnteredSceneIsLeft) {
  std::vector<std::string> ran;
  // Records the name of each action definition that runs, in order.
  h.actionParts.handler = [&](THAction& action, const TKesObjRef&, int, bool, TActionPartOutcome&) {
    ran.emplace_back(action.GetActionDefinition().GetName().View());
  };
  h.OwnedAction(first, TGameXML::SceneActions, "arrive", 31, {TPartSpec{45}});
  h.OwnedAction(first, TGameXML::SceneActions, "leave", 32, {TPartSpec{45}});
  // The game points the view at its first scene, then shows it: the scene is entered, not left.
  scenes.SetCurrentSceneData(first);
  // Changing to the scene already set as current runs only its arrive action.
  scenes.ChangeScene(first, false, false);
  EXPECT_EQ(ran, (std::vector<std::string>{"arrive"}));
  ran.clear();
  // The second scene has no actions, so only the first scene's leave action runs.
  scenes.ChangeScene(second, false, false);
  EXPECT_EQ(ran, (std::vector<std::string>{"leave"}));
}
