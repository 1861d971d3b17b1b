// TSceneControl: shows the current scene and changes it. It keeps two scene views and swaps them
// at every change, so that while a transition plays both the scene being left and the scene being
// entered can be drawn. A change hands the background music over, plays the game's transition
// (GameFadeEffect, GameFadeDelay), places a character and enters the new scene. The game control
// embeds one; the master control paints through it.
#pragma once

#include <memory>

#include "datastruct/KesObjRef.h"
#include "ruvarero/world/Scene.h"
#include "ruvarero/world/WorldServices.h"

class TMasterControl;

class TSceneControl : public TWorldSceneControl {
 public:
  TSceneControl();
  ~TSceneControl() override;
  TSceneControl(const TSceneControl&) = delete;
  TSceneControl& operator=(const TSceneControl&) = delete;

  // Scene changes. An empty or invalid scene changes nothing; an empty or invalid character is the
  // current character (GameCurrentCharacter). After the switch the game control updates the scroll
  // directions for GameScrollCharacter. restoring is true only while a savegame is restored.
  void ChangeScene(const TKesObjRef& scene, bool withTransition, bool restoring);
  void ChangeSceneWithCharacter(const TKesObjRef& character, const TKesObjRef& scene, bool withTransition,
                                const TPoint& position, int direction);
  // The scene is the object's owner; direction -1 faces away from the object's direction.
  void ChangeSceneToObject(const TKesObjRef& character, const TKesObjRef& object, bool withTransition,
                           int direction) override;
  // What the scene-change action parts ask: a switch is running, and a change with or without
  // the game's transition.
  bool IsFading() const override { return m_switching; }
  void ChangeScene(const TKesObjRef& scene, bool withTransition) override { ChangeScene(scene, withTransition, false); }
  void SwitchScene(bool withTransition, const TKesObjRef& scene, const TKesObjRef& character,
                   const TPoint& position, int direction, bool restoring);
  // The master control whose frames the transitions paint and whose ignore-next-mouse-event flag
  // a change sets; null outside a game.
  void SetMasterControl(TMasterControl* master) { m_master = master; }
  // Both views become new, empty views (their scene objects are deleted, no scene is left), and
  // the remembered scroll positions and return scene are forgotten: a world being torn down.
  void ResetViews();

  // Paints the current view; while a transition shows two scenes, the scene left goes into render
  // target 1 and the new one into render target 2, and what follows into render target 0.
  void Paint();

  THScene* GetCurrentScene() const { return m_current.get(); }
  // The second view while it paints, otherwise the current view.
  THScene* GetPaintingScene() const { return m_paintingSecond ? m_second.get() : m_current.get(); }
  bool IsSwitching() const { return m_switching; }
  bool IsShowingTwoScenes() const { return m_twoScenesShown; }
  bool IsPreviousSceneMenu() const;
  // The current view shows the scene's data object without any change of scene.
  void SetCurrentSceneData(const TKesObjRef& scene);
  void SetPendingScrollPosition(const TPoint& point) { m_pendingScroll = point; }
  // For a savegame: the return scene, and the return scroll position when the painting view shows
  // a menu scene, otherwise that view's scroll position.
  void GetSaveSceneState(TKesObjRef& scene, TPoint& scroll) const;

  // What the scene views ask on entering a scene.
  void ClearStoredPoint() override { m_pendingScroll = TPoint{-1, -1}; }
  bool IsLeftSceneMenu() const override { return IsPreviousSceneMenu(); }
  void RememberPlayableScroll() override;
  TPoint GetPlayableScroll() const override { return m_returnScroll; }
  TPoint GetStoredPoint() const override { return m_pendingScroll; }
  void SetStoredPoint(const TPoint& point) override { m_pendingScroll = point; }
  void SetLastPlayableScene(const TKesObjRef& scene) override { m_returnScene = scene; }

 private:
  TMasterControl* m_master = nullptr;
  TPoint m_pendingScroll{-1, -1};
  TKesObjRef m_returnScene;
  TPoint m_returnScroll{0, 0};
  bool m_switching = false;
  bool m_twoScenesShown = false;
  bool m_paintingSecond = false;
  // Whether each view entered its scene: a view that only points at a scene (the first scene
  // before the game shows it) never entered it and does not leave it.
  bool m_currentEntered = false;
  bool m_secondEntered = false;
  std::unique_ptr<THScene> m_current;
  std::unique_ptr<THScene> m_second;
};
