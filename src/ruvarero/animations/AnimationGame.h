// Running animations: a TGAnimation is an animation player with owners, the world objects that
// show it (characters, scene objects, buttons, the cursor). The game-wide running-animation list
// holds at most one entry per animation definition, so owners that start the same animation share
// one playing. The list starts, hides, preloads and unloads animations, steps them once per frame
// (ending them with their end action and the "animationStopped" handler), fires the property
// frames' sounds and actions, stops them for menus, prepares and rebuilds them around savegames
// and answers the developer console. Entries that go while the list is being walked are marked
// and deleted by the sweep at the end of the walk. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "kscommon/CAnimation.h"
#include "ruvarero/world/ManagedObject.h"

class TGAnimation;
class TTextureSprite;

using TRunningAnimationList = std::list<TGAnimation*>;

class TGAnimation : public TCAnimation {
 public:
  // Reads the property frames and finds the owning object (for an outfit: its character).
  TGAnimation(const TKesObjRef& activeObject, const TKesObjRef& animation);
  // Withdraws pending picture loads, tells every owner, then the player goes.
  ~TGAnimation() override;

  // The base start, then the "animationStarted" handler.
  void Start(bool reverse, float size) override;
  bool CanReleasePassedFrame() override;
  // Property frames: frame sounds and frame actions.
  void OnFrameChanged() override;

  // Starts or shares the animation of a definition for an owner (may be null); null when there is
  // nothing to play or the entry is waiting for its removal.
  static TGAnimation* StartAnimation(const TKesObjRef& animation, TAnimationOwner* owner, bool reverse, float size);
  // Hides the running animation of a definition for every owner.
  static void HideAnimation(const TKesObjRef& animation);
  // Drops one owner; hides the animation when none is left.
  static void HideAnimation(TGAnimation* animation, TAnimationOwner* owner);
  static void PreloadAnimation(const TKesObjRef& animation);
  static void UnloadAnimation(const TKesObjRef& animation);
  // The per-frame pass: steps every playing entry, ends those that finished, then removes every
  // entry that is neither active nor preloaded.
  static void UpdateRunningAnimations();
  static void ClearRunningAnimations();
  // Gives a rebuilt world object the active entries whose owning object is its data object.
  static void AttachOwnerAnimations(TManagedObject* owner);
  static bool IsAnimationActive(const TKesObjRef& animation);
  static TGAnimation* FindRunningAnimation(const TKesObjRef& animation);
  static void SetAnimationStartedHandler(const std::wstring& function);
  static void SetAnimationStoppedHandler(const std::wstring& function);
  static std::wstring GetAnimationStartedHandler();
  static std::wstring GetAnimationStoppedHandler();

  void RemoveOwner(TAnimationOwner* owner);
  void DetachOwners();
  // Draws the frame picture, the skeleton or the model at the animation's place.
  void Draw(float alpha, uint32_t tint, int direction);
  void DrawWithLightmap(float alpha, const TTextureSprite* lightMap, int direction);
  // The scroll factors of every frame picture.
  void SetFrameOffsets(int x, int y);
  // Where the skeleton is placed on the screen: AnimationCurrentPosition moved with the current
  // paint control's view as the owner's frame pictures are.
  TPoint GetSkeletonScreenPosition() const;
  // There is something to draw: a frame picture, a skeleton or a model.
  bool IsDrawable() const { return GetCurrentPicture() || HasSkeleton() || HasModel(); }
  // Drops every frame's texture (the frames load again when drawn).
  void ReleaseFrames();
  bool IsPreloaded() const;
  const std::vector<TAnimationOwner*>& GetOwners() const { return m_owners; }
  const TKesObjRef& GetOwningObject() const { return m_owningObject; }
  int GetActiveId() const { return GetId().GetIndex(); }
  int GetDataId() const;
  // Taken out of the list but not yet deleted (the sweep deletes it).
  bool IsRemoved() const { return m_removed; }
  // Sets AnimationStartedByUser, which makes a savegame keep the animation while it plays. Every
  // running animation has the field: a preloaded entry that a script, an action part or the
  // console shows is marked as well.
  void SetStartedByUser(bool startedByUser);

  // Menus, savegames and the console (AnimationConsole.cpp).
  static void StopRunningAnimations();
  static void ContinueStoppedAnimations();
  void ContinueStoppedAnimation();
  static void SaveRunningAnimationStates();
  void SaveState();
  static void LoadAnimations();
  void RestoreState();
  static TKesObjRef FindRunningAnimationById(int id);
  static TKesObjRef FindRunningAnimationByName(const std::string& name);
  static void GetRunningAnimations(std::vector<TKesObjRef>& out);
  static int GetRunningAnimationCount();
  static TKesObjRef FindCharacterAnimation(const TKesObjRef& character, const std::string& name);
  static TKesObjRef FindObjectAnimation(const TKesObjRef& scene, const std::string& objectName,
                                        const std::string& animationName);
  static TKesObjRef FindAnyObjectAnimation(const TKesObjRef& scene, const std::string& animationName);
  static void GetAnimationDetails(TGAnimation* animation, std::list<std::wstring>& lines);
  static void PrintRunningAnimations(std::list<std::wstring>& lines, bool preloadedOnly);
  static void DrawAnimationDetails(int index, TPoint& position, uint32_t colour, float alpha,
                                   std::list<std::wstring>& lines, bool showFirstFrame);
  static int64_t GetTotalGraphicsMemory();
  // "%d bytes" below 10000, "%d KB" below 10000000, else "%d MB".
  static std::string FormatMemorySize(int64_t bytes);
  // The graphics memory of this entry's frame textures in bytes.
  int64_t GetGraphicsMemory() const;

  static TRunningAnimationList& GetRunningAnimationList();

 protected:
  // Hides an entry: switches it off, calls the "animationStopped" handler when it was playing,
  // then keeps a preloaded entry (owners detached) or removes any other.
  static void HideEntry(TGAnimation* entry);
  // Takes an entry out: deleted at once, or marked for the sweep while the list is walked.
  static void RemoveEntry(TGAnimation* entry);
  static void CallHandler(const std::wstring& function, const TKesObjRef& activeObject);

 private:
  // The frame sound plays only when the owning object is on the current scene.
  bool IsOwnerOnCurrentScene() const;
  void FireFrame(const TKesObjRef& frame, int index);

  std::vector<TAnimationOwner*> m_owners;
  std::vector<TKesObjRef> m_propertyFrames;
  TKesObjRef m_owningObject;
  bool m_removed = false;
};
