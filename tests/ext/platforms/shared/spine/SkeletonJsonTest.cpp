// The skeleton JSON reader: sections, attachment kinds, animations and every error it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/EventData.h"
#include "ext/platforms/shared/spine/IkConstraintData.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "ext/platforms/shared/spine/SlotData.h"
#include "tests/ext/platforms/shared/spine/SpineTestUtil.h"

using namespace spine;

namespace {

// The bones form a chain root -> a -> b with indexes 0, 1, 2. Slots s, t, u hang on those bones
// with slot indexes 0, 1, 2. The draw-order cases and error texts below depend on these indexes.
const std::string kBones = R"("bones":[{"name":"root"},{"name":"a","parent":"root"},{"name":"b","parent":"a"}])";
const std::string kSlots = R"("slots":[{"name":"s","bone":"root"},{"name":"t","bone":"a"},{"name":"u","bone":"b"}])";

// Extra members go after bones and slots. An empty rest adds no comma, so SkeletonText("") is
// still valid JSON.
std::string SkeletonText(const std::string& rest) { return "{" + kBones + "," + kSlots + (rest.empty() ? "" : "," + rest) + "}"; }

}  // namespace

TEST(SpineSkeletonJson, ReadsTheFixture) {
  spinetest::TRead read(spinetest::ReadFixture("rig.json"));
  ASSERT_NE(read.data, nullptr) << read.error;
  const SkeletonData* data = read.data;
  EXPECT_EQ(data->bonesCount, 6);
  EXPECT_EQ(data->slotsCount, 3);
  EXPECT_EQ(data->skinsCount, 2);
  EXPECT_EQ(data->eventsCount, 2);
  EXPECT_EQ(data->animationsCount, 11);
  EXPECT_STREQ(data->animations[0]->name, "walk");  // file order
  const IkConstraintData* leg = data->ikConstraints[0];
  EXPECT_EQ(leg->bonesCount, 2);
  EXPECT_EQ(leg->bendDirection, -1);
  EXPECT_FLOAT_EQ(leg->mix, 0);
  EXPECT_EQ(leg->target, data->FindBone("target"));
  EXPECT_STREQ(data->slots[0]->attachmentName, "box");
  const EventData* step = data->FindEvent("step");
  EXPECT_EQ(step->intValue, 3);
  EXPECT_STREQ(step->stringValue, "thud");
  // An event with no string keeps a null stringValue rather than an empty string.
  EXPECT_EQ(data->FindEvent("cue")->stringValue, nullptr);

  // The skinned mesh of the worked example: bones [2,0,3], weights [1,2,0.5,4,5,0.5] (+ one more vertex).
  auto* skinned = static_cast<SkinnedMeshAttachment*>(data->defaultSkin->GetAttachment(2, "skin"));
  ASSERT_NE(skinned, nullptr);
  // bones stores, for each vertex, a bone count followed by that many bone indexes: 2 bones, 0 and
  // 3, for the first vertex. weights stores one (x, y, weight) triple per bone. Three triples give
  // weightsCount 9, and two vertices give uvsCount 4.
  EXPECT_EQ(std::vector<int>(skinned->bones, skinned->bones + 3), (std::vector<int>{2, 0, 3}));
  EXPECT_EQ(std::vector<float>(skinned->weights, skinned->weights + 6), (std::vector<float>{1, 2, 0.5f, 4, 5, 0.5f}));
  EXPECT_EQ(skinned->weightsCount, 9);
  EXPECT_EQ(skinned->uvsCount, 4);

  // Entry name, attachment name and path are kept apart.
  auto* red = static_cast<RegionAttachment*>(data->FindSkin("red")->GetAttachment(1, "quad"));
  ASSERT_NE(red, nullptr);
  // The skin entry key ("quad"), the attachment's own name ("redquad") and its image path ("quad")
  // are three separate values.
  EXPECT_STREQ(red->name, "redquad");
  EXPECT_STREQ(red->path, "quad");
  auto* quad = static_cast<RegionAttachment*>(data->defaultSkin->GetAttachment(1, "quad"));
  EXPECT_STREQ(quad->path, "quad");  // path defaults to the name
  EXPECT_FLOAT_EQ(quad->width, 10);
}

TEST(SpineSkeletonJson, ScaleAppliesToLengthsAndPositions) {
  // The probe is destroyed at the end of the test, after json and data are disposed, so its loader
  // outlives every use.
  spinetest::TRead probe("{}");  // reader made only for its loader
  SkeletonJson* json = SkeletonJson::Create(probe.loader);
  json->scale = 2;
  // With scale 2, positions and lengths double: x 1 -> 2, y 2 -> 4, length 3 -> 6. A missing
  // region height becomes 32 * 2 = 64, and the mesh vertex 1 becomes 2. Bone scale factors and
  // scale-timeline values stay unchanged.
  SkeletonData* data = json->ReadSkeletonData(R"({"bones":[{"name":"r","x":1,"y":2,"length":3,"scaleX":4}],
    "slots":[{"name":"s","bone":"r"}],
    "skins":{"default":{"s":{"q":{"x":1,"width":5},"m":{"type":"mesh","vertices":[1,1],"uvs":[0,0],"triangles":[0]}}}},
    "animations":{"a":{"bones":{"r":{"translate":[{"x":1,"y":1}],"scale":[{"x":1,"y":1}]}}}}})");
  ASSERT_NE(data, nullptr) << json->error;
  EXPECT_FLOAT_EQ(data->bones[0]->x, 2);
  EXPECT_FLOAT_EQ(data->bones[0]->y, 4);
  EXPECT_FLOAT_EQ(data->bones[0]->length, 6);
  EXPECT_FLOAT_EQ(data->bones[0]->scaleX, 4);  // not a length
  auto* q = static_cast<RegionAttachment*>(data->defaultSkin->GetAttachment(0, "q"));
  EXPECT_FLOAT_EQ(q->x, 2);
  EXPECT_FLOAT_EQ(q->width, 10);
  EXPECT_FLOAT_EQ(q->height, 64);  // default 32, scaled
  EXPECT_FLOAT_EQ(static_cast<MeshAttachment*>(data->defaultSkin->GetAttachment(0, "m"))->vertices[0], 2);
  const Animation* a = data->animations[0];
  // In a key frame, frames[0] is the time and frames[1] the x value, so the translate key's x of 1
  // reads back as 2.
  EXPECT_FLOAT_EQ(static_cast<NumericTimeline*>(a->timelines[0])->frames[1], 2);  // translate scaled
  EXPECT_FLOAT_EQ(static_cast<NumericTimeline*>(a->timelines[1])->frames[1], 1);  // scale not
  SkeletonData::Dispose(data);
  SkeletonJson::Dispose(json);
}

// Each colour text is split into four two-digit channels that are read one at a time. "zz" fails
// only its own channel (blue = -1) while the rest decode, and upper- and lower-case hex both work.
// Six digits or a number leave every channel at -1.
TEST(SpineSkeletonJson, ColourTexts) {
  spinetest::TRead read(SkeletonText(R"("skins":{"default":{"s":{
    "six":{"color":"ff0000"},"mixed":{"color":"ff00zz80"},"full":{"color":"FF8000ff"},"num":{"color":5}}}})"));
  ASSERT_NE(read.data, nullptr) << read.error;
  struct Case {
    const char* entry;
    float r, g, b, a;
  } cases[] = {{"six", -1, -1, -1, -1}, {"mixed", 1, 0, -1, 128.0f / 255}, {"full", 1, 128.0f / 255, 0, 1},
               {"num", -1, -1, -1, -1}};
  for (const Case& c : cases) {
    auto* region = static_cast<RegionAttachment*>(read.data->defaultSkin->GetAttachment(0, c.entry));
    ASSERT_NE(region, nullptr) << c.entry;
    EXPECT_FLOAT_EQ(region->r, c.r) << c.entry;
    EXPECT_FLOAT_EQ(region->g, c.g) << c.entry;
    EXPECT_FLOAT_EQ(region->b, c.b) << c.entry;
    EXPECT_FLOAT_EQ(region->a, c.a) << c.entry;
  }
}

TEST(SpineSkeletonJson, TimelinesInGroupOrderAndDuration) {
  // Timelines are stored by group, whatever the order of the JSON members: slot timelines, bone
  // timelines, ik, ffd, draw order, then events. The lower-case "draworder" key is also accepted.
  spinetest::TRead read(SkeletonText(R"("ik":[{"name":"k","bones":["b"],"target":"root"}],
    "skins":{"default":{"u":{"m":{"type":"mesh","vertices":[0,0,0,0,0,0],"uvs":[0,0,0,0,0,0],"triangles":[0,1,2]}}}},
    "events":{"e":{}},
    "animations":{"x":{
      "events":[{"time":3,"name":"e"}],
      "draworder":[{"time":0.5}],
      "ffd":{"default":{"u":{"m":[{"time":1}]}}},
      "ik":{"k":[{"time":0.25}]},
      "bones":{"a":{"rotate":[{"time":0.5,"angle":1}],"flipX":[{"time":0.1,"x":1}]}},
      "slots":{"t":{"attachment":[{"time":2.5,"name":null}],"color":[{"time":0,"color":"ffffffff","curve":[0.25,0,0.75,1]}]}}}})"));
  ASSERT_NE(read.data, nullptr) << read.error;
  const Animation* x = read.data->animations[0];
  std::vector<int> types;
  for (int i = 0; i < x->timelinesCount; ++i) types.push_back(x->timelines[i]->type);
  EXPECT_EQ(types, (std::vector<int>{TIMELINE_ATTACHMENT, TIMELINE_COLOR, TIMELINE_ROTATE, TIMELINE_FLIPX,
                                     TIMELINE_IKCONSTRAINT, TIMELINE_FFD, TIMELINE_DRAWORDER, TIMELINE_EVENT}));
  // The duration is the latest key time over all timelines: the event at 3 beats the attachment
  // key at 2.5.
  EXPECT_FLOAT_EQ(x->duration, 3);
  // A JSON null name is stored as a null attachment name. A key with no name at all is an error,
  // as the error cases show.
  EXPECT_EQ(static_cast<AttachmentTimeline*>(x->timelines[0])->attachmentNames[0], nullptr);
  // A one-key bezier curve belongs to no segment; the key count decides the curve table.
  EXPECT_EQ(static_cast<ColorTimeline*>(x->timelines[1])->segmentsCount, 0);
}

TEST(SpineSkeletonJson, DrawOrderOffsets) {
  spinetest::TRead read(SkeletonText(R"("animations":{"x":{"drawOrder":[
    {"time":0,"offsets":[{"slot":"t","offset":-1}]},
    {"time":1,"offsets":[{"slot":"s","offset":2}]},
    {"time":2,"offsets":[{"slot":"s","offset":1},{"slot":"t","offset":-1}]},
    {"time":3}]}})"));
  ASSERT_NE(read.data, nullptr) << read.error;
  auto* timeline = static_cast<DrawOrderTimeline*>(read.data->animations[0]->timelines[0]);
  // drawOrders[key][i] is the slot index drawn at position i. For key 1, s (slot 0) moves 2 places
  // down, so t and u shift up, giving {1, 2, 0}. A key without offsets stores null.
  auto order = [&](int key) { return std::vector<int>(timeline->drawOrders[key], timeline->drawOrders[key] + 3); };
  EXPECT_EQ(order(0), (std::vector<int>{1, 0, 2}));  // b, a, c
  EXPECT_EQ(order(1), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(order(2), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(timeline->drawOrders[3], nullptr);  // the set-up order
}

TEST(SpineSkeletonJson, DeformKeysWithOffsets) {
  spinetest::TRead read(SkeletonText(R"("skins":{"default":{"u":{
      "m":{"type":"mesh","vertices":[1,2,3,4,5,6],"uvs":[0,0,0,0,0,0],"triangles":[0,1,2]},
      "w":{"type":"skinnedmesh","vertices":[1,0,1,1,1,2,1,2,2,0.5,2,3,3,0.5],"uvs":[0,0,1,1],"triangles":[0,1,0]}}}},
    "animations":{"x":{"ffd":{"default":{"u":{
      "m":[{"time":0,"offset":2,"vertices":[1,1]},{"time":1}],
      "w":[{"time":0,"offset":1,"vertices":[7]},{"time":1}]}}}}})"));
  ASSERT_NE(read.data, nullptr) << read.error;
  auto* mesh = static_cast<FfdTimeline*>(read.data->animations[0]->timelines[0]);
  // For a plain mesh, a key's vertices are added from position offset onward to the mesh's own
  // vertices: 3+1 = 4 and 4+1 = 5.
  EXPECT_EQ(mesh->frameVerticesCount, 6);
  EXPECT_EQ(std::vector<float>(mesh->frameVertices[0], mesh->frameVertices[0] + 6),
            (std::vector<float>{1, 2, 4, 5, 5, 6}));  // (0,0,1,1,0,0) plus the mesh
  EXPECT_EQ(std::vector<float>(mesh->frameVertices[1], mesh->frameVertices[1] + 6),
            (std::vector<float>{1, 2, 3, 4, 5, 6}));  // no vertices: the set-up shape
  auto* skinned = static_cast<FfdTimeline*>(read.data->animations[0]->timelines[1]);
  // The skinned mesh data reads as a vertex with 1 bone (bone 0, x 1, y 1, weight 1) and a vertex
  // with 2 bones (bones 1 and 2, weight 0.5 each). That gives 3 weight triples, hence 6 deform
  // values.
  EXPECT_EQ(skinned->frameVerticesCount, 6);  // two thirds of 9 weights
  // Skinned deform keys hold offsets alone. The value 7 lands at index 1, and a key with no
  // vertices is all zeros rather than the set-up shape.
  EXPECT_EQ(std::vector<float>(skinned->frameVertices[0], skinned->frameVertices[0] + 6),
            (std::vector<float>{0, 7, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<float>(skinned->frameVertices[1], skinned->frameVertices[1] + 6),
            (std::vector<float>(6, 0.0f)));
}

// Each text must fail and leave data null. Bones must list a parent before its child. A non-string
// name counts as missing. A skinned count of 2 with one bone is incomplete. Bone index 9 exceeds
// three bones. Draw-order offsets must name slots in rising index order and may not claim a taken
// or out-of-range position: s moving to position 1 collides with t. Deform offsets must be
// non-negative and keep offset plus length within the vertices.
TEST(SpineSkeletonJson, ErrorsNameTheOffendingValue) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"bones\":[{\"name\":\"a\"}]", "Invalid skeleton JSON: "},
      {"{\"bones\" [] }", "Invalid skeleton JSON: [] }"},
      {R"({"bones":[{"name":"a","parent":"b"},{"name":"b"}]})", "Parent bone not found: b"},
      {R"({"slots":[]})", "Missing required key: bones"},
      {R"({"bones":[{"x":1}]})", "Missing required key: name"},
      {R"({"bones":[{"name":5}]})", "Missing required key: name"},
      {SkeletonText(R"("ik":[{"name":"k","bones":["a","zz"],"target":"b"}])"), "IK bone not found: zz"},
      {SkeletonText(R"("ik":[{"name":"k","bones":["a"],"target":"zz"}])"), "Target bone not found: zz"},
      {SkeletonText(R"("ik":[{"name":"k","bones":["a"]}])"), "Missing required key: target"},
      {SkeletonText(R"("ik":[{"name":"k","target":"a"}])"), "Missing required key: bones"},
      {"{" + kBones + R"(,"slots":[{"name":"s","bone":"zz"}]})", "Slot bone not found: zz"},
      {"{" + kBones + R"(,"slots":[{"name":"s"}]})", "Missing required key: bone"},
      {SkeletonText(R"("skins":{"default":{"s":{"x":{"type":"sprite"}}}})"), "Unknown attachment type: sprite"},
      {SkeletonText(R"("skins":{"default":{"s":{"x":{"type":"boundingbox"}}}})"), "Missing required key: vertices"},
      {SkeletonText(R"("skins":{"default":{"s":{"x":{"type":"mesh","vertices":[0,0,1,1],"uvs":[0,0],"triangles":[0]}}}})"),
       "Mesh UVs shorter than its vertices: x"},
      {SkeletonText(R"("skins":{"default":{"s":{"x":{"type":"mesh","vertices":[0,0],"uvs":[0,0],"triangles":[0,1,0]}}}})"),
       "Triangle index out of range: x"},
      {SkeletonText(R"("skins":{"default":{"s":{"x":{"type":"skinnedmesh","uvs":[0,0],"vertices":[1,9,0,0,1],"triangles":[]}}}})"),
       "Bone index out of range: 9"},
      {SkeletonText(R"("skins":{"default":{"s":{"x":{"type":"skinnedmesh","uvs":[0,0],"vertices":[2,0,0,0,1],"triangles":[]}}}})"),
       "Skinned mesh vertices are incomplete: x"},
      {SkeletonText(R"("skins":[1,2])"), "Expected an object: skins"},
      {SkeletonText(R"("animations":{"x":{"slots":{"zz":{}}}})"), "Slot not found: zz"},
      {SkeletonText(R"("animations":{"x":{"slots":{"s":{"colour":[]}}}})"), "Invalid timeline type for a slot: colour"},
      {SkeletonText(R"("animations":{"x":{"slots":{"s":{"color":[{"time":0}]}}}})"), "Missing required key: color"},
      {SkeletonText(R"("animations":{"x":{"slots":{"s":{"attachment":[{"time":0}]}}}})"), "Missing required key: name"},
      {SkeletonText(R"("animations":{"x":{"bones":{"zz":{}}}})"), "Bone not found: zz"},
      {SkeletonText(R"("animations":{"x":{"bones":{"a":{"Rotate":[]}}}})"), "Invalid timeline type for a bone: Rotate"},
      {SkeletonText(R"("animations":{"x":{"ik":{"nope":[{"time":0}]}}})"), "IK constraint not found: nope"},
      {SkeletonText(R"("animations":{"x":{"ffd":{"zz":{}}}})"), "Skin not found: zz"},
      {SkeletonText(R"("skins":{"default":{}},"animations":{"x":{"ffd":{"default":{"s":{"m":[]}}}}})"),
       "Attachment not found: m"},
      {SkeletonText(R"("skins":{"default":{"zz":{"m":{}}}},"animations":{"x":{"ffd":{"default":{"zz":{"m":[]}}}}})"),
       "Slot not found: zz"},
      {SkeletonText(R"("skins":{"default":{"s":{"m":{"type":"mesh","vertices":[0,0],"uvs":[0,0],"triangles":[]}}}},
         "animations":{"x":{"ffd":{"default":{"s":{"m":[{"offset":1,"vertices":[1,1]}]}}}}})"),
       "Deform vertices out of range: m"},
      {SkeletonText(R"("skins":{"default":{"s":{"m":{"type":"mesh","vertices":[0,0],"uvs":[0,0],"triangles":[]}}}},
         "animations":{"x":{"ffd":{"default":{"s":{"m":[{"offset":-1,"vertices":[1]}]}}}}})"),
       "Deform vertices out of range: m"},
      {SkeletonText(R"("animations":{"x":{"drawOrder":[{"offsets":[{"slot":"zz","offset":0}]}]}})"), "Slot not found: zz"},
      {SkeletonText(R"("animations":{"x":{"drawOrder":[{"offsets":[{"slot":"s","offset":5}]}]}})"),
       "Invalid draw order offset for slot: s"},
      {SkeletonText(R"("animations":{"x":{"drawOrder":[{"offsets":[{"slot":"t","offset":0},{"slot":"s","offset":0}]}]}})"),
       "Invalid draw order offset for slot: s"},
      {SkeletonText(R"("animations":{"x":{"drawOrder":[{"offsets":[{"slot":"s","offset":1},{"slot":"t","offset":0}]}]}})"),
       "Invalid draw order offset for slot: t"},
      {SkeletonText(R"("events":{"e":{}},"animations":{"x":{"events":[{"time":0,"name":"f"}]}})"), "Event not found: f"},
      {SkeletonText(R"("animations":{"x":{"events":[{"time":0}]}})"), "Missing required key: name"},
  };
  for (const Case& c : cases) {
    spinetest::TRead read(c.text);
    EXPECT_EQ(read.data, nullptr) << c.text;
    // A bare "Invalid skeleton JSON: " case compares only that prefix, because the text after it
    // is the input left where parsing stopped. The "[] }" case pins that tail exactly, and every
    // other case must match in full.
    EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << c.text;
    if (c.error != "Invalid skeleton JSON: ") {
      EXPECT_EQ(read.error, c.error) << c.text;
    }
  }
}

TEST(SpineSkeletonJson, ErrorTextsAreCutTo255Characters) {
  const std::string name(1000, 'q');
  spinetest::TRead read(R"({"bones":[{"name":"a","parent":")" + name + R"("}]})");
  EXPECT_EQ(read.data, nullptr);
  // A 1000-character name makes the error exceed its cap. The message keeps its prefix and loses
  // the end of the name, ending at 255 characters.
  EXPECT_EQ(read.error.size(), 255u);
  EXPECT_EQ(read.error.substr(0, 22), "Parent bone not found:");
}

TEST(SpineSkeletonJson, LoaderDecidesFailureOrSkip) {
  struct TLoader {
    // The loader decides per entry. Returning null with no error drops just that entry. Returning
    // null after SetError fails the whole read, and the loader's text becomes the reader's error.
    static Attachment* Create(AttachmentLoader* loader, Skin*, int type, const char* name, const char*) {
      if (std::string(name) == "skip") return nullptr;
      if (std::string(name) == "fail") {
        loader->SetError("Picture missing: ", name);
        return nullptr;
      }
      return spinetest::CreatePlain(loader, nullptr, type, name, nullptr);
    }
  };
  auto* loader = SPINE_NEW(AttachmentLoader);
  AttachmentLoader::Init(loader, AttachmentLoader::Deinit, TLoader::Create);
  SkeletonJson* json = SkeletonJson::Create(loader);
  SkeletonData* data = json->ReadSkeletonData(SkeletonText(R"("skins":{"default":{"s":{"skip":{},"keep":{}}}})").c_str());
  ASSERT_NE(data, nullptr) << json->error;
  EXPECT_EQ(data->defaultSkin->GetAttachment(0, "skip"), nullptr);
  EXPECT_NE(data->defaultSkin->GetAttachment(0, "keep"), nullptr);
  SkeletonData::Dispose(data);
  // The same reader is used again after a successful read, and the failure sets its error to the
  // loader's message unchanged.
  EXPECT_EQ(json->ReadSkeletonData(SkeletonText(R"("skins":{"default":{"s":{"fail":{}}}})").c_str()), nullptr);
  EXPECT_STREQ(json->error, "Picture missing: fail");
  SkeletonJson::Dispose(json);
  AttachmentLoader::Dispose(loader);
}

TEST(SpineSkeletonJson, ReadsFilesThroughTheHost) {
  spinetest::TRead probe("{}");
  SkeletonJson* json = SkeletonJson::Create(probe.loader);
  SkeletonData* data = json->ReadSkeletonDataFile(TestDataPath("spine/rig.json").c_str());
  // json->error is guarded because it may be null when the read succeeds.
  EXPECT_NE(data, nullptr) << (json->error ? json->error : "");
  SkeletonData::Dispose(data);
  EXPECT_EQ(json->ReadSkeletonDataFile("/nonexistent/skeleton.json"), nullptr);
  // A path that cannot be read makes the reader return null, with the path appended to the error.
  EXPECT_STREQ(json->error, "Unable to read skeleton file: /nonexistent/skeleton.json");
  SkeletonJson::Dispose(json);
}

TEST(SpineSkeletonJson, KeysIgnoreCaseButNamesDoNot) {
  // Member keys match regardless of case (BONES, Name, X, TIME, Angle). Names are still compared
  // exactly, so a skin called "Default" is read but does not become defaultSkin.
  spinetest::TRead read(R"({"BONES":[{"Name":"r","X":4,"ROTATION":30}],
    "animations":{"a":{"Bones":{"r":{"rotate":[{"TIME":1,"Angle":5}]}}}}})");
  ASSERT_NE(read.data, nullptr) << read.error;
  EXPECT_FLOAT_EQ(read.data->bones[0]->x, 4);
  EXPECT_FLOAT_EQ(read.data->bones[0]->rotation, 30);
  EXPECT_FLOAT_EQ(read.data->animations[0]->duration, 1);
  spinetest::TRead named(R"({"bones":[{"name":"r"}],"skins":{"Default":{}}})");
  ASSERT_NE(named.data, nullptr) << named.error;
  EXPECT_EQ(named.data->defaultSkin, nullptr);  // only "default" exactly
}
