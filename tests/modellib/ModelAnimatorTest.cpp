// The bone animator on scenes built in memory: the tick maths (ticks per second, wrap-around),
// linear, spherical and stepped keys, the loop segment, the node tree and the bone matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "modellib/ModelAnimator.h"
#include "tests/modellib/SceneBuilder.h"

using namespace scene_builder;

namespace {

// root (mesh 0) -> arm (translated by (1, 0, 0)) -> hand; still (no channel) beside arm.
// Mesh 0 has one bone "arm" whose offset undoes the arm's rest translation.
// Animation 0: duration 60, the given ticks per second; "arm" moves x from 0 at tick 0 to 60 at
// tick 60 and scales from 1 to 2 (stepped); "hand" has a single position key (5, 6, 7).
std::unique_ptr<aiScene> MakeScene(double ticksPerSecond) {
  aiNode* root = Node("root");
  aiNode* arm = Node("arm", Translation(1, 0, 0));
  aiNode* hand = Node("hand", Translation(0, 3, 0));
  aiNode* still = Node("still", Translation(0, 0, 9));
  AddChildren(root, {arm, still});
  AddChildren(arm, {hand});
  SetMeshes(root, {0});
  aiMesh* mesh = Mesh(3);
  SetBones(mesh, {Bone("arm", {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}}, Translation(-1, 0, 0))});
  aiAnimation* walk =
      Animation("walk", 60.0, ticksPerSecond,
                {Channel("arm", {{0.0, {0, 0, 0}}, {60.0, {60, 0, 0}}}, {}, {{0.0, {1, 1, 1}}, {60.0, {2, 2, 2}}}),
                 Channel("hand", {{0.0, {5, 6, 7}}})});
  aiAnimation* wave =
      Animation("wave", 60.0, ticksPerSecond, {Channel("arm", {{10.0, {10, 0, 0}}, {50.0, {50, 0, 0}}})});
  return Scene(root, {mesh}, {}, {walk, wave});
}

constexpr double kPi = 3.14159265358979323846;

const aiNode* Child(const aiScene& scene, const char* name) { return scene.mRootNode->FindNode(name); }

}  // namespace

TEST(ModelAnimatorTest, TimeBecomesTicksAndWrapsIntoTheDuration) {
  struct Case {
    double ticksPerSecond;
    int ms;
    double tick;
  } cases[] = {
      {30.0, 3000, 30.0},                     // 90 ticks wrap to 30
      {30.0, 4500, 15.0},                     // 135 ticks wrap to 15 (time went backwards: the search restarts)
      {30.0, 1000, 30.0}, {0.0, 2000, 30.0},  // 0 ticks per second means 15
      {0.0, 5000, 15.0},  {30.0, 0, 0.0},
  };
  auto scene = MakeScene(30.0);
  ModelAnimator animator(scene.get(), 0);
  for (const Case& c : cases) {
    animator.Update(c.ms, c.ticksPerSecond);
    EXPECT_DOUBLE_EQ(animator.GetLastTime(), c.tick) << c.ms << " ms at " << c.ticksPerSecond;
    // The arm follows x = tick (linear between the keys at 0 and 60).
    const aiMatrix4x4& arm = animator.GetGlobalTransform(Child(*scene, "arm"));
    EXPECT_NEAR(arm.a4, c.tick, 1e-4) << c.ms << " ms at " << c.ticksPerSecond;
  }
}

TEST(ModelAnimatorTest, ScalingIsSteppedAndASingleKeyHolds) {
  auto scene = MakeScene(30.0);
  ModelAnimator animator(scene.get(), 0);
  for (int ms : {1000, 1900, 500}) {
    animator.Update(ms, 30.0);
    const aiMatrix4x4& arm = animator.GetGlobalTransform(Child(*scene, "arm"));
    EXPECT_FLOAT_EQ(arm.a1, 1.0f) << ms;  // halfway between scales 1 and 2: still 1
    EXPECT_FLOAT_EQ(arm.b2, 1.0f) << ms;
    // hand: its single key (5, 6, 7), below the arm.
    const aiMatrix4x4& hand = animator.GetGlobalTransform(Child(*scene, "hand"));
    EXPECT_NEAR(hand.a4, arm.a4 + 5.0f, 1e-4) << ms;
    EXPECT_NEAR(hand.b4, 6.0f, 1e-4) << ms;
    EXPECT_NEAR(hand.c4, 7.0f, 1e-4) << ms;
  }
  // A node without a channel keeps the scene's own transformation.
  EXPECT_FLOAT_EQ(animator.GetGlobalTransform(Child(*scene, "still")).c4, 9.0f);
}

TEST(ModelAnimatorTest, LoopSegmentFromLastToFirstKeyAddsTheDuration) {
  auto scene = MakeScene(30.0);
  ModelAnimator animator(scene.get(), 1);
  EXPECT_EQ(animator.GetAnimationIndex(), 1);
  struct Case {
    int ms;
    float x;
  } cases[] = {
      {1000, 30.0f},  // tick 30: between 10 and 50
      {1833, 40.0f},  // tick ~55: last key 50 towards the first key 10, segment length 20
      {1500, 45.0f},  // tick 45
  };
  for (const Case& c : cases) {
    animator.Update(c.ms, 30.0);
    const double t = animator.GetLastTime();
    float expected = c.x;
    if (t > 50.0) expected = static_cast<float>(50.0 + (10.0 - 50.0) * (t - 50.0) / 20.0);
    EXPECT_NEAR(animator.GetGlobalTransform(Child(*scene, "arm")).a4, expected, 1e-3) << c.ms;
  }
}

TEST(ModelAnimatorTest, RotationKeysAreInterpolatedSpherically) {
  aiNode* root = Node("root");
  const aiQuaternion quarter(aiVector3D(0, 0, 1), static_cast<float>(kPi / 2));
  auto scene = Scene(root, {}, {},
                     {Animation("turn", 60.0, 30.0, {Channel("root", {}, {{0.0, aiQuaternion()}, {60.0, quarter}})})});
  ModelAnimator animator(scene.get(), 0);
  EXPECT_EQ(animator.Update(1000, 30.0), 0);  // no position keys: frame 0
  const aiMatrix4x4& m = animator.GetGlobalTransform(scene->mRootNode);
  EXPECT_NEAR(m.a1, std::cos(kPi / 4), 1e-5);  // 45 degrees about z at tick 30
  EXPECT_NEAR(m.b1, std::sin(kPi / 4), 1e-5);
  EXPECT_NEAR(m.a4, 0.0, 1e-6);
}

TEST(ModelAnimatorTest, UpdateReportsThePositionKeyOfTheLastChannelWithPositionKeys) {
  aiNode* root = Node("root");
  AddChildren(root, {Node("a"), Node("b")});
  auto scene = Scene(root, {}, {},
                     {Animation("a", 40.0, 1.0,
                                {Channel("a", {{0, {}}, {10, {}}, {20, {}}, {30, {}}}),
                                 Channel("b", {{0, {}}, {5, {}}, {10, {}}, {15, {}}, {20, {}}, {25, {}}}),
                                 Channel("root", {}, {{0.0, aiQuaternion()}})})});
  ModelAnimator animator(scene.get(), 0);
  EXPECT_EQ(animator.Update(12000, 1.0), 2);  // tick 12: channel b is at its key 2 (tick 10)
  EXPECT_EQ(animator.Update(27000, 1.0), 5);
  EXPECT_EQ(animator.Update(3000, 1.0), 0);  // backwards: the search starts again at key 0
}

TEST(ModelAnimatorTest, NothingToPlayAnswersZeroAndLeavesNodesAlone) {
  auto scene = MakeScene(30.0);
  scene->mAnimations[0]->mDuration = 0.0;
  ModelAnimator animator(scene.get(), 0);
  EXPECT_EQ(animator.Update(1000, 30.0), 0);
  EXPECT_FLOAT_EQ(animator.GetGlobalTransform(Child(*scene, "arm")).a4, 1.0f);  // the rest pose

  aiNode* root = Node("root");
  auto still = Scene(root, {});
  ModelAnimator none(still.get(), 0);
  EXPECT_EQ(none.GetAnimationIndex(), -1);
  EXPECT_EQ(none.Update(1000, 30.0), 0);
}

TEST(ModelAnimatorTest, SetAnimationIndexFallsBackToTheFirstAnimation) {
  auto scene = MakeScene(30.0);
  ModelAnimator animator(scene.get(), 1);
  animator.SetAnimationIndex(7);
  EXPECT_EQ(animator.GetAnimationIndex(), 0);
  animator.Update(1000, 30.0);
  EXPECT_NEAR(animator.GetGlobalTransform(Child(*scene, "arm")).a4, 30.0f, 1e-4);  // animation 0's arm
}

TEST(ModelAnimatorTest, BoneMatricesCombineMeshInverseBoneGlobalAndOffset) {
  auto scene = MakeScene(30.0);
  scene->mRootNode->mTransformation = Translation(0, 2, 0);
  ModelAnimator animator(scene.get(), 0);
  // Rest pose: bone global = root (0,2,0) x arm (1,0,0); mesh inverse takes the root off; the
  // offset takes the arm's rest translation off: identity.
  const std::vector<aiMatrix4x4>& rest = animator.GetBoneMatrices(scene->mRootNode, 0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(rest[0].Equal(aiMatrix4x4(), 1e-5f));

  animator.Update(1000, 30.0);                                          // arm at x = 30
  EXPECT_EQ(animator.GetBoneMatrices(scene->mRootNode, 1).size(), 2u);  // no such mesh: the channel transforms
  const std::vector<aiMatrix4x4>& posed = animator.GetBoneMatrices(scene->mRootNode, 0);
  ASSERT_EQ(posed.size(), 1u);
  EXPECT_NEAR(posed[0].a4, 29.0f, 1e-4);
  EXPECT_NEAR(posed[0].b4, 0.0f, 1e-4);
  // A node that lists no mesh leaves the vector as it is.
  EXPECT_EQ(&animator.GetBoneMatrices(Child(*scene, "arm"), 0), &posed);
  EXPECT_EQ(animator.GetBoneMatrices(Child(*scene, "arm"), 0).size(), 1u);
}
