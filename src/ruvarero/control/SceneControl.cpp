/*
 * Switches the game between scenes and paints them with two scene views: the current one and a
 * second that receives the scene being left. A change hides the cursor, swaps the views, enters
 * and places the new scene, and starts the scene music. Around that it runs the renderer
 * transitions and sound fades that PlanFade derives from the game's fade effect. When the plan
 * needs both scenes, the old view stays entered until the second transition ends, and Paint draws
 * it first. Every switch ends by setting the master control's flag to ignore the next mouse event.
 */
#include "ruvarero/control/SceneControl.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "baselib/FileNames.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "kstables/GameIds.h"
#include "kstables/GameValues.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/control/MasterControl.h"
#include "ruvarero/world/Character.h"

namespace {

// How a scene change plays the game's fade effect (TFadeEffect): as the renderer's transitions
// (TTransitionType) and the sound system's fades (TSoundFadeMode), each before the new scene is
// entered (the first half) and after it (the second). This is the one place where the three meet.
struct TFadePlan {
  int firstTransition = 0;  // 0: no first half
  // Unset means no sound fade is started for that half.
  std::optional<int> firstSound = std::nullopt;
  int firstTime = 0;
  bool twoScenes = false;  // both scenes are drawn for the second half's transition
  int secondTransition = 0;
  std::optional<int> secondSound = std::nullopt;
  int secondTime = 0;
};

// Effects with two halves split the time by integer division. kFadeInAndOut with 1000 ms gives 500
// to black and 500 from black; 1001 ms also gives 500 and 500.
TFadePlan PlanFade(int effect, int time) {
  const int half = time / 2;
  switch (effect) {
    // No transition, but SwitchScene still starts the kSoundFadeNo sound mode over the full time,
    // because sound fades there do not depend on the effect or the caller's flag.
    case kFadeNo: return {.secondSound = kSoundFadeNo, .secondTime = time};
    case kFadeIn: return {.secondTransition = kTransitionFromBlack, .secondSound = kSoundFadeIn, .secondTime = time};
    // Only a first half, so the new music gets no fade-in.
    case kFadeOut: return {.firstTransition = kTransitionToBlack, .firstSound = kSoundFadeOut, .firstTime = time};
    case kFadeInAndOut:
      return {.firstTransition = kTransitionToBlack,
              .firstSound = kSoundFadeOut,
              .firstTime = half,
              .secondTransition = kTransitionFromBlack,
              .secondSound = kSoundFadeIn,
              .secondTime = half};
    case kTunnelEffect:
      return {.firstTransition = kTransitionIrisClose,
              .firstSound = kSoundFadeOut,
              .firstTime = half,
              .secondTransition = kTransitionIrisOpen,
              .secondSound = kSoundFadeIn,
              .secondTime = half};
    // The slide is drawn over both scenes, and the sound cross-fades into the new scene.
    case kShiftLeft:
    case kShiftRight:
      return {.twoScenes = true, .secondTransition = effect, .secondSound = kSoundFadeToNew, .secondTime = time};
    default:
      // The cross-fade and any other effect (the scripts' transition shader, 11) are passed on as
      // the transition type and the sound fade mode of their own number.
      return {.twoScenes = true, .secondTransition = effect, .secondSound = effect, .secondTime = time};
  }
}
// These assertions make it correct to pass the fade number on unchanged as a transition type and a
// sound fade mode.
static_assert(int{kFadeToNew} == int{kTransitionCrossFade} && int{kFadeToNew} == int{kSoundFadeToNew},
              "the cross-fade is passed on by its number");
static_assert(int{kShiftLeft} == int{kTransitionSlideLeft} && int{kShiftRight} == int{kTransitionSlideRight},
              "the slides are passed on by their numbers");

// An empty reference when there is no world game control or no database.
TKesObjRef GameObject() {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  return database ? database->GetGameObject() : TKesObjRef();
}

TSoundInterface* Sound() {
  TWorldMedia* media = GetWorldMedia();
  return media ? media->GetSoundInterface() : nullptr;
}

void SetCursorVisible(bool visible) {
  TWorldGameControl* control = GetWorldGameControl();
  if (TWorldCursorControl* cursor = control ? control->GetCursorControl() : nullptr) cursor->SetCursorVisible(visible);
}

}  // namespace

// Both views exist from construction on; swaps and ResetViews replace them but never leave one
// empty.
TSceneControl::TSceneControl() : m_current(std::make_unique<THScene>()), m_second(std::make_unique<THScene>()) {}

TSceneControl::~TSceneControl() {
  m_second.reset();
  m_current.reset();
}

// New empty views and cleared switch state, so the next change starts as if no scene had been
// shown.
void TSceneControl::ResetViews() {
  m_second = std::make_unique<THScene>();
  m_current = std::make_unique<THScene>();
  m_pendingScroll = TPoint{-1, -1};
  m_returnScene = TKesObjRef();
  m_returnScroll = TPoint{0, 0};
  m_switching = false;
  m_twoScenesShown = false;
  m_paintingSecond = false;
  m_currentEntered = false;
  m_secondEntered = false;
}

// An invalid scene changes nothing. No character is placed, and direction -1 is passed through.
// The scroll directions follow the game's scroll character.
void TSceneControl::ChangeScene(const TKesObjRef& scene, bool withTransition, bool restoring) {
  if (scene.IsInvalid()) return;
  SwitchScene(withTransition, scene, TKesObjRef(), TPoint{0, 0}, -1, restoring);
  if (TWorldSceneView* view = GetWorldSceneView())
    view->UpdateScrollDirections(GameObject().GetLink(TGameXML::GameScrollCharacter));
}

// An invalid character falls back to the game's current character.
void TSceneControl::ChangeSceneWithCharacter(const TKesObjRef& character, const TKesObjRef& scene, bool withTransition,
                                             const TPoint& position, int direction) {
  if (scene.IsInvalid()) return;
  const TKesObjRef who = character.IsInvalid() ? GameObject().GetLink(TGameXML::GameCurrentCharacter) : character;
  SwitchScene(withTransition, scene, who, position, direction, false);
  if (TWorldSceneView* view = GetWorldSceneView())
    view->UpdateScrollDirections(GameObject().GetLink(TGameXML::GameScrollCharacter));
}

void TSceneControl::ChangeSceneToObject(const TKesObjRef& character, const TKesObjRef& object, bool withTransition,
                                        int direction) {
  if (object.IsInvalid()) return;
  const TKesObjRef scene = object.GetParent();
  // The target object's parent must be a scene row. Otherwise the call does nothing.
  if (scene.IsInvalid() || scene.GetId().GetTable() != eScenes) return;
  const TPoint position = object.GetPoint(TGameXML::ObjectPosition);
  // Direction -1 means facing away from the object's own direction.
  if (direction == -1) direction = GetOppositeDirection(object.GetInt(TGameXML::ObjectDirection));
  const TKesObjRef who = character.IsInvalid() ? GameObject().GetLink(TGameXML::GameCurrentCharacter) : character;
  SwitchScene(withTransition, scene, who, position, direction, false);
  if (TWorldSceneView* view = GetWorldSceneView())
    view->UpdateScrollDirections(GameObject().GetLink(TGameXML::GameScrollCharacter));
}

void TSceneControl::SwitchScene(bool withTransition, const TKesObjRef& scene, const TKesObjRef& character,
                                const TPoint& position, int direction, bool restoring) {
  TKesObjRef game = GameObject();
  const int effect = game.GetInt(TGameXML::GameFadeEffect);
  const TFadePlan fade = PlanFade(effect, game.GetInt(TGameXML::GameFadeDelay));
  TSoundInterface* sound = Sound();
  TGraphicsInterface* graphics = GetGraphicsInterface();
  auto play = [&](int type, int duration) {
    if (graphics) graphics->PlayTransition(type, duration, nullptr, nullptr, sound, m_master);
  };

  // Both stay this way for the whole switch and are restored at its end.
  m_switching = true;
  SetCursorVisible(false);

  // The music goes on into a scene that continues it; a restored savegame keeps its own.
  TKesObjRef entered = scene;
  // A continuing scene takes the old scene's music path. m_current still holds the old scene here
  // because the swap comes later.
  if (!restoring && scene.GetBool(TGameXML::SceneContinueMusic))
    entered.SetPath(TGameXML::SceneBackgroundMusic, m_current->GetPath(TGameXML::SceneBackgroundMusic),
                    TWriteMode::kSilent);
  const std::filesystem::path music = scene.GetPath(TGameXML::SceneBackgroundMusic);
  if (sound) sound->KeepMusic(WideFromPath(music));

  // Entering a menu from a game scene: the last frame stays behind the menu.
  if (!m_current->IsMenu() && scene.GetBool(TGameXML::SceneIsMenu) && graphics) graphics->GrabScreen(false);

  // The first half runs only for a real effect that the caller asked to transition.
  // m_twoScenesShown is set only here, so without a transition the two views are never drawn
  // together.
  if (effect != kFadeNo && withTransition) {
    if (sound) sound->FinishFade();
    if (fade.firstSound && sound) sound->StartFade(*fade.firstSound, fade.firstTime, true);
    if (fade.firstTransition != 0) play(fade.firstTransition, fade.firstTime);
    m_twoScenesShown = fade.twoScenes;
  }

  // The entered flags are swapped with the views so that each flag stays with its own view.
  m_current.swap(m_second);
  std::swap(m_currentEntered, m_secondEntered);
  m_current->SetScene(scene);
  m_current->ObserveScene(scene);
  game.AddLink(TGameXML::GameCurrentScene, scene, TLinkNotify::kQuiet);

  if (!character.IsInvalid()) {
    TWorldCharacters* characters = GetWorldCharacters();
    // A character that is not found or is not a TGCharacter is passed on as null.
    auto* placed = dynamic_cast<TGCharacter*>(characters ? characters->FindCharacter(character) : nullptr);
    m_current->PlaceCharacter(placed, position, direction, scene);
  }

  // Without two scenes the old view is left at once. With two, it stays entered and observed for
  // the second transition, and the new view's characters and draw order are prepared so that both
  // can paint.
  if (!m_twoScenesShown) {
    m_second->StopObserving();
    if (m_secondEntered) m_second->Leave();
    m_secondEntered = false;
  } else {
    m_current->UpdateCharacterList();
    m_current->SortDrawOrder();
  }

  m_current->Enter();
  m_currentEntered = true;
  if (graphics) m_current->PaintForTransition();
  if (sound) sound->FinishFade();

  if (sound) {
    // An empty music file name stops the music. Both calls pass false only for kFadeOut. Volume
    // and balance come from the new scene.
    if (!music.filename().empty()) {
      sound->StartSound(WideFromPath(music), scene.GetInt(TGameXML::SceneMusicVolume),
                        scene.GetInt(TGameXML::SceneMusicBalance), true, 0, effect != kFadeOut, 0);
    } else {
      sound->StopMusic(effect != kFadeOut);
    }
    if (fade.secondSound) sound->StartFade(*fade.secondSound, fade.secondTime, true);
  }

  // The sound system and the master control are handed to the transition through the play helper.
  if (effect != kFadeNo && withTransition && fade.secondTransition != 0) play(fade.secondTransition, fade.secondTime);

  // After the second transition the old view is left and stops observing, which ends the two-scene
  // painting.
  if (m_twoScenesShown) {
    if (m_secondEntered) m_second->Leave();
    m_secondEntered = false;
    m_second->StopObserving();
    m_twoScenesShown = false;
  }
  if (sound) sound->FinishFade();
  if (!game.GetBool(TGameXML::GameHideCursor)) SetCursorVisible(true);
  m_switching = false;
  // The main loop reads this through TakeIgnoreMouseEventFlag and drops one mouse event.
  if (m_master) m_master->SetIgnoreMouseEventFlag();
}

void TSceneControl::Paint() {
  TGraphicsInterface* graphics = GetGraphicsInterface();
  // During a two-scene transition the old view is painted first under BeginScene 1, with
  // m_paintingSecond true only for that paint. The current view then paints under BeginScene 2,
  // and BeginScene 0 follows.
  if (m_twoScenesShown && graphics) {
    graphics->BeginScene(false, 1);
    m_paintingSecond = true;
    m_second->Paint();
    m_paintingSecond = false;
    graphics->BeginScene(false, 2);
  }
  m_current->Paint();
  if (m_twoScenesShown && graphics) graphics->BeginScene(false, 0);
}

// The second view holds the scene that the last switch left.
bool TSceneControl::IsPreviousSceneMenu() const { return !m_second->IsInvalid() && m_second->IsMenu(); }

void TSceneControl::SetCurrentSceneData(const TKesObjRef& scene) { m_current->SetScene(scene); }

// Stores the scroll of the scene just left, which is kept in the second view.
void TSceneControl::RememberPlayableScroll() { m_returnScroll = m_second->GetScrollPosition(); }

void TSceneControl::GetSaveSceneState(TKesObjRef& scene, TPoint& scroll) const {
  scene = m_returnScene;
  const THScene* painting = GetPaintingScene();
  // While a valid menu scene is painting, the remembered scroll is saved; otherwise the painting
  // scene's own scroll is saved.
  scroll = !painting->IsInvalid() && painting->IsMenu() ? m_returnScroll : painting->GetScrollPosition();
}
