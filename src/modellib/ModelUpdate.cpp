// Model::Update: the per-frame settings that a model takes from its outfit or object (model
// matrix, camera, light, shadow, toon ramp, outline, ambient occlusion) and the programs and
// render targets that exist exactly while their effect is switched on.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <random>

#include "baselib/Log.h"
#include "baselib/Random.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PictureIO.h"
#include "kstables/GameIds.h"
#include "modellib/Model.h"
#include "modellib/ModelCamera.h"
#include "modellib/ModelFrameBuffers.h"
#include "modellib/ModelGraphics.h"
#include "modellib/ModelLight.h"
#include "modellib/ModelShaders.h"
#include "modellib/Shader.h"

namespace {

constexpr int kToonRampTexels = 128;

// The renderer remembers the texture it bound last; after the model bound textures of its own (and
// 0 at the end) it must bind again.
void ForgetRendererTexture() {
  if (auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface())) renderer->SetBoundTexture(-1);
}

// 0xBBGGRR, red in the low byte, as (r, g, b, 1).
glm::vec4 Colour(int value) {
  const auto v = static_cast<uint32_t>(value);
  return {static_cast<float>(v & 0xFFu) / 255.0f, static_cast<float>((v >> 8) & 0xFFu) / 255.0f,
          static_cast<float>((v >> 16) & 0xFFu) / 255.0f, 1.0f};
}

}  // namespace

Shader* Model::GetProgram(TModelProgram program) const {
  switch (program) {
    case TModelProgram::Diffuse:
      return m_pDiffuseShader;
    case TModelProgram::Toon:
      return m_pToonShader;
    case TModelProgram::BlobShadow:
      return m_pBlobShadowShader;
    case TModelProgram::ProjectionShadow:
      return m_pProjectionShadowShader;
    case TModelProgram::GeometryOnly:
      return m_pGeometryOnlyShader;
    case TModelProgram::Normal:
      return m_pNormalShader;
    case TModelProgram::EdgeDetection:
      return m_pEdgeDetectionShader;
    case TModelProgram::Blur:
      return m_pBlurShader;
    case TModelProgram::HorizontalBlur:
      return m_pHorizontalBlurShader;
    case TModelProgram::VerticalBlur:
      return m_pVerticalBlurShader;
    case TModelProgram::Dilation:
      return m_pDilationShader;
    case TModelProgram::AmbientOcclusion:
      return m_pAmbientOcclusionShader;
  }
  return nullptr;
}

bool Model::CreateProgram(Shader*& member, TModelProgram program) {
  member = CreateModelShader(program);
  ++m_setupGeneration;
  if (member && member->IsValid()) return true;
  KES_LOG_WARNING("Error creating shader %s for model \"%s\".", ModelProgramName(program), m_path);
  return false;
}

void Model::DeleteProgram(Shader*& member) {
  if (member) ++m_setupGeneration;
  delete member;
  member = nullptr;
}

bool Model::CreateTargetPicture(TPictureIO*& picture, int& texture) {
  if (!picture) picture = new TPictureIO();
  if (texture == -1) {
    texture = GetModelGraphics().CreateRenderTexture(*picture, kModelTargetSize, kModelTargetSize, 4, false);
    ++m_setupGeneration;
  }
  return texture != -1;
}

void Model::Update(int direction) {
  if (!m_extensionsSupported) return;
  if (!m_read) {
    KES_LOG_MESSAGE("Update error: The model \"%s\" has not yet been read.", m_path);
    return;
  }
  const TKesObjRef& data = m_dataObject;

  // Rotation and scale. A scale of 0 would divide the shadow quad by zero: it counts as 1 like a
  // negative one.
  m_rotation = static_cast<float>(direction) + 90.0f;
  m_scaleFactor = static_cast<float>(data.GetInt(TGameXML::OutfitModelScaleFactor)) / 100.0f;
  if (m_scaleFactor <= 0.0f) m_scaleFactor = 1.0f;
  const float s = m_scaleFactor;

  // Size and model matrix: translate, rotate, scale by s, then normalise with y flipped.
  const float sx = std::sqrt(m_boundingMin[0] * m_boundingMin[0] + m_boundingMax[0] * m_boundingMax[0]);
  const float sy = std::sqrt(m_boundingMin[1] * m_boundingMin[1] + m_boundingMax[1] * m_boundingMax[1]);
  const float sz = std::sqrt(m_boundingMin[2] * m_boundingMin[2] + m_boundingMax[2] * m_boundingMax[2]);
  const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
  const float n = length > 0.0f ? 1.0f / length : 1.0f;
  glm::mat4 m(1.0f);
  m = glm::scale(m, glm::vec3(n, -n, n));
  m = glm::scale(m, glm::vec3(s, s, s));
  m = glm::rotate(m, glm::radians(m_rotation), glm::vec3(0.0f, 1.0f, 0.0f));
  m = glm::translate(m, glm::vec3(0.0f, -0.5f * s * sy, 0.0f));
  m_modelMatrix = m;

  SetModelShadowQuadHalfSize(std::min(sx, sz) / (2.0f * s));

  // Shadow.
  const int shadow = data.GetInt(TGameXML::OutfitModelShadow);
  m_shadowType = (shadow == 1 || shadow == 2) ? shadow : 0;
  m_shadowVisibility = std::abs(static_cast<float>(data.GetInt(TGameXML::OutfitModelShadowVisibility)) / 100.0f);
  // Each program is checked when it is made. One that is not valid ends this update and is kept, so
  // that it is neither made nor reported again while its effect stays on; the programs after it in
  // its effect are not made.
  if (m_shadowType == 1) {
    if (!m_pBlobShadowShader && !CreateProgram(m_pBlobShadowShader, TModelProgram::BlobShadow)) return;
  } else {
    DeleteProgram(m_pBlobShadowShader);
  }
  if (m_shadowType == 2) {
    if (!m_pProjectionShadowShader) {
      if (!CreateProgram(m_pProjectionShadowShader, TModelProgram::ProjectionShadow)) return;
      if (!CreateProgram(m_pGeometryOnlyShader, TModelProgram::GeometryOnly)) return;
    }
  } else if (m_pProjectionShadowShader) {
    DeleteProgram(m_pProjectionShadowShader);
    DeleteProgram(m_pGeometryOnlyShader);
  }

  // Camera.
  const int angle = data.GetInt(TGameXML::OutfitCameraAngle);
  const int height = data.GetInt(TGameXML::OutfitCameraHeight);
  if (angle < -90 || angle > 90)
    KES_LOG_WARNING(
        "The value for VOutfitCameraAngle is out of the valid range [-90, 90]. The model might not be visible.");
  if (height < -100 || height > 100)
    KES_LOG_WARNING(
        "The value for VOutfitCameraHeight is out of the valid range [-100, 100]. The model might not be visible.");
  if (!m_camera) {
    m_camera = new ModelCamera(0.0f, static_cast<float>(angle));
  } else {
    m_camera->SetAngle(static_cast<float>(angle));
    m_camera->UpdateView();
  }
  m_camera->SetHeight(-static_cast<float>(height) / 100.0f * s * sy * 0.5f);
  // A change reaches the view matrix only at the next update: the bounds are computed again then,
  // so that they follow the view the model is drawn with.
  const bool cameraChanged = m_camera->TakeChanged();
  if (cameraChanged || m_cameraChangedBefore) ComputeScreenBounds();
  m_cameraChangedBefore = cameraChanged;

  // Light.
  const float lx = data.GetFloat(TGameXML::OutfitLightPosX);
  const float ly = data.GetFloat(TGameXML::OutfitLightPosY);
  const float lz = data.GetFloat(TGameXML::OutfitLightPosZ);
  const glm::vec4 diffuse = Colour(data.GetInt(TGameXML::OutfitLightColor));
  const glm::vec4 ambient = Colour(data.GetInt(TGameXML::OutfitAmbientLightColor));
  if (!m_light) {
    m_light = new ModelLight(lx, ly, lz, ambient.r, ambient.g, ambient.b, ambient.a, diffuse.r, diffuse.g, diffuse.b,
                             diffuse.a);
  } else {
    m_light->SetPosition(lx, ly, lz);
    m_light->SetDiffuse(diffuse.r, diffuse.g, diffuse.b, diffuse.a);
    m_light->SetAmbient(ambient.r, ambient.g, ambient.b, ambient.a);
  }

  // Toon shading.
  m_toonShading = data.GetBool(TGameXML::OutfitModelUseToonShading);
  SetToonNuances(data.GetInt(TGameXML::OutfitModelToonNuances));
  if (m_toonShading) {
    if (!m_pToonShader && !CreateProgram(m_pToonShader, TModelProgram::Toon)) return;
  } else {
    DeleteProgram(m_pToonShader);
  }

  // Outline.
  m_outline = data.GetBool(TGameXML::OutfitModelShowOutline);
  const glm::vec4 contour = Colour(data.GetInt(TGameXML::OutfitModelOutlineColor));
  m_contourColour = {contour.r, contour.g, contour.b, contour.a};
  int width = data.GetInt(TGameXML::OutfitModelOutlineWidth);
  if (width <= 0) width = 1;
  if (width > 100) width = 100;
  if (width >= 11) {
    m_outlinePasses = (width - 10) / 2 + 5;
    m_outlineThreshold = 0.07f;
  } else {
    m_outlinePasses = 5;
    m_outlineThreshold = 2.0f - static_cast<float>(width) * 1.93f / 10.0f;
  }
  if (m_outline) {
    if (!m_pEdgeDetectionShader) {
      if (!CreateProgram(m_pEdgeDetectionShader, TModelProgram::EdgeDetection)) return;
      if (!CreateProgram(m_pBlurShader, TModelProgram::Blur)) return;
      if (!CreateProgram(m_pDilationShader, TModelProgram::Dilation)) return;
    }
  } else if (m_pEdgeDetectionShader) {
    DeleteProgram(m_pEdgeDetectionShader);
    DeleteProgram(m_pBlurShader);
    DeleteProgram(m_pDilationShader);
  }

  // Ambient occlusion.
  const double x = static_cast<double>(data.GetInt(TGameXML::OutfitModelAmbientOcclusion)) / 100.0;
  m_ambientOcclusion = x > 0.0;
  m_ambientOcclusionStrength = m_ambientOcclusion ? (x > 1.0 ? 500.0f : static_cast<float>(x * 500.0)) : 0.0f;
  if (m_ambientOcclusion) {
    if (!m_pAmbientOcclusionShader) {
      if (!CreateProgram(m_pAmbientOcclusionShader, TModelProgram::AmbientOcclusion)) return;
      if (!CreateProgram(m_pHorizontalBlurShader, TModelProgram::HorizontalBlur)) return;
      if (!CreateProgram(m_pVerticalBlurShader, TModelProgram::VerticalBlur)) return;
      CreateRandomNormalTexture();
    } else if (m_randomVectorTexture == -1 && m_pVerticalBlurShader && m_pVerticalBlurShader->IsValid()) {
      // A random vector texture that could not be made is tried again while the effect can draw.
      CreateRandomNormalTexture();
    }
  } else if (m_pAmbientOcclusionShader) {
    DeleteProgram(m_pAmbientOcclusionShader);
    DeleteProgram(m_pHorizontalBlurShader);
    DeleteProgram(m_pVerticalBlurShader);
    DeletePicture(m_randomVectorPicture, m_randomVectorTexture);
  }

  // Secondary target.
  UpdateSecondaryTarget(m_ambientOcclusion || m_outline || m_shadowType == 2);

  // Normal pass. The ping-pong texture is made whenever a pass needs it, also when the outline
  // grows past 5 passes after the normal program exists.
  const bool normalPass = m_ambientOcclusion || m_outline;
  if (normalPass) {
    if ((m_ambientOcclusion || m_outlinePasses > 5) && m_pingPongTexture == -1)
      CreateTargetPicture(m_pingPongPicture, m_pingPongTexture);
    if (!m_pNormalShader) {
      CreateTargetPicture(m_normalPicture, m_normalTexture);
      if (!CreateProgram(m_pNormalShader, TModelProgram::Normal)) return;
    }
  } else if (m_pNormalShader) {
    DeletePicture(m_pingPongPicture, m_pingPongTexture);
    DeletePicture(m_normalPicture, m_normalTexture);
    DeleteProgram(m_pNormalShader);
  }
}

void Model::UpdateSecondaryTarget(bool needed) {
  const TModelFrameBufferProcs& procs = GetModelFrameBufferProcs();
  if (needed && !m_colourPicture) {
    GLint saved = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &saved);
    CreateTargetPicture(m_colourPicture, m_colourTexture);
    if (!m_depthPicture) m_depthPicture = new TPictureIO();
    if (m_depthTexture == -1) {
      m_depthTexture = GetModelGraphics().CreateDepthRenderTexture(*m_depthPicture, kModelTargetSize, kModelTargetSize);
      ++m_setupGeneration;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ForgetRendererTexture();
    if (procs.Complete()) {
      procs.genFramebuffers(1, &m_secondaryFrameBuffer);
      procs.bindFramebuffer(GL_FRAMEBUFFER_EXT, m_secondaryFrameBuffer);
      if (m_colourTexture != -1)
        procs.framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                   static_cast<GLuint>(m_colourTexture), 0);
      if (m_depthTexture != -1)
        procs.framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                   static_cast<GLuint>(m_depthTexture), 0);
      // The renderer may be in the middle of a frame on a target of its own.
      procs.bindFramebuffer(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(saved));
    }
  } else if (!needed && m_colourPicture) {
    DeletePicture(m_colourPicture, m_colourTexture);
    DeletePicture(m_depthPicture, m_depthTexture);
    if (m_secondaryFrameBuffer != 0 && procs.deleteFramebuffers) procs.deleteFramebuffers(1, &m_secondaryFrameBuffer);
    m_secondaryFrameBuffer = 0;
  }
}

void Model::SetToonNuances(int count) {
  // The ramp is built once even for the initial count, so that toon shading always has one.
  if (count == m_toonNuances && m_toonRampTexture != 0) return;
  m_toonNuances = count;
  ++m_setupGeneration;
  std::array<float, kToonRampTexels * 3> texels;
  texels.fill(1.0f);
  const int band = count < 0 ? 64 : (count > 64 ? 0 : static_cast<int>(64.0 / count));
  if (count > 0 && band > 0) {
    for (int i = 0; i < count; ++i) {
      // A single band would be 0 / 0: it is fully lit.
      const float v = count == 1 ? 1.0f : static_cast<float>(i) / static_cast<float>(count - 1);
      for (int t = i * band; t < i * band + band && t < kToonRampTexels; ++t)
        texels[t * 3] = texels[t * 3 + 1] = texels[t * 3 + 2] = v;
    }
  }
  if (m_toonRampTexture != 0) glDeleteTextures(1, &m_toonRampTexture);
  m_toonRampTexture = 0;
  glGenTextures(1, &m_toonRampTexture);
  glBindTexture(GL_TEXTURE_1D, m_toonRampTexture);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Clamped: a surface that faces the light exactly samples at 1.0, which repeating would wrap to
  // the darkest band.
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, kToonRampTexels, 0, GL_RGB, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_1D, 0);
  ForgetRendererTexture();
}

void Model::CreateRandomNormalTexture() {
  ++m_setupGeneration;
  // Seeded from the program's one random source, so that a seeded run (KES_TEST_SEED) draws the
  // same texture every time.
  std::mt19937 generator(static_cast<uint32_t>(NextRandom()));
  std::uniform_int_distribution<int> draw(0, 32767);
  const size_t texels = static_cast<size_t>(kModelTargetSize) * kModelTargetSize;
  std::vector<uint8_t> bytes(texels * 4);
  for (size_t t = 0; t < texels; ++t) {
    float v[4];
    for (float& c : v) c = static_cast<float>(draw(generator)) / 32767.0f;
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    for (int c = 0; c < 4; ++c)
      bytes[t * 4 + static_cast<size_t>(c)] = length > 0.0f ? static_cast<uint8_t>(v[c] / length * 255.0f) : 0;
  }
  DeletePicture(m_randomVectorPicture, m_randomVectorTexture);
  if (!CreateTargetPicture(m_randomVectorPicture, m_randomVectorTexture)) return;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_randomVectorTexture));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kModelTargetSize, kModelTargetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               bytes.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  ForgetRendererTexture();
}

void Model::ComputeScreenBounds() {
  m_screenBounds = {1.0f, 0.0f, 0.0f, 1.0f};
  if (!m_camera) return;
  const glm::mat4 mvp = m_camera->GetProjection() * m_camera->GetView() * m_modelMatrix;
  for (const auto& mesh : m_meshes) {
    if (!mesh) continue;
    for (int v = 0; v < mesh->vertexCount; ++v) {
      const float* p = &mesh->positions[static_cast<size_t>(v) * 4];
      const glm::vec4 c = mvp * glm::vec4(p[0], p[1], p[2], p[3]);
      const float x = (c.x / c.w + 1.0f) * 0.5f;
      const float y = (c.y / c.w + 1.0f) * 0.5f;
      m_screenBounds[0] = std::min(m_screenBounds[0], x);
      m_screenBounds[1] = std::max(m_screenBounds[1], y);
      m_screenBounds[2] = std::max(m_screenBounds[2], x);
      m_screenBounds[3] = std::min(m_screenBounds[3], y);
    }
  }
}
