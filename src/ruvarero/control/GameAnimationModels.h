// The model and skeleton services that the running game control installs for the animation
// player: the process-wide model cache of the model library and the skeleton cache of the
// graphics library behind the animation player's interfaces. Each cached model animation and
// each cached skeleton gets one wrapper, shared by every animation that plays it and kept while
// any of them holds it. Main thread only.
#pragma once

#include <map>
#include <memory>

#include "kscommon/AnimationModels.h"

class ModelAnimation;
class SpineSkeleton;

class TGameAnimationModels final : public TAnimationModelServices {
 public:
  TGameAnimationModels();
  ~TGameAnimationModels() override;
  TGameAnimationModels(const TGameAnimationModels&) = delete;
  TGameAnimationModels& operator=(const TGameAnimationModels&) = delete;

  bool HasModelCache() override;
  bool HasCachedModel(const std::filesystem::path& file) override;
  bool LoadCachedModel(const std::filesystem::path& file, const TKesObjRef& outfit,
                       const TStringVector& textureFiles) override;
  void ReadCachedModel(const std::filesystem::path& file) override;
  TAnimationModel* CreateModelAnimation(const std::filesystem::path& file, int index) override;
  void ReleaseModelAnimation(TAnimationModel* animation) override;
  bool HasSkeletonCache() override;
  TAnimationSkeleton* AcquireSpineSkeleton(const std::filesystem::path& file) override;
  void ReleaseSpineSkeleton(TAnimationSkeleton* skeleton) override;

  // Deletes every cached model (the model library's FreeModelCache). Every model animation must
  // have been released before: a wrapper still held then is forgotten and logged.
  void FreeModelCache();

  // Wrappers handed out and not yet released (for checks).
  int GetModelAnimationCount() const { return static_cast<int>(m_models.size()); }
  int GetSkeletonCount() const { return static_cast<int>(m_skeletons.size()); }

  class TModel;
  class TSkeleton;

 private:
  std::map<ModelAnimation*, std::unique_ptr<TModel>> m_models;
  std::map<SpineSkeleton*, std::unique_ptr<TSkeleton>> m_skeletons;
};
