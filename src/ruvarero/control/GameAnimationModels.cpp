/*
 * Adapts the model library's cached model animations and the graphics library's skeleton cache to
 * the animation player's TAnimationModel and TAnimationSkeleton interfaces. Creates and
 * acquisitions go to the library under a path-derived key, and the returned library object keys a
 * map holding one wrapper with a holder count. Each release of a known wrapper lowers the count,
 * erases the wrapper at zero and passes one release on to the library, so library releases match
 * acquisitions. The destructor gives back any holds still outstanding.
 */
#include "ruvarero/control/GameAnimationModels.h"

#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/KesObjRef.h"
#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "graphicslib/spine/SpineSkeleton.h"
#include "modellib/Model.h"
#include "modellib/ModelAnimation.h"
#include "modellib/ModelCache.h"

namespace {

// Every library call gets the wide form of the path, so HasCachedModel, LoadCachedModel and the
// creates agree on one key per path.
std::wstring CacheKey(const std::filesystem::path& file) { return WideFromPath(file); }

}  // namespace

// One shared animation of a cached model; holders counts the animations that hold it.
class TGameAnimationModels::TModel final : public TAnimationModel {
 public:
  // The wrapper does not own the animation; its lifetime follows the library release calls counted
  // in holders.
  explicit TModel(ModelAnimation* animation) : m_animation(animation) {}

  void Draw(int timeMs, int speed, int& frame) override { m_animation->Draw(timeMs, speed, frame); }
  int GetCurrentFrame() const override { return m_animation->GetCurrentFrame(); }
  int GetPreviousFrame() const override { return m_animation->GetPreviousFrame(); }
  int GetDurationMs(int speed) const override { return m_animation->GetDurationMs(speed); }
  int GetDuration() const override { return m_animation->GetDuration(); }
  TPictureIO* GetModelData() override { return m_animation->GetModelData(); }
  TPoint GetScreenPosition() const override { return m_animation->GetScreenPosition(); }
  float GetTicksPerSecond(int speed) const override {
    return static_cast<float>(m_animation->GetTicksPerSecond(speed));
  }
  bool IsCurrentAnimation() const override { return m_animation->IsCurrentAnimation(); }
  void Activate() override { m_animation->Activate(); }
  void Update(int direction) override { m_animation->Update(direction); }
  TRect GetScreenRect(const TRect& rect) const override { return m_animation->GetScreenRect(rect); }
  bool IsTransparentAt(int x, int y, const TRect& rect) const override {
    return m_animation->IsTransparentAt(x, y, rect);
  }

  ModelAnimation* GetAnimation() const { return m_animation; }
  int holders = 0;

 private:
  ModelAnimation* m_animation;
};

// The skeletons of one cached skeleton file; holders counts the animations that hold it.
class TGameAnimationModels::TSkeleton final : public TAnimationSkeleton {
 public:
  explicit TSkeleton(SpineSkeleton* skeleton) : m_skeleton(skeleton) {}

  int SetAnimation(int id, bool loop) override { return m_skeleton->SetAnimation(id, loop); }
  void SetAnimationTime(int slot, float seconds) override { m_skeleton->SetAnimationTime(slot, seconds); }
  float GetAnimationTime(int slot) const override { return m_skeleton->GetAnimationTime(slot); }
  void Draw(int slot) override { m_skeleton->Draw(slot); }
  // The wrapper's own accesses to currentSkeleton are null-checked, so with no current skeleton
  // SetPosition and SetRootScale do nothing.
  bool HasCurrentSkeleton() const override { return m_skeleton->currentSkeleton != nullptr; }
  void SetPosition(float x, float y) override {
    if (spine::Skeleton* current = m_skeleton->currentSkeleton) {
      current->x = x;
      current->y = y;
    }
  }
  // The outputs stay untouched when there is no current skeleton or root, so callers should preset
  // them.
  void GetRootScale(float& x, float& y) const override {
    const spine::Skeleton* current = m_skeleton->currentSkeleton;
    if (!current || !current->root) return;
    x = current->root->scaleX;
    y = current->root->scaleY;
  }
  void SetRootScale(float x, float y) override {
    spine::Skeleton* current = m_skeleton->currentSkeleton;
    if (!current || !current->root) return;
    current->root->scaleX = x;
    current->root->scaleY = y;
  }

  SpineSkeleton* GetSkeleton() const { return m_skeleton; }
  int holders = 0;

 private:
  SpineSkeleton* m_skeleton;
};

TGameAnimationModels::TGameAnimationModels() = default;

// For example, an animation created three times and released once still has holders 2 here and
// gets two library releases.
TGameAnimationModels::~TGameAnimationModels() {
  // Animations that outlive the services give their holds back here, so that neither cache keeps
  // what nobody can release any more.
  for (auto& [animation, model] : m_models)
    for (int i = 0; i < model->holders; ++i) ::ReleaseModelAnimation(animation);
  // Cleared only after the loop, which reads each wrapper's holder count.
  m_models.clear();
  for (auto& [skeleton, wrapper] : m_skeletons)
    for (int i = 0; i < wrapper->holders; ++i) ::ReleaseSpineSkeleton(GetSpineSkeletonCache(), skeleton);
  m_skeletons.clear();
}

bool TGameAnimationModels::HasModelCache() {
  // Always true: the call makes the cache if it does not exist yet.
  GetModelCache();  // made on first use
  return true;
}

bool TGameAnimationModels::HasCachedModel(const std::filesystem::path& file) {
  return ::HasCachedModel(CacheKey(file));
}

bool TGameAnimationModels::LoadCachedModel(const std::filesystem::path& file, const TKesObjRef& outfit,
                                           const TStringVector& textureFiles) {
  const std::wstring key = CacheKey(file);
  // Checked before loading, because the load itself puts the model into the cache.
  const bool cachedBefore = ::HasCachedModel(key);
  Model* model = ::LoadCachedModel(key, outfit);
  if (!model) return false;
  // A model cached before keeps the textures it was given then.
  if (!cachedBefore) model->SetTextureFiles(textureFiles);
  return true;
}

void TGameAnimationModels::ReadCachedModel(const std::filesystem::path& file) { ::ReadCachedModel(CacheKey(file)); }

TAnimationModel* TGameAnimationModels::CreateModelAnimation(const std::filesystem::path& file, int index) {
  ModelAnimation* animation = ::CreateModelAnimation(CacheKey(file), index);
  if (!animation) return nullptr;
  // operator[] inserts an empty slot for a new animation, filled on the next line; when the
  // library returns an animation already in the map its wrapper is reused, so two creates of it
  // give one wrapper with holders 2.
  std::unique_ptr<TModel>& model = m_models[animation];
  if (!model) model = std::make_unique<TModel>(animation);
  ++model->holders;
  return model.get();
}

void TGameAnimationModels::ReleaseModelAnimation(TAnimationModel* animation) {
  // A linear search, as the map is keyed by the library object and not the wrapper; an unknown
  // wrapper is ignored and makes no library release.
  for (auto it = m_models.begin(); it != m_models.end(); ++it) {
    if (it->second.get() != animation) continue;
    ModelAnimation* shared = it->first;
    // The wrapper goes before the model's last release may delete the animation it names.
    if (--it->second->holders <= 0) m_models.erase(it);
    ::ReleaseModelAnimation(shared);
    return;
  }
}

bool TGameAnimationModels::HasSkeletonCache() {
  GetSpineSkeletonCache();  // made on first use
  return true;
}

TAnimationSkeleton* TGameAnimationModels::AcquireSpineSkeleton(const std::filesystem::path& file) {
  SpineSkeleton* skeleton = ::AcquireSpineSkeleton(GetSpineSkeletonCache(), CacheKey(file));
  if (!skeleton) return nullptr;
  // Same scheme as the models: one wrapper per library skeleton, counted once per acquisition.
  std::unique_ptr<TSkeleton>& wrapper = m_skeletons[skeleton];
  if (!wrapper) wrapper = std::make_unique<TSkeleton>(skeleton);
  ++wrapper->holders;
  return wrapper.get();
}

void TGameAnimationModels::ReleaseSpineSkeleton(TAnimationSkeleton* skeleton) {
  for (auto it = m_skeletons.begin(); it != m_skeletons.end(); ++it) {
    if (it->second.get() != skeleton) continue;
    SpineSkeleton* shared = it->first;
    // As for models, the wrapper is erased before the library release.
    if (--it->second->holders <= 0) m_skeletons.erase(it);
    ::ReleaseSpineSkeleton(GetSpineSkeletonCache(), shared);
    return;
  }
}

void TGameAnimationModels::FreeModelCache() {
  // Wrappers still held are cleared regardless, so the destructor no longer gives their holds back
  // to the model library.
  if (!m_models.empty())
    KES_LOG_WARNING("%d model animations are still held when the model cache is freed.",
                    static_cast<int>(m_models.size()));
  m_models.clear();
  ::FreeModelCache();
}
