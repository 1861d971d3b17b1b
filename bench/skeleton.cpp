// Skeletal animation speed. The goals: 50 skeletons of 30 bones, 20 slots and 2 IK constraints,
// each playing an animation (state update and apply), updating its world transforms and computing
// every slot's world vertices, cost at most 1 ms per frame in total with no allocation per frame
// (counted through the runtime's allocation hook: "allocs/frame"); reading a 1 MB skeleton JSON
// takes under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/AnimationState.h"
#include "ext/platforms/shared/spine/AnimationStateData.h"
#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/AttachmentLoader.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/SkeletonJson.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "ext/platforms/shared/spine/extension.h"

using namespace spine;

namespace {

// Counts calls to CountingMalloc; it is reset to zero just before the timed loop, so the per-frame
// figure sees only allocations made while timing.
long long g_allocations = 0;
// Installed as the runtime's allocator through SetMalloc; each request is counted, then passed on
// to std::malloc.
void* CountingMalloc(size_t size) {
  ++g_allocations;
  return std::malloc(size);
}

// Attachment factory given to the loader, building attachments without an atlas. Region
// attachments get all four region sizes set to 1. Unknown types are reported through
// SetUnknownTypeError and yield null.
Attachment* CreatePlain(AttachmentLoader* loader, Skin*, int type, const char* name, const char*) {
  switch (type) {
    case ATTACHMENT_REGION: {
      RegionAttachment* region = RegionAttachment::Create(name);
      region->regionWidth = region->regionFullWidth = region->regionHeight = region->regionFullHeight = 1;
      return region;
    }
    case ATTACHMENT_BOUNDING_BOX:
      return BoundingBoxAttachment::Create(name);
    case ATTACHMENT_MESH:
      return MeshAttachment::Create(name);
    case ATTACHMENT_SKINNED_MESH:
      return SkinnedMeshAttachment::Create(name);
    default:
      loader->SetUnknownTypeError(type);
      return nullptr;
  }
}

// Formats through std::to_string with six decimals, e.g. F(0.25) gives "0.250000", which is still
// a valid JSON number.
std::string F(double v) { return std::to_string(v); }

// 30 bones in three chains of ten below the root's children, 20 slots (16 regions, 2 meshes, 2
// skinned meshes), 2 two-bone IK chains; `animations` animations keying every bone (rotate with
// bezier curves, translate, scale), every slot's colour, the IK mix and a few events.
std::string MakeSkeleton(int animations, int keys) {
  std::string s = "{\"skeleton\":{\"width\":200,\"height\":400},\"bones\":[{\"name\":\"b0\"}";
  for (int i = 1; i < 30; ++i) {
    // Bones 1 to 3 hang from b0 and every later bone i from i−3, e.g. b4 from b1, b7 from b4 and
    // b28 from b25.
    const int parent = i <= 3 ? 0 : i - 3;
    s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(parent) +
         "\",\"length\":20,\"x\":" + F(i % 3 == 0 ? 0 : 15) + ",\"y\":" + F(10 + i % 5) + ",\"rotation\":" +
         F(i * 7 % 40) + "}";
  }
  // k0 bends b22 and b25 toward b3; k1 bends b23 and b26 toward b2 with the bend direction
  // reversed.
  s += "],\"ik\":[{\"name\":\"k0\",\"bones\":[\"b22\",\"b25\"],\"target\":\"b3\"},"
       "{\"name\":\"k1\",\"bones\":[\"b23\",\"b26\"],\"target\":\"b2\",\"bendPositive\":false}],\"slots\":[";
  // Slot i sits on bone i+5, so the 20 slots use bones b5 to b24, and each shows attachment a<i>
  // from the default skin.
  for (int i = 0; i < 20; ++i)
    s += std::string(i ? "," : "") + "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" + std::to_string(i + 5) +
         "\",\"attachment\":\"a" + std::to_string(i) + "\"}";
  s += "],\"skins\":{\"default\":{";
  for (int i = 0; i < 20; ++i) {
    s += std::string(i ? "," : "") + "\"s" + std::to_string(i) + "\":{\"a" + std::to_string(i) + "\":";
    // Slots 4 and 9 get a five-vertex mesh (four corners and the centre, four triangles), slots 14
    // and 19 a skinned mesh, and the rest plain regions.
    if (i == 4 || i == 9) {
      s += "{\"type\":\"mesh\",\"vertices\":[0,0,10,0,10,10,0,10,5,5],\"uvs\":[0,0,1,0,1,1,0,1,0.5,0.5],"
           "\"triangles\":[0,1,4,1,2,4,2,3,4,3,0,4]}";
    } else if (i == 14 || i == 19) {
      s += "{\"type\":\"skinnedmesh\",\"uvs\":[0,0,1,0,1,1,0,1],\"vertices\":[2,5,0,0,0.5,6,0,0,0.5,"
           "2,5,10,0,0.5,6,10,0,0.5,2,7,10,10,0.5,8,10,10,0.5,1,8,0,10,1],\"triangles\":[0,1,2,2,3,0]}";
    } else {
      s += "{\"x\":5,\"y\":2,\"width\":20,\"height\":30,\"rotation\":" + F(i * 3) + "}";
    }
    s += "}";
  }
  s += "}},\"events\":{\"step\":{\"int\":1}},\"animations\":{";
  for (int a = 0; a < animations; ++a) {
    s += std::string(a ? "," : "") + "\"anim" + std::to_string(a) + "\":{\"bones\":{";
    for (int b = 0; b < 30; ++b) {
      s += std::string(b ? "," : "") + "\"b" + std::to_string(b) + "\":{\"rotate\":[";
      // Keys fall 0.25 s apart; with 9 keys the last is at 2.0 s. Angles run from −45 to 44, e.g.
      // k=1, b=2 gives (37+22)%90−45 = 14.
      for (int k = 0; k < keys; ++k)
        s += std::string(k ? "," : "") + "{\"time\":" + F(k * 0.25) + ",\"angle\":" + F((k * 37 + b * 11) % 90 - 45) +
             ",\"curve\":[0.25,0,0.75,1]}";
      s += "],\"translate\":[";
      for (int k = 0; k < keys; ++k)
        s += std::string(k ? "," : "") + "{\"time\":" + F(k * 0.25) + ",\"x\":" + F(k % 3) + ",\"y\":" + F(k % 2) + "}";
      // Scale has only two keys: time 0 and the last key's time, (keys−1)*0.25, which is 2.0 s for
      // 9 keys.
      s += "],\"scale\":[{\"time\":0,\"x\":1,\"y\":1},{\"time\":" + F((keys - 1) * 0.25) + ",\"x\":1.1,\"y\":0.9}]}";
    }
    s += "},\"slots\":{";
    for (int i = 0; i < 20; ++i)
      s += std::string(i ? "," : "") + "\"s" + std::to_string(i) + "\":{\"color\":[{\"time\":0,\"color\":\"ffffffff\"},"
           "{\"time\":1,\"color\":\"ff8080c0\"}]}";
    s += "},\"ik\":{\"k0\":[{\"time\":0,\"mix\":1},{\"time\":1,\"mix\":0.5}]},"
         "\"events\":[{\"time\":0.5,\"name\":\"step\"},{\"time\":1.5,\"name\":\"step\"}]}";
  }
  s += "}}";
  return s;
}

// Owns the loader and the JSON reader made from it; the destructor disposes them in reverse order
// of creation.
struct TReader {
  AttachmentLoader* loader;
  SkeletonJson* json;
  TReader() {
    loader = SPINE_NEW(AttachmentLoader);
    AttachmentLoader::Init(loader, AttachmentLoader::Deinit, CreatePlain);
    json = SkeletonJson::Create(loader);
  }
  ~TReader() {
    SkeletonJson::Dispose(json);
    AttachmentLoader::Dispose(loader);
  }
};

// The number of floats an attachment's world vertices fill: a region's four corners as x,y pairs
// give 8. It is used to skip attachments that would overrun the 1000-float buffer.
size_t VerticesOf(const Attachment* a) {
  switch (a->type) {
    case ATTACHMENT_REGION: return 8;
    case ATTACHMENT_MESH: return static_cast<size_t>(static_cast<const MeshAttachment*>(a)->verticesCount);
    case ATTACHMENT_SKINNED_MESH: return static_cast<size_t>(static_cast<const SkinnedMeshAttachment*>(a)->uvsCount);
    case ATTACHMENT_BOUNDING_BOX: return static_cast<size_t>(static_cast<const BoundingBoxAttachment*>(a)->verticesCount);
    default: return 0;
  }
}

void BM_FiftySkeletonsPerFrame(benchmark::State& state) {
  TReader reader;
  // Two animations of 9 keys each; on a parse failure the reader's error message becomes the skip
  // reason.
  SkeletonData* data = reader.json->ReadSkeletonData(MakeSkeleton(2, 9).c_str());
  if (!data) {
    state.SkipWithError(reader.json->error);
    return;
  }
  struct TInstance {
    Skeleton* skeleton;
    AnimationStateData* stateData;
    AnimationState* player;
  };
  std::vector<TInstance> instances;
  for (int i = 0; i < 50; ++i) {
    // Each instance owns its Skeleton, state data and player, but all 50 share one SkeletonData.
    TInstance in{Skeleton::Create(data), AnimationStateData::Create(data), nullptr};
    in.player = AnimationState::Create(in.stateData);
    // Instances alternate between the two animations, looping, and start at staggered times
    // (i*0.013 s) so they are not posed in step.
    in.player->SetAnimation(0, data->animations[i % 2], 1);
    in.player->Update(i * 0.013f);
    instances.push_back(in);
  }
  std::vector<float> vertices(1000);
  // Warm up over a whole loop (the event lists and deformation arrays reach their size).
  for (int frame = 0; frame < 150; ++frame) {
    for (auto& in : instances) {
      in.player->Update(0.016f);
      in.player->Apply(in.skeleton);
    }
  }
  // The counting allocator goes in only after creation and warm-up, so setup allocations stay out
  // of allocs/frame.
  SetMalloc(CountingMalloc);
  g_allocations = 0;
  long long frames = 0;
  for (auto _ : state) {
    for (auto& in : instances) {
      in.player->Update(0.016f);
      in.player->Apply(in.skeleton);
      in.skeleton->UpdateWorld();
      for (int s = 0; s < in.skeleton->slotsCount; ++s) {
        const Slot* slot = in.skeleton->drawOrder[s];
        const Attachment* a = slot->attachment;
        // Slots with no attachment, and attachments larger than the buffer, are skipped; bounding
        // boxes fall to the default case and compute nothing.
        if (!a || VerticesOf(a) > vertices.size()) continue;
        switch (a->type) {
          case ATTACHMENT_REGION:
            static_cast<const RegionAttachment*>(a)->ComputeWorldVertices(slot->bone, vertices.data());
            break;
          case ATTACHMENT_MESH:
            static_cast<const MeshAttachment*>(a)->ComputeWorldVertices(slot, vertices.data());
            break;
          case ATTACHMENT_SKINNED_MESH:
            static_cast<const SkinnedMeshAttachment*>(a)->ComputeWorldVertices(slot, vertices.data());
            break;
          default:
            break;
        }
      }
      benchmark::DoNotOptimize(vertices.data());
    }
    ++frames;
  }
  SetMalloc(nullptr);
  // Total allocations divided by frames run; with zero frames the counter is 0 rather than a
  // division by zero.
  state.counters["allocs/frame"] = frames ? static_cast<double>(g_allocations) / static_cast<double>(frames) : 0;
  // Each instance's parts are disposed before the shared SkeletonData, which they all refer to.
  for (auto& in : instances) {
    AnimationState::Dispose(in.player);
    AnimationStateData::Dispose(in.stateData);
    Skeleton::Dispose(in.skeleton);
  }
  SkeletonData::Dispose(data);
}
BENCHMARK(BM_FiftySkeletonsPerFrame)->Unit(benchmark::kMicrosecond);

void BM_ReadOneMegabyteJson(benchmark::State& state) {
  int animations = 1;
  std::string text = MakeSkeleton(animations, 9);
  while (text.size() < (1u << 20)) text = MakeSkeleton(++animations, 9);
  TReader reader;
  for (auto _ : state) {
    SkeletonData* data = reader.json->ReadSkeletonData(text.c_str());
    if (!data) {
      // A parse failure ends the run with the reader's error message instead of timing a null
      // result.
      state.SkipWithError(reader.json->error);
      return;
    }
    benchmark::DoNotOptimize(data);
    // Each parse result is disposed inside the loop, so every iteration measures a full read plus
    // its teardown without memory growing.
    SkeletonData::Dispose(data);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["animations"] = animations;
}
BENCHMARK(BM_ReadOneMegabyteJson)->Unit(benchmark::kMillisecond);

}  // namespace
