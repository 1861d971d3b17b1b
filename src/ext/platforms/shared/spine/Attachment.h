// Attachments: what a slot shows. A common head (name, kind, dispose operation) and the four
// kinds: a textured quad, a bounding polygon, a mesh and a mesh weighted over several bones, with
// the geometry prepared on them (texture coordinates, corner offsets) and their world vertices.
#pragma once

namespace spine {

struct Bone;
struct Slot;

enum AttachmentType : int {
  ATTACHMENT_REGION = 0,
  ATTACHMENT_BOUNDING_BOX = 1,
  ATTACHMENT_MESH = 2,
  ATTACHMENT_SKINNED_MESH = 3,
};

struct Attachment {
  char* name;
  int type;
  void (*dispose)(Attachment* self);

  // Calls the kind's dispose operation (frees the kind's arrays, the name and the record).
  static void Dispose(Attachment* self);
};

// Corners in this order: bottom-left, top-left, top-right, bottom-right (x then y each).
struct RegionAttachment : Attachment {
  char* path;
  float x, y, scaleX, scaleY, rotation, width, height;
  float r, g, b, a;
  void* rendererObject;
  int regionOffsetX, regionOffsetY;
  int regionWidth, regionHeight;
  int regionFullWidth, regionFullHeight;
  float offset[8];
  float uvs[8];

  static RegionAttachment* Create(const char* name);
  void SetUVs(float uLeft, float vTop, float uRight, float vBottom, int rotate);
  void UpdateOffset();
  void ComputeWorldVertices(const Bone* bone, float* worldVertices) const;
};

struct BoundingBoxAttachment : Attachment {
  int verticesCount;  // floats
  float* vertices;

  static BoundingBoxAttachment* Create(const char* name);
  void ComputeWorldVertices(const Bone* bone, float* worldVertices) const;
};

struct MeshAttachment : Attachment {
  char* path;
  int verticesCount;  // floats, x,y pairs
  float* vertices;
  int hullLength;
  float* regionUVs;  // verticesCount floats
  float* uvs;        // verticesCount floats, computed by UpdateUVs
  int trianglesCount;
  int* triangles;
  float r, g, b, a;
  void* rendererObject;
  int regionOffsetX, regionOffsetY, regionWidth, regionHeight, regionFullWidth, regionFullHeight;
  float regionU, regionV, regionU2, regionV2;
  int regionRotate;
  int edgesCount;
  int* edges;
  float width, height;

  static MeshAttachment* Create(const char* name);
  void UpdateUVs();
  void ComputeWorldVertices(const Slot* slot, float* worldVertices) const;
};

// Per vertex: in bones, the count n of influences then n bone indices; in weights, x, y and the
// weight per influence.
struct SkinnedMeshAttachment : Attachment {
  char* path;
  int bonesCount;
  int* bones;
  int weightsCount;
  float* weights;
  int trianglesCount;
  int* triangles;
  int uvsCount;
  float* regionUVs;
  float* uvs;
  int hullLength;
  float r, g, b, a;
  void* rendererObject;
  int regionOffsetX, regionOffsetY, regionWidth, regionHeight, regionFullWidth, regionFullHeight;
  float regionU, regionV, regionU2, regionV2;
  int regionRotate;
  int edgesCount;
  int* edges;
  float width, height;

  static SkinnedMeshAttachment* Create(const char* name);
  void UpdateUVs();
  void ComputeWorldVertices(const Slot* slot, float* worldVertices) const;
};

}  // namespace spine
