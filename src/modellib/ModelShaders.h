// The GLSL 1.20 texts of the 3D model renderer (three vertex texts, twelve fragment texts) and the
// twelve programs built from them, named by the model member that holds each.
#pragma once

class Shader;

namespace ModelShaderText {
extern const char* const kModelVertex;
extern const char* const kShadowQuadVertex;
extern const char* const kScreenQuadVertex;
extern const char* const kDiffuseFragment;
extern const char* const kToonFragment;
extern const char* const kSolidRedFragment;
extern const char* const kNormalFragment;
extern const char* const kBlobShadowFragment;
extern const char* const kProjectionShadowFragment;
extern const char* const kBlurFragment;
extern const char* const kHorizontalBlurFragment;
extern const char* const kVerticalBlurFragment;
extern const char* const kAmbientOcclusionFragment;
extern const char* const kEdgeDetectionFragment;
extern const char* const kDilationFragment;
}  // namespace ModelShaderText

enum class TModelProgram {
  Diffuse,
  Toon,
  BlobShadow,
  ProjectionShadow,
  GeometryOnly,
  Normal,
  EdgeDetection,
  Blur,
  HorizontalBlur,
  VerticalBlur,
  Dilation,
  AmbientOcclusion,
};
constexpr int kModelProgramCount = 12;

// The member name of the program ("m_pDiffuseShader", ...), as the model's messages name it.
const char* ModelProgramName(TModelProgram program);
// Compiles and links the program (the caller owns it; it may be invalid).
Shader* CreateModelShader(TModelProgram program);
// For tests: the program is built with this fragment text instead of its own (null: its own again).
void ModelUseFragmentTextForTests(TModelProgram program, const char* fragment);
