// The skeleton and 3D-model side of the animation player: the shared model animations and Spine
// skeletons that an animation plays instead of frame pictures, and the caches that load them once
// and share them with use counts. The model and skeleton code implements these interfaces and
// installs its services with SetAnimationModelServices; without services there is neither a
// model cache nor a skeleton cache (model animations then have neither model nor frames, and
// skeleton animations fall back to their frame pictures). Main thread only.
#pragma once

#include <filesystem>
#include <vector>

#include "baselib/Geometry.h"
#include "datastruct/FieldValue.h"
#include "datastruct/KesObjRef.h"

class TPictureIO;

// One animation of a cached model, shared by every running animation that plays it.
class TAnimationModel {
 public:
  virtual ~TAnimationModel() = default;
  // Renders the model at the time (ms) and speed (ticks per second); frame receives the frame reached.
  virtual void Draw(int timeMs, int speed, int& frame) = 0;
  // The frames reported by the last two draws.
  virtual int GetCurrentFrame() const = 0;
  virtual int GetPreviousFrame() const = 0;
  // The duration in ms at the speed (rounded), and in ticks.
  virtual int GetDurationMs(int speed) const = 0;
  virtual int GetDuration() const = 0;
  // The picture into which the model renders.
  virtual TPictureIO* GetModelData() = 0;
  // The model origin in screen coordinates.
  virtual TPoint GetScreenPosition() const = 0;
  // speed when above 0, else the animation's own ticks per second, else 15.
  virtual float GetTicksPerSecond(int speed) const = 0;
  virtual bool IsCurrentAnimation() const = 0;
  virtual void Activate() = 0;
  // Hands the owner's direction to the model.
  virtual void Update(int direction) = 0;
  // The part of the drawing rectangle the projected model covers (the rectangle itself when that is
  // not known).
  virtual TRect GetScreenRect(const TRect& rect) const { return rect; }
  // Whether the model picture is transparent at (x, y) of the drawing rectangle.
  virtual bool IsTransparentAt(int x, int y, const TRect& rect) const { return false; }
};

// The skeletons of one Spine file, shared by every running animation that plays one of them.
class TAnimationSkeleton {
 public:
  virtual ~TAnimationSkeleton() = default;
  // id: skeleton index x 1000 + animation index; a track slot, -1 on failure. Starts at time 0.
  virtual int SetAnimation(int id, bool loop) = 0;
  // Bad slots are ignored (time 0).
  virtual void SetAnimationTime(int slot, float seconds) = 0;
  virtual float GetAnimationTime(int slot) const = 0;
  virtual void Draw(int slot) = 0;
  // The current skeleton, its position and its root bone's scale.
  virtual bool HasCurrentSkeleton() const = 0;
  virtual void SetPosition(float x, float y) = 0;
  virtual void GetRootScale(float& x, float& y) const = 0;
  virtual void SetRootScale(float x, float y) = 0;
};

// The model cache and the skeleton cache.
class TAnimationModelServices {
 public:
  virtual ~TAnimationModelServices() = default;
  // Model cache (file path -> model).
  virtual bool HasModelCache() = 0;
  virtual bool HasCachedModel(const std::filesystem::path& file) = 0;
  // Loads and caches the model for the outfit whose model settings it reads (a cached model is
  // kept as it is) and gives a newly loaded one the texture files; true when it is cached.
  virtual bool LoadCachedModel(const std::filesystem::path& file, const TKesObjRef& outfit,
                               const TStringVector& textureFiles) = 0;
  // Reads the meshes, buffers and shaders of a cached model if not done yet.
  virtual void ReadCachedModel(const std::filesystem::path& file) = 0;
  // The shared animation of that index of a cached model (use count raised), or null.
  virtual TAnimationModel* CreateModelAnimation(const std::filesystem::path& file, int index) = 0;
  virtual void ReleaseModelAnimation(TAnimationModel* animation) = 0;
  // Skeleton cache (file path -> skeleton).
  virtual bool HasSkeletonCache() = 0;
  // The cached skeleton with its use count raised, else a newly read one, or null.
  virtual TAnimationSkeleton* AcquireSpineSkeleton(const std::filesystem::path& file) = 0;
  virtual void ReleaseSpineSkeleton(TAnimationSkeleton* skeleton) = 0;
};

void SetAnimationModelServices(TAnimationModelServices* services);
TAnimationModelServices* GetAnimationModelServices();
