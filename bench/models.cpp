// The model animator on a 60-bone character: one frame's pose (every channel evaluated and carried
// down the node tree) plus the bone matrices of its skinned mesh, as the model drawing asks them.
// And a whole model frame on the GL driver (Mesa llvmpipe under Xvfb): a 5,000-triangle skinned
// model with every effect into its 1024 x 1024 picture, alone and with hit tests.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_quick.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/Shader.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "modellib/Model.h"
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

namespace {

constexpr int kRings = 50;     // along the height
constexpr int kSegments = 50;  // around: 50 x 50 quads, 5,000 triangles
constexpr int kChain = 10;     // bones up the tube

// A closed tube of radius 0.3 and height 2 around the y axis, skinned to a chain of ten bones
// (two per vertex), with a one-second sway of every bone.
aiScene* MakeTube() {
  aiNode* root = Node("root");
  aiNode* mesh = Node("body");
  std::vector<aiNode*> chain;
  aiNode* parent = root;
  for (int b = 0; b < kChain; ++b) {
    aiNode* node = Node("bone" + std::to_string(b), Translation(0, b == 0 ? -1.0f : 0.2f, 0));
    AddChildren(parent, b == 0 ? std::vector<aiNode*>{node, mesh} : std::vector<aiNode*>{node});
    chain.push_back(node);
    parent = node;
  }
  SetMeshes(mesh, {0});

  auto* m = new aiMesh();
  m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  const unsigned columns = kSegments + 1;
  m->mNumVertices = (kRings + 1) * columns;
  m->mVertices = new aiVector3D[m->mNumVertices];
  m->mNormals = new aiVector3D[m->mNumVertices];
  std::vector<std::vector<std::pair<unsigned, float>>> weights(kChain);
  for (unsigned r = 0; r <= kRings; ++r) {
    const float y = -1.0f + 2.0f * static_cast<float>(r) / kRings;
    const float along = static_cast<float>(r) / kRings * (kChain - 1);
    const unsigned lower = static_cast<unsigned>(along);
    const unsigned upper = std::min(lower + 1, static_cast<unsigned>(kChain - 1));
    const float share = along - static_cast<float>(lower);
    for (unsigned s = 0; s < columns; ++s) {
      const float a = 6.2831853f * static_cast<float>(s) / kSegments;
      const unsigned v = r * columns + s;
      m->mVertices[v] = aiVector3D(0.3f * std::cos(a), y, 0.3f * std::sin(a));
      m->mNormals[v] = aiVector3D(std::cos(a), 0, std::sin(a));
      weights[lower].push_back({v, upper == lower ? 1.0f : 1.0f - share});
      if (upper != lower) weights[upper].push_back({v, share});
    }
  }
  m->mNumFaces = kRings * kSegments * 2;
  m->mFaces = new aiFace[m->mNumFaces];
  unsigned f = 0;
  for (unsigned r = 0; r < kRings; ++r) {
    for (unsigned s = 0; s < kSegments; ++s) {
      const unsigned a = r * columns + s, b = a + 1, c = a + columns, d = c + 1;
      m->mFaces[f].mNumIndices = 3;
      m->mFaces[f++].mIndices = new unsigned[3]{a, c, b};
      m->mFaces[f].mNumIndices = 3;
      m->mFaces[f++].mIndices = new unsigned[3]{b, c, d};
    }
  }
  std::vector<aiBone*> bones;
  std::vector<aiNodeAnim*> channels;
  for (int b = 0; b < kChain; ++b) {
    const std::string name = "bone" + std::to_string(b);
    // Offset: the inverse of the bone's bind position (-1 + 0.2 b up the y axis).
    bones.push_back(
        Bone(name, weights[static_cast<size_t>(b)], Translation(0, 1.0f - 0.2f * static_cast<float>(b), 0)));
    const aiVector3D at(0, b == 0 ? -1.0f : 0.2f, 0);
    channels.push_back(Channel(name, {{0, at}, {30, at}},
                               {{0, aiQuaternion(aiVector3D(0, 0, 1), 0.0f)},
                                {15, aiQuaternion(aiVector3D(0, 0, 1), 0.05f)},
                                {30, aiQuaternion(aiVector3D(0, 0, 1), 0.0f)}}));
  }
  SetBones(m, bones);
  return Scene(root, {m}, {new aiMaterial()}, {Animation("sway", 30.0, 30.0, channels)}).release();
}

// A hidden window with a GL context, the renderer, a database with one outfit that switches every
// effect on, and the model read for it.
class TModelFrame {
 public:
  explicit TModelFrame(bool effects) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    m_window = SDL_CreateWindow("model bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_window) return;
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) return;
    glewInit();
    m_renderer =
        std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, 64, 64, 64, 64);
    TRect viewport;  // initialised as the player's renderer is (it then deletes released textures)
    if (!m_renderer->Init(64, 64, 64, 64, viewport)) return;
    SetGraphicsInterface(m_renderer.get());
    SetCurrentShaderProgram(-1);
    TKesObjRef hero = m_game.CreateObject(eCharacters, m_game.GetGameObject(), TGameXML::GameCharacterLinks);
    m_outfit = m_game.CreateObject(eOutfits, hero, TGameXML::CharacterOutfits);
    for (auto [field, value] : {std::pair{TGameXML::OutfitModelScaleFactor, 100},
                                {TGameXML::OutfitModelShadow, 2},
                                {TGameXML::OutfitModelShadowVisibility, 60},
                                {TGameXML::OutfitCameraAngle, 10},
                                {TGameXML::OutfitCameraHeight, 0},
                                {TGameXML::OutfitLightColor, 0xFFFFFF},
                                {TGameXML::OutfitAmbientLightColor, 0x202020},
                                {TGameXML::OutfitModelToonNuances, 4},
                                {TGameXML::OutfitModelOutlineColor, 0x000000},
                                {TGameXML::OutfitModelOutlineWidth, 14},
                                {TGameXML::OutfitModelAmbientOcclusion, 50}})
      m_outfit.SetInt(field, value, TWriteMode::kNotifyOnChange);
    m_outfit.SetFloat(TGameXML::OutfitLightPosZ, 5.0f, TWriteMode::kNotifyOnChange);
    m_outfit.SetBool(TGameXML::OutfitModelUseToonShading, effects, TWriteMode::kNotifyOnChange);
    m_outfit.SetBool(TGameXML::OutfitModelShowOutline, effects, TWriteMode::kNotifyOnChange);
    if (!effects) {
      m_outfit.SetInt(TGameXML::OutfitModelShadow, 0, TWriteMode::kNotifyOnChange);
      m_outfit.SetInt(TGameXML::OutfitModelAmbientOcclusion, 0, TWriteMode::kNotifyOnChange);
    }
    m_ready = m_model->LoadScene(L"bench/tube", MakeTube(), m_outfit.GetObject()) && m_model->Read();
    m_model->Update(0);
  }
  ~TModelFrame() {
    m_model.reset();  // its render textures go back to the renderer, which must still be there
    SetGraphicsInterface(nullptr);
    m_renderer.reset();
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
  }
  bool Ready() const { return m_ready; }
  Model& GetModel() { return *m_model; }

 private:
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> m_renderer;
  TKestruneGame m_game;
  TKesObjRef m_outfit;
  std::unique_ptr<Model> m_model = std::make_unique<Model>();
  bool m_ready = false;
};

void RunFrames(benchmark::State& state, int hitTests, bool effects = true) {
  TModelFrame frame(effects);
  if (!frame.Ready()) {
    state.SkipWithError("no GL context with the model extensions (run under Xvfb)");
    return;
  }
  Model& model = frame.GetModel();
  int ms = 0, hits = 0;
  for (auto _ : state) {
    ms += 16;
    model.Update(0);
    model.Draw(ms, 30.0, nullptr);
    for (int i = 0; i < hitTests; ++i) hits += model.IsTransparentAt(i * 10, 512, 0, 0, 1024, 1024) ? 0 : 1;
    glFinish();
  }
  // Points along the middle row that lie on the model, per frame: proof that it was drawn.
  state.counters["hits"] = hitTests > 0 ? static_cast<double>(hits) / static_cast<double>(state.iterations()) : 0;
  state.SetLabel(effects ? "5,000 triangles, 10 bones, toon, outline 7 passes, AO, projected shadow"
                         : "5,000 triangles, 10 bones, diffuse only");
}

void BM_ModelFrameEveryEffect(benchmark::State& state) { RunFrames(state, 0); }
BENCHMARK(BM_ModelFrameEveryEffect)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(40));

// 100 hit tests per frame: the first reads the frame's alpha back, the others look it up.
void BM_ModelFrameWithHundredHitTests(benchmark::State& state) { RunFrames(state, 100); }
BENCHMARK(BM_ModelFrameWithHundredHitTests)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(40));

// For comparison: the same model with every effect off (main pass and resolve only).
void BM_ModelFrameNoEffects(benchmark::State& state) { RunFrames(state, 0, false); }
BENCHMARK(BM_ModelFrameNoEffects)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(40));

}  // namespace
