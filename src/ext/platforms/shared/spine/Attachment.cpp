/*
 * Builds, disposes and computes the geometry of the four attachment kinds. Each Create allocates
 * through CreateKind, which copies the name and stores the kind's dispose function, so
 * Attachment::Dispose frees any kind through that pointer. Region quads hold eight texture
 * coordinates and eight corner offsets in the attachment's own frame. UpdateOffset must run after
 * the size, scale, rotation and region sizes are set; ComputeWorldVertices then only moves those
 * corners by the bone. Meshes map region-relative coordinates into the atlas with UpdateUVs and
 * take either their own vertices or a slot's deformed ones.
 */
#include "ext/platforms/shared/spine/Attachment.h"

#include <cmath>

#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/MathUtil.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

namespace {

// Each dispose function frees the arrays its kind owns, then the name, then the record. The region
// quad frees no arrays because its offsets and UVs are stored inline.
void DisposeRegion(Attachment* head) {
  auto* self = static_cast<RegionAttachment*>(head);
  SPINE_FREE(self->path);
  SPINE_FREE(self->name);
  SPINE_FREE(self);
}

void DisposeBoundingBox(Attachment* head) {
  auto* self = static_cast<BoundingBoxAttachment*>(head);
  SPINE_FREE(self->vertices);
  SPINE_FREE(self->name);
  SPINE_FREE(self);
}

void DisposeMesh(Attachment* head) {
  auto* self = static_cast<MeshAttachment*>(head);
  SPINE_FREE(self->path);
  SPINE_FREE(self->vertices);
  SPINE_FREE(self->regionUVs);
  SPINE_FREE(self->uvs);
  SPINE_FREE(self->triangles);
  SPINE_FREE(self->edges);
  SPINE_FREE(self->name);
  SPINE_FREE(self);
}

void DisposeSkinnedMesh(Attachment* head) {
  auto* self = static_cast<SkinnedMeshAttachment*>(head);
  SPINE_FREE(self->path);
  SPINE_FREE(self->bones);
  SPINE_FREE(self->weights);
  SPINE_FREE(self->regionUVs);
  SPINE_FREE(self->uvs);
  SPINE_FREE(self->triangles);
  SPINE_FREE(self->edges);
  SPINE_FREE(self->name);
  SPINE_FREE(self);
}

// This is the shared allocation for every kind. The dispose pointer set here is the one
// Attachment::Dispose later calls.
template <class T>
T* CreateKind(const char* name, int type, void (*dispose)(Attachment*)) {
  T* self = SPINE_NEW(T);
  self->name = SPINE_STRDUP(name);
  self->type = type;
  self->dispose = dispose;
  return self;
}

// One region rectangle over (s, t) pairs, optionally turned by 90 degrees.
void MapUVs(int count, const float* regionUVs, float* uvs, float u, float v, float u2, float v2, int rotate) {
  const float w = u2 - u, h = v2 - v;
  // With an odd count, the last float is left unmapped.
  for (int i = 0; i + 1 < count; i += 2) {
    const float s = regionUVs[i], t = regionUVs[i + 1];
    // When turned, t runs across the region and s runs down it. Example: u=0, v=0, u2=0.5, v2=0.25
    // and (s, t) = (1, 0) give (0, 0) when turned, but (0.5, 0) when plain.
    if (rotate) {
      uvs[i] = u + t * w;
      uvs[i + 1] = v + h - s * h;
    } else {
      uvs[i] = u + s * w;
      uvs[i + 1] = v + t * h;
    }
  }
}

// Applies the bone's 2x2 matrix, then adds the bone's world position plus the skeleton's position.
// Example: m00=m11=1, m01=m10=0, bone world (10, 5) and skeleton at (100, 0) send (2, 3) to (112,
// 8).
void TransformPairs(int count, const float* local, const Bone* bone, float* out) {
  const float ox = bone->skeleton->x + bone->worldX, oy = bone->skeleton->y + bone->worldY;
  for (int i = 0; i + 1 < count; i += 2) {
    const float px = local[i], py = local[i + 1];
    out[i] = px * bone->m00 + py * bone->m01 + ox;
    out[i + 1] = px * bone->m10 + py * bone->m11 + oy;
  }
}

}  // namespace

void Attachment::Dispose(Attachment* self) {
  // A null attachment is ignored.
  if (self) self->dispose(self);
}

RegionAttachment* RegionAttachment::Create(const char* name) {
  auto* self = CreateKind<RegionAttachment>(name, ATTACHMENT_REGION, DisposeRegion);
  self->scaleX = self->scaleY = 1;
  self->r = self->g = self->b = self->a = 1;
  return self;
}

void RegionAttachment::SetUVs(float uLeft, float vTop, float uRight, float vBottom, int rotate) {
  // When turned, each corner takes the coordinates that the plain order gives the corner before
  // it. With the same corner order, this shows the picture turned by 90 degrees.
  if (rotate) {
    uvs[0] = uRight, uvs[1] = vBottom;
    uvs[2] = uLeft, uvs[3] = vBottom;
    uvs[4] = uLeft, uvs[5] = vTop;
    uvs[6] = uRight, uvs[7] = vTop;
  } else {
    uvs[0] = uLeft, uvs[1] = vBottom;
    uvs[2] = uLeft, uvs[3] = vTop;
    uvs[4] = uRight, uvs[5] = vTop;
    uvs[6] = uRight, uvs[7] = vBottom;
  }
}

// Fits the packed region inside the attachment's width and height. The ratio of size to full size
// scales the stored offset and the packed size; the four corners are then turned by rotation and
// moved by (x, y). Example: width 100, full width 200, offset 20, region width 160 and scaleX 1
// give regionScaleX 0.5, localX = -50 + 10 = -40 and localX2 = -40 + 80 = 40.
void RegionAttachment::UpdateOffset() {
  // A full size of 0 divides by zero, as the format allows; the corners are then not finite.
  const float regionScaleX = width / static_cast<float>(regionFullWidth) * scaleX;
  const float regionScaleY = height / static_cast<float>(regionFullHeight) * scaleY;
  const float localX = -width / 2 * scaleX + static_cast<float>(regionOffsetX) * regionScaleX;
  const float localY = -height / 2 * scaleY + static_cast<float>(regionOffsetY) * regionScaleY;
  const float localX2 = localX + static_cast<float>(regionWidth) * regionScaleX;
  const float localY2 = localY + static_cast<float>(regionHeight) * regionScaleY;
  const float radians = rotation * kDegRad;
  const float c = std::cos(radians), s = std::sin(radians);
  const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
  for (int i = 0; i < 8; i += 2) {
    const float px = corners[i], py = corners[i + 1];
    offset[i] = x + px * c - py * s;
    offset[i + 1] = y + px * s + py * c;
  }
}

void RegionAttachment::ComputeWorldVertices(const Bone* bone, float* worldVertices) const {
  // Only transforms the stored offsets, so UpdateOffset must have run since the attachment's size
  // or transform last changed.
  TransformPairs(8, offset, bone, worldVertices);
}

BoundingBoxAttachment* BoundingBoxAttachment::Create(const char* name) {
  return CreateKind<BoundingBoxAttachment>(name, ATTACHMENT_BOUNDING_BOX, DisposeBoundingBox);
}

void BoundingBoxAttachment::ComputeWorldVertices(const Bone* bone, float* worldVertices) const {
  // The polygon is stored in the bone's frame, and worldVertices needs room for verticesCount
  // floats.
  TransformPairs(verticesCount, vertices, bone, worldVertices);
}

MeshAttachment* MeshAttachment::Create(const char* name) {
  auto* self = CreateKind<MeshAttachment>(name, ATTACHMENT_MESH, DisposeMesh);
  self->r = self->g = self->b = self->a = 1;
  return self;
}

// Reallocates uvs on every call. With null regionUVs, the new array is left unfilled.
void MeshAttachment::UpdateUVs() {
  SPINE_FREE(uvs);
  uvs = SPINE_NEW_ARRAY(float, verticesCount);
  if (regionUVs) MapUVs(verticesCount, regionUVs, uvs, regionU, regionV, regionU2, regionV2, regionRotate);
}

void MeshAttachment::ComputeWorldVertices(const Slot* slot, float* worldVertices) const {
  // The slot's deformed vertices are used only when their count equals verticesCount; otherwise
  // the mesh's own vertices are used.
  const float* local = slot->ffdVertexCount == verticesCount ? slot->ffdVertices : vertices;
  TransformPairs(verticesCount, local, slot->bone, worldVertices);
}

SkinnedMeshAttachment* SkinnedMeshAttachment::Create(const char* name) {
  auto* self = CreateKind<SkinnedMeshAttachment>(name, ATTACHMENT_SKINNED_MESH, DisposeSkinnedMesh);
  self->r = self->g = self->b = self->a = 1;
  return self;
}

void SkinnedMeshAttachment::UpdateUVs() {
  SPINE_FREE(uvs);
  // Skinned meshes size uvs by uvsCount, because their vertex positions live in bones and weights
  // rather than in a vertex array.
  uvs = SPINE_NEW_ARRAY(float, uvsCount);
  if (regionUVs) MapUVs(uvsCount, regionUVs, uvs, regionU, regionV, regionU2, regionV2, regionRotate);
}

void SkinnedMeshAttachment::ComputeWorldVertices(const Slot* slot, float* worldVertices) const {
  const Skeleton* skeleton = slot->bone->skeleton;
  Bone* const* skeletonBones = skeleton->bones;
  const float* ffd = slot->ffdVertexCount != 0 ? slot->ffdVertices : nullptr;
  const int ffdCount = slot->ffdVertexCount;
  int w = 0, f = 0, out = 0;
  // Walks bones one vertex at a time: a count n, then n bone indices, each paired with three
  // floats in weights (x, y, weight) in that bone's frame. The vertex is the weighted sum of the
  // transformed points. Example: bones {2, 0, 1} give one vertex blended from bones 0 and 1, read
  // from weights[0..5].
  for (int v = 0; v < bonesCount;) {
    const int n = bones[v++];
    float wx = 0, wy = 0;
    for (int end = v + n; v < end && v < bonesCount; ++v, w += 3) {
      const int index = bones[v];
      // An out-of-range bone index or a too-short weights array skips that influence. In that case
      // w still advances by three but the deform index f does not.
      if (index < 0 || index >= skeleton->bonesCount || w + 2 >= weightsCount) continue;
      const Bone* bone = skeletonBones[index];
      float vx = weights[w], vy = weights[w + 1];
      const float weight = weights[w + 2];
      // Deform offsets, one x,y pair per used influence in order, are added in the bone's frame
      // before transforming. Pairs past ffdCount add nothing.
      if (ffd && f + 1 < ffdCount) {
        vx += ffd[f];
        vy += ffd[f + 1];
      }
      f += 2;
      wx += (vx * bone->m00 + vy * bone->m01 + bone->worldX) * weight;
      wy += (vx * bone->m10 + vy * bone->m11 + bone->worldY) * weight;
    }
    // The skeleton's position is added once per vertex, not once per influence.
    worldVertices[out++] = wx + skeleton->x;
    worldVertices[out++] = wy + skeleton->y;
  }
}

}  // namespace spine
