// Small Assimp scenes built in memory for the model tests: nodes, meshes with normals, colours,
// texture coordinates and bones, materials and node animations. The scene owns everything it holds
// (aiScene's destructor frees it).
#pragma once

#include <assimp/anim.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

namespace scene_builder {

// Returns a heap node with no parent, children or meshes; it belongs to whichever parent or scene
// it is handed to, and the default transform is the identity.
inline aiNode* Node(const std::string& name, const aiMatrix4x4& transform = aiMatrix4x4()) {
  auto* node = new aiNode(name);
  node->mTransformation = transform;
  return node;
}

// Sets each child's mParent back to this parent, so the tree can be walked upwards as well as
// down; an empty list gives a zero-length array and a count of 0.
inline void AddChildren(aiNode* parent, std::vector<aiNode*> children) {
  parent->mNumChildren = static_cast<unsigned>(children.size());
  parent->mChildren = new aiNode*[children.size()];
  for (size_t i = 0; i < children.size(); ++i) {
    children[i]->mParent = parent;
    parent->mChildren[i] = children[i];
  }
}

// Indices are into the scene's mesh list and are not checked here, so a node may name a mesh the
// scene lacks, such as index 7 in a two-mesh scene.
inline void SetMeshes(aiNode* node, std::vector<unsigned> meshes) {
  node->mNumMeshes = static_cast<unsigned>(meshes.size());
  node->mMeshes = new unsigned[meshes.size()];
  for (size_t i = 0; i < meshes.size(); ++i) node->mMeshes[i] = meshes[i];
}

// A mesh of `vertices` vertices at (i, 0, 0), normals (0, 0, 1) unless left out, and one triangle
// (0, 1, 2) per three vertices.
inline aiMesh* Mesh(unsigned vertices, bool withNormals = true, unsigned material = 0) {
  auto* mesh = new aiMesh();
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = vertices;
  mesh->mVertices = new aiVector3D[vertices];
  // Every vertex sits on the x axis, so each built triangle is collinear and has no area until a
  // caller moves a vertex, for example vertex 2 to (0, 1, 0).
  for (unsigned i = 0; i < vertices; ++i) mesh->mVertices[i] = aiVector3D(static_cast<float>(i), 0, 0);
  if (withNormals) {
    mesh->mNormals = new aiVector3D[vertices];
    for (unsigned i = 0; i < vertices; ++i) mesh->mNormals[i] = aiVector3D(0, 0, 1);
  }
  // Integer division drops leftover vertices: 7 vertices give 2 faces, (0, 1, 2) and (3, 4, 5),
  // and vertex 6 belongs to no face.
  mesh->mNumFaces = vertices / 3;
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    // Each face uses its own three vertices, so no vertex is shared between faces.
    mesh->mFaces[f].mIndices = new unsigned[3]{3 * f, 3 * f + 1, 3 * f + 2};
  }
  // An index into the scene's materials, so the default 0 needs a scene with at least one
  // material.
  mesh->mMaterialIndex = material;
  return mesh;
}

// A bone with the given (vertex, weight) pairs.
inline aiBone* Bone(const std::string& name, std::vector<std::pair<unsigned, float>> weights,
                    const aiMatrix4x4& offset = aiMatrix4x4()) {
  auto* bone = new aiBone();
  bone->mName = aiString(name);
  bone->mOffsetMatrix = offset;
  bone->mNumWeights = static_cast<unsigned>(weights.size());
  // Vertex indices in the weights are not checked against any mesh's vertex count.
  bone->mWeights = new aiVertexWeight[weights.size()];
  for (size_t i = 0; i < weights.size(); ++i) bone->mWeights[i] = aiVertexWeight(weights[i].first, weights[i].second);
  return bone;
}

inline void SetBones(aiMesh* mesh, std::vector<aiBone*> bones) {
  mesh->mNumBones = static_cast<unsigned>(bones.size());
  // The mesh takes over the bones, so they are freed with the mesh and must not be freed by the
  // caller.
  mesh->mBones = new aiBone*[bones.size()];
  for (size_t i = 0; i < bones.size(); ++i) mesh->mBones[i] = bones[i];
}

// One key for position or scaling: a time in the animation's ticks, as aiVectorKey takes it, and
// its vector.
struct TVecKey {
  double time;
  aiVector3D value;
};
struct TQuatKey {
  double time;
  aiQuaternion value;
};

inline aiNodeAnim* Channel(const std::string& node, std::vector<TVecKey> positions,
                           std::vector<TQuatKey> rotations = {}, std::vector<TVecKey> scalings = {}) {
  auto* c = new aiNodeAnim();
  c->mNodeName = aiString(node);
  c->mNumPositionKeys = static_cast<unsigned>(positions.size());
  // With an empty list the key array is not allocated and the count is 0; the same holds for
  // rotations and scalings below.
  if (!positions.empty()) c->mPositionKeys = new aiVectorKey[positions.size()];
  for (size_t i = 0; i < positions.size(); ++i)
    c->mPositionKeys[i] = aiVectorKey(positions[i].time, positions[i].value);
  c->mNumRotationKeys = static_cast<unsigned>(rotations.size());
  if (!rotations.empty()) c->mRotationKeys = new aiQuatKey[rotations.size()];
  for (size_t i = 0; i < rotations.size(); ++i) c->mRotationKeys[i] = aiQuatKey(rotations[i].time, rotations[i].value);
  c->mNumScalingKeys = static_cast<unsigned>(scalings.size());
  if (!scalings.empty()) c->mScalingKeys = new aiVectorKey[scalings.size()];
  for (size_t i = 0; i < scalings.size(); ++i) c->mScalingKeys[i] = aiVectorKey(scalings[i].time, scalings[i].value);
  return c;
}

inline aiAnimation* Animation(const std::string& name, double duration, double ticksPerSecond,
                              std::vector<aiNodeAnim*> channels) {
  auto* a = new aiAnimation();
  a->mName = aiString(name);
  a->mDuration = duration;
  a->mTicksPerSecond = ticksPerSecond;
  a->mNumChannels = static_cast<unsigned>(channels.size());
  // Unlike the key arrays in Channel, this array is allocated even when there are no channels.
  a->mChannels = new aiNodeAnim*[channels.size()];
  for (size_t i = 0; i < channels.size(); ++i) a->mChannels[i] = channels[i];
  return a;
}

inline std::unique_ptr<aiScene> Scene(aiNode* root, std::vector<aiMesh*> meshes,
                                      std::vector<aiMaterial*> materials = {},
                                      std::vector<aiAnimation*> animations = {}) {
  // The unique_ptr frees the whole tree through aiScene's destructor; a test that hands the scene
  // to a loader calls release() first.
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = root;
  scene->mNumMeshes = static_cast<unsigned>(meshes.size());
  // Empty lists leave the scene's array unset with a count of 0, so meshes, materials and
  // animations are all optional.
  if (!meshes.empty()) {
    scene->mMeshes = new aiMesh*[meshes.size()];
    for (size_t i = 0; i < meshes.size(); ++i) scene->mMeshes[i] = meshes[i];
  }
  scene->mNumMaterials = static_cast<unsigned>(materials.size());
  if (!materials.empty()) {
    scene->mMaterials = new aiMaterial*[materials.size()];
    for (size_t i = 0; i < materials.size(); ++i) scene->mMaterials[i] = materials[i];
  }
  scene->mNumAnimations = static_cast<unsigned>(animations.size());
  if (!animations.empty()) {
    scene->mAnimations = new aiAnimation*[animations.size()];
    for (size_t i = 0; i < animations.size(); ++i) scene->mAnimations[i] = animations[i];
  }
  return scene;
}

inline aiMatrix4x4 Translation(float x, float y, float z) {
  aiMatrix4x4 m;
  // Assimp fills m in place with x, y and z in the fourth column (a4, b4, c4).
  aiMatrix4x4::Translation(aiVector3D(x, y, z), m);
  return m;
}

}  // namespace scene_builder
