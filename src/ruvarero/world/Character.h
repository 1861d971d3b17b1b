// Characters: the run-time side of the Characters table. TMCharacter is the managed-object part
// (hit test, name, draw order, direction, actions); TGCharacter is the character itself: placement,
// the outfit's walk, talk and standing animations and the animation state machine, walking along
// its path each frame with the walk animation and sound, arrival, the action areas it stands in,
// following, comments, interfaces and items; THCharacter listens to the character's data object
// and its outfit and turns field changes into operations. The data object stays the single source
// of truth: the character mirrors its fields and writes its own changes silently. Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/Timer.h"
#include "datastruct/DataGroup.h"
#include "ruvarero/walking/CharacterPath.h"
#include "ruvarero/walking/CharacterWalk.h"
#include "ruvarero/world/ManagedObject.h"

class TGInterface;
class TSceneActionArea;

// Values of CharacterAnimState.
enum TCharacterAnimState : int {
  kAnimNone = 0,
  kAnimWalk = 1,
  kAnimTalk = 2,
  kAnimStanding = 3,
  kAnimCharacter = 4,
  kAnimRandom = 5,
};

// Values of CharacterState.
enum TCharacterState : int {
  kCharacterNotPlaced = 0,
  kCharacterStanding = 2,
  kCharacterWalking = 3,
};

// direction + 180 below 180, else direction - 180 (270 gives 90).
int GetOppositeDirection(int direction);
// Where a character stands when placed at or sent to an object: ObjectPosition + ObjectOffset,
// on the object's own scene and across scenes alike.
TPoint GetObjectStandPoint(const TKesObjRef& object);
// Moves the item from one character's CharacterItems to another's; false when the item or the
// receiving character is invalid.
bool MoveItemToCharacter(TManagedObject* from, const TKesObjRef& to, const TKesObjRef& item);

class TMCharacter : public TManagedObject {
 public:
  explicit TMCharacter(const TKesObjRef& data) : TManagedObject(data) {}

  // Only when the filter allows characters and does not exclude this one.
  bool HitTest(const TPoint& point, int hitFilter) override;
  bool ContainsPoint(const TPoint& point) override;
  // The point a hit test looks at: with CharacterMatrixId 1 and the scripts' inverse scene matrix
  // (exactly one 3 x 3 matrix), the point mapped through it around the scene's scroll position;
  // otherwise the point itself.
  TPoint GetHitPoint(const TPoint& point);
  int GetDrawOrderY() override { return m_position.y; }
  std::wstring GetDisplayName() override;
  int GetDirection() override;
  void GetActions(std::vector<TKesObjRef>& actions) override;
  // A different current animation is hidden for this owner first.
  void SetCurrentAnimation(TGAnimation* animation) override;
  // Where the character's picture was drawn last; all zero without one.
  virtual TRect GetModelRect() = 0;
};

class TGCharacter : public TMCharacter {
 public:
  // Standing on the scene (CharacterScene linked silently), no animation yet.
  TGCharacter(const TKesObjRef& data, const TKesObjRef& scene);
  ~TGCharacter() override;

  // ---- managed-object operations ----
  void RemoveAnimation(TGAnimation* animation) override;
  bool IsCharacterAtPosition(const TKesObjRef& character) override;
  void TurnCharacter(const TKesObjRef& character) override;
  // The walker (another character) walks up to this character.
  void SetDestinationObject(TManagedObject* character, int clickType) override;
  void Update() override;
  void LoadState() override;
  void StoreState() override;
  void StoreVisibility() override;
  bool ReceiveUsedItem(const TInteractionEvent& event) override;
  TRect GetModelRect() override;

  // ---- placement, settings, state ----
  void PlaceOnScene(const TKesObjRef& scene, const TPoint& position, int direction);
  void LoadSettings();
  // After a menu: the destination, step and fade timers move on by the menu's time.
  void ResumeTimers();
  bool IsNotIdle() const { return m_state != kCharacterNotPlaced && m_state != kCharacterStanding; }
  int GetState() const { return m_state; }
  TKesObjRef GetCurrentAnimationObject() const;
  void RefreshPicture();
  void TurnToObjectDirection(const TKesObjRef& object);
  // Scaled width and height of the current picture; (0, 0) without one.
  TPoint GetPictureSize() const;
  TObjectId GetNearestWayPoint(const TPoint& point) const;
  int GetCurrentWalkDirection() const;
  bool IsStopAtRouteEnd() const { return m_path.IsStopAtRouteEnd(); }
  bool IsStandingAt(const TPoint& point) const;
  const TDoublePoint& GetExactPosition() const { return m_exactPosition; }
  int GetAnimationIndexValue() const { return m_animationIndex; }
  const CharacterPath& GetWalkPath() const { return m_path; }
  bool IsPolygonMode() const { return m_polygonMode; }

  // ---- outfit and animation states ----
  // The index into the list of the state (0: the current CharacterAnimState) whose direction
  // is nearest; -1 when the list is empty. A registered Lua hook is asked first.
  int GetAnimationIndex(int direction, TCharacterAnimState state);
  void SetOutfit(const TKesObjRef& outfit);
  const TKesObjRef& GetOutfit() const { return m_outfit; }
  void PreloadOutfitAnimations();
  void UnloadOutfitAnimations();
  void ClearOutfitAnimations();
  void SetAnimationsPreloaded(bool preloaded) { m_animationsPreloaded = preloaded; }
  // Flags: 1 plays the animation backwards.
  TGAnimation* PlayAnimation(const TKesObjRef& animation, TCharacterAnimState state, int flags);
  void StopStateAnimation(bool restartStanding);
  void StartStandingAnimation();
  void StartTalkAnimation();
  void StartWalkAnimation();
  void StopStandingAnimation();
  void StopTalkAnimation();
  void StopWalkAnimation();
  void RestartStateAnimation();
  void SetDirection(int direction);
  void SetStanding(bool updateAnimation);
  void StartRandomAnimationTimer();
  void UpdateRandomAnimation();
  void PlayRandomAnimation();
  bool IsPlayingCharacterAnimation() const;
  int GetRandomDelay() const { return m_randomDelay; }
  const std::vector<TKesObjRef>& GetWalkAnimations() const { return m_walkAnimations; }
  const std::vector<int>& GetWalkDirections() const { return m_walkDirections; }
  // The name of the Lua function "getCharacterAnimationIndex" registered by the scripts (UTF-8;
  // empty: none).
  static void SetAnimationIndexHook(const std::string& function);
  static const std::string& GetAnimationIndexHook();

  // ---- walking ----
  void SetDestination(const TPoint& destination, bool keepDestinationObject, bool standWhenRouted, bool direct);
  void UpdateWalk();
  void StopWalking();
  void RebuildWaySystem(const TKesObjRef& waySystem, bool rebuildScaling);
  // The current walk comes from a game-controller stick: the walk animation changes only after
  // the same direction's animation came out three times in a row.
  void SetControllerWalk(bool on) { m_controllerWalk = on; }
  bool IsControllerWalk() const { return m_controllerWalk; }
  void StartWalkingSound();
  void StopWalkingSound();
  void SetWalkingSound(const std::filesystem::path& file);
  std::filesystem::path GetWalkingSound() const { return m_walkingSound; }
  bool IsWalkingSoundPlaying() const { return m_walkingSoundPlaying; }
  void UpdateScale();
  void RebuildScaling();
  // The areas the character stands in (scene order of entering).
  const std::vector<const TSceneActionArea*>& GetAreas() const { return m_areas; }

  // ---- following, comments, interfaces, items ----
  bool IsNear(const TKesObjRef& other, bool useFollowDistance) const;
  void WalkToCharacter(const TKesObjRef& target, int clickType);
  void UpdateFollowing();
  void SetCommentSet(const TKesObjRef& commentSet);
  void PlayComment(const TKesObjRef& command);
  void UpdateInterfaceList();
  const std::vector<TGInterface*>& GetInterfaces() const { return m_interfaces; }
  void GiveAllItems(const TKesObjRef& other);
  void SetFollowReachDistance(int distance) { m_followReachDistance = distance; }

 protected:
  struct TCommentGroup {
    TKesObjRef command;
    std::vector<TKesObjRef> texts;
  };
  bool IsOnCurrentScene() const;
  void SetPositions(const TPoint& position);
  // Brings the area list up to date: leaving actions first, then entering ones.
  void UpdateActionAreas();
  void StartAreaActions(const TSceneActionArea& area, int executionType);
  void StartStateAnimationForStanding();
  const std::vector<int>* DirectionsForState(TCharacterAnimState state) const;
  const std::vector<TKesObjRef>* AnimationsForState(TCharacterAnimState state) const;

  bool m_controllerWalk = false;
  std::vector<TGInterface*> m_interfaces;
  TDoublePoint m_exactPosition;
  int m_state = kCharacterStanding;
  int m_animationIndex = -1;
  std::vector<int> m_walkDirections;
  TTimer m_stepTimer;
  std::filesystem::path m_walkingSound;
  bool m_walkingSoundWanted = false;
  bool m_walkingSoundPlaying = false;
  CharacterPath m_path;
  TKesObjRef m_outfit;
  TTimer m_destinationTimer;
  TWalkFrameMemory m_walkFrames;
  bool m_animationsPreloaded = true;
  std::vector<TKesObjRef> m_walkAnimations;
  std::vector<TKesObjRef> m_talkAnimations;
  std::vector<TKesObjRef> m_standingAnimations;
  std::vector<int> m_talkDirections;
  std::vector<int> m_standingDirections;
  TTimer m_randomTimer;
  int m_randomDelay = 0;
  TTimer m_followTimer;
  int m_followReachDistance = -1;
  std::vector<std::unique_ptr<TCommentGroup>> m_commentGroups;
  bool m_polygonMode = false;
  std::vector<const TSceneActionArea*> m_areas;
  std::vector<const TSceneActionArea*> m_areaScratch;  // reused by every step: no allocation per frame
  int m_walkIndexHistory[2] = {0, 0};
  std::vector<float> m_walkSteps;  // the walk animation's steps, read per frame into reused storage
};

class THCharacter : public TGCharacter, public TEventHandlerInterface {
 public:
  // Registers on the data object and on the current outfit (kEventFieldChanged).
  THCharacter(const TKesObjRef& data, const TKesObjRef& scene);
  ~THCharacter() override;
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;

 private:
  TKesObjRef m_observedOutfit;
};
