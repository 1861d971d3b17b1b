// Animations and timelines: curves, key search, every timeline kind, loops and fired events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/EventData.h"
#include "ext/platforms/shared/spine/IkConstraint.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "ext/platforms/shared/spine/SlotData.h"
#include "tests/ext/platforms/shared/spine/SpineTestUtil.h"

using namespace spine;

namespace {

// Fixture that reads a skeleton from JSON text (rig.json unless other text is given) and keeps an
// event list that Fire refills on each call, formatting each event as name:intValue.
struct TRig {
  spinetest::TRead read;
  Skeleton* skeleton = nullptr;
  EventList fired{};
  explicit TRig(const std::string& text = spinetest::ReadFixture("rig.json")) : read(text) {
    Bone::SetYDown(0);
    if (read.data) skeleton = Skeleton::Create(read.data);
  }
  ~TRig() {
    fired.Release();
    Skeleton::Dispose(skeleton);
  }
  const Animation* A(const char* name) const { return read.data->FindAnimation(name); }
  // Applies and returns the fired event names (with their int values).
  std::vector<std::string> Fire(const char* animation, float lastTime, float time, int loop) {
    // Cleared first so that each Fire returns only the events of its own Apply.
    fired.Clear();
    A(animation)->Apply(skeleton, lastTime, time, loop, &fired);
    std::vector<std::string> names;
    for (int i = 0; i < fired.count; ++i)
      names.push_back(std::string(fired.items[i]->data->name) + ":" + std::to_string(fired.items[i]->intValue));
    return names;
  }
};

using Names = std::vector<std::string>;

}  // namespace

// In curves, each segment takes 19 floats, a type followed by nine x, y pairs, so segment 1 starts
// at index 19. Control points (0,0) and (1,1) make a straight curve whose pairs have x equal to y
// and whose percent equals its input. A stepped segment returns 0 before its end.
TEST(SpineAnimation, CurveKinds) {
  RotateTimeline* t = RotateTimeline::Create(4);
  EXPECT_FLOAT_EQ(t->GetCurvePercent(0, 0.3f), 0.3f);  // linear after creation
  t->SetStepped(0);
  EXPECT_FLOAT_EQ(t->GetCurvePercent(0, 0.7f), 0.0f);
  t->SetCurve(1, 0, 0, 1, 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t->curves[19 + 1 + 2 * i], t->curves[19 + 2 + 2 * i]) << i;  // x == y
  EXPECT_FLOAT_EQ(t->curves[19], 2);
  EXPECT_NEAR(t->GetCurvePercent(1, 0.35f), 0.35f, 1e-5);
  EXPECT_FLOAT_EQ(t->GetCurvePercent(1, 1.0f), 1.0f);  // from the last point toward (1, 1)
  t->SetCurve(2, 0.9f, 0, 1, 0.1f);  // slow start
  // Control points (0.9, 0) and (1, 0.1) keep the curve low for most of the segment, so halfway
  // the percent is below 0.2 yet still above 0.
  EXPECT_LT(t->GetCurvePercent(2, 0.5f), 0.2f);
  EXPECT_GT(t->GetCurvePercent(2, 0.5f), 0.0f);
  t->SetLinear(1);
  EXPECT_FLOAT_EQ(t->GetCurvePercent(1, 0.35f), 0.35f);
  Timeline::Dispose(t);
}

// Keys are x 1 at 0 (stepped), 5 at 1 (linear) and 9 at 2. The stepped segment holds 1 through
// 0.99, the linear one gives 7 at 1.5, and past the last key, even at 7, x stays 9.
TEST(SpineAnimation, SteppedSegmentsHoldTheEarlierKey) {
  TRig rig(R"({"bones":[{"name":"root"}],"animations":{"a":{"bones":{"root":{"translate":[
    {"time":0,"x":1,"curve":"stepped"},{"time":1,"x":5,"curve":"linear"},{"time":2,"x":9}]}}}}})");
  ASSERT_NE(rig.skeleton, nullptr) << rig.read.error;
  Bone* root = rig.skeleton->root;
  struct Case { float time, x; } cases[] = {{0, 1}, {0.99f, 1}, {1, 5}, {1.5f, 7}, {2, 9}, {7, 9}};
  for (const Case& c : cases) {
    rig.skeleton->ResetBones();
    rig.A("a")->Apply(rig.skeleton, 0, c.time, 0, nullptr);
    EXPECT_FLOAT_EQ(root->x, c.x) << c.time;
  }
  // Before the first key nothing is written.
  TRig late(R"({"bones":[{"name":"root","x":3}],"animations":{"a":{"bones":{"root":{"translate":[
    {"time":1,"x":1},{"time":2,"x":2}]}}}}})");
  // The late rig's root starts at x 3 and its first key is at 1, so applying at 0.5 leaves 3; the
  // duration is the last key's time, 2.
  late.A("a")->Apply(late.skeleton, 0, 0.5f, 0, nullptr);
  EXPECT_FLOAT_EQ(late.skeleton->root->x, 3);
  EXPECT_FLOAT_EQ(late.A("a")->duration, 2);
}

// The tail reads 180 at 0.5 and 175 at 0.25, so the interpolation crosses 180 rather than 0.
TEST(SpineAnimation, RotateTurnsTheShortWay) {
  TRig rig;
  ASSERT_NE(rig.skeleton, nullptr) << rig.read.error;
  Bone* tail = rig.skeleton->FindBone("tail");
  rig.A("turn")->Apply(rig.skeleton, 0, 0.5f, 0, nullptr);
  EXPECT_FLOAT_EQ(tail->rotation, 180);  // through 180, not through 0
  rig.skeleton->ResetBones();
  rig.A("turn")->Apply(rig.skeleton, 0, 0.25f, 0, nullptr);
  EXPECT_FLOAT_EQ(tail->rotation, 175);
  rig.skeleton->ResetBones();
  rig.A("turn")->Mix(rig.skeleton, 0, 1, 0, nullptr, 0.5f);  // -170 from 0, half way
  EXPECT_FLOAT_EQ(tail->rotation, -85);
}

// Root has data scaleX 2 and a scale key of 1.5, 2. The slot colour runs from black to white over
// 0..1, and the IK mix runs from 0.25 to 0.75, with bendPositive false on the first key.
TEST(SpineAnimation, ScaleColourFlipAndIk) {
  TRig rig(R"({"bones":[{"name":"root","scaleX":2},{"name":"t","x":5}],
    "ik":[{"name":"k","bones":["root"],"target":"t"}],
    "slots":[{"name":"s","bone":"root","color":"10203040"}],
    "animations":{"a":{
      "bones":{"root":{"scale":[{"time":0,"x":1.5,"y":2}],"flipY":[{"time":0.5,"y":1}]}},
      "slots":{"s":{"color":[{"time":0,"color":"000000ff"},{"time":1,"color":"ffffffff"}]}},
      "ik":{"k":[{"time":0,"mix":0.25,"bendPositive":false},{"time":1,"mix":0.75}]}}}})");
  ASSERT_NE(rig.skeleton, nullptr) << rig.read.error;
  Skeleton* sk = rig.skeleton;
  rig.A("a")->Apply(sk, 0, 0.5f, 0, nullptr);
  EXPECT_FLOAT_EQ(sk->root->scaleX, 3);  // data scale times key
  // The setup scaleY is 1, so the key value 2 comes through unchanged.
  EXPECT_FLOAT_EQ(sk->root->scaleY, 2);
  EXPECT_EQ(sk->root->flipY, 1);
  // Halfway between the colour keys red is 0.5, and alpha is 1 in both keys.
  EXPECT_NEAR(sk->slots[0]->r, 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(sk->slots[0]->a, 1);
  // 0.5 is halfway from 0.25 to 0.75 at time 0.5.
  EXPECT_FLOAT_EQ(sk->ikConstraints[0]->mix, 0.5f);
  EXPECT_EQ(sk->ikConstraints[0]->bendDirection, -1);  // the key at or before
  // Mixed colour moves toward the value.
  sk->ResetSlots();
  // After ResetSlots red is back at the setup value 16/255, and mixing at time 1 by 0.5 lands
  // halfway to the key's 1. bendDirection takes the second key, which has no bendPositive and
  // gives 1.
  rig.A("a")->Mix(sk, 0, 1, 0, nullptr, 0.5f);
  EXPECT_NEAR(sk->slots[0]->r, (16.0f / 255 + 1) / 2, 1e-6);
  EXPECT_EQ(sk->ikConstraints[0]->bendDirection, 1);
}

// walk lasts 2. The results show its events: step with int 3 at or before 0.75, cue and step 7
// after 0.75 up to 1, and another cue after 1.9.
TEST(SpineAnimation, LoopingTimesWrapAndEventsFire) {
  TRig rig;
  ASSERT_NE(rig.skeleton, nullptr) << rig.read.error;
  EXPECT_FLOAT_EQ(rig.A("walk")->duration, 2);
  // At 5 from 4.5 on a 2 s loop: applied at 1 from 0.5.
  EXPECT_EQ(rig.Fire("walk", 4.5f, 5, 1), (Names{"step:3", "cue:0", "step:7"}));
  EXPECT_FLOAT_EQ(rig.skeleton->root->x, 10 + 2);  // the translate at 1 of 0..2 -> 0..4
  // From 1.9 to 0.1 after the wrap: the events after 1.9, then those up to 0.1.
  EXPECT_EQ(rig.Fire("walk", 1.9f, 0.1f, 1), (Names{"cue:0"}));
  EXPECT_EQ(rig.Fire("walk", 1.9f, 2.8f, 1), (Names{"cue:0", "step:3"}));
  // An event fires when lastTime < key ≤ time; two keys at one time both fire.
  EXPECT_EQ(rig.Fire("walk", 0.75f, 1.0f, 0), (Names{"cue:0", "step:7"}));
  // The cue and step 7 fired in the previous call and lie at or before 1, so nothing falls in
  // 1..1.5.
  EXPECT_EQ(rig.Fire("walk", 1.0f, 1.5f, 0), Names{});
  EXPECT_EQ(rig.Fire("walk", -1, 0.75f, 0), (Names{"step:3"}));
  // Without looping, no key lies after lastTime 2, so times past the duration fire nothing.
  EXPECT_EQ(rig.Fire("walk", 2, 3, 0), Names{});
  // No list: nothing collected, nothing broken.
  rig.A("walk")->Apply(rig.skeleton, 0, 2, 0, nullptr);
  // Event values: defaults of the data or the key's own.
  rig.Fire("walk", 0, 2, 0);
  // Over 0..2 all four keys fire in key order.
  ASSERT_EQ(rig.fired.count, 4);
  EXPECT_STREQ(rig.fired.items[0]->stringValue, "thud");
  EXPECT_FLOAT_EQ(rig.fired.items[0]->floatValue, 0.5f);
  EXPECT_STREQ(rig.fired.items[2]->stringValue, "clap");
  EXPECT_FLOAT_EQ(rig.fired.items[3]->floatValue, 2.5f);
}

// One hundred keys at 0.5, each carrying its index as int, all fire in key order within one call.
TEST(SpineAnimation, HundredEventsAtOneInstantAllFire) {
  std::string keys;
  for (int i = 0; i < 100; ++i) keys += std::string(i ? "," : "") + R"({"time":0.5,"name":"e","int":)" + std::to_string(i) + "}";
  TRig rig(R"({"bones":[{"name":"root"}],"events":{"e":{}},"animations":{"a":{"events":[)" + keys + "]}}}");
  ASSERT_NE(rig.skeleton, nullptr) << rig.read.error;
  const Names fired = rig.Fire("a", 0, 1, 0);
  ASSERT_EQ(fired.size(), 100u);
  EXPECT_EQ(fired.front(), "e:0");
  EXPECT_EQ(fired.back(), "e:99");
}

// Wrapped from 1.8 to 0.2, the key at 1.85 falls after lastTime, so slot b ends with no
// attachment. From 1.9 nothing is crossed, and the reset attachment quad stays.
TEST(SpineAnimation, AttachmentKeysAcrossAWrap) {
  TRig rig;
  ASSERT_NE(rig.skeleton, nullptr) << rig.read.error;
  Slot* b = rig.skeleton->FindSlot("b");
  // Keys at 0.5 (quad2) and 1.85 (none). Wrapped at 0.2 from 1.8: the last key lies after 1.8.
  rig.A("swap")->Apply(rig.skeleton, 1.8f, 0.2f, 0, nullptr);
  EXPECT_EQ(b->attachment, nullptr);
  rig.skeleton->ResetSlots();
  rig.A("swap")->Apply(rig.skeleton, 1.9f, 0.2f, 0, nullptr);  // already passed: nothing
  EXPECT_STREQ(b->attachment->name, "quad");
  rig.A("swap")->Apply(rig.skeleton, 0.2f, 0.6f, 0, nullptr);
  EXPECT_STREQ(b->attachment->name, "quad2");
  rig.skeleton->ResetSlots();
  rig.A("swap")->Apply(rig.skeleton, 0.6f, 0.7f, 0, nullptr);  // key before lastTime: untouched
  EXPECT_STREQ(b->attachment->name, "quad");
  rig.A("swap")->Apply(rig.skeleton, 1.5f, 0.7f, 0, nullptr);  // wrapped past the key: set
  EXPECT_STREQ(b->attachment->name, "quad2");
}

// At time 0 the draw order key puts b first, then a and c; ResetSlots restores the setup order
// with a first.
TEST(SpineAnimation, DrawOrderKeys) {
  TRig rig;
  ASSERT_NE(rig.skeleton, nullptr) << rig.read.error;
  rig.A("order")->Apply(rig.skeleton, 0, 0, 0, nullptr);
  const Skeleton* sk = rig.skeleton;
  EXPECT_STREQ(sk->drawOrder[0]->data->name, "b");
  EXPECT_STREQ(sk->drawOrder[1]->data->name, "a");
  EXPECT_STREQ(sk->drawOrder[2]->data->name, "c");
  rig.skeleton->ResetSlots();
  EXPECT_STREQ(sk->drawOrder[0]->data->name, "a");
}

// The deform keys in bend belong to the attachment named mesh. They change nothing while c shows
// another attachment, and after the switch they write six floats.
TEST(SpineAnimation, DeformKeysOnlyTouchTheirAttachment) {
  TRig rig;
  ASSERT_NE(rig.skeleton, nullptr) << rig.read.error;
  Slot* c = rig.skeleton->FindSlot("c");
  rig.A("bend")->Apply(rig.skeleton, 0, 0, 0, nullptr);  // c shows the skinned mesh: no change
  EXPECT_EQ(c->ffdVertexCount, 0);
  ASSERT_EQ(rig.skeleton->SetAttachment("c", "mesh"), 1);
  rig.A("bend")->Apply(rig.skeleton, 0, 0, 0, nullptr);
  ASSERT_EQ(c->ffdVertexCount, 6);
  const float want[6] = {0, 0, 2 + 1, 0 + 1, 2, 2};  // offset 2, [1, 1] over the mesh's vertices
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(c->ffdVertices[i], want[i]) << i;
  // A new attachment drops the deformation.
  rig.skeleton->SetAttachment("c", "skin");
  EXPECT_EQ(c->ffdVertexCount, 0);
}

// The mesh has vertices (0,0) and (4,0). The key at 0 has no vertices and the key at 1 adds 2 to
// each float, so at 0.5 the offset is 1, written in full because the slot has no deformation yet.
TEST(SpineAnimation, DeformKeysInterpolateAndMix) {
  TRig rig(R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"m"}],
    "skins":{"default":{"s":{"m":{"type":"mesh","vertices":[0,0,4,0],"uvs":[0,0,1,0],"triangles":[]}}}},
    "animations":{"a":{"ffd":{"default":{"s":{"m":[{"time":0},{"time":1,"vertices":[2,2,2,2]}]}}}}}})");
  ASSERT_NE(rig.skeleton, nullptr) << rig.read.error;
  Slot* s = rig.skeleton->slots[0];
  rig.A("a")->Mix(rig.skeleton, 0, 0.5f, 0, nullptr, 0.5f);  // fresh: alpha taken as 1
  EXPECT_FLOAT_EQ(s->ffdVertices[0], 1);
  EXPECT_FLOAT_EQ(s->ffdVertices[2], 5);
  rig.A("a")->Mix(rig.skeleton, 0, 1, 0, nullptr, 0.5f);  // toward the last key by half
  // The slot now holds 1 and 5, and half the way toward 2 and 6 gives 1.5 and 5.5.
  EXPECT_FLOAT_EQ(s->ffdVertices[0], 1.5f);
  EXPECT_FLOAT_EQ(s->ffdVertices[2], 5.5f);
  float out[4];
  // World transforms are updated before the mesh's world vertices are computed, and those vertices
  // include the deformed x 5.5.
  rig.skeleton->UpdateWorld();
  static_cast<MeshAttachment*>(s->attachment)->ComputeWorldVertices(s, out);
  EXPECT_FLOAT_EQ(out[2], 5.5f);
}
