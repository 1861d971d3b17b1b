// Skeleton pose: world transforms, flips, y-down, the bone update lists, IK, attachments and skins.
#include <gtest/gtest.h>

#include <vector>

#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/IkConstraint.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "tests/ext/platforms/shared/spine/SpineTestUtil.h"

using namespace spine;

namespace {

// A skeleton of the text, disposed with the test; the y-down flag is 0 while it lives.
struct TPose {
  spinetest::TRead read;
  Skeleton* skeleton = nullptr;
  // The y-down flag is a global shared by every skeleton, so it is reset before creating this
  // skeleton and again on destruction. The skeleton is created only when the read succeeded, so
  // tests must check it for null.
  explicit TPose(const std::string& text) : read(text) {
    Bone::SetYDown(0);
    if (read.data) skeleton = Skeleton::Create(read.data);
  }
  ~TPose() {
    // The destructor body runs before members are destroyed, so the skeleton is disposed while
    // read.data, which it was built from, still exists.
    Skeleton::Dispose(skeleton);
    Bone::SetYDown(0);
  }
  Bone* B(const char* name) const { return skeleton->FindBone(name); }
};

const char* kRoot = R"({"bones":[{"name":"root","x":10,"y":5}]})";

// boneCache[list] is an array of Bone pointers whose length is boneCacheCounts[list].
std::vector<std::string> CacheNames(const Skeleton* skeleton, int list) {
  std::vector<std::string> names;
  for (int i = 0; i < skeleton->boneCacheCounts[list]; ++i) names.push_back(skeleton->boneCache[list][i]->data->name);
  return names;
}

}  // namespace

TEST(SpineSkeleton, RootWorldTransformWithAndWithoutYDown) {
  TPose pose(kRoot);
  ASSERT_NE(pose.skeleton, nullptr) << pose.read.error;
  Bone* root = pose.skeleton->root;
  pose.skeleton->UpdateWorld();
  EXPECT_FLOAT_EQ(root->worldX, 10);
  EXPECT_FLOAT_EQ(root->worldY, 5);
  EXPECT_FLOAT_EQ(root->m00, 1);
  EXPECT_FLOAT_EQ(root->m11, 1);
  EXPECT_FLOAT_EQ(root->m01, 0);
  EXPECT_FLOAT_EQ(root->m10, 0);

  // With y down, worldY and m11 change sign (5 -> -5, 1 -> -1), while x and m00 stay as they were.
  Bone::SetYDown(1);
  EXPECT_EQ(Bone::IsYDown(), 1);
  pose.skeleton->UpdateWorld();
  EXPECT_FLOAT_EQ(root->worldX, 10);
  EXPECT_FLOAT_EQ(root->worldY, -5);
  EXPECT_FLOAT_EQ(root->m11, -1);
  EXPECT_FLOAT_EQ(root->m00, 1);
}

TEST(SpineSkeleton, SkeletonFlipXMirrorsTheRoot) {
  TPose pose(R"({"bones":[{"name":"root","x":10,"y":5,"rotation":30}]})");
  ASSERT_NE(pose.skeleton, nullptr);
  pose.skeleton->flipX = 1;
  pose.skeleton->UpdateWorld();
  const Bone* root = pose.skeleton->root;
  // Flipping X negates the root's x position and the cos 30 term: m00 = -0.866. The y position 5
  // is kept.
  EXPECT_FLOAT_EQ(root->worldX, -10);
  EXPECT_FLOAT_EQ(root->worldY, 5);
  EXPECT_NEAR(root->m00, -0.8660254f, 1e-6);
  EXPECT_NEAR(root->m01, 0.5f, 1e-6);  // +sin·scaleY
  EXPECT_EQ(root->worldFlipX, 1);
}

TEST(SpineSkeleton, ChildrenInheritRotationAndScaleUnlessTold) {
  TPose pose(R"({"bones":[{"name":"root","rotation":90,"scaleX":2,"scaleY":3},
    {"name":"a","parent":"root","x":1,"rotation":10},
    {"name":"b","parent":"root","x":1,"rotation":10,"inheritRotation":0,"inheritScale":0}]})");
  ASSERT_NE(pose.skeleton, nullptr) << pose.read.error;
  pose.skeleton->UpdateWorld();
  const Bone* a = pose.B("a");
  const Bone* b = pose.B("b");
  // a adds the root's 90 degrees to its own 10 and takes the root's scaleX 2. b, with both inherit
  // flags 0, keeps its own 10 degrees and scale 1.
  EXPECT_FLOAT_EQ(a->worldRotation, 100);
  EXPECT_FLOAT_EQ(a->worldScaleX, 2);
  EXPECT_FLOAT_EQ(b->worldRotation, 10);  // keeps its own rotation
  EXPECT_FLOAT_EQ(b->worldScaleX, 1);
  EXPECT_NEAR(a->worldX, 0, 1e-5);  // (1,0) through the root's matrix: x' = m00 = 0, y' = m10 = 2
  EXPECT_NEAR(a->worldY, 2, 1e-5);
}

TEST(SpineSkeleton, WorldToLocalInvertsLocalToWorld) {
  TPose pose(R"({"bones":[{"name":"root","x":3,"y":4,"rotation":37,"scaleX":2,"scaleY":2}]})");
  ASSERT_NE(pose.skeleton, nullptr);
  // Both y directions must round-trip the point (5, -7). The flag is global, and TPose resets it
  // after the test.
  for (int yDown : {0, 1}) {
    Bone::SetYDown(yDown);
    pose.skeleton->UpdateWorld();
    float wx, wy, lx, ly;
    pose.skeleton->root->LocalToWorld(5, -7, &wx, &wy);
    pose.skeleton->root->WorldToLocal(wx, wy, &lx, &ly);
    EXPECT_NEAR(lx, 5, 1e-4) << yDown;
    EXPECT_NEAR(ly, -7, 1e-4) << yDown;
  }
}

TEST(SpineSkeleton, BoneUpdateListsAroundOneConstraint) {
  TPose pose(R"({"bones":[{"name":"R"},{"name":"A","parent":"R"},{"name":"B","parent":"A","x":5},
    {"name":"C","parent":"B"},{"name":"X","parent":"R"},{"name":"T","parent":"R","x":3}],
    "ik":[{"name":"k","bones":["A","B"],"target":"T"}]})");
  ASSERT_NE(pose.skeleton, nullptr) << pose.read.error;
  // One constraint gives two lists. The first holds every bone in file order. The second repeats
  // only the chain A, B and its child C, so X and T appear once.
  EXPECT_EQ(pose.skeleton->boneCacheCount, 2);
  EXPECT_EQ(CacheNames(pose.skeleton, 0), (std::vector<std::string>{"R", "A", "B", "C", "X", "T"}));
  EXPECT_EQ(CacheNames(pose.skeleton, 1), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(SpineSkeleton, TwoBoneIkStraightensTowardAFarTarget) {
  TPose pose(R"({"bones":[{"name":"root"},{"name":"upper","parent":"root","length":10},
    {"name":"lower","parent":"upper","x":10,"length":10,"rotation":45},
    {"name":"target","parent":"root","x":0,"y":100}],
    "ik":[{"name":"k","bones":["upper","lower"],"target":"target"}]})");
  ASSERT_NE(pose.skeleton, nullptr) << pose.read.error;
  // The target at (0,100) lies beyond the chain's reach of 10 + 10, so both bones point straight
  // at it (90 degrees), putting lower's origin at (0,10).
  pose.skeleton->UpdateWorld();
  EXPECT_NEAR(pose.B("upper")->worldRotation, 90, 1e-3);
  EXPECT_NEAR(pose.B("lower")->worldRotation, 90, 1e-3);  // childAngle 0: the chain is straight
  EXPECT_NEAR(pose.B("lower")->worldX, 0, 1e-3);
  EXPECT_NEAR(pose.B("lower")->worldY, 10, 1e-3);
  // The local rotations are untouched: IK only changes the solved rotations.
  EXPECT_FLOAT_EQ(pose.B("lower")->rotation, 45);

  // Mix 0 leaves the set-up pose.
  pose.skeleton->ikConstraints[0]->mix = 0;
  // With mix 0 the solved rotations equal the set-up ones: upper 0, and lower 0 + 45.
  pose.skeleton->UpdateWorld();
  EXPECT_NEAR(pose.B("upper")->worldRotation, 0, 1e-4);
  EXPECT_NEAR(pose.B("lower")->worldRotation, 45, 1e-4);
}

TEST(SpineSkeleton, TwoBoneIkReachesATargetInRange) {
  TPose pose(R"({"bones":[{"name":"root"},{"name":"upper","parent":"root","length":10},
    {"name":"lower","parent":"upper","x":10,"length":10},
    {"name":"target","parent":"root","x":10,"y":10}],
    "ik":[{"name":"k","bones":["upper","lower"],"target":"target","bendPositive":false}]})");
  ASSERT_NE(pose.skeleton, nullptr) << pose.read.error;
  pose.skeleton->UpdateWorld();
  const Bone* lower = pose.B("lower");
  float tipX, tipY;
  // The target (10,10) is about 14.1 from the root, within the reach of 20, so the tip of lower
  // (local (10,0)) lands on it.
  lower->LocalToWorld(10, 0, &tipX, &tipY);
  EXPECT_NEAR(tipX, 10, 1e-3);
  EXPECT_NEAR(tipY, 10, 1e-3);
}

TEST(SpineSkeleton, OneBoneIkPointsAtTheTarget) {
  TPose pose(R"({"bones":[{"name":"root","rotation":20},{"name":"arm","parent":"root","length":5},
    {"name":"target","x":0,"y":10}], "ik":[{"name":"k","bones":["arm"],"target":"target","mix":0.5}]})");
  ASSERT_NE(pose.skeleton, nullptr) << pose.read.error;
  pose.skeleton->UpdateWorld();
  // angle 90, parent 20: solved = 0 + (90 - 20 - 0)·0.5 = 35, world = 55.
  EXPECT_NEAR(pose.B("arm")->worldRotation, 55, 1e-4);
}

TEST(SpineSkeleton, AttachmentsAndSkins) {
  TPose pose(spinetest::ReadFixture("rig.json"));
  ASSERT_NE(pose.skeleton, nullptr) << pose.read.error;
  Skeleton* sk = pose.skeleton;
  Slot* b = sk->FindSlot("b");
  ASSERT_NE(b->attachment, nullptr);
  EXPECT_STREQ(b->attachment->name, "quad");
  // Colour "ff00zz80": r 1, g 0, b -1 (not hexadecimal), a 128/255.
  EXPECT_FLOAT_EQ(b->r, 1);
  EXPECT_FLOAT_EQ(b->g, 0);
  EXPECT_FLOAT_EQ(b->b, -1);
  EXPECT_FLOAT_EQ(b->a, 128.0f / 255.0f);

  // SetAttachment returns 0 and changes nothing for an unknown slot or attachment name. A null
  // name detaches and returns 1.
  EXPECT_EQ(sk->SetAttachment("nope", "quad"), 0);
  EXPECT_EQ(sk->SetAttachment("b", "nothing"), 0);
  EXPECT_STREQ(b->attachment->name, "quad");  // unchanged
  EXPECT_EQ(sk->SetAttachment("b", "quad2"), 1);
  EXPECT_STREQ(b->attachment->name, "quad2");
  EXPECT_EQ(sk->SetAttachment("b", nullptr), 1);
  EXPECT_EQ(b->attachment, nullptr);

  sk->ResetSlots();
  EXPECT_STREQ(b->attachment->name, "quad");
  // No current skin: slots showing their set-up attachment take the new skin's.
  EXPECT_EQ(sk->SetSkinByName("red"), 1);
  EXPECT_STREQ(b->attachment->name, "redquad");
  EXPECT_STREQ(sk->FindSlot("a")->attachment->name, "box");  // red has none for a
  // An unknown skin name returns 0 and keeps the current skin.
  EXPECT_EQ(sk->SetSkinByName("blue"), 0);
  EXPECT_EQ(sk->skin, pose.read.data->FindSkin("red"));
  // Null: no skin, nothing detached.
  EXPECT_EQ(sk->SetSkinByName(nullptr), 1);
  EXPECT_EQ(sk->skin, nullptr);
  EXPECT_STREQ(b->attachment->name, "redquad");
  // Skin to skin: only attachments of the old skin shown now are swapped.
  sk->SetSkin(pose.read.data->FindSkin("red"));
  sk->SetSkin(pose.read.data->defaultSkin);
  EXPECT_STREQ(b->attachment->name, "quad");

  // Attachment time follows the skeleton's time.
  sk->Update(2);
  // Update(2) brings the skeleton time to 2, and SetAttachment marks the start. After Update(0.5)
  // the time is 2.5, so the attachment time is 0.5. Setting it to 1 moves the start to 2.5 - 1 =
  // 1.5.
  b->SetAttachment(b->attachment);
  sk->Update(0.5f);
  EXPECT_FLOAT_EQ(b->GetAttachmentTime(), 0.5f);
  b->SetAttachmentTime(1);
  EXPECT_FLOAT_EQ(b->attachmentStartTime, 1.5f);
}

TEST(SpineSkeleton, WorldVerticesOfEveryKind) {
  TPose pose(spinetest::ReadFixture("rig.json"));
  ASSERT_NE(pose.skeleton, nullptr) << pose.read.error;
  Skeleton* sk = pose.skeleton;
  sk->x = 100;
  sk->y = 200;
  sk->UpdateWorld();
  float out[8];
  // Bounding box on the root at (10, 5).
  const Slot* a = sk->FindSlot("a");
  static_cast<BoundingBoxAttachment*>(a->attachment)->ComputeWorldVertices(a->bone, out);
  // Every world vertex includes the skeleton offset (100,200): the root's x of 10 gives 110.
  EXPECT_FLOAT_EQ(out[0], 110);
  EXPECT_FLOAT_EQ(out[1], 205);
  EXPECT_FLOAT_EQ(out[4], 111);
  EXPECT_FLOAT_EQ(out[5], 206);
  // Region 10x20 centred on hip at (10, 25).
  const Slot* b = sk->FindSlot("b");
  static_cast<RegionAttachment*>(b->attachment)->ComputeWorldVertices(b->bone, out);
  EXPECT_FLOAT_EQ(out[0], 105);
  EXPECT_FLOAT_EQ(out[1], 215);
  EXPECT_FLOAT_EQ(out[4], 115);
  EXPECT_FLOAT_EQ(out[5], 235);
  // Skinned: vertex 0 is root (1,2)·0.5 + lower (4,5)·0.5; lower sits at (10,35) turned by 90.
  const Slot* c = sk->FindSlot("c");
  auto* skinned = static_cast<SkinnedMeshAttachment*>(c->attachment);
  // The layout is a bone count, then that many indexes per vertex: vertex 0 uses bones 0 and 3,
  // and vertex 1 uses bone 1 alone.
  EXPECT_EQ(std::vector<int>(skinned->bones, skinned->bones + skinned->bonesCount), (std::vector<int>{2, 0, 3, 1, 1}));
  static_cast<SkinnedMeshAttachment*>(c->attachment)->ComputeWorldVertices(c, out);
  // Root (10,5) moves (1,2) to (11,7). Lower turns (4,5) to (-5,4) and adds (10,35), giving
  // (5,39). Half of each gives (8,23), plus the offset: (108,223).
  EXPECT_NEAR(out[0], 108, 1e-4);
  EXPECT_NEAR(out[1], 223, 1e-4);
  EXPECT_NEAR(out[2], 110, 1e-4);  // vertex 1: the hip at (10, 25) with weight 1
  EXPECT_NEAR(out[3], 225, 1e-4);
}
