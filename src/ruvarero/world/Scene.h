// Scenes: TGScene is the scene shown in the game view: its background, objects and characters in
// draw order, the savegame slots of a menu scene, its particle system, light map and brightness
// and the fade of the object hints. The scene control owns two of them and alternates them on
// every scene change (Enter on the new one, Leave on the old one); a scene keeps its contents
// until its next Enter. THScene follows the field changes of the scene's data object.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "baselib/Timer.h"
#include "datastruct/DataGroup.h"
#include "graphicslib/GParticleSystem.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureIO.h"
#include "ruvarero/world/ManagedObject.h"

class TGCharacter;

// A savegame slot of a menu scene as the scene sees it; the savegames supply the real one through
// TWorldSavegames::CreateSavegameSlot.
class TSavegameSlot : public TManagedObject {
 public:
  using TManagedObject::TManagedObject;
  virtual void SetArea(const TRect& area) = 0;
  virtual void DrawName() = 0;
  virtual int GetNumber() const = 0;
};

// Snoop-fade states.
enum TSnoopState : int { kSnoopHidden = 0, kSnoopFadingIn = 1, kSnoopShown = 2, kSnoopFadingOut = 3 };

class TGScene : public TPaintControl, public TKesObjRef {
 public:
  TGScene();
  ~TGScene() override;

  // Points the scene at a Scenes object (the scene control does this before Enter).
  void SetScene(const TKesObjRef& scene) { TKesObjRef::operator=(scene); }
  void Enter();
  void Leave();
  void Paint() override;
  // One frame of this scene for a transition: a new renderer frame with the scene, the interfaces
  // (not for the two slide effects) and the texts.
  void PaintForTransition();
  void SortDrawOrder();
  // The topmost draw-list entry that the hit filter and the point (screen coordinates) hit.
  TManagedObject* GetObjectAtPoint(const TPoint& screen, int hitFilter);
  TManagedObject* FindObject(const TKesObjRef& object) const;
  const std::vector<TGCharacter*>& GetCharacterList() const { return m_characters; }
  const std::vector<TManagedObject*>& GetDrawList() const { return m_drawList; }
  const std::vector<std::unique_ptr<TManagedObject>>& GetObjects() const { return m_objects; }
  bool IsMenu() const;
  float GetBrightness() const { return m_brightness; }
  const TPictureIO& GetLightMap() const { return m_lightMap; }
  uint32_t GetLightColor(const TPoint& point) const;
  float GetSnoopAlpha() const { return m_snoopAlpha; }
  int GetSnoopState() const { return m_snoopState; }
  bool HasParticles() const { return m_hasParticles; }
  TGParticleSystem& GetParticleSystem() { return m_particles; }

  void UpdateCharacterList();
  void PlaceCharacter(TGCharacter* character, const TPoint& position, int direction, const TKesObjRef& scene);
  void SetCharacterToObject(TGCharacter* character, const TKesObjRef& object, int direction);
  void MoveCharacterToScene(TGCharacter* character, const TKesObjRef& scene, const TPoint& position);
  void LoadLightMap();

  void StartSnoopFade(bool show, int duration);
  void UpdateSnoopFade();

  // Savegame slots of a menu scene.
  void BuildSavegames();
  void UpdateSavegameActivity();
  void ScrollSavegames(bool up);
  TSavegameSlot* GetSavegameAtPoint(const TPoint& point);
  void SelectSavegameAtPoint(const TPoint& point);
  TSavegameSlot* GetSelectedSavegame(bool create);
  void DeleteSelectedSavegame();
  int GetSelectedIndex() const { return m_selectedSavegame; }
  int GetFirstVisibleIndex() const { return m_firstVisibleSavegame; }
  const std::vector<std::unique_ptr<TSavegameSlot>>& GetSavegames() const { return m_savegames; }

 protected:
  void ApplySceneSettings();
  void BuildSceneObjects();
  void ClearSceneObjects();
  void RunSceneActions(int executionType);
  // The index of the first area containing the point, or -1.
  int FindArea(const TPoint& point) const;

  float m_brightness = 1.0f;
  TPictureIO m_background;
  TPictureIO m_lightMap;
  float m_lightMapScaleX = 1.0f;
  float m_lightMapScaleY = 1.0f;
  bool m_hasParticles = false;
  TGParticleSystem m_particles;
  uint32_t m_lastParticleStep = 0;
  std::vector<std::unique_ptr<TManagedObject>> m_objects;
  std::vector<TGCharacter*> m_characters;
  std::vector<TManagedObject*> m_drawList;
  std::vector<TManagedObject*> m_dynamic;  // reused by SortDrawOrder
  std::vector<std::unique_ptr<TSavegameSlot>> m_savegames;
  std::vector<TRect> m_savegameAreas;
  int m_slotWidth = 0;
  int m_slotHeight = 0;
  int m_selectedSavegame = -1;
  int m_firstVisibleSavegame = 0;
  int m_snoopState = kSnoopHidden;
  int m_snoopDuration = 0;
  TTimer m_snoopTimer;
  float m_snoopAlpha = 0.0f;
  float m_snoopStart = 0.0f;
  float m_snoopTarget = 0.0f;
};

class THScene : public TGScene, public TEventHandlerInterface {
 public:
  THScene() = default;
  ~THScene() override;
  // Moves the field-change handler to the scene object (nothing for an empty one).
  void ObserveScene(const TKesObjRef& scene);
  // Stops following the observed scene object.
  void StopObserving();
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;

 private:
  TKesObjRef m_observed;
};
