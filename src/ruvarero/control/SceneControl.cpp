#include "ruvarero/control/SceneControl.h"

#include <filesystem>
#include <utility>

#include "baselib/FileNames.h"
#include "baselib/SoundInterface.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "kstables/GameIds.h"
#include "kstables/GameValues.h"
#include "ruvarero/control/MasterControl.h"
#include "ruvarero/world/Character.h"

namespace {

// The renderer's transition types used here.
enum : int {
  kTransitionFromBlack = 1,
  kTransitionToBlack = 2,
  kTransitionIrisClose = 8,
  kTransitionIrisOpen = 9,
};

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

TSceneControl::TSceneControl() : m_current(std::make_unique<THScene>()), m_second(std::make_unique<THScene>()) {}

TSceneControl::~TSceneControl() {
  m_second.reset();
  m_current.reset();
}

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

void TSceneControl::ChangeScene(const TKesObjRef& scene, bool withTransition, bool restoring) {
  if (scene.IsInvalid()) return;
  SwitchScene(withTransition, scene, TKesObjRef(), TPoint{0, 0}, -1, restoring);
  if (TWorldSceneView* view = GetWorldSceneView())
    view->UpdateScrollDirections(GameObject().GetLink(TGameXML::GameScrollCharacter));
}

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
  if (scene.IsInvalid() || scene.GetId().GetTable() != eScenes) return;
  const TPoint position = object.GetPoint(TGameXML::ObjectPosition);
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
  const int time = game.GetInt(TGameXML::GameFadeDelay);
  const int half = time / 2;
  TSoundInterface* sound = Sound();
  TGraphicsInterface* graphics = GetGraphicsInterface();
  auto play = [&](int type, int duration) {
    if (graphics) graphics->PlayTransition(type, duration, nullptr, nullptr, sound, m_master);
  };

  m_switching = true;
  SetCursorVisible(false);

  // The music goes on into a scene that continues it; a restored savegame keeps its own.
  TKesObjRef entered = scene;
  if (!restoring && scene.GetBool(TGameXML::SceneContinueMusic))
    entered.SetPath(TGameXML::SceneBackgroundMusic, m_current->GetPath(TGameXML::SceneBackgroundMusic),
                    TWriteMode::kSilent);
  const std::filesystem::path music = scene.GetPath(TGameXML::SceneBackgroundMusic);
  if (sound) sound->KeepMusic(WideFromPath(music));

  // Entering a menu from a game scene: the last frame stays behind the menu.
  if (!m_current->IsMenu() && scene.GetBool(TGameXML::SceneIsMenu) && graphics) graphics->GrabScreen(false);

  if (effect != kFadeNo && withTransition) {
    if (sound) sound->FinishFade();
    switch (effect) {
      case kFadeOut:
        if (sound) sound->StartFade(kSoundFadeOut, time, true);
        play(kTransitionToBlack, time);
        break;
      case kFadeInAndOut:
        if (sound) sound->StartFade(kSoundFadeOut, half, true);
        play(kTransitionToBlack, half);
        break;
      case kTunnelEffect:
        if (sound) sound->StartFade(kSoundFadeOut, half, true);
        play(kTransitionIrisClose, half);
        break;
      case kFadeIn:
        break;
      default:
        m_twoScenesShown = true;
        break;
    }
  }

  m_current.swap(m_second);
  std::swap(m_currentEntered, m_secondEntered);
  m_current->SetScene(scene);
  m_current->ObserveScene(scene);
  game.AddLink(TGameXML::GameCurrentScene, scene, TLinkNotify::kQuiet);

  if (!character.IsInvalid()) {
    TWorldCharacters* characters = GetWorldCharacters();
    auto* placed = dynamic_cast<TGCharacter*>(characters ? characters->FindCharacter(character) : nullptr);
    m_current->PlaceCharacter(placed, position, direction, scene);
  }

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
    if (!music.filename().empty()) {
      sound->StartSound(WideFromPath(music), scene.GetInt(TGameXML::SceneMusicVolume),
                        scene.GetInt(TGameXML::SceneMusicBalance), true, 0, effect != kFadeOut, 0);
    } else {
      sound->StopMusic(effect != kFadeOut);
    }
    switch (effect) {
      case kShiftLeft:
      case kShiftRight:
        sound->StartFade(kSoundFadeToNew, time, true);
        break;
      case kFadeInAndOut:
      case kTunnelEffect:
        sound->StartFade(kSoundFadeIn, half, true);
        break;
      case kFadeOut:
        break;
      default:
        sound->StartFade(effect, time, true);
        break;
    }
  }

  if (effect != kFadeNo && effect != kFadeOut && withTransition) {
    switch (effect) {
      case kFadeIn:
        play(kTransitionFromBlack, time);
        break;
      case kFadeInAndOut:
        play(kTransitionFromBlack, half);
        break;
      case kTunnelEffect:
        play(kTransitionIrisOpen, half);
        break;
      default:
        play(effect, time);
        break;
    }
  }

  if (m_twoScenesShown) {
    if (m_secondEntered) m_second->Leave();
    m_secondEntered = false;
    m_second->StopObserving();
    m_twoScenesShown = false;
  }
  if (sound) sound->FinishFade();
  if (!game.GetBool(TGameXML::GameHideCursor)) SetCursorVisible(true);
  m_switching = false;
  if (m_master) m_master->SetIgnoreMouseEventFlag();
}

void TSceneControl::Paint() {
  TGraphicsInterface* graphics = GetGraphicsInterface();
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

bool TSceneControl::IsPreviousSceneMenu() const { return !m_second->IsInvalid() && m_second->IsMenu(); }

void TSceneControl::SetCurrentSceneData(const TKesObjRef& scene) { m_current->SetScene(scene); }

void TSceneControl::RememberPlayableScroll() { m_returnScroll = m_second->GetScrollPosition(); }

void TSceneControl::GetSaveSceneState(TKesObjRef& scene, TPoint& scroll) const {
  scene = m_returnScene;
  const THScene* painting = GetPaintingScene();
  scroll = !painting->IsInvalid() && painting->IsMenu() ? m_returnScroll : painting->GetScrollPosition();
}
