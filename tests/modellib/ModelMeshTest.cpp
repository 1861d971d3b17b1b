// Converting scene meshes into the drawing arrays: skipped meshes and their messages, one place
// per scene index, texture coordinates, colours from vertices or materials, bone weights.
#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "modellib/ModelMesh.h"
#include "tests/modellib/SceneBuilder.h"

using namespace scene_builder;

namespace {

// Passing null leaves the material without a diffuse key, which makes the converter fall back to
// grey.
aiMaterial* Material(const aiColor3D* diffuse) {
  auto* m = new aiMaterial();
  if (diffuse) m->AddProperty(diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
  return m;
}

}  // namespace

TEST(ModelMeshTest, MeshWithoutNormalsKeepsAnEmptyPlaceBesideTheGoodMesh) {
  // Mesh(3, false) has no normals; the second mesh's six vertices make two triangles, indexed in
  // order.
  auto scene = Scene(Node("root"), {Mesh(3, false), Mesh(6)});
  std::vector<std::unique_ptr<ModelMesh>> meshes;
  // Collects the warnings written during the conversion so the test can count and search them.
  TLogCapture log;
  ASSERT_TRUE(ConvertSceneMeshes(*scene, L"models/hero.obj", meshes));
  ASSERT_EQ(meshes.size(), 2u);  // drawing addresses meshes by scene index
  EXPECT_EQ(meshes[0], nullptr);
  ASSERT_NE(meshes[1], nullptr);
  EXPECT_EQ(meshes[1]->vertexCount, 6);
  EXPECT_EQ(meshes[1]->faceCount, 2);
  EXPECT_EQ(meshes[1]->indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(log.Count(kLogWarning), 1u) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogWarning, "Mesh 0 of model \"models/hero.obj\" has no normals and is not loaded."))
      << log.Dump();
}

TEST(ModelMeshTest, SkippedMeshesAndTheirMessages) {
  // Removing the face and vertex arrays by hand gives one mesh without faces and one without
  // vertices, next to a mesh with no vertices at all.
  aiMesh* noFaces = Mesh(3);
  delete[] noFaces->mFaces;
  noFaces->mFaces = nullptr;
  aiMesh* noVertices = Mesh(3);
  delete[] noVertices->mVertices;
  noVertices->mVertices = nullptr;
  aiMesh* empty = Mesh(0);
  auto scene = Scene(Node("root"), {noFaces, noVertices, empty});
  std::vector<std::unique_ptr<ModelMesh>> meshes;
  TLogCapture log;
  ASSERT_TRUE(ConvertSceneMeshes(*scene, L"m.dae", meshes));
  ASSERT_EQ(meshes.size(), 3u);
  for (const auto& m : meshes) EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(log.Contains(kLogWarning, "Mesh 0 of model \"m.dae\" has no polygon faces and is not loaded."));
  EXPECT_TRUE(log.Contains(kLogWarning, "Mesh 1 of model \"m.dae\" has no vertices and is not loaded."));
  EXPECT_EQ(log.Count(kLogWarning), 2u) << log.Dump();  // the empty mesh goes silently
}

TEST(ModelMeshTest, TextureCoordinatesTakeOneMinusTheAbsoluteV) {
  aiMesh* mesh = Mesh(3);
  mesh->mNumUVComponents[0] = 2;
  // V is stored as 1 - |v|: -0.75 and 0.75 both give 0.25, and 0 gives 1.
  mesh->mTextureCoords[0] = new aiVector3D[3]{{0.25f, -0.75f, 0}, {0.25f, 0.75f, 0}, {1.0f, 0.0f, 0}};
  auto scene = Scene(Node("root"), {mesh, Mesh(3)});
  std::vector<std::unique_ptr<ModelMesh>> meshes;
  ASSERT_TRUE(ConvertSceneMeshes(*scene, L"m", meshes));
  EXPECT_EQ(meshes[0]->texCoords, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 1.0f, 1.0f}));
  EXPECT_EQ(meshes[1]->texCoords, std::vector<float>(6, 0.0f));  // no coordinate set: (0, 0)
  // Positions carry four numbers per vertex with w = 1; normals carry three.
  EXPECT_EQ(meshes[0]->positions, (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1}));
  EXPECT_EQ(meshes[0]->normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
}

TEST(ModelMeshTest, ColoursComeFromTheVerticesOrTheMaterialsDiffuse) {
  const aiColor3D blue(0.1f, 0.2f, 0.9f);
  // The third argument of Mesh is the material index.
  aiMesh* coloured = Mesh(3, true, 1);
  coloured->mColors[0] = new aiColor4D[3]{{1, 0, 0, 0.5f}, {0, 1, 0, 1}, {0, 0, 1, 0}};
  auto scene = Scene(Node("root"), {coloured, Mesh(3, true, 0), Mesh(3, true, 1), Mesh(3, true, 7)},
                     {Material(nullptr), Material(&blue)});
  std::vector<std::unique_ptr<ModelMesh>> meshes;
  ASSERT_TRUE(ConvertSceneMeshes(*scene, L"m", meshes));
  // Vertex colours are copied as given, alpha included.
  EXPECT_EQ(meshes[0]->colours, (std::vector<float>{1, 0, 0, 0.5f, 0, 1, 0, 1, 0, 0, 1, 0}));
  const std::vector<float> grey{0.5f, 0.5f, 0.5f, 1.0f};
  // A material's diffuse colour gets alpha 1.
  const std::vector<float> blue4{0.1f, 0.2f, 0.9f, 1.0f};
  struct Case {
    int mesh;
    std::vector<float> colour;
  } cases[] = {{1, grey}, {2, blue4}, {3, grey}};  // no diffuse key; diffuse; material index past the list
  for (const Case& c : cases) {
    for (int v = 0; v < 3; ++v)
      EXPECT_EQ(
          std::vector<float>(meshes[c.mesh]->colours.begin() + v * 4, meshes[c.mesh]->colours.begin() + v * 4 + 4),
          c.colour)
          << "mesh " << c.mesh << " vertex " << v;
  }
  EXPECT_EQ(meshes[2]->materialIndex, 1);
}

// Each vertex has four weight slots, filled in bone order. Vertex 0 takes a to d, vertex 1 takes
// only a in slot 0, and vertex 2 keeps zeros.
TEST(ModelMeshTest, UpToFourBoneWeightsPerVertexInBoneOrder) {
  aiMesh* mesh = Mesh(3);
  SetBones(mesh,
           {Bone("a", {{0, 0.1f}, {1, 1.0f}}), Bone("b", {{0, 0.2f}}), Bone("c", {{0, 0.3f}}), Bone("d", {{0, 0.4f}})});
  auto scene = Scene(Node("root"), {mesh});
  std::vector<std::unique_ptr<ModelMesh>> meshes;
  ASSERT_TRUE(ConvertSceneMeshes(*scene, L"m", meshes));
  const ModelMesh& m = *meshes[0];
  EXPECT_EQ(m.boneCount, 4);
  EXPECT_EQ(m.boneWeights, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 1.0f, 0, 0, 0, 0, 0, 0, 0}));
  // Bone indices are stored as floats, with unused slots at index 0.
  EXPECT_EQ(m.boneIndices, (std::vector<float>{0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A fifth weight on vertex 2 fails the whole model, so the output vector ends up empty even though
// mesh 0 converted.
TEST(ModelMeshTest, FiveBoneWeightsOnOneVertexStopTheRead) {
  aiMesh* mesh = Mesh(3);
  SetBones(mesh, {Bone("a", {{2, 0.2f}}), Bone("b", {{2, 0.2f}}), Bone("c", {{2, 0.2f}}), Bone("d", {{2, 0.2f}}),
                  Bone("e", {{2, 0.2f}})});
  auto scene = Scene(Node("root"), {Mesh(3), mesh});
  std::vector<std::unique_ptr<ModelMesh>> meshes;
  TLogCapture log;
  EXPECT_FALSE(ConvertSceneMeshes(*scene, L"rig.dae", meshes));
  EXPECT_TRUE(meshes.empty());
  EXPECT_TRUE(log.Contains(kLogWarning, "Model \"rig.dae\" has invalid bone weights and is not loaded."));
}
