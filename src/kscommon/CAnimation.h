// TCAnimation plays one animation: given the animation definition (an Animations object) and the
// run-time state object of this playing (an ActiveAnimations object), it owns the frame pictures,
// or shares a Spine skeleton or a 3D model animation, steps from frame to frame on a millisecond
// timer, counts loops and waits a random time between loops when asked. The whole run-time state
// lives in the fields of the active-animation object (written quietly), so that a savegame
// carries it. The running animations of the game world derive from it and override the hooks.
// Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "baselib/Geometry.h"
#include "baselib/Timer.h"
#include "kstables/TypedHandles.h"

class TPictureIO;
class ModelAnimation;
class SpineSkeleton;

class TCAnimation : public TSAnimation {
 public:
  // The active object must link to the animation through AnimationSavedObject. Chooses the kind:
  // a model animation, a skeleton animation, or frames (one picture per sprite).
  TCAnimation(const TKesObjRef& activeObject, const TKesObjRef& animation);
  // Deletes the frames and the active-animation object; releases the model animation and skeleton.
  virtual ~TCAnimation();
  TCAnimation(const TCAnimation&) = delete;
  TCAnimation& operator=(const TCAnimation&) = delete;

  // (Re)starts from the beginning; reverse flips the definition's direction, size in percent.
  virtual void Start(bool reverse, float size);
  // The picture of the passed frame may be released at the next step.
  virtual bool CanReleasePassedFrame();
  // Runs after every frame step (and every update of a model or skeleton animation).
  virtual void OnFrameChanged() {}
  virtual int GetLoopsLeft();
  virtual bool MayWaitBeforeLoop() { return true; }

  // One frame step; nothing while inactive.
  void Update();
  void ResetFrames();
  void NextFrame();
  bool IsLoopFinished();
  // The pause of the current frame in ms (negative: the frame is held).
  int GetFramePause();
  // Where the current picture is drawn: its position relative to the anchor, scaled, plus the
  // current position; (0, 0) without a picture.
  TPoint GetDrawPosition();
  // Places the animation; a size of -1 keeps the size.
  void SetPositionAndSize(const TPoint& position, float size);
  // Stores the model frame; 0 when negative or not below the model's duration in ticks.
  void SetModelFrame(int frame);

  TPictureIO* GetCurrentPicture() const { return m_currentPicture; }
  TKesObjRef GetAnimation() const { return m_animation; }
  ModelAnimation* GetModelAnimation() const { return m_modelAnimation; }
  TPictureIO* GetModelPicture() const { return m_modelPicture; }
  void SetModelAnimation(ModelAnimation* animation);
  SpineSkeleton* GetSkeleton() const { return m_skeleton; }
  int GetSkeletonTrack() const { return m_skeletonTrack; }
  bool HasModel() const { return m_modelAnimation != nullptr; }
  bool HasSkeleton() const { return m_skeleton != nullptr; }
  bool HasValidFrame() const;
  int GetFrameIndex() const;
  int GetSpriteIndex() const;
  int GetFrameCount() const;
  int GetModelFrame() const { return m_modelFrame; }
  int GetElapsedTime() const { return m_frameTimer.GetElapsed(); }
  float GetFrameProgress();
  bool IsEndless() const;
  bool IsInactive() const;
  bool IsLoopRandom() const;
  bool IsMoving() const;
  bool IsRandomOrder() const;
  bool IsWaiting() const;
  void EnsureFramesLoaded();
  bool IsOutfitAnimation() const { return m_outfitAnimation; }
  bool IsStopped() const { return m_stopped; }
  void SetStopped(bool stopped) { m_stopped = stopped; }
  const std::vector<std::unique_ptr<TPictureIO>>& GetFrames() const { return m_frames; }
  TTimer& GetFrameTimer() { return m_frameTimer; }
  const std::filesystem::path& GetModelFile() const { return m_modelFile; }

 protected:
  void SetCurrentPicture(TPictureIO* picture) { m_currentPicture = picture; }
  // The frame at the index, or null outside the frames.
  TPictureIO* FrameAt(int index) const;

 private:
  void ConstructModel(const TKesObjRef& outfit);
  int NewWaitingTime();

  TKesObjRef m_animation;
  std::vector<std::unique_ptr<TPictureIO>> m_frames;
  TPictureIO* m_currentPicture = nullptr;
  TPictureIO* m_modelPicture = nullptr;
  ModelAnimation* m_modelAnimation = nullptr;
  SpineSkeleton* m_skeleton = nullptr;
  int m_skeletonTrack = 0;
  std::filesystem::path m_modelFile;
  int m_modelFrame = 0;
  bool m_outfitAnimation = false;
  bool m_stopped = true;
  TTimer m_frameTimer;
};
