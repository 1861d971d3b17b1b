// A model GL test with a game database and one outfit whose 3D-model fields the model reads every
// frame, and helpers to load a model fixture for it and read its picture back.
#pragma once

#include <string>
#include <vector>

#include "baselib/StringConv.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "modellib/Model.h"
#include "modellib/ModelGraphics.h"
#include "tests/modellib/gl/ModelGLFixture.h"
#include "tests/support/TestUtil.h"

inline std::wstring ModelFixture(const std::string& name) { return FromUtf8(TestDataPath("models/" + name)); }

class ModelOutfitTest : public ModelGLTest {
 protected:
  void SetUp() override {
    ModelGLTest::SetUp();
    TKesObjRef root = game.GetGameObject();
    TKesObjRef hero = game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks);
    outfit = game.CreateObject(eOutfits, hero, TGameXML::CharacterOutfits);
    // Everything off; a white light in front of the model, no ambient light.
    Set(TGameXML::OutfitModelScaleFactor, 100);
    Set(TGameXML::OutfitModelShadow, 0);
    Set(TGameXML::OutfitModelShadowVisibility, 50);
    Set(TGameXML::OutfitCameraAngle, 0);
    Set(TGameXML::OutfitCameraHeight, 0);
    outfit.SetFloat(TGameXML::OutfitLightPosX, 0.0f, TWriteMode::kNotifyOnChange);
    outfit.SetFloat(TGameXML::OutfitLightPosY, 0.0f, TWriteMode::kNotifyOnChange);
    outfit.SetFloat(TGameXML::OutfitLightPosZ, 5.0f, TWriteMode::kNotifyOnChange);
    Set(TGameXML::OutfitLightColor, 0xFFFFFF);
    Set(TGameXML::OutfitAmbientLightColor, 0x000000);
    outfit.SetBool(TGameXML::OutfitModelUseToonShading, false, TWriteMode::kNotifyOnChange);
    Set(TGameXML::OutfitModelToonNuances, 4);
    outfit.SetBool(TGameXML::OutfitModelShowOutline, false, TWriteMode::kNotifyOnChange);
    Set(TGameXML::OutfitModelOutlineColor, 0x00FF00);
    Set(TGameXML::OutfitModelOutlineWidth, 10);
    Set(TGameXML::OutfitModelAmbientOcclusion, 0);
  }

  void TearDown() override {
    SetModelGraphics(nullptr);
    outfit.Reset();
    ModelGLTest::TearDown();
  }

  void Set(TFieldId field, int value) {
    ASSERT_TRUE(outfit.SetInt(field, value, TWriteMode::kNotifyOnChange)) << field;
  }
  void SetBool(TFieldId field, bool value) {
    ASSERT_TRUE(outfit.SetBool(field, value, TWriteMode::kNotifyOnChange)) << field;
  }

  // Loads and reads the fixture for the outfit, then updates once more so that the camera's view
  // is set (a new camera keeps the identity view until its second update).
  void LoadModel(Model& model, const std::string& name = "cube.obj", int direction = 0) {
    ASSERT_TRUE(model.Load(ModelFixture(name), outfit.GetObject()));
    ASSERT_TRUE(model.Read());
    model.Update(direction);
  }

  // The model picture's RGBA bytes, rows from the first texel row.
  std::vector<uint8_t> Picture(const Model& model) {
    std::vector<uint8_t> out(static_cast<size_t>(kModelTargetSize) * kModelTargetSize * 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(model.GetModelTexture()));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  }
  static std::vector<int> Texel(const std::vector<uint8_t>& picture, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kModelTargetSize + static_cast<size_t>(x)) * 4;
    return {picture[at], picture[at + 1], picture[at + 2], picture[at + 3]};
  }

  TKestruneGame game;
  TKesObjRef outfit;
};
