// Skeleton JSON (and atlas text) from arbitrary bytes: whatever the reader accepts must pose,
// animate, mix and give world vertices without reading outside any list; whatever it refuses must
// come back as null with an error text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/AnimationState.h"
#include "ext/platforms/shared/spine/AnimationStateData.h"
#include "ext/platforms/shared/spine/Atlas.h"
#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/AttachmentLoader.h"
#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/SkeletonJson.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "ext/platforms/shared/spine/extension.h"

using namespace spine;

namespace {

// Builds each attachment kind the reader asks for without any atlas. The four kinds below are
// created directly, and any other type is recorded on the loader before null is returned.
Attachment* CreatePlain(AttachmentLoader* loader, Skin*, int type, const char* name, const char*) {
  switch (type) {
    case ATTACHMENT_REGION: {
      RegionAttachment* region = RegionAttachment::Create(name);
      // All four region sizes are set to 1 instead of being left as created.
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

// Computes world vertices for each slot's attachment in draw order, skipping empty slots. The one
// out buffer is resized for each attachment, so only the last result stays in it.
void WorldVertices(const Skeleton* skeleton, std::vector<float>& out) {
  for (int i = 0; i < skeleton->slotsCount; ++i) {
    const Slot* slot = skeleton->drawOrder[i];
    const Attachment* a = slot->attachment;
    if (!a) continue;
    switch (a->type) {
      case ATTACHMENT_REGION:
        out.assign(8, 0);
        static_cast<const RegionAttachment*>(a)->ComputeWorldVertices(slot->bone, out.data());
        break;
      case ATTACHMENT_BOUNDING_BOX: {
        auto* box = static_cast<const BoundingBoxAttachment*>(a);
        out.assign(static_cast<size_t>(box->verticesCount) + 1, 0);
        box->ComputeWorldVertices(slot->bone, out.data());
        break;
      }
      case ATTACHMENT_MESH: {
        auto* mesh = static_cast<const MeshAttachment*>(a);
        out.assign(static_cast<size_t>(mesh->verticesCount) + 1, 0);
        mesh->ComputeWorldVertices(slot, out.data());
        break;
      }
      case ATTACHMENT_SKINNED_MESH: {
        auto* mesh = static_cast<const SkinnedMeshAttachment*>(a);
        size_t vertices = 0;
        // Each step reads a count at bones[k] and jumps past that many entries plus the count
        // itself, so one step is one vertex. For bones {2, 0, 1, 1, 3} the steps land on 0 and 3
        // and stop at 5: two vertices, so out holds five floats.
        for (int k = 0; k < mesh->bonesCount; k += mesh->bones[k] + 1) ++vertices;
        out.assign(vertices * 2 + 1, 0);
        mesh->ComputeWorldVertices(slot, out.data());
        break;
      }
      default:
        // CreatePlain makes only the four kinds above, so any other type on a slot ends the run as
        // a crash.
        std::abort();
    }
  }
}

void Exercise(SkeletonData* data) {
  Skeleton* skeleton = Skeleton::Create(data);
  AnimationStateData* stateData = AnimationStateData::Create(data);
  AnimationState* state = AnimationState::Create(stateData);
  EventList fired{};
  std::vector<float> out;
  // Pairs of (last time, time): a negative start, a forward step, a step across one, a backward
  // pair, a later step and a very large jump.
  static const float times[][2] = {{-1, 0}, {0, 0.3f}, {0.3f, 1.7f}, {1.9f, 0.1f}, {4.5f, 5}, {0, 1e9f}};
  // Only the first 16 animations are exercised, so one input stays quick.
  for (int i = 0; i < data->animationsCount && i < 16; ++i) {
    for (const auto& t : times) {
      fired.Clear();
      data->animations[i]->Apply(skeleton, t[0], t[1], 1, &fired);
      data->animations[i]->Mix(skeleton, t[0], t[1], 0, &fired, 0.5f);
      skeleton->UpdateWorld();
      WorldVertices(skeleton, out);
    }
    // A mix needs a previous animation, so the first one gets none.
    if (i > 0) stateData->SetMix(data->animations[i - 1], data->animations[i], 0.2f);
    // Tracks 0 and 1 alternate, and the flag is true on every third animation. The same animation
    // is then queued again before advancing 0.15.
    state->SetAnimation(i % 2, data->animations[i], i % 3 == 0);
    state->AddAnimation(i % 2, data->animations[i], 0, 0);
    state->Update(0.15f);
    state->Apply(skeleton);
  }
  // Every skin is set in turn, then none, before the setup pose is restored.
  for (int i = 0; i < data->skinsCount; ++i) skeleton->SetSkin(data->skins[i]);
  skeleton->SetSkin(nullptr);
  skeleton->ResetToSetupPose();
  skeleton->UpdateWorld();
  WorldVertices(skeleton, out);
  fired.Release();
  AnimationState::Dispose(state);
  AnimationStateData::Dispose(stateData);
  Skeleton::Dispose(skeleton);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once for the whole process and reused by every input.
  static AttachmentLoader* loader = [] {
    auto* l = SPINE_NEW(AttachmentLoader);
    AttachmentLoader::Init(l, AttachmentLoader::Deinit, CreatePlain);
    return l;
  }();
  // The copy gives the JSON reader a terminating NUL that the raw bytes lack. A NUL inside the
  // input ends the JSON text there, while the atlas read below gets the full size.
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The lowest size bit picks the y direction, so both directions get inputs.
  Bone::SetYDown(size & 1);

  SkeletonJson* json = SkeletonJson::Create(loader);
  SkeletonData* skeletonData = json->ReadSkeletonData(text.c_str());
  if (skeletonData) {
    Exercise(skeletonData);
    SkeletonData::Dispose(skeletonData);
  } else if (!json->error) {
    std::abort();  // a refusal always says why
  }
  SkeletonJson::Dispose(json);

  // The same bytes are read as atlas text, whether or not the JSON was accepted.
  Atlas* atlas = Atlas::Read(text.data(), static_cast<int>(text.size()), "dir", nullptr);
  Atlas::Dispose(atlas);
  return 0;
}

// Seeds come from the spine folder under KES_TEST_DATA; without that variable there are none. A
// file that cannot be opened adds an empty seed.
extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  const char* dir = std::getenv("KES_TEST_DATA");
  if (!dir) return;
  for (const char* name : {"rig.json", "many-events.json", "bad-ik.json", "rig.atlas"}) {
    std::ifstream in(std::string(dir) + "/spine/" + name, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
}
