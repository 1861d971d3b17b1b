/*
 * Reads a skeleton's JSON text into a new SkeletonData. ReadSkeletonData parses the text into a
 * Json tree and hands it to Reader, which reads bones, IK constraints, slots, skins, events and
 * animations in that order, because each later section resolves names against earlier ones. Every
 * read step stores a message through SkeletonJson::SetError before returning false; the first
 * failure stops the chain, and the partly filled data is then disposed. Positions, lengths and
 * vertex coordinates are multiplied by scale; rotations, scale factors, colours, UVs and weights
 * are not. Attachments come from the attachment loader and are then filled in by type.
 */
#include "ext/platforms/shared/spine/SkeletonJson.h"

#include <cstdio>
#include <cstring>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/AtlasAttachmentLoader.h"
#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/AttachmentLoader.h"
#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/EventData.h"
#include "ext/platforms/shared/spine/IkConstraintData.h"
#include "ext/platforms/shared/spine/Json.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "ext/platforms/shared/spine/SlotData.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

namespace {

// A zeroed scratch array in runtime memory, freed when it goes out of scope.
template <class T>
struct Scratch {
  // A negative count is clamped to 0. Copying is deleted, so the array is freed exactly once.
  T* items;
  explicit Scratch(int count) : items(SPINE_NEW_ARRAY(T, count > 0 ? count : 0)) {}
  ~Scratch() { SPINE_FREE(items); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// Gives the value of one hex digit of either case, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Component index (0 r, 1 g, 2 b, 3 a) of an "RRGGBBAA" text; -1 when it is not one.
float ColorComponent(const char* text, int index) {
  // Only exactly eight characters count. For "FF8000FF", index 1 reads "80": 8*16+0 = 128, and
  // 128/255 is about 0.502.
  if (!text || std::strlen(text) != 8) return -1;
  const int high = HexDigit(text[index * 2]), low = HexDigit(text[index * 2 + 1]);
  if (high < 0 || low < 0) return -1;
  return static_cast<float>(high * 16 + low) / 255.0f;
}

// A bad colour text sets all four components to -1. The null check in ColorComponent covers a node
// with no string.
void ReadColor(const Json* item, float* r, float* g, float* b, float* a) {
  const char* text = item->valueString;
  *r = ColorComponent(text, 0);
  *g = ColorComponent(text, 1);
  *b = ColorComponent(text, 2);
  *a = ColorComponent(text, 3);
}

// "stepped" marks the key stepped. An array of at least four numbers gives the Bezier control
// points cx1, cy1, cx2, cy2. Anything else leaves the key's curve as it was.
void ReadCurve(CurveTimeline* timeline, int keyIndex, const Json* key) {
  const Json* curve = Json::GetItem(key, "curve");
  if (!curve) return;
  if (curve->type == JSON_STRING && curve->valueString && std::strcmp(curve->valueString, "stepped") == 0) {
    timeline->SetStepped(keyIndex);
  } else if (curve->type == JSON_ARRAY && curve->size >= 4) {
    // A size of at least 4 means the three next links below exist.
    const Json* c = curve->child;
    const float cx1 = c->valueFloat, cy1 = c->next->valueFloat;
    const float cx2 = c->next->next->valueFloat, cy2 = c->next->next->next->valueFloat;
    timeline->SetCurve(keyIndex, cx1, cy1, cx2, cy2);
  }
}

// Returns a new array of array->size values, owned by the caller. The copy stops at that size or
// at the last child, whichever comes first.
float* ReadFloats(const Json* array, float scale) {
  float* values = SPINE_NEW_ARRAY(float, array->size);
  int i = 0;
  for (const Json* v = array->child; v && i < array->size; v = v->next) values[i++] = v->valueFloat * scale;
  return values;
}

// Same bounds as ReadFloats, without scaling.
int* ReadInts(const Json* array) {
  int* values = SPINE_NEW_ARRAY(int, array->size);
  int i = 0;
  for (const Json* v = array->child; v && i < array->size; v = v->next) values[i++] = v->valueInt;
  return values;
}

// Fills one SkeletonData from one parsed tree. Every read method returns false only after Fail has
// set the error.
class Reader {
 public:
  Reader(SkeletonJson* json, SkeletonData* data) : m_json(json), m_data(data), m_scale(json->scale) {}

  bool Read(const Json* root) {
    // The skeleton section is optional; width and height default to 0.
    if (const Json* skeleton = Json::GetItem(root, "skeleton")) {
      m_data->width = Json::GetFloat(skeleton, "width", 0);
      m_data->height = Json::GetFloat(skeleton, "height", 0);
    }
    // Order matters: IK and slots find bones by name, skins find slots, and animations find slots,
    // bones, constraints, skins and events.
    return ReadBones(root) && ReadIk(root) && ReadSlots(root) && ReadSkins(root) && ReadEvents(root) &&
           ReadAnimations(root);
  }

 private:
  // Returns false so callers can write return Fail(...). A null value is reported as empty text.
  bool Fail(const char* message, const char* value) {
    m_json->SetError(message, value ? value : "");
    return false;
  }
  bool Missing(const char* key) { return Fail("Missing required key: ", key); }
  bool IsObject(const Json* node, const char* what) {
    // True for an object; otherwise the error names what was expected.
    return node->type == JSON_OBJECT || Fail("Expected an object: ", what);
  }
  // A required string member; false (with the error set) when it is absent or not a string.
  bool RequireString(const Json* node, const char* key, const char** value) {
    *value = Json::GetString(node, key, nullptr);
    return *value || Missing(key);
  }

  bool ReadBones(const Json* root) {
    const Json* bones = Json::GetItem(root, "bones");
    // bones is the only required top-level section; the others are skipped when absent.
    if (!bones) return Missing("bones");
    for (const Json* map = bones->child; map; map = map->next) {
      const char* name;
      if (!RequireString(map, "name", &name)) return false;
      BoneData* parent = nullptr;
      if (const char* parentName = Json::GetString(map, "parent", nullptr)) {
        parent = m_data->FindBone(parentName);
        // A parent must already have been read, so every parent precedes its children in the file.
        // Skeleton::Create depends on that order.
        if (!parent) return Fail("Parent bone not found: ", parentName);
      }
      BoneData* bone = BoneData::Create(name, parent);
      // Appended right after creation, so a later failure still frees it with the data.
      AppendToList(m_data->bonesCount, m_data->bones, bone);
      // Length and offsets are scaled; rotation and scale factors are not.
      bone->length = Json::GetFloat(map, "length", 0) * m_scale;
      bone->x = Json::GetFloat(map, "x", 0) * m_scale;
      bone->y = Json::GetFloat(map, "y", 0) * m_scale;
      bone->rotation = Json::GetFloat(map, "rotation", 0);
      bone->scaleX = Json::GetFloat(map, "scaleX", 1);
      bone->scaleY = Json::GetFloat(map, "scaleY", 1);
      // Inherit flags default to 1, flips to 0.
      bone->inheritScale = Json::GetInt(map, "inheritScale", 1);
      bone->inheritRotation = Json::GetInt(map, "inheritRotation", 1);
      bone->flipX = Json::GetInt(map, "flipX", 0);
      bone->flipY = Json::GetInt(map, "flipY", 0);
    }
    return true;
  }

  bool ReadIk(const Json* root) {
    const Json* ik = Json::GetItem(root, "ik");
    if (!ik) return true;
    for (const Json* map = ik->child; map; map = map->next) {
      const char* name;
      if (!RequireString(map, "name", &name)) return false;
      IkConstraintData* constraint = IkConstraintData::Create(name);
      AppendToList(m_data->ikConstraintsCount, m_data->ikConstraints, constraint);
      const Json* boneNames = Json::GetItem(map, "bones");
      if (!boneNames) return Missing("bones");
      // Sized from the array's size; the loop below never writes past it.
      constraint->bones = SPINE_NEW_ARRAY(BoneData*, boneNames->size);
      for (const Json* boneName = boneNames->child; boneName && constraint->bonesCount < boneNames->size;
           boneName = boneName->next) {
        BoneData* bone = m_data->FindBone(boneName->valueString);
        // Every chain bone must already exist among the bones.
        if (!bone) return Fail("IK bone not found: ", boneName->valueString);
        constraint->bones[constraint->bonesCount++] = bone;
      }
      const char* targetName;
      if (!RequireString(map, "target", &targetName)) return false;
      constraint->target = m_data->FindBone(targetName);
      if (!constraint->target) return Fail("Target bone not found: ", targetName);
      // bendPositive defaults to 1. Any nonzero value gives bend 1; zero gives -1.
      constraint->bendDirection = Json::GetInt(map, "bendPositive", 1) ? 1 : -1;
      constraint->mix = Json::GetFloat(map, "mix", 1);
    }
    return true;
  }

  bool ReadSlots(const Json* root) {
    const Json* slots = Json::GetItem(root, "slots");
    if (!slots) return true;
    for (const Json* map = slots->child; map; map = map->next) {
      const char* name;
      const char* boneName;
      if (!RequireString(map, "name", &name) || !RequireString(map, "bone", &boneName)) return false;
      BoneData* bone = m_data->FindBone(boneName);
      if (!bone) return Fail("Slot bone not found: ", boneName);
      SlotData* slot = SlotData::Create(name, bone);
      AppendToList(m_data->slotsCount, m_data->slots, slot);
      // Colour and set-up attachment name are optional; additive defaults to 0.
      if (const Json* color = Json::GetItem(map, "color")) ReadColor(color, &slot->r, &slot->g, &slot->b, &slot->a);
      if (const Json* attachment = Json::GetItem(map, "attachment")) slot->SetAttachmentName(attachment->valueString);
      slot->additiveBlending = Json::GetInt(map, "additive", 0);
    }
    return true;
  }

  // Three nested objects: skin name, then slot name, then attachment entry name, each taken from
  // the member names.
  bool ReadSkins(const Json* root) {
    const Json* skins = Json::GetItem(root, "skins");
    if (!skins) return true;
    if (!IsObject(skins, "skins")) return false;
    for (const Json* skinMap = skins->child; skinMap; skinMap = skinMap->next) {
      Skin* skin = Skin::Create(skinMap->name);
      AppendToList(m_data->skinsCount, m_data->skins, skin);
      // The skin named "default" becomes the fallback used by the skeleton's attachment lookups.
      if (std::strcmp(skinMap->name, "default") == 0) m_data->defaultSkin = skin;
      if (!IsObject(skinMap, skinMap->name)) return false;
      for (const Json* slotMap = skinMap->child; slotMap; slotMap = slotMap->next) {
        if (!IsObject(slotMap, slotMap->name)) return false;
        const int slotIndex = m_data->FindSlotIndex(slotMap->name);
        for (const Json* entry = slotMap->child; entry; entry = entry->next)
          if (!ReadAttachment(skin, slotIndex, entry)) return false;
      }
    }
    return true;
  }

  bool ReadAttachment(Skin* skin, int slotIndex, const Json* map) {
    const char* entryName = map->name;
    // The entry key is the default name, and the name is the default path.
    const char* name = Json::GetString(map, "name", entryName);
    // Falls back again if the lookup still gave null.
    if (!name) name = entryName;
    const char* path = Json::GetString(map, "path", name);
    if (!path) path = name;
    // An absent type means region.
    const char* typeName = Json::GetString(map, "type", "region");
    int type;
    if (!typeName) return Fail("Unknown attachment type: ", "");
    if (std::strcmp(typeName, "region") == 0)
      type = ATTACHMENT_REGION;
    else if (std::strcmp(typeName, "boundingbox") == 0)
      type = ATTACHMENT_BOUNDING_BOX;
    else if (std::strcmp(typeName, "mesh") == 0)
      type = ATTACHMENT_MESH;
    else if (std::strcmp(typeName, "skinnedmesh") == 0)
      type = ATTACHMENT_SKINNED_MESH;
    else
      return Fail("Unknown attachment type: ", typeName);

    AttachmentLoader* loader = m_json->attachmentLoader;
    Attachment* attachment = loader->CreateAttachment(skin, type, name, path);
    // A null attachment without a loader error is skipped, and reading goes on. With a loader
    // error, the loader's two texts become the error.
    if (!attachment) return !loader->error1 || Fail(loader->error1, loader->error2);
    // If the loader returns a different type than was asked for, its attachment is disposed rather
    // than added.
    if (attachment->type != type) {
      Attachment::Dispose(attachment);
      return Fail("Unknown attachment type: ", typeName);
    }
    // Stored under the entry key, which may differ from the name given to the loader.
    skin->AddAttachment(slotIndex, entryName, attachment);

    switch (type) {
      case ATTACHMENT_REGION: {
        auto* region = static_cast<RegionAttachment*>(attachment);
        SPINE_FREE(region->path);
        // The loader's path is replaced with a copy of the path resolved above.
        region->path = SPINE_STRDUP(path);
        region->x = Json::GetFloat(map, "x", 0) * m_scale;
        region->y = Json::GetFloat(map, "y", 0) * m_scale;
        region->scaleX = Json::GetFloat(map, "scaleX", 1);
        region->scaleY = Json::GetFloat(map, "scaleY", 1);
        region->rotation = Json::GetFloat(map, "rotation", 0);
        // Width and height default to 32 before scaling.
        region->width = Json::GetFloat(map, "width", 32) * m_scale;
        region->height = Json::GetFloat(map, "height", 32) * m_scale;
        if (const Json* color = Json::GetItem(map, "color"))
          ReadColor(color, &region->r, &region->g, &region->b, &region->a);
        // The offset is computed only after every geometry field above is set.
        region->UpdateOffset();
        return true;
      }
      case ATTACHMENT_BOUNDING_BOX: {
        auto* box = static_cast<BoundingBoxAttachment*>(attachment);
        const Json* vertices = Json::GetItem(map, "vertices");
        if (!vertices) return Missing("vertices");
        // verticesCount is the number of floats in the array.
        box->verticesCount = vertices->size;
        box->vertices = ReadFloats(vertices, m_scale);
        return true;
      }
      case ATTACHMENT_MESH:
        return ReadMesh(static_cast<MeshAttachment*>(attachment), path, map);
      default:
        // Only skinned meshes reach here, since type is one of the four values above.
        return ReadSkinnedMesh(static_cast<SkinnedMeshAttachment*>(attachment), path, map);
    }
  }

  // Triangles as vertex indices below vertexCount.
  bool ReadTriangles(const Json* map, int vertexCount, const char* name, int* count, int** triangles) {
    const Json* list = Json::GetItem(map, "triangles");
    if (!list) return Missing("triangles");
    *count = list->size;
    *triangles = ReadInts(list);
    // Every index must name a vertex: with 4 vertices, only 0 to 3 pass.
    for (int i = 0; i < *count; ++i)
      if ((*triangles)[i] < 0 || (*triangles)[i] >= vertexCount) return Fail("Triangle index out of range: ", name);
    return true;
  }

  bool ReadMesh(MeshAttachment* mesh, const char* path, const Json* map) {
    SPINE_FREE(mesh->path);
    mesh->path = SPINE_STRDUP(path);
    const Json* vertices = Json::GetItem(map, "vertices");
    if (!vertices) return Missing("vertices");
    mesh->verticesCount = vertices->size;
    mesh->vertices = ReadFloats(vertices, m_scale);
    // Vertices are x,y pairs, so 8 floats give 4 vertices for the index check.
    if (!ReadTriangles(map, mesh->verticesCount / 2, mesh->name, &mesh->trianglesCount, &mesh->triangles))
      return false;
    const Json* uvs = Json::GetItem(map, "uvs");
    if (!uvs) return Missing("uvs");
    // Checked before UpdateUVs reads the UVs: one UV pair per vertex pair.
    if (uvs->size < mesh->verticesCount) return Fail("Mesh UVs shorter than its vertices: ", mesh->name);
    mesh->regionUVs = ReadFloats(uvs, 1);
    mesh->UpdateUVs();
    if (const Json* color = Json::GetItem(map, "color")) ReadColor(color, &mesh->r, &mesh->g, &mesh->b, &mesh->a);
    // Hull length defaults to 0; edges are optional.
    mesh->hullLength = Json::GetInt(map, "hull", 0);
    if (const Json* edges = Json::GetItem(map, "edges")) {
      mesh->edgesCount = edges->size;
      mesh->edges = ReadInts(edges);
    }
    mesh->width = Json::GetFloat(map, "width", 32) * m_scale;
    mesh->height = Json::GetFloat(map, "height", 32) * m_scale;
    return true;
  }

  // Each vertex is stored as a count n followed by n groups of bone index, x, y and weight. The
  // first pass validates and counts. The second pass then copies without checks into arrays of
  // exactly that size.
  bool ReadSkinnedMesh(SkinnedMeshAttachment* mesh, const char* path, const Json* map) {
    SPINE_FREE(mesh->path);
    mesh->path = SPINE_STRDUP(path);
    const Json* uvs = Json::GetItem(map, "uvs");
    if (!uvs) return Missing("uvs");
    mesh->uvsCount = uvs->size;
    mesh->regionUVs = ReadFloats(uvs, 1);
    const Json* vertices = Json::GetItem(map, "vertices");
    if (!vertices) return Missing("vertices");

    // First pass: check the groups and count them.
    int bonesCount = 0, influences = 0, vertexCount = 0;
    for (const Json* v = vertices->child; v;) {
      const int n = v->valueInt;
      v = v->next;
      // A negative count is rejected before it can serve as a loop bound.
      if (n < 0) return Fail("Skinned mesh vertices are invalid: ", mesh->name);
      ++vertexCount;
      // bonesCount has one entry for each vertex's count plus one per bone index.
      ++bonesCount;
      for (int k = 0; k < n; ++k) {
        if (!v) return Fail("Skinned mesh vertices are incomplete: ", mesh->name);
        const int index = v->valueInt;
        // The index is printed into the message, since it has no name.
        if (index < 0 || index >= m_data->bonesCount) {
          char number[16];
          std::snprintf(number, sizeof number, "%d", index);
          return Fail("Bone index out of range: ", number);
        }
        // Steps over index, x, y and weight, checking each link so that a truncated group fails
        // instead of running off the list.
        for (int j = 0; j < 4; ++j) {
          if (!v) return Fail("Skinned mesh vertices are incomplete: ", mesh->name);
          v = v->next;
        }
        ++bonesCount;
        ++influences;
      }
    }
    // Example: [2, 0, 1, 2, 0.5, 3, 4, 5, 0.5] is one vertex with two bones. It gives bones [2, 0,
    // 3] and six weights.
    mesh->bones = SPINE_NEW_ARRAY(int, bonesCount);
    mesh->weights = SPINE_NEW_ARRAY(float, influences * 3);
    int b = 0, w = 0;
    for (const Json* v = vertices->child; v;) {
      const int n = v->valueInt;
      v = v->next;
      mesh->bones[b++] = n;
      for (int k = 0; k < n; ++k) {
        mesh->bones[b++] = v->valueInt;
        v = v->next;
        // Bone-space x and y are scaled; the weight is not.
        mesh->weights[w++] = v->valueFloat * m_scale;
        v = v->next;
        mesh->weights[w++] = v->valueFloat * m_scale;
        v = v->next;
        mesh->weights[w++] = v->valueFloat;
        v = v->next;
      }
    }
    mesh->bonesCount = bonesCount;
    mesh->weightsCount = influences * 3;
    // Two UV floats are needed per vertex.
    if (mesh->uvsCount < vertexCount * 2) return Fail("Mesh UVs shorter than its vertices: ", mesh->name);
    // Triangle indices are checked against the vertex count from the first pass.
    if (!ReadTriangles(map, vertexCount, mesh->name, &mesh->trianglesCount, &mesh->triangles)) return false;
    mesh->UpdateUVs();
    if (const Json* color = Json::GetItem(map, "color")) ReadColor(color, &mesh->r, &mesh->g, &mesh->b, &mesh->a);
    mesh->hullLength = Json::GetInt(map, "hull", 0);
    if (const Json* edges = Json::GetItem(map, "edges")) {
      mesh->edgesCount = edges->size;
      mesh->edges = ReadInts(edges);
    }
    mesh->width = Json::GetFloat(map, "width", 32) * m_scale;
    mesh->height = Json::GetFloat(map, "height", 32) * m_scale;
    return true;
  }

  bool ReadEvents(const Json* root) {
    const Json* events = Json::GetItem(root, "events");
    if (!events) return true;
    if (!IsObject(events, "events")) return false;
    for (const Json* map = events->child; map; map = map->next) {
      // Events are keyed by name; each default string is copied.
      EventData* event = EventData::Create(map->name);
      AppendToList(m_data->eventsCount, m_data->events, event);
      event->intValue = Json::GetInt(map, "int", 0);
      event->floatValue = Json::GetFloat(map, "float", 0);
      event->stringValue = SPINE_STRDUP(Json::GetString(map, "string", nullptr));
    }
    return true;
  }

  bool ReadAnimations(const Json* root) {
    const Json* animations = Json::GetItem(root, "animations");
    if (!animations) return true;
    if (!IsObject(animations, "animations")) return false;
    for (const Json* map = animations->child; map; map = map->next)
      if (!ReadAnimation(map)) return false;
    return true;
  }

  // Counts the timelines this animation can create, so Animation::Create can size its list. There
  // is one per slot or bone timeline member, per IK entry and per FFD mesh entry, plus one each
  // for draw order and events. A slot with color and attachment keys adds 2.
  static int TimelineRoom(const Json* map) {
    int room = 0;
    if (const Json* slots = Json::GetItem(map, "slots"))
      for (const Json* s = slots->child; s; s = s->next) room += s->size;
    if (const Json* bones = Json::GetItem(map, "bones"))
      for (const Json* b = bones->child; b; b = b->next) room += b->size;
    if (const Json* ik = Json::GetItem(map, "ik")) room += ik->size;
    if (const Json* ffd = Json::GetItem(map, "ffd"))
      for (const Json* skin = ffd->child; skin; skin = skin->next)
        for (const Json* slot = skin->child; slot; slot = slot->next) room += slot->size;
    if (Json::GetItem(map, "drawOrder")) ++room;
    if (Json::GetItem(map, "events")) ++room;
    return room;
  }

  // Duration grows to the latest last-key time among the timelines read.
  void Added(Animation* animation, Timeline* timeline) {
    const float last = Timeline::LastKeyTime(timeline);
    if (last > animation->duration) animation->duration = last;
  }

  bool ReadAnimation(const Json* root) {
    // Appended before reading, so a failing timeline still leaves it to be freed with the data.
    Animation* animation = Animation::Create(root->name, TimelineRoom(root));
    AppendToList(m_data->animationsCount, m_data->animations, animation);
    return ReadSlotTimelines(animation, root) && ReadBoneTimelines(animation, root) &&
           ReadIkTimelines(animation, root) && ReadFfdTimelines(animation, root) &&
           ReadDrawOrderTimeline(animation, root) && ReadEventTimeline(animation, root);
  }

  bool ReadSlotTimelines(Animation* animation, const Json* root) {
    const Json* slots = Json::GetItem(root, "slots");
    if (!slots) return true;
    if (!IsObject(slots, "slots")) return false;
    for (const Json* slotMap = slots->child; slotMap; slotMap = slotMap->next) {
      const int slotIndex = m_data->FindSlotIndex(slotMap->name);
      // Slots and bones named in animations must exist; an unknown name fails the whole read.
      if (slotIndex < 0) return Fail("Slot not found: ", slotMap->name);
      if (!IsObject(slotMap, slotMap->name)) return false;
      for (const Json* timelineMap = slotMap->child; timelineMap; timelineMap = timelineMap->next) {
        const char* timelineName = timelineMap->name;
        if (std::strcmp(timelineName, "color") == 0) {
          // One frame per key, filled in key order.
          ColorTimeline* timeline = ColorTimeline::Create(timelineMap->size);
          timeline->index = slotIndex;
          // Added before its keys are read, so it is already in the animation if a key fails.
          animation->AddTimeline(timeline);
          int i = 0;
          for (const Json* key = timelineMap->child; key; key = key->next, ++i) {
            const Json* color = Json::GetItem(key, "color");
            // A colour key without colour fails; times default to 0.
            if (!color) return Missing("color");
            float r, g, b, a;
            ReadColor(color, &r, &g, &b, &a);
            timeline->SetFrame(i, Json::GetFloat(key, "time", 0), r, g, b, a);
            ReadCurve(timeline, i, key);
          }
          Added(animation, timeline);
        } else if (std::strcmp(timelineName, "attachment") == 0) {
          AttachmentTimeline* timeline = AttachmentTimeline::Create(timelineMap->size);
          timeline->slotIndex = slotIndex;
          animation->AddTimeline(timeline);
          int i = 0;
          for (const Json* key = timelineMap->child; key; key = key->next, ++i) {
            const Json* name = Json::GetItem(key, "name");
            if (!name) return Missing("name");
            timeline->SetFrame(i, Json::GetFloat(key, "time", 0), name->valueString);
          }
          Added(animation, timeline);
        } else {
          return Fail("Invalid timeline type for a slot: ", timelineName);
        }
      }
    }
    return true;
  }

  bool ReadBoneTimelines(Animation* animation, const Json* root) {
    const Json* bones = Json::GetItem(root, "bones");
    if (!bones) return true;
    if (!IsObject(bones, "bones")) return false;
    for (const Json* boneMap = bones->child; boneMap; boneMap = boneMap->next) {
      const int boneIndex = m_data->FindBoneIndex(boneMap->name);
      if (boneIndex < 0) return Fail("Bone not found: ", boneMap->name);
      if (!IsObject(boneMap, boneMap->name)) return false;
      for (const Json* timelineMap = boneMap->child; timelineMap; timelineMap = timelineMap->next) {
        const char* timelineName = timelineMap->name;
        const int keys = timelineMap->size;
        if (std::strcmp(timelineName, "rotate") == 0) {
          RotateTimeline* timeline = RotateTimeline::Create(keys);
          timeline->index = boneIndex;
          animation->AddTimeline(timeline);
          int i = 0;
          for (const Json* key = timelineMap->child; key; key = key->next, ++i) {
            timeline->SetFrame(i, Json::GetFloat(key, "time", 0), Json::GetFloat(key, "angle", 0));
            ReadCurve(timeline, i, key);
          }
          Added(animation, timeline);
        } else if (std::strcmp(timelineName, "translate") == 0 || std::strcmp(timelineName, "scale") == 0) {
          // The name already matched translate or scale, so its first letter decides.
          const bool isScale = timelineName[0] == 's';
          NumericTimeline* timeline = isScale ? static_cast<NumericTimeline*>(ScaleTimeline::Create(keys))
                                              : static_cast<NumericTimeline*>(TranslateTimeline::Create(keys));
          // Translation is scaled; scale factors are not.
          const float scale = isScale ? 1 : m_scale;
          timeline->index = boneIndex;
          animation->AddTimeline(timeline);
          int i = 0;
          for (const Json* key = timelineMap->child; key; key = key->next, ++i) {
            timeline->SetFrame(i, Json::GetFloat(key, "time", 0), Json::GetFloat(key, "x", 0) * scale,
                               Json::GetFloat(key, "y", 0) * scale);
            ReadCurve(timeline, i, key);
          }
          Added(animation, timeline);
        } else if (std::strcmp(timelineName, "flipX") == 0 || std::strcmp(timelineName, "flipY") == 0) {
          // The fifth letter tells flipX from flipY, and each key's value is read from x or y to
          // match.
          const int x = timelineName[4] == 'X';
          FlipTimeline* timeline = FlipTimeline::Create(keys, x);
          timeline->boneIndex = boneIndex;
          animation->AddTimeline(timeline);
          int i = 0;
          for (const Json* key = timelineMap->child; key; key = key->next, ++i)
            timeline->SetFrame(i, Json::GetFloat(key, "time", 0), Json::GetInt(key, x ? "x" : "y", 0));
          Added(animation, timeline);
        } else {
          return Fail("Invalid timeline type for a bone: ", timelineName);
        }
      }
    }
    return true;
  }

  bool ReadIkTimelines(Animation* animation, const Json* root) {
    const Json* ik = Json::GetItem(root, "ik");
    if (!ik) return true;
    if (!IsObject(ik, "ik")) return false;
    for (const Json* ikMap = ik->child; ikMap; ikMap = ikMap->next) {
      int index = -1;
      // The constraint index is found by exact name, matching the order in which the runtime
      // skeleton keeps its constraints.
      for (int i = 0; i < m_data->ikConstraintsCount; ++i) {
        if (std::strcmp(m_data->ikConstraints[i]->name, ikMap->name) == 0) {
          index = i;
          break;
        }
      }
      if (index < 0) return Fail("IK constraint not found: ", ikMap->name);
      IkConstraintTimeline* timeline = IkConstraintTimeline::Create(ikMap->size);
      timeline->index = index;
      animation->AddTimeline(timeline);
      int i = 0;
      for (const Json* key = ikMap->child; key; key = key->next, ++i) {
        // Key mix defaults to 0, unlike the setup mix default of 1; bendPositive defaults to 1.
        timeline->SetIkFrame(i, Json::GetFloat(key, "time", 0), Json::GetFloat(key, "mix", 0),
                             Json::GetInt(key, "bendPositive", 1) ? 1 : -1);
        ReadCurve(timeline, i, key);
      }
      Added(animation, timeline);
    }
    return true;
  }

  bool ReadFfdTimelines(Animation* animation, const Json* root) {
    const Json* ffd = Json::GetItem(root, "ffd");
    if (!ffd) return true;
    if (!IsObject(ffd, "ffd")) return false;
    for (const Json* skinMap = ffd->child; skinMap; skinMap = skinMap->next) {
      // FFD keys are nested by skin, slot and attachment name, and all three must already exist.
      Skin* skin = m_data->FindSkin(skinMap->name);
      if (!skin) return Fail("Skin not found: ", skinMap->name);
      if (!IsObject(skinMap, skinMap->name)) return false;
      for (const Json* slotMap = skinMap->child; slotMap; slotMap = slotMap->next) {
        const int slotIndex = m_data->FindSlotIndex(slotMap->name);
        if (slotIndex < 0) return Fail("Slot not found: ", slotMap->name);
        if (!IsObject(slotMap, slotMap->name)) return false;
        for (const Json* meshMap = slotMap->child; meshMap; meshMap = meshMap->next)
          if (!ReadFfdTimeline(animation, skin, slotIndex, meshMap)) return false;
      }
    }
    return true;
  }

  bool ReadFfdTimeline(Animation* animation, Skin* skin, int slotIndex, const Json* meshMap) {
    Attachment* attachment = skin->GetAttachment(slotIndex, meshMap->name);
    if (!attachment) return Fail("Attachment not found: ", meshMap->name);
    const MeshAttachment* mesh =
        attachment->type == ATTACHMENT_MESH ? static_cast<const MeshAttachment*>(attachment) : nullptr;
    // Plain meshes use their float count. Skinned meshes use one x,y pair per influence, so 6
    // weights give 2 influences and 4 floats. Other types get 0.
    int vertexCount = 0;
    if (mesh)
      vertexCount = mesh->verticesCount;
    else if (attachment->type == ATTACHMENT_SKINNED_MESH)
      vertexCount = static_cast<const SkinnedMeshAttachment*>(attachment)->weightsCount / 3 * 2;

    FfdTimeline* timeline = FfdTimeline::Create(meshMap->size, vertexCount);
    timeline->slotIndex = slotIndex;
    timeline->attachment = attachment;
    animation->AddTimeline(timeline);
    // One buffer serves every key and is cleared at the start of each.
    Scratch<float> values(vertexCount);
    int i = 0;
    for (const Json* key = meshMap->child; key; key = key->next, ++i) {
      float* v = values.items;
      for (int j = 0; j < vertexCount; ++j) v[j] = 0;
      if (const Json* vertices = Json::GetItem(key, "vertices")) {
        const int offset = Json::GetInt(key, "offset", 0);
        // With 8 floats, offset 6 allows at most 2 values; 3 fails.
        if (offset < 0 || offset > vertexCount || vertices->size > vertexCount - offset)
          return Fail("Deform vertices out of range: ", meshMap->name);
        int j = offset;
        for (const Json* value = vertices->child; value && j < vertexCount; value = value->next)
          v[j++] = value->valueFloat * m_scale;
        // For plain meshes, the values are offsets added to the setup vertices; skinned meshes
        // keep them as read.
        if (mesh)
          for (int k = 0; k < vertexCount; ++k) v[k] += mesh->vertices[k];
      } else if (mesh) {
        // A key without vertices means the setup shape for a plain mesh and all zeros for a
        // skinned one.
        for (int k = 0; k < vertexCount; ++k) v[k] = mesh->vertices[k];
      }
      timeline->SetFrame(i, Json::GetFloat(key, "time", 0), v);
      ReadCurve(timeline, i, key);
    }
    Added(animation, timeline);
    return true;
  }

  bool ReadDrawOrderTimeline(Animation* animation, const Json* root) {
    const Json* drawOrder = Json::GetItem(root, "drawOrder");
    if (!drawOrder) return true;
    const int slotsCount = m_data->slotsCount;
    // Each key lists only moved slots, in slot order, each with an offset from its own index. The
    // rest keep their relative order and fill the free positions from the end. With 4 slots and
    // slot 1 offset by 1, the result is [0, 2, 1, 3].
    DrawOrderTimeline* timeline = DrawOrderTimeline::Create(drawOrder->size, slotsCount);
    animation->AddTimeline(timeline);
    Scratch<int> order(slotsCount);
    Scratch<int> unchanged(slotsCount);
    int i = 0;
    for (const Json* key = drawOrder->child; key; key = key->next, ++i) {
      const float time = Json::GetFloat(key, "time", 0);
      const Json* offsets = Json::GetItem(key, "offsets");
      if (!offsets) {
        // A key without offsets is stored with a null order.
        timeline->SetFrame(i, time, nullptr);
        continue;
      }
      // -1 marks a free position, so two slots cannot take the same one.
      for (int s = 0; s < slotsCount; ++s) order.items[s] = -1;
      int originalIndex = 0, unchangedIndex = 0;
      for (const Json* offsetMap = offsets->child; offsetMap; offsetMap = offsetMap->next) {
        const char* slotName = Json::GetString(offsetMap, "slot", nullptr);
        const int slotIndex = m_data->FindSlotIndex(slotName);
        if (slotIndex < 0) return Fail("Slot not found: ", slotName);
        // Listed slots come in slot order, each to a free position inside the list.
        if (slotIndex < originalIndex) return Fail("Invalid draw order offset for slot: ", slotName);
        while (originalIndex != slotIndex) unchanged.items[unchangedIndex++] = originalIndex++;
        // Computed in long long, so a huge offset cannot overflow before the range check.
        const long long target = static_cast<long long>(originalIndex) + Json::GetInt(offsetMap, "offset", 0);
        if (target < 0 || target >= slotsCount || order.items[target] != -1)
          return Fail("Invalid draw order offset for slot: ", slotName);
        order.items[target] = originalIndex++;
      }
      while (originalIndex < slotsCount) unchanged.items[unchangedIndex++] = originalIndex++;
      // Filling from the end keeps the unchanged slots in their original order.
      for (int s = slotsCount - 1; s >= 0; --s) {
        if (order.items[s] != -1) continue;
        if (unchangedIndex <= 0) return Fail("Invalid draw order offset for slot: ", "");
        order.items[s] = unchanged.items[--unchangedIndex];
      }
      timeline->SetFrame(i, time, order.items);
    }
    Added(animation, timeline);
    return true;
  }

  bool ReadEventTimeline(Animation* animation, const Json* root) {
    const Json* events = Json::GetItem(root, "events");
    if (!events) return true;
    // One frame per listed event, each a new Event built from its EventData.
    EventTimeline* timeline = EventTimeline::Create(events->size);
    animation->AddTimeline(timeline);
    int i = 0;
    for (const Json* key = events->child; key; key = key->next, ++i) {
      const char* name;
      if (!RequireString(key, "name", &name)) return false;
      EventData* data = m_data->FindEvent(name);
      if (!data) return Fail("Event not found: ", name);
      Event* event = Event::Create(data);
      // Per-key values default to the event's own defaults, and the string is copied.
      event->intValue = Json::GetInt(key, "int", data->intValue);
      event->floatValue = Json::GetFloat(key, "float", data->floatValue);
      event->stringValue = SPINE_STRDUP(Json::GetString(key, "string", data->stringValue));
      timeline->SetFrame(i, Json::GetFloat(key, "time", 0), event);
    }
    Added(animation, timeline);
    return true;
  }

  SkeletonJson* m_json;
  SkeletonData* m_data;
  // Scale is read once, so changing it during a read has no effect on this data.
  float m_scale;
};

}  // namespace

SkeletonJson* SkeletonJson::Create(AttachmentLoader* attachmentLoader) {
  SkeletonJson* self = SPINE_NEW(SkeletonJson);
  // Scale starts at 1. The loader stays the caller's, as only CreateWithAtlas marks it owned.
  self->scale = 1;
  self->attachmentLoader = attachmentLoader;
  return self;
}

SkeletonJson* SkeletonJson::CreateWithAtlas(Atlas* atlas) {
  SkeletonJson* self = Create(AtlasAttachmentLoader::Create(atlas));
  // This loader was made here, so Dispose frees it.
  self->ownsLoader = 1;
  return self;
}

void SkeletonJson::Dispose(SkeletonJson* self) {
  if (!self) return;
  if (self->ownsLoader) AttachmentLoader::Dispose(self->attachmentLoader);
  SPINE_FREE(self->error);
  SPINE_FREE(self);
}

void SkeletonJson::SetError(const char* message, const char* value) {
  char text[256];
  // Message and value are joined within 256 bytes, so longer text is cut short. The previous error
  // is freed and replaced.
  std::snprintf(text, sizeof text, "%s%s", message ? message : "", value ? value : "");
  SPINE_FREE(error);
  error = SPINE_STRDUP(text);
}

SkeletonData* SkeletonJson::ReadSkeletonData(const char* json) {
  // Clears the previous error, so a successful read leaves none.
  SPINE_FREE(error);
  error = nullptr;
  Json* root = Json::Parse(json);
  if (!root) {
    // The parser's position is appended to the message.
    SetError("Invalid skeleton JSON: ", Json::GetError());
    return nullptr;
  }
  SkeletonData* data = SkeletonData::Create();
  Reader reader(this, data);
  const bool ok = reader.Read(root);
  // The tree is freed whether or not the read succeeded.
  Json::Dispose(root);
  // A failed read frees the whole partial data, including items appended before the failure.
  if (!ok) {
    SkeletonData::Dispose(data);
    return nullptr;
  }
  return data;
}

SkeletonData* SkeletonJson::ReadSkeletonDataFile(const char* path) {
  int length = 0;
  char* text = HostReadFile(path, &length);
  if (!text) {
    SetError("Unable to read skeleton file: ", path);
    return nullptr;
  }
  // The host's buffer need not end in a NUL: read a terminated copy.
  char* terminated = static_cast<char*>(SPINE_MALLOC(static_cast<size_t>(length > 0 ? length : 0) + 1));
  if (length > 0) std::memcpy(terminated, text, static_cast<size_t>(length));
  terminated[length > 0 ? length : 0] = '\0';
  SPINE_FREE(text);
  SkeletonData* data = ReadSkeletonData(terminated);
  SPINE_FREE(terminated);
  return data;
}

}  // namespace spine
