// The model animator on a 60-bone character: one frame's pose (every channel evaluated and carried
// down the node tree) plus the bone matrices of its skinned mesh, as the model drawing asks them.
#include <benchmark/benchmark.h>

#include "modellib/ModelAnimator.h"
#include "tests/modellib/SceneBuilder.h"

using namespace scene_builder;

namespace {

constexpr int kBones = 60;
constexpr int kKeys = 40;

// A chain of 60 bones below the mesh node, each with 40 position, rotation and scaling keys over
// a 120-tick animation, and one mesh skinned to all of them (four bones per vertex).
std::unique_ptr<aiScene> MakeCharacter() {
  aiNode* root = Node("root");
  SetMeshes(root, {0});
  aiNode* parent = root;
  std::vector<aiNodeAnim*> channels;
  std::vector<aiBone*> bones;
  aiMesh* mesh = Mesh(kBones * 3);
  for (int b = 0; b < kBones; ++b) {
    const std::string name = "bone" + std::to_string(b);
    aiNode* node = Node(name, Translation(0, 0.1f, 0));
    AddChildren(parent, {node});
    parent = node;
    std::vector<TVecKey> positions, scalings;
    std::vector<TQuatKey> rotations;
    for (int k = 0; k < kKeys; ++k) {
      const double t = k * 120.0 / kKeys;
      positions.push_back({t, aiVector3D(0.01f * k, 0.1f, 0.0f)});
      rotations.push_back({t, aiQuaternion(aiVector3D(0, 0, 1), 0.02f * static_cast<float>(k))});
      scalings.push_back({t, aiVector3D(1.0f, 1.0f, 1.0f)});
    }
    channels.push_back(Channel(name, positions, rotations, scalings));
    std::vector<std::pair<unsigned, float>> weights;
    for (int v = 0; v < kBones * 3; ++v)
      if ((v + b) % kBones < 4) weights.push_back({static_cast<unsigned>(v), 0.25f});
    bones.push_back(Bone(name, weights));
  }
  SetBones(mesh, bones);
  return Scene(root, {mesh}, {}, {Animation("walk", 120.0, 30.0, channels)});
}

void BM_AnimatorUpdateAndBoneMatrices(benchmark::State& state) {
  auto scene = MakeCharacter();
  ModelAnimator animator(scene.get(), 0);
  int ms = 0;
  for (auto _ : state) {
    ms += 16;  // one frame at 60 frames per second
    benchmark::DoNotOptimize(animator.Update(ms, 30.0));
    const std::vector<aiMatrix4x4>& matrices = animator.GetBoneMatrices(scene->mRootNode, 0);
    benchmark::DoNotOptimize(matrices.data());
  }
  state.SetLabel("60 bones, 40 keys per channel");
}
BENCHMARK(BM_AnimatorUpdateAndBoneMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace
