// Skeleton data: lookups, skins, the geometry prepared on attachments and the allocation hooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "ext/platforms/shared/spine/SlotData.h"
#include "tests/ext/platforms/shared/spine/SpineTestUtil.h"

using namespace spine;

// Every lookup compares names exactly, so a name that differs only in letter case ("Upper", "C",
// "Red", "Cue", "Walk", "Leg") misses: index lookups return -1 and pointer lookups return null.
TEST(SpineSkeletonData, LookupsAreExactAndFirstMatch) {
  spinetest::TRead read(spinetest::ReadFixture("rig.json"));
  ASSERT_NE(read.data, nullptr) << read.error;
  const SkeletonData* data = read.data;
  EXPECT_EQ(data->FindBoneIndex("upper"), 2);
  EXPECT_EQ(data->FindBoneIndex("Upper"), -1);
  EXPECT_EQ(data->FindBone("ROOT"), nullptr);
  EXPECT_EQ(data->FindSlotIndex("c"), 2);
  EXPECT_EQ(data->FindSlotIndex("C"), -1);
  EXPECT_EQ(data->FindSlot("zz"), nullptr);
  EXPECT_NE(data->FindSkin("red"), nullptr);
  EXPECT_EQ(data->FindSkin("Red"), nullptr);
  // defaultSkin is the very skin found under the name "default", not a copy, so the two pointers
  // compare equal.
  EXPECT_EQ(data->defaultSkin, data->FindSkin("default"));
  EXPECT_NE(data->FindEvent("cue"), nullptr);
  EXPECT_EQ(data->FindEvent("Cue"), nullptr);
  ASSERT_NE(data->FindAnimation("walk"), nullptr);
  EXPECT_EQ(data->FindAnimation("Walk"), nullptr);
  EXPECT_NE(data->FindIkConstraint("leg"), nullptr);
  EXPECT_EQ(data->FindIkConstraint("Leg"), nullptr);
  EXPECT_FLOAT_EQ(data->width, 100);
  EXPECT_FLOAT_EQ(data->height, 200);
  // Defaults and inherit flags of the bone data.
  const BoneData* tail = data->FindBone("tail");
  EXPECT_EQ(tail->inheritRotation, 0);
  EXPECT_EQ(tail->inheritScale, 1);
  EXPECT_FLOAT_EQ(tail->scaleX, 1);
  // FindBone returns the same BoneData pointers that the parent field holds, so the parent check
  // compares identity.
  EXPECT_EQ(tail->parent, data->FindBone("root"));
}

// One skin can hold several entries with the same slot and name. GetAttachment returns the newest
// one, while GetAttachmentName walks every entry of the slot. Here slot 1 has two entries, so n =
// 0 and 1 both give "key" and n = 2 gives null. Slot 3 has no entries, so n = 0 already gives
// null.
TEST(SpineSkeletonData, SkinEntriesAreNewestFirst) {
  Skin* skin = Skin::Create("s");
  RegionAttachment* first = RegionAttachment::Create("one");
  RegionAttachment* second = RegionAttachment::Create("two");
  RegionAttachment* other = RegionAttachment::Create("three");
  skin->AddAttachment(1, "key", first);
  // The slot-2 entry sits between the two slot-1 adds. Its lookup still returns "other", so
  // entries are keyed by slot index as well as by name.
  skin->AddAttachment(2, "key", other);
  skin->AddAttachment(1, "key", second);
  EXPECT_EQ(skin->GetAttachment(1, "key"), second);  // added last wins
  EXPECT_EQ(skin->GetAttachment(2, "key"), other);
  EXPECT_EQ(skin->GetAttachment(1, "Key"), nullptr);
  EXPECT_STREQ(skin->GetAttachmentName(1, 0), "key");
  EXPECT_STREQ(skin->GetAttachmentName(1, 1), "key");
  EXPECT_EQ(skin->GetAttachmentName(1, 2), nullptr);  // n equal to the number of entries
  EXPECT_EQ(skin->GetAttachmentName(3, 0), nullptr);
  Skin::Dispose(skin);  // disposes the three attachments (ASan checks)
}

// Full size equals packed size, so the offsets form a width-by-height box centred on the origin.
// Its corners run bottom-left, top-left, top-right, bottom-right: (-5,-10), (-5,10), (5,10),
// (5,-10).
TEST(SpineSkeletonData, RegionCornersWithoutTrimming) {
  RegionAttachment* region = RegionAttachment::Create("r");
  region->width = 10;
  region->height = 20;
  region->regionWidth = region->regionFullWidth = 10;
  region->regionHeight = region->regionFullHeight = 20;
  region->UpdateOffset();
  const float want[8] = {-5, -10, -5, 10, 5, 10, 5, -10};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(region->offset[i], want[i]) << i;

  // Trimmed: packed 4x6 at (2, 3) inside 10x20, with position and rotation 90.
  region->regionWidth = 4;
  region->regionHeight = 6;
  region->regionOffsetX = 2;
  region->regionOffsetY = 3;
  region->x = 1;
  region->y = 2;
  region->rotation = 90;
  // The packed 4x6 rectangle starts 2 right and 3 up from the frame's lower-left corner (-5,-10).
  // Its box therefore spans x -3..1 and y -7..-1 before the rotation and the position are applied.
  region->UpdateOffset();
  // Corners before the turn: (-3,-7), (-3,-1), (1,-1), (1,-7); turned by 90: (x,y) -> (-y, x).
  const float turned[8] = {1 + 7, 2 - 3, 1 + 1, 2 - 3, 1 + 1, 2 + 1, 1 + 7, 2 + 1};
  // Worked example: the corner (-3,-7) turns to (7,-3), and the position (1,2) then moves it to
  // (8,-1), the first pair of turned. EXPECT_NEAR absorbs the float error of cos 90 and sin 90.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(region->offset[i], turned[i], 1e-5) << i;
  Attachment::Dispose(region);
}

// SetUVs(u, v, u2, v2, rotate) fills the pairs in corner order. Unrotated it gives (u,v2), (u,v),
// (u2,v), (u2,v2). Rotated, every pair moves one corner on, so the first corner takes (u2,v2).
TEST(SpineSkeletonData, RegionUVsPlainAndRotated) {
  RegionAttachment* region = RegionAttachment::Create("r");
  region->SetUVs(0.1f, 0.2f, 0.3f, 0.4f, 0);
  const float plain[8] = {0.1f, 0.4f, 0.1f, 0.2f, 0.3f, 0.2f, 0.3f, 0.4f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(region->uvs[i], plain[i]) << i;
  region->SetUVs(0.1f, 0.2f, 0.3f, 0.4f, 1);
  const float rotated[8] = {0.3f, 0.4f, 0.1f, 0.4f, 0.1f, 0.2f, 0.3f, 0.2f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(region->uvs[i], rotated[i]) << i;
  Attachment::Dispose(region);
}

// The two region points (0,0) and (1,1) are mapped into the rectangle with u from 0.25 to 0.75 and
// v from 0.5 to 1.0. Unrotated, (1,1) lands on (0.75, 1.0). Rotated, the expected values show v
// running the other way, so (0,0) lands on (0.25, 1.0).
TEST(SpineSkeletonData, MeshUVsMapTheRegionRectangle) {
  for (int rotate : {0, 1}) {
    MeshAttachment* mesh = MeshAttachment::Create("m");
    mesh->verticesCount = 4;
    // Four floats hold two (x, y) points. The first point of regionUVs is never written, so the
    // test relies on the arrays starting at zero.
    mesh->vertices = SPINE_NEW_ARRAY(float, 4);
    mesh->regionUVs = SPINE_NEW_ARRAY(float, 4);
    mesh->regionUVs[2] = mesh->regionUVs[3] = 1;  // (0,0) and (1,1)
    mesh->regionU = 0.25f;
    mesh->regionV = 0.5f;
    mesh->regionU2 = 0.75f;
    mesh->regionV2 = 1.0f;
    mesh->regionRotate = rotate;
    mesh->UpdateUVs();
    if (!rotate) {
      EXPECT_FLOAT_EQ(mesh->uvs[0], 0.25f);
      EXPECT_FLOAT_EQ(mesh->uvs[1], 0.5f);
      EXPECT_FLOAT_EQ(mesh->uvs[2], 0.75f);
      EXPECT_FLOAT_EQ(mesh->uvs[3], 1.0f);
    } else {
      EXPECT_FLOAT_EQ(mesh->uvs[0], 0.25f);
      EXPECT_FLOAT_EQ(mesh->uvs[1], 1.0f);
      EXPECT_FLOAT_EQ(mesh->uvs[2], 0.75f);
      EXPECT_FLOAT_EQ(mesh->uvs[3], 0.5f);
    }
    Attachment::Dispose(mesh);
  }
}

namespace {

// g_live holds pointers that CountingMalloc handed out and CountingFree has not yet taken back. If
// it is empty after a read, every allocation was released through the hook.
std::set<void*> g_live;
int g_allocations = 0;
int g_debugCalls = 0;
const char* g_lastFile = nullptr;

void* CountingMalloc(size_t size) {
  void* p = std::malloc(size);
  g_live.insert(p);
  ++g_allocations;
  return p;
}
void CountingFree(void* p) {
  // The pointer is erased before it is freed, so an address reused by a later malloc is recorded
  // again. Erasing a pointer the set never saw does nothing.
  g_live.erase(p);
  std::free(p);
}
// The debug hook also receives the call site's file and line. It counts the call and keeps the
// file, then hands off to CountingMalloc so the live set still tracks the memory.
void* DebugMalloc(size_t size, const char* file, int line) {
  ++g_debugCalls;
  g_lastFile = file;
  EXPECT_GT(line, 0);
  return CountingMalloc(size);
}

}  // namespace

TEST(SpineSkeletonData, EveryAllocationGoesThroughTheHooks) {
  const std::string text = spinetest::ReadFixture("rig.json");
  SetMalloc(CountingMalloc);
  SetFree(CountingFree);
  {
    spinetest::TRead read(text);
    EXPECT_NE(read.data, nullptr) << read.error;
    EXPECT_GT(g_allocations, 50);
  }
  EXPECT_TRUE(g_live.empty()) << g_live.size() << " allocations not released through the hook";

  SetDebugMalloc(DebugMalloc);
  // SPINE_STRDUP must go through the debug hook exactly once. SPINE_FREE then returns the copy
  // through CountingFree, which leaves the live set empty again.
  char* copy = SPINE_STRDUP("abc");
  EXPECT_EQ(g_debugCalls, 1);
  EXPECT_NE(g_lastFile, nullptr);
  SPINE_FREE(copy);
  // The hooks are cleared before the last check so that later tests in the process do not count
  // into these globals.
  SetDebugMalloc(nullptr);
  SetMalloc(nullptr);
  SetFree(nullptr);
  EXPECT_TRUE(g_live.empty());
}
