/*
 * Turns each mesh of an imported assimp scene into a ModelMesh of packed arrays.
 * ConvertSceneMeshes walks the scene by mesh index and hands each slot to ConvertSceneMesh.
 * ConvertSceneMesh rejects meshes without faces, vertices, normals or a face array, sizes the
 * arrays through Allocate, then copies positions, normals, colours, texture coordinates, triangle
 * indices and up to four bone influences per vertex. A vertex with more than four influences fails
 * the whole model, and ConvertSceneMeshes then empties its output and returns false.
 */
#include "modellib/ModelMesh.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>
#include <utility>

#include "baselib/Log.h"

// Every array is zero-filled, so without UVs the texture coordinates stay 0, and unused bone slots
// keep index 0 with weight 0.
void ModelMesh::Allocate() {
  const size_t v = static_cast<size_t>(vertexCount);
  positions.assign(v * 4, 0.0f);
  normals.assign(v * 3, 0.0f);
  colours.assign(v * 4, 0.0f);
  texCoords.assign(v * 2, 0.0f);
  boneWeights.assign(v * 4, 0.0f);
  boneIndices.assign(v * 4, 0.0f);
  indices.assign(static_cast<size_t>(faceCount) * 3, 0u);
}

namespace {

// The material's diffuse colour with alpha 1; grey when the material or its colour is missing.
aiColor4D MaterialDiffuse(const aiScene& scene, unsigned materialIndex) {
  // Mid-grey is the fallback when the index is out of range or the material slot is null.
  aiColor4D colour(0.5f, 0.5f, 0.5f, 1.0f);
  if (materialIndex >= scene.mNumMaterials || !scene.mMaterials || !scene.mMaterials[materialIndex]) return colour;
  aiColor4D diffuse;
  // Only r, g and b are taken from the material; alpha is always forced to 1.
  if (aiGetMaterialColor(scene.mMaterials[materialIndex], AI_MATKEY_COLOR_DIFFUSE, &diffuse) == aiReturn_SUCCESS)
    colour = aiColor4D(diffuse.r, diffuse.g, diffuse.b, 1.0f);
  return colour;
}

}  // namespace

TMeshConversion ConvertSceneMesh(const aiScene& scene, unsigned index, const std::wstring& path,
                                 std::unique_ptr<ModelMesh>& out) {
  // Reset first, so every Skipped or InvalidBoneWeights return leaves the slot null.
  out.reset();
  const aiMesh* mesh = index < scene.mNumMeshes && scene.mMeshes ? scene.mMeshes[index] : nullptr;
  // Meshes that are simply empty are skipped without a message; only the missing-array cases below
  // are logged.
  if (!mesh || mesh->mNumFaces == 0 || mesh->mNumVertices == 0) return TMeshConversion::Skipped;
  const int i = static_cast<int>(index);
  if (!mesh->mVertices) {
    KES_LOG_WARNING("Mesh %i of model \"%s\" has no vertices and is not loaded.", i, path);
    return TMeshConversion::Skipped;
  }
  if (!mesh->mNormals) {
    KES_LOG_WARNING("Mesh %i of model \"%s\" has no normals and is not loaded.", i, path);
    return TMeshConversion::Skipped;
  }
  if (!mesh->mFaces) {
    KES_LOG_WARNING("Mesh %i of model \"%s\" has no polygon faces and is not loaded.", i, path);
    return TMeshConversion::Skipped;
  }

  // A null bone array counts as zero bones even when mNumBones is not zero.
  const unsigned bones = mesh->mBones ? mesh->mNumBones : 0;
  auto m = std::make_unique<ModelMesh>(static_cast<int>(mesh->mNumFaces), static_cast<int>(mesh->mNumVertices),
                                       static_cast<int>(bones), static_cast<int>(mesh->mMaterialIndex));
  m->Allocate();

  const unsigned vertexCount = mesh->mNumVertices;
  const aiColor4D* vertexColours = mesh->mColors[0];
  // Only the first colour set is consulted; the material colour is looked up just when that set is
  // absent.
  const aiColor4D materialColour = vertexColours ? aiColor4D() : MaterialDiffuse(scene, mesh->mMaterialIndex);
  const aiVector3D* uv = mesh->mTextureCoords[0];
  for (unsigned v = 0; v < vertexCount; ++v) {
    const aiVector3D& p = mesh->mVertices[v];
    float* pos = &m->positions[v * 4];
    pos[0] = p.x;
    pos[1] = p.y;
    pos[2] = p.z;
    // A w of 1 lets the bone matrices' translations move the point.
    pos[3] = 1.0f;
    const aiVector3D& n = mesh->mNormals[v];
    m->normals[v * 3] = n.x;
    m->normals[v * 3 + 1] = n.y;
    m->normals[v * 3 + 2] = n.z;
    const aiColor4D& c = vertexColours ? vertexColours[v] : materialColour;
    float* col = &m->colours[v * 4];
    col[0] = c.r;
    col[1] = c.g;
    col[2] = c.b;
    col[3] = c.a;
    if (uv) {
      m->texCoords[v * 2] = uv[v].x;
      // Flips v for GL. For example v 0.25 becomes 0.75, and v -0.25 also becomes 0.75 because of
      // the abs.
      m->texCoords[v * 2 + 1] = 1.0f - std::abs(uv[v].y);
    }
  }

  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    // At most three indices per face are copied; a face with fewer keeps the zeros from Allocate
    // in its remaining places.
    for (unsigned k = 0; k < 3 && k < face.mNumIndices && face.mIndices; ++k) m->indices[f * 3 + k] = face.mIndices[k];
  }

  if (bones > 0) {
    // (bone number, weight) pairs per vertex, in bone order and then weight order.
    std::vector<std::vector<std::pair<unsigned, float>>> influences(vertexCount);
    for (unsigned b = 0; b < bones; ++b) {
      const aiBone* bone = mesh->mBones[b];
      if (!bone || !bone->mWeights) continue;
      for (unsigned w = 0; w < bone->mNumWeights; ++w) {
        const aiVertexWeight& weight = bone->mWeights[w];
        // Weights naming a vertex id outside the mesh are dropped.
        if (weight.mVertexId < vertexCount) influences[weight.mVertexId].emplace_back(b, weight.mWeight);
      }
    }
    for (unsigned v = 0; v < vertexCount; ++v) {
      // The limit is checked only after all bones are gathered; returning here discards m, so out
      // stays null.
      if (influences[v].size() > 4) {
        KES_LOG_WARNING("Model \"%s\" has invalid bone weights and is not loaded.", path);
        return TMeshConversion::InvalidBoneWeights;
      }
      for (size_t k = 0; k < influences[v].size(); ++k) {
        // Stored as floats because the vertex program reads them as a vec4 attribute and casts
        // each to int; that program also replaces the fourth weight with 1 minus the first three.
        m->boneIndices[v * 4 + k] = static_cast<float>(influences[v][k].first);
        m->boneWeights[v * 4 + k] = influences[v][k].second;
      }
    }
  }
  out = std::move(m);
  return TMeshConversion::Converted;
}

bool ConvertSceneMeshes(const aiScene& scene, const std::wstring& path,
                        std::vector<std::unique_ptr<ModelMesh>>& meshes) {
  meshes.clear();
  // One slot per scene index; a null mesh array gives no slots.
  meshes.resize(scene.mMeshes ? scene.mNumMeshes : 0);
  for (unsigned i = 0; i < meshes.size(); ++i) {
    // A Skipped mesh only leaves its slot null; just bad bone weights stop the loop.
    if (ConvertSceneMesh(scene, i, path, meshes[i]) == TMeshConversion::InvalidBoneWeights) {
      meshes.clear();
      return false;
    }
  }
  return true;
}
