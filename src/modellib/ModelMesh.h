// ModelMesh: one mesh of an imported model as separate, tightly packed client-side arrays (one
// element per vertex unless said otherwise), converted once when the model is read and handed to
// GL with every draw call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct aiScene;

struct ModelMesh {
  ModelMesh(int faces, int vertices, int bones, int material)
      : materialIndex(material), faceCount(faces), vertexCount(vertices), boneCount(bones) {}

  // Sizes every array for the counts, zero-filled.
  void Allocate();

  std::vector<float> positions;    // x, y, z, 1
  std::vector<float> normals;      // 3 per vertex
  std::vector<float> colours;      // r, g, b, a
  std::vector<float> texCoords;    // u, 1 - |v|
  std::vector<float> boneWeights;  // up to four weights, the rest 0
  std::vector<float> boneIndices;  // the mesh bone numbers of those weights, as floats
  std::vector<uint32_t> indices;   // 3 per face
  int materialIndex = -1;
  int faceCount = 0;
  int vertexCount = 0;
  int boneCount = 0;
};

enum class TMeshConversion {
  Converted,           // the mesh is in `mesh`
  Skipped,             // no faces, vertices or normals (logged when not simply empty)
  InvalidBoneWeights,  // a vertex with more than four bone weights (logged): the model is not read
};

// Converts scene mesh `index` of the model at `path` (the path names it in every message).
TMeshConversion ConvertSceneMesh(const aiScene& scene, unsigned index, const std::wstring& path,
                                 std::unique_ptr<ModelMesh>& mesh);

// Converts every mesh of the scene into one place per scene index (null where a mesh is skipped),
// so that drawing by scene index finds the right mesh. False, with the places emptied, when a
// vertex has more than four bone weights.
bool ConvertSceneMeshes(const aiScene& scene, const std::wstring& path,
                        std::vector<std::unique_ptr<ModelMesh>>& meshes);
