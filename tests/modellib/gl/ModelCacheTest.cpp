// The model cache and the shared model animations: one model per path, shared animations with
// their use counts, the last release, import and read failures (a failed read of a model that
// animations hold keeps it cached and unread until their last release), freeing the cache, and
// the tools' retain and release by path.
#include "baselib/Log.h"
#include "modellib/ModelAnimation.h"
#include "modellib/ModelCache.h"
#include "tests/modellib/gl/ModelOutfitFixture.h"

namespace {

// The renderer whose render textures cannot be made: every read fails.
class TNoRenderTextures final : public TModelGraphics {
 public:
  bool HasExtension(const char* name) override { return m_inner.HasExtension(name); }
  bool CheckLastError() override { return m_inner.CheckLastError(); }
  int CreateRenderTexture(TPictureIO&, int, int, int, bool) override { return -1; }
  void DeleteRenderTexture(TPictureIO& p, int t) override { m_inner.DeleteRenderTexture(p, t); }
  bool DecodePicture(TPictureIO& p, const std::wstring& path) override { return m_inner.DecodePicture(p, path); }

 private:
  TModelGraphics& m_inner = GetModelGraphics();
};

class ModelCacheTest : public ModelOutfitTest {
 protected:
  void TearDown() override {
    FreeModelCache();
    ModelOutfitTest::TearDown();
  }
  const std::wstring cube = ModelFixture("cube.obj");
  const std::wstring skinned = ModelFixture("skinned.gltf");
};

}  // namespace

TEST_F(ModelCacheTest, OneModelPerPathAndSharedAnimations) {
  EXPECT_FALSE(HasCachedModel(skinned));
  Model* model = LoadCachedModel(skinned, outfit);
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(HasCachedModel(skinned));
  EXPECT_EQ(GetModelCache().size(), 1u);
  // Cached: the same model, whatever data object comes with the path.
  EXPECT_EQ(LoadCachedModel(skinned), model);
  EXPECT_EQ(GetModelCache().size(), 1u);

  ModelAnimation* first = CreateModelAnimation(skinned, 0);
  ModelAnimation* second = CreateModelAnimation(skinned, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetUseCount(), 2);
  EXPECT_EQ(model->GetUseCount(), 2);
  ModelAnimation* other = CreateModelAnimation(skinned, 1);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->GetModel(), model);
  EXPECT_EQ(model->GetUseCount(), 3);
  EXPECT_EQ(CreateModelAnimation(cube, 0), nullptr) << "not cached";

  EXPECT_TRUE(ReadCachedModel(skinned));
  EXPECT_TRUE(model->IsRead());
  EXPECT_FALSE(ReadCachedModel(skinned)) << "read before";
  EXPECT_FALSE(ReadCachedModel(cube)) << "not cached";

  // Drawn through the animation: update, draw, hit test.
  first->Update(-90);
  int frame = -1;
  first->Draw(0, 0.0, frame);
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(first->GetModelData(), model->GetModelPicture());
  const TPoint at = first->GetScreenPosition();
  EXPECT_EQ(at, model->GetScreenPosition());
  EXPECT_TRUE(first->IsTransparentAt(0, 0, TRect{0, 0, 1024, 1024}));

  ReleaseModelAnimation(other);
  ReleaseModelAnimation(first);
  EXPECT_TRUE(HasCachedModel(skinned));
  EXPECT_EQ(model->GetUseCount(), 1);
  ReleaseModelAnimation(second);
  EXPECT_FALSE(HasCachedModel(skinned)) << "the last release removes the model";
  EXPECT_TRUE(GetModelCache().empty());
  ReleaseModelAnimation(nullptr);
}

TEST_F(ModelCacheTest, ImportFailureCachesNothing) {
  TLogCapture log;
  const std::wstring missing = ModelFixture("none.obj");
  EXPECT_EQ(LoadCachedModel(missing, outfit), nullptr);
  EXPECT_FALSE(HasCachedModel(missing));
  EXPECT_EQ(CreateModelAnimation(missing, 0), nullptr);
  EXPECT_FALSE(ReadCachedModel(missing));
}

TEST_F(ModelCacheTest, ReadFailureWhileAnimationsAreHeldKeepsTheModelUntilTheLastRelease) {
  ASSERT_NE(LoadCachedModel(cube, outfit), nullptr);
  ModelAnimation* a = CreateModelAnimation(cube, 0);
  ModelAnimation* b = CreateModelAnimation(cube, 3);
  TNoRenderTextures failing;
  SetModelGraphics(&failing);
  TLogCapture log;
  EXPECT_FALSE(ReadCachedModel(cube));
  EXPECT_TRUE(
      log.Contains(kLogWarning, "Error setting up the main rendering buffer for model \"" + ToUtf8(cube) + "\"."))
      << log.Dump();
  SetModelGraphics(nullptr);
  ASSERT_TRUE(HasCachedModel(cube));
  // Not read again: no second attempt, no second warning.
  log.Clear();
  EXPECT_FALSE(ReadCachedModel(cube));
  EXPECT_EQ(log.Count(kLogWarning), 0u) << log.Dump();
  // The holders go on using it: it draws nothing.
  int frame = 4;
  a->Update(0);
  a->Draw(100, 0.0, frame);
  EXPECT_EQ(frame, 4);
  EXPECT_TRUE(a->IsTransparentAt(5, 5, TRect{0, 0, 10, 10}));
  ReleaseModelAnimation(a);
  EXPECT_TRUE(HasCachedModel(cube));
  b->Draw(0, 0.0, frame);
  ReleaseModelAnimation(b);
  EXPECT_FALSE(HasCachedModel(cube));

  // Nobody holds it: the failed read removes it at once.
  ASSERT_NE(LoadCachedModel(cube, outfit), nullptr);
  SetModelGraphics(&failing);
  EXPECT_FALSE(ReadCachedModel(cube));
  SetModelGraphics(nullptr);
  EXPECT_FALSE(HasCachedModel(cube));
}

TEST_F(ModelCacheTest, FreeingTheCacheAndTheToolsRetainAndRelease) {
  ASSERT_NE(LoadCachedModel(cube, outfit), nullptr);
  ASSERT_NE(LoadCachedModel(skinned, outfit), nullptr);
  CreateModelAnimation(skinned, 0);
  ASSERT_TRUE(ReadCachedModel(skinned));
  FreeModelCache();
  EXPECT_FALSE(HasCachedModel(cube));
  EXPECT_FALSE(HasCachedModel(skinned));
  EXPECT_TRUE(GetModelCache().empty()) << "made anew on first use";

  Model* model = LoadCachedModel(cube, outfit);
  ASSERT_NE(model, nullptr);
  RetainCachedModel(cube);
  RetainCachedModel(cube);
  EXPECT_EQ(model->GetUseCount(), 2);
  ReleaseCachedModel(cube);
  EXPECT_TRUE(HasCachedModel(cube));
  ReleaseCachedModel(cube);
  EXPECT_FALSE(HasCachedModel(cube));

  Model* kept = LoadCachedModel(cube, outfit);
  ASSERT_NE(LoadCachedModel(skinned, outfit), nullptr);
  RetainCachedModel(cube);
  RetainCachedModel(cube);
  RetainCachedModel(skinned);
  ReleaseAllCachedModels();
  EXPECT_TRUE(HasCachedModel(cube));
  EXPECT_EQ(kept->GetUseCount(), 1);
  EXPECT_FALSE(HasCachedModel(skinned));
  RemoveCachedModel(cube);
  EXPECT_FALSE(HasCachedModel(cube));
  RemoveCachedModel(cube);
}
