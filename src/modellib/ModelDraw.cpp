// Model::Draw: the render passes of one frame into the model picture (main pass, shadow, ambient
// occlusion, outline, resolve), the GL state the drawing leaves behind, and the screen queries.
// Every draw call enables exactly the attribute arrays it sets, so that no pass reads an array
// left over from another mesh or pass.
#include <GL/glew.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <utility>

#include "baselib/Log.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/Shader.h"
#include "modellib/Model.h"
#include "modellib/ModelAnimator.h"
#include "modellib/ModelCamera.h"
#include "modellib/ModelFrameBuffers.h"
#include "modellib/ModelLight.h"
#include "modellib/ModelShaders.h"
#include "modellib/Shader.h"

namespace {

// Four clip-space corners (x, y, z, w) from the bottom left, counter-clockwise, covering the whole
// viewport.
const float kQuadCorners[16] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
// Texture coordinates matching the corners, so coordinate (0, 0) sits at the bottom left.
const float kQuadTexCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
// Two counter-clockwise triangles over the four corners.
const GLuint kQuadIndices[6] = {1, 2, 0, 2, 3, 0};
// The length of the boneMatrices uniform array: DrawNode fills this many matrices, and
// ComputeRenderRect treats a larger bone index as an unknown pose.
constexpr int kMaxBones = 60;
// Attribute locations the model's passes may use; llvmpipe and every GL 2.0 driver have 16.
constexpr int kMaxArrays = 16;

// The shadow quad shared by every model, four floats per corner; SetModelShadowQuadHalfSize writes
// it.
std::array<float, 16> g_shadowQuad{};

// A box of target texels, x1 and y1 exclusive; empty when x0 >= x1 or y0 >= y1.
struct TTexelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  // Full when the box covers the whole target; boxes reaching beyond the edges count as full.
  bool Full() const { return x0 <= 0 && y0 <= 0 && x1 >= kModelTargetSize && y1 >= kModelTargetSize; }
};

TTexelBox Clamped(TTexelBox b) {
  b.x0 = std::clamp(b.x0, 0, kModelTargetSize);
  b.y0 = std::clamp(b.y0, 0, kModelTargetSize);
  b.x1 = std::clamp(b.x1, 0, kModelTargetSize);
  b.y1 = std::clamp(b.y1, 0, kModelTargetSize);
  return b;
}

TTexelBox Union(const TTexelBox& a, const TTexelBox& b) {
  // An empty box adds nothing, so the other one is returned as it is.
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

TTexelBox Box(const TRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }
TRect RectOf(const TTexelBox& b) { return b.Empty() ? TRect{} : TRect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0}; }

// Widens the box by the point (x, y) of clip space; false when the point lies at or behind the
// camera's plane, where the projection gives no bound.
bool Widen(TTexelBox& box, bool& any, const glm::vec4& clip) {
  // The negated comparison also rejects a NaN w.
  if (!(clip.w > 1e-6f)) return false;
  // Normalised x from -1 to 1 maps to 0 to kModelTargetSize texels; x / w = 0 lands at half the
  // size.
  const float x = (clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(kModelTargetSize);
  const float y = (clip.y / clip.w + 1.0f) * 0.5f * static_cast<float>(kModelTargetSize);
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  // Far outside the target the integer box would overflow; the clamp makes it the target's edge.
  const auto texel = [](float v, bool up) {
    const float limit = 4.0f * static_cast<float>(kModelTargetSize);
    v = std::clamp(v, -limit, limit);
    // Rounding the low corner down and the high one up makes the box cover every texel the point
    // touches: a point at 10.3 gives 10 to 11.
    return static_cast<int>(up ? std::ceil(v) : std::floor(v));
  };
  const int x0 = texel(x, false), y0 = texel(y, false), x1 = texel(x, true), y1 = texel(y, true);
  if (!any) {
    box = {x0, y0, x1, y1};
    any = true;
  } else {
    box = {std::min(box.x0, x0), std::min(box.y0, y0), std::max(box.x1, x1), std::max(box.y1, y1)};
  }
  return true;
}

// Copies level k - 1 of the bound texture into level k: the bilinear sample at the centre of
// each 2 x 2 block is their mean, as the mipmap generation makes it.
const char* const kMipmapFragment = R"(#version 120
uniform sampler2D texture;
varying vec2 outTexCoord;
void main() {
  gl_FragColor = texture2D(texture, outTexCoord);
}
)";

const TModelFrameBufferProcs& Procs() { return GetModelFrameBufferProcs(); }

bool Usable(const Shader* program) { return program && program->IsValid(); }

void Uniform1i(Shader& s, const char* name, int value) {
  const int location = s.GetUniformLocation(name);
  // A uniform the program lacks (location -1) is skipped, so one helper serves programs with
  // different uniforms.
  if (location >= 0) glUniform1i(location, value);
}
void Uniform1f(Shader& s, const char* name, float value) {
  const int location = s.GetUniformLocation(name);
  if (location >= 0) glUniform1f(location, value);
}
void Uniform3fv(Shader& s, const char* name, const float* value) {
  const int location = s.GetUniformLocation(name);
  if (location >= 0) glUniform3fv(location, 1, value);
}
void Uniform4fv(Shader& s, const char* name, const float* value) {
  const int location = s.GetUniformLocation(name);
  if (location >= 0) glUniform4fv(location, 1, value);
}
// count matrices are read from consecutive floats, 16 per matrix.
void UniformMatrix(Shader& s, const char* name, const float* value, int count = 1) {
  const int location = s.GetUniformLocation(name);
  if (location >= 0) glUniformMatrix4fv(location, count, GL_FALSE, value);
}

// The attribute arrays of one draw call: exactly these are enabled when it draws.
class TArrays {
 public:
  // enabled is the model's mask of enabled arrays, shared across draw calls, so that Apply changes
  // only what differs from the previous call.
  TArrays(Shader& program, unsigned& enabled) : m_program(program), m_enabled(enabled) {}
  // Sets the array when the program has the attribute; false when it does not.
  bool Set(const char* name, int size, const float* data) {
    const int location = m_program.GetAttribLocation(name);
    // Locations at or above kMaxArrays do not fit the mask and are refused, as is null data.
    if (location < 0 || location >= kMaxArrays || !data) return false;
    glVertexAttribPointer(static_cast<GLuint>(location), size, GL_FLOAT, GL_FALSE, 0, data);
    m_wanted |= 1u << location;
    return true;
  }
  void Apply() {
    for (int i = 0; i < kMaxArrays; ++i) {
      const unsigned bit = 1u << i;
      // Arrays this call wants are enabled and arrays left from the previous call are disabled;
      // arrays in both stay untouched.
      if ((m_wanted & bit) && !(m_enabled & bit)) glEnableVertexAttribArray(static_cast<GLuint>(i));
      if (!(m_wanted & bit) && (m_enabled & bit)) glDisableVertexAttribArray(static_cast<GLuint>(i));
    }
    m_enabled = m_wanted;
  }

 private:
  Shader& m_program;
  unsigned& m_enabled;
  unsigned m_wanted = 0;
};

}  // namespace

// Four corners in the y = 0 plane with w = 1, from -h to h in x and z: h = 0.5 gives a unit square
// around the origin.
void SetModelShadowQuadHalfSize(float h) { g_shadowQuad = {-h, 0, -h, 1, h, 0, -h, 1, h, 0, h, 1, -h, 0, h, 1}; }

const std::array<float, 16>& GetModelShadowQuad() { return g_shadowQuad; }

Shader* Model::MainProgram() const {
  // Toon shading needs a usable toon program and a ramp texture; otherwise the diffuse program is
  // chosen, and Draw checks whether that one is usable.
  if (m_toonShading && Usable(m_pToonShader) && m_toonRampTexture != 0) return m_pToonShader;
  return m_pDiffuseShader;
}

void Model::AttachToSecondary(int texture) {
  // Leaves the secondary framebuffer bound, with the texture as its colour attachment at level 0.
  Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_secondaryFrameBuffer);
  Procs().framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                               static_cast<GLuint>(texture), 0);
}

// Updates the pose, chooses the effects, and keeps the last picture when nothing changed;
// otherwise it clears, draws the meshes, then the shadow, occlusion and outline, resolves, updates
// the mipmaps and restores GL state.
void Model::Draw(int timeMs, double ticksPerSecond, int* frame) {
  if (!m_extensionsSupported) return;
  if (!m_read) {
    KES_LOG_MESSAGE("Draw error: The model \"%s\" has not yet been read.", m_path);
    return;
  }
  Shader* main = MainProgram();
  // Without a camera, a light, a usable main program or every framebuffer function, nothing is
  // drawn and GL state is left as it is.
  if (!m_camera || !m_light || !Usable(main) || !Procs().Complete()) return;

  if (m_animator) {
    // Updated before the view is taken, because the view includes the animator's time.
    const int number = m_animator->Update(timeMs, ticksPerSecond);
    if (frame) *frame = number;
  }

  // Which effects can run this frame: each needs its programs and targets.
  const bool secondary = m_secondaryFrameBuffer != 0 && m_colourTexture != -1 && m_depthTexture != -1;
  const bool projected =
      m_shadowType == 2 && secondary && Usable(m_pProjectionShadowShader) && Usable(m_pGeometryOnlyShader);
  const bool blob = m_shadowType == 1 && Usable(m_pBlobShadowShader);
  const bool normals =
      (m_ambientOcclusion || m_outline) && secondary && Usable(m_pNormalShader) && m_normalTexture != -1;
  const bool occlusion = m_ambientOcclusion && normals && Usable(m_pAmbientOcclusionShader) &&
                         Usable(m_pHorizontalBlurShader) && Usable(m_pVerticalBlurShader) &&
                         m_randomVectorTexture != -1 && m_pingPongTexture != -1;
  const bool outline = m_outline && normals && Usable(m_pEdgeDetectionShader) && Usable(m_pBlurShader) &&
                       Usable(m_pDilationShader) && (m_outlinePasses <= 5 || m_pingPongTexture != -1);
  m_drawToon = main == m_pToonShader;
  const bool blendFuncSet = occlusion || outline;  // their passes end on the plain alpha blend

  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // One bit per effect goes into the view, so switching an effect forces a redraw: blob shadow and
  // outline give 2 | 16 = 18.
  const unsigned effects = (projected ? 1u : 0u) | (blob ? 2u : 0u) | (normals ? 4u : 0u) | (occlusion ? 8u : 0u) |
                           (outline ? 16u : 0u) | (m_drawToon ? 32u : 0u);
  const TView view = CurrentView(effects);
  // Skipping needs a frame drawn before and every input that CurrentView records equal to the one
  // last drawn.
  if (m_frameDrawn && view == m_drawnView) {
    // Nothing the picture shows has changed: it stays, and the caller finds the GL state a
    // rendering leaves.
    for (int i = 0; i < kMaxArrays; ++i) glDisableVertexAttribArray(static_cast<GLuint>(i));
    m_enabledArrays = 0;
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // A drawn shadow leaves both faces filled, so the skipped frame leaves the same.
    if (blob || projected) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    LeaveDrawState(viewport, blendFuncSet);
    return;
  }

  // Client-side arrays and indices: no buffer object may stay bound while they are read.
  GLint savedArrayBuffer = 0, savedElementBuffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &savedArrayBuffer);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &savedElementBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Arrays another drawer left enabled point at memory of its own.
  for (int i = 0; i < kMaxArrays; ++i) glDisableVertexAttribArray(static_cast<GLuint>(i));
  m_enabledArrays = 0;

  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  // 1D texturing for the toon ramp; LeaveDrawState disables it again.
  if (m_drawToon) glEnable(GL_TEXTURE_1D);

  const glm::mat4 p = m_camera->GetProjection();
  const glm::mat4 v = m_camera->GetView();
  const glm::mat4& m = m_modelMatrix;
  // Model, then view, then projection: vertices are transformed right to left.
  const glm::mat4 mvp = p * v * m;

  if (projected) {
    const float h = m_camera->GetHeight();
    // The light sits 2 below the negated camera height on the y axis, looks at the origin with z
    // as up, and the silhouette pass renders from there with the camera's projection.
    const glm::mat4 light = glm::lookAt(glm::vec3(0.0f, -h - 2.0f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 lightMvp = p * light * m;
    m_pGeometryOnlyShader->Use();
    UniformMatrix(*m_pGeometryOnlyShader, "modelMatrix", glm::value_ptr(m));
    UniformMatrix(*m_pGeometryOnlyShader, "modelViewProjectionMatrix", glm::value_ptr(lightMvp));
  }
  if (normals) {
    m_pNormalShader->Use();
    UniformMatrix(*m_pNormalShader, "modelMatrix", glm::value_ptr(m));
    UniformMatrix(*m_pNormalShader, "modelViewProjectionMatrix", glm::value_ptr(mvp));
  }
  {
    // The light and matrix uniforms are set once here; they stay in the program for every mesh
    // that DrawNode draws.
    main->Use();
    UniformMatrix(*main, "modelMatrix", glm::value_ptr(m));
    UniformMatrix(*main, "modelViewProjectionMatrix", glm::value_ptr(mvp));
    const glm::vec3 position = m_light->GetPosition();
    const glm::vec4 ambient = m_light->GetAmbient();
    const glm::vec4 diffuse = m_light->GetDiffuse();
    Uniform3fv(*main, "lightPosition", glm::value_ptr(position));
    Uniform4fv(*main, "lightAmbientColor", glm::value_ptr(ambient));
    Uniform4fv(*main, "lightDiffuseColor", glm::value_ptr(diffuse));
    main->Unuse();
  }

  // Every pass, clear, resolve and mipmap level keeps to the part of the targets that this
  // rendering draws on and the part the rendering before drew on; everything outside holds what a
  // clear leaves there, as a rendering of the whole target would leave it. Targets made or
  // changed since then are rendered whole.
  const TRect drawn = ComputeRenderRect(blob, projected, occlusion, outline);
  // With an unchanged setup the area is this frame's drawing joined with the previous one, so the
  // old content gets cleared; after a setup change it is the whole target.
  const TTexelBox area = m_contentGeneration == m_setupGeneration
                             ? Union(Box(drawn), Box(m_contentRect))
                             : TTexelBox{0, 0, kModelTargetSize, kModelTargetSize};
  const bool scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
  GLint savedScissor[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, savedScissor);
  // A full area needs no scissor, so the test is switched off.
  if (area.Full()) {
    glDisable(GL_SCISSOR_TEST);
  } else {
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x0, area.y0, std::max(0, area.x1 - area.x0), std::max(0, area.y1 - area.y0));
  }

  GLint savedFrameBuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &savedFrameBuffer);
  Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_multisampleFrameBuffer);
  glViewport(0, 0, kModelTargetSize, kModelTargetSize);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Clears only inside the scissor, so texels outside keep the cleared state of earlier frames.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  m_drawProjected = projected;
  // Normals are drawn only when an effect reads them.
  m_drawNormals = normals && (occlusion || outline);
  // DrawNode reads m_drawProjected and m_drawNormals, so they are set first.
  if (m_scene && m_scene->mRootNode) DrawNode(m_scene->mRootNode);

  // Shadow quad.
  if (blob || projected) {
    // Bound again so the quad goes into the multisample target whatever DrawNode left bound.
    Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_multisampleFrameBuffer);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The quad may be seen from either side, so culling is off while it is drawn.
    glDisable(GL_CULL_FACE);
    Shader& shadow = blob ? *m_pBlobShadowShader : *m_pProjectionShadowShader;
    shadow.Use();
    if (blob) {
      UniformMatrix(shadow, "modelViewProjectionMatrix", glm::value_ptr(mvp));
    } else {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_colourTexture));
      Uniform1i(shadow, "texture", 0);
      const float s = m_scaleFactor;
      // The model matrix rotated by -m_rotation degrees about y and scaled by 2 / m_scaleFactor in
      // x and z: a scale factor of 4 halves the quad in both.
      glm::mat4 q = glm::rotate(m, glm::radians(-m_rotation), glm::vec3(0.0f, 1.0f, 0.0f));
      q = glm::scale(q, glm::vec3(2.0f / s, 1.0f, 2.0f / s));
      const glm::mat4 quadMvp = p * v * q;
      UniformMatrix(shadow, "modelViewProjectionMatrix", glm::value_ptr(quadMvp));
    }
    Uniform1f(shadow, "shadowVisibility", m_shadowVisibility);
    TArrays arrays(shadow, m_enabledArrays);
    arrays.Set("inPosition", 4, g_shadowQuad.data());
    arrays.Set("inTexCoord", 2, kQuadTexCoords);
    arrays.Apply();
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, kQuadIndices);
    shadow.Unuse();
    // Back to filling front faces, with culling on again.
    glPolygonMode(GL_FRONT, GL_FILL);
    glEnable(GL_CULL_FACE);
  }

  // Ambient occlusion.
  if (occlusion) {
    // The colour texture, written by the silhouette pass only when the projected shadow runs,
    // receives the occlusion term.
    AttachToSecondary(m_colourTexture);
    glViewport(0, 0, kModelTargetSize, kModelTargetSize);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    m_pAmbientOcclusionShader->Use();
    // Random vectors on unit 1; DrawScreenQuad binds the depth texture on unit 0.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_randomVectorTexture));
    glActiveTexture(GL_TEXTURE0);
    Uniform1i(*m_pAmbientOcclusionShader, "randomNormalTexture", 1);
    // Uniforms are set between Use and Unuse because DrawScreenQuad sets only the texture.
    Uniform1f(*m_pAmbientOcclusionShader, "strength", m_ambientOcclusionStrength);
    m_pAmbientOcclusionShader->Unuse();
    // The source is weighted by 1 - destination alpha and the destination by its alpha: on the
    // cleared target (alpha 0) the occlusion is written as it comes.
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    DrawScreenQuad(m_pAmbientOcclusionShader, m_depthTexture);
    // Horizontal blur from the colour texture into the ping-pong texture, then the vertical blur
    // from it into the multisample target.
    AttachToSecondary(m_pingPongTexture);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawScreenQuad(m_pHorizontalBlurShader, m_colourTexture);
    // Premultiplied blending for putting the blurred occlusion over the model.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_multisampleFrameBuffer);
    glViewport(0, 0, kModelTargetSize, kModelTargetSize);
    DrawScreenQuad(m_pVerticalBlurShader, m_pingPongTexture);
    // Left at the plain alpha blend, which blendFuncSet tells LeaveDrawState.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  // Outline.
  if (outline) {
    // Above 5 passes, each further pass is one dilation step.
    const bool dilate = m_outlinePasses > 5;
    AttachToSecondary(m_colourTexture);
    glViewport(0, 0, kModelTargetSize, kModelTargetSize);
    glClear(GL_COLOR_BUFFER_BIT);
    if (dilate) {
      AttachToSecondary(m_pingPongTexture);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    const float size = static_cast<float>(kModelTargetSize);
    m_pEdgeDetectionShader->Use();
    Uniform1f(*m_pEdgeDetectionShader, "size", size);
    Uniform1f(*m_pEdgeDetectionShader, "offset", 1.0f / size);
    Uniform1f(*m_pEdgeDetectionShader, "threshold", m_outlineThreshold);
    Uniform4fv(*m_pEdgeDetectionShader, "contourColor", m_contourColour.data());
    m_pEdgeDetectionShader->Unuse();
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    DrawScreenQuad(m_pEdgeDetectionShader, m_depthTexture);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Steps alternate between the two textures: with 7 passes the two steps write the ping-pong
    // texture, then the colour texture, and the blur reads the colour texture.
    int source = m_colourTexture, target = m_pingPongTexture, last = m_colourTexture;
    for (int step = 0; dilate && step < m_outlinePasses - 5; ++step) {
      AttachToSecondary(target);
      m_pDilationShader->Use();
      Uniform1f(*m_pDilationShader, "size", size);
      Uniform1f(*m_pDilationShader, "offset", 1.0f / size);
      m_pDilationShader->Unuse();
      glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
      DrawScreenQuad(m_pDilationShader, source);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      last = target;
      std::swap(source, target);
    }
    Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_multisampleFrameBuffer);
    glViewport(0, 0, kModelTargetSize, kModelTargetSize);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The blurred outline goes over the model with premultiplied blending.
    DrawScreenQuad(m_pBlurShader, last);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  // Resolve into the model texture.
  Procs().bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_multisampleFrameBuffer);
  Procs().bindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, m_resolveFrameBuffer);
  // An empty area has nothing to copy.
  if (!area.Empty())
    Procs().blitFramebuffer(area.x0, area.y0, area.x1, area.y1, area.x0, area.y0, area.x1, area.y1,
                            GL_COLOR_BUFFER_BIT, GL_LINEAR);
  // The mipmaps follow the resolve, so the lower levels match the texels just changed.
  UpdateMipmaps(RectOf(area));
  Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(savedFrameBuffer));
  if (scissorWasOn) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
  // The caller's scissor box is restored whatever the area was.
  glScissor(savedScissor[0], savedScissor[1], savedScissor[2], savedScissor[3]);
  // The drawn part becomes the previous content for the next frame's area.
  m_contentRect = drawn;
  m_contentGeneration = m_setupGeneration;
  if (m_modelPicture) m_modelPicture->SetContentRect(drawn);

  // Restore.
  for (GLuint i = 0; i < 6; ++i) glDisableVertexAttribArray(i);
  for (int i = 6; i < kMaxArrays; ++i)
    if (m_enabledArrays & (1u << i)) glDisableVertexAttribArray(static_cast<GLuint>(i));
  m_enabledArrays = 0;
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(savedArrayBuffer));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(savedElementBuffer));
  LeaveDrawState(viewport, blendFuncSet);
  m_drawnView = view;
  ++m_renderCount;
  m_frameDrawn = true;
  // The alpha copy that IsTransparentAt uses is read again at the next hit test.
  m_alphaStale = true;
}

void Model::UpdateMipmaps(const TRect& changed) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_modelTexture));
  // Clamped to the target; a change wholly outside it leaves nothing to do.
  TTexelBox box = Clamped(Box(changed));
  if (box.Empty()) {
    glBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  if (!box.Full()) {
    // The mipmap program is created at the first partial update; a program that is not usable
    // makes the update whole.
    if (!m_mipmapShader) m_mipmapShader = new Shader(ModelShaderText::kScreenQuadVertex, kMipmapFragment);
    if (!Usable(m_mipmapShader)) box = {0, 0, kModelTargetSize, kModelTargetSize};
  }
  if (box.Full()) {
    // A whole change regenerates every level.
    Procs().generateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  // Level by level, each from the one before, with the resolve target's attachment moved down the
  // levels. Sampling only the level below the one written keeps them apart.
  GLint minFilter = GL_LINEAR_MIPMAP_LINEAR;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  // With GL_LINEAR only the base level is sampled, and the base level set below is the level under
  // the one written.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // The quad must overwrite rather than blend, with no depth test or culling.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_SCISSOR_TEST);
  Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_resolveFrameBuffer);
  m_mipmapShader->Use();
  Uniform1i(*m_mipmapShader, "texture", 0);
  TArrays arrays(*m_mipmapShader, m_enabledArrays);
  arrays.Set("inPosition", 4, kQuadCorners);
  arrays.Set("inTexCoord", 2, kQuadTexCoords);
  arrays.Apply();
  const GLuint texture = static_cast<GLuint>(m_modelTexture);
  bool complete = true;
  for (int level = 1, size = kModelTargetSize / 2; size >= 1; ++level, size /= 2) {
    // Halved, rounding the low edges down and the high edges up: {3, 5, 10, 11} becomes {1, 2, 5,
    // 6}.
    box = {box.x0 / 2, box.y0 / 2, (box.x1 + 1) / 2, (box.y1 + 1) / 2};
    Procs().framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, level);
    // Only the first level's attachment is checked; an incomplete one falls back to generating
    // every level.
    if (level == 1 && glCheckFramebufferStatusEXT &&
        glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
      complete = false;
      break;
    }
    // Base and max level k - 1 limit sampling to the level below the one attached.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, level - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level - 1);
    // Level k is size texels wide, so the viewport and scissor use that level's coordinates.
    glViewport(0, 0, size, size);
    glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, kQuadIndices);
  }
  m_mipmapShader->Unuse();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // Restores the full level range; 1000 is GL's default max level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  // Level 0 is attached again for the next resolve.
  Procs().framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  if (!complete) Procs().generateMipmap(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The texel rect this frame changes: each vertex is posed as the vertex program poses it and
// projected, then margins for the screen passes are added.
TRect Model::ComputeRenderRect(bool blob, bool projected, bool occlusion, bool outline) const {
  const TRect whole{0, 0, kModelTargetSize, kModelTargetSize};
  // The silhouette of the projected shadow is rendered from the light into the whole colour
  // texture, which the shadow quad then reads from end to end.
  if (projected || !m_camera || !m_scene) return whole;
  const glm::mat4 mvp = m_camera->GetProjection() * m_camera->GetView() * m_modelMatrix;
  TTexelBox box;
  bool any = false;
  bool known = true;
  std::array<glm::mat4, kMaxBones> bones;
  // The meshes as the drawing walks them, each posed as the vertex program poses it.
  const auto walk = [&](const auto& self, const aiNode* node) -> void {
    if (!node || !known) return;
    for (unsigned k = 0; k < node->mNumMeshes && node->mMeshes && known; ++k) {
      const unsigned index = node->mMeshes[k];
      const ModelMesh* mesh = GetMesh(static_cast<int>(index));
      // The same skips as DrawNode, so only meshes it draws widen the box.
      if (!mesh || index >= m_scene->mNumMeshes) continue;
      const aiMesh* sceneMesh = m_scene->mMeshes[index];
      // Identity in every slot, as DrawNode fills them, before the animated ones.
      bones.fill(glm::mat4(1.0f));
      if (sceneMesh && sceneMesh->mNumBones > 0 && m_animator) {
        const std::vector<aiMatrix4x4>& matrices = m_animator->GetBoneMatrices(node, k);
        if (matrices.size() != sceneMesh->mNumBones) continue;  // not drawn
        for (size_t j = 0; j < matrices.size() && j < bones.size(); ++j)
          for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c) bones[j][c][r] = matrices[j][r][c];
      }
      for (int v = 0; v < mesh->vertexCount && known; ++v) {
        const size_t at = static_cast<size_t>(v) * 4;
        const float* w = &mesh->boneWeights[at];
        const float* i = &mesh->boneIndices[at];
        // The fourth weight fills up to 1: weights 0.5, 0.3 and 0.1 give 0.1.
        const float weights[4] = {w[0], w[1], w[2], 1.0f - (w[0] + w[1] + w[2])};
        glm::mat4 skin(0.0f);
        for (int b = 0; b < 4; ++b) {
          const int slot = static_cast<int>(i[b]);
          // A bone index beyond the uniform array leaves the pose unknown, and the whole target is
          // then rendered.
          if (slot < 0 || slot >= kMaxBones) {
            known = false;
            break;
          }
          skin += weights[b] * bones[static_cast<size_t>(slot)];
        }
        const glm::vec4 position(mesh->positions[at], mesh->positions[at + 1], mesh->positions[at + 2],
                                 mesh->positions[at + 3]);
        // In the vertex program's order: skinning in model space, then model, view and projection.
        if (known && !Widen(box, any, mvp * (skin * position))) known = false;
      }
    }
    for (unsigned c = 0; c < node->mNumChildren && node->mChildren && known; ++c) self(self, node->mChildren[c]);
  };
  walk(walk, m_scene->mRootNode);
  // The blob shadow quad is drawn as well, so its corners also widen the box.
  if (blob)
    for (size_t corner = 0; corner < 4 && known; ++corner)
      if (!Widen(box, any, mvp * glm::make_vec4(&g_shadowQuad[corner * 4]))) known = false;
  // Any unbounded point makes the whole target the area; no point at all gives an empty rect.
  if (!known) return whole;
  if (!any) return TRect{};
  // Rasterisation and rounding, then the screen passes: the occlusion's two blurs of 4 texels,
  // the outline's edge, dilation steps and blur of 1 texel each.
  int margin = 2;
  if (occlusion) margin += 8;
  if (outline) margin += 2 + std::max(0, m_outlinePasses - 5);
  box = Clamped({box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin});
  return RectOf(box);
}

void Model::LeaveDrawState(const int* viewport, bool blendFuncSet) {
  // The saved size is set again at origin 0.
  glViewport(0, 0, viewport[2], viewport[3]);
  glClearColor(m_savedClearColour[0], m_savedClearColour[1], m_savedClearColour[2], m_savedClearColour[3]);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Only passes that changed the blend function reset it to the plain alpha blend.
  if (blendFuncSet) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  SetCurrentShaderProgram(0);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The 1D ramp binding on unit 1 exists only for toon drawing.
  if (m_drawToon) glBindTexture(GL_TEXTURE_1D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (m_drawToon) glDisable(GL_TEXTURE_1D);
  // The renderer remembers its bound texture and its enabled arrays: both changed under it.
  if (auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface())) {
    renderer->SetBoundTexture(-1);
    renderer->SetVertexAttribCount(0);
  }
}

Model::TView Model::CurrentView(unsigned effects) const {
  TView view;
  size_t at = 0;
  // Appends in a fixed order, so equal views hold equal values at equal positions; 83 floats are
  // written below.
  const auto put = [&](const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) view.values[at++] = values[i];
  };
  const glm::mat4 projection = m_camera->GetProjection();
  const glm::mat4 cameraView = m_camera->GetView();
  const glm::vec3 position = m_light->GetPosition();
  const glm::vec4 ambient = m_light->GetAmbient();
  const glm::vec4 diffuse = m_light->GetDiffuse();
  put(glm::value_ptr(m_modelMatrix), 16);
  put(glm::value_ptr(projection), 16);
  put(glm::value_ptr(cameraView), 16);
  put(g_shadowQuad.data(), 16);  // the half size the model's own update wrote just before
  put(glm::value_ptr(position), 3);
  put(glm::value_ptr(ambient), 4);
  put(glm::value_ptr(diffuse), 4);
  const float settings[4] = {m_camera->GetHeight(), m_shadowVisibility, m_outlineThreshold,
                             m_ambientOcclusionStrength};
  put(settings, 4);
  put(m_contourColour.data(), 4);
  // Integer settings, with -1 as the animation index when there is no animator.
  view.numbers = {static_cast<int64_t>(effects), m_shadowType, m_toonNuances, m_outlinePasses,
                  m_animator ? m_currentAnimationIndex : -1, m_setupGeneration};
  // The animation time decides the pose.
  view.animationTime = m_animator ? m_animator->GetLastTime() : 0.0;
  return view;
}

// Uploads all 60 matrices, the identity ones included.
void Model::SetBoneMatrices(Shader& program) { UniformMatrix(program, "boneMatrices", m_boneBuffer.data(), kMaxBones); }

void Model::DrawNode(const aiNode* node) {
  if (!node) return;
  for (unsigned k = 0; k < node->mNumMeshes && node->mMeshes; ++k) {
    const unsigned index = node->mMeshes[k];
    const ModelMesh* mesh = GetMesh(static_cast<int>(index));
    // A skipped mesh (or an index the scene does not have) has no place to draw.
    if (!mesh || !m_scene || index >= m_scene->mNumMeshes) continue;
    for (int b = 0; b < kMaxBones; ++b) {
      float* slot = &m_boneBuffer[static_cast<size_t>(b) * 16];
      // i % 5 == 0 hits 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix, so each slot starts as
      // identity.
      for (int i = 0; i < 16; ++i) slot[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    const aiMesh* sceneMesh = m_scene->mMeshes[index];
    if (sceneMesh && sceneMesh->mNumBones > 0 && m_animator) {
      const std::vector<aiMatrix4x4>& matrices = m_animator->GetBoneMatrices(node, k);
      // A mesh whose bone matrices do not match its bones is drawn in no pass.
      if (matrices.size() != sceneMesh->mNumBones) continue;
      for (size_t j = 0; j < matrices.size() && j < static_cast<size_t>(kMaxBones); ++j) {
        float* slot = &m_boneBuffer[j * 16];
        // Row-major Assimp matrix into the column-major GL layout of the same matrix.
        for (unsigned r = 0; r < 4; ++r)
          for (unsigned c = 0; c < 4; ++c) slot[c * 4 + r] = matrices[j][r][c];
      }
    }
    if (m_drawProjected) {
      m_pGeometryOnlyShader->Use();
      SetBoneMatrices(*m_pGeometryOnlyShader);
      // Each mesh clears the secondary target before drawing into the colour texture.
      AttachToSecondary(m_colourTexture);
      glViewport(0, 0, kModelTargetSize, kModelTargetSize);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      DrawMesh(static_cast<int>(index), TModelPass::ShadowProjection);
    }
    if (m_drawNormals) {
      m_pNormalShader->Use();
      SetBoneMatrices(*m_pNormalShader);
      AttachToSecondary(m_normalTexture);
      glViewport(0, 0, kModelTargetSize, kModelTargetSize);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      DrawMesh(static_cast<int>(index), TModelPass::Normal);
    }
    Shader* main = m_drawToon ? m_pToonShader : m_pDiffuseShader;
    main->Use();
    SetBoneMatrices(*main);
    // The main pass goes into the multisample target, which the secondary passes above leave
    // unbound.
    Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_multisampleFrameBuffer);
    glViewport(0, 0, kModelTargetSize, kModelTargetSize);
    DrawMesh(static_cast<int>(index), TModelPass::Main);
    main->Unuse();
  }
  for (unsigned i = 0; i < node->mNumChildren && node->mChildren; ++i) DrawNode(node->mChildren[i]);
}

void Model::DrawMesh(int sceneMeshIndex, TModelPass pass) {
  const ModelMesh* mesh = GetMesh(sceneMeshIndex);
  // A mesh without faces draws nothing.
  if (!mesh || mesh->faceCount <= 0) return;
  Shader* program = pass == TModelPass::ShadowProjection ? m_pGeometryOnlyShader
                    : pass == TModelPass::Normal         ? m_pNormalShader
                                                         : (m_drawToon ? m_pToonShader : m_pDiffuseShader);
  if (!Usable(program)) return;
  program->Use();
  if (pass == TModelPass::Main && m_drawToon) {
    // The ramp goes on unit 1, leaving unit 0 for the material texture.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, m_toonRampTexture);
    glActiveTexture(GL_TEXTURE0);
    Uniform1i(*program, "toonTexture", 1);
  }
  TArrays arrays(*program, m_enabledArrays);
  arrays.Set("inPosition", 4, mesh->positions.data());
  arrays.Set("inNormal", 3, mesh->normals.data());
  arrays.Set("inBoneWeights", 4, mesh->boneWeights.data());
  arrays.Set("inBoneIndices", 4, mesh->boneIndices.data());
  if (pass == TModelPass::Main) {
    // Textured when the material index names a loaded texture; otherwise the per-vertex colours
    // are used.
    const bool textured = mesh->materialIndex >= 0 && static_cast<size_t>(mesh->materialIndex) < m_textures.size() &&
                          m_textures[static_cast<size_t>(mesh->materialIndex)].texture != -1;
    if (textured) {
      arrays.Set("inTexCoord", 2, mesh->texCoords.data());
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_textures[static_cast<size_t>(mesh->materialIndex)].texture));
      Uniform1i(*program, "texture", 0);
      Uniform1i(*program, "useTexture", 1);
    } else {
      arrays.Set("inColor", 4, mesh->colours.data());
      Uniform1i(*program, "useTexture", 0);
    }
  }
  arrays.Apply();
  // Three indices per triangle face, read from client memory since no element buffer is bound.
  glDrawElements(GL_TRIANGLES, mesh->faceCount * 3, GL_UNSIGNED_INT, mesh->indices.data());
}

void Model::DrawScreenQuad(Shader* program, int texture) {
  if (!Usable(program)) return;
  // Screen passes overwrite texels regardless of depth and draw the quad without culling; both are
  // enabled again afterwards.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  program->Use();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  Uniform1i(*program, "texture", 0);
  TArrays arrays(*program, m_enabledArrays);
  arrays.Set("inPosition", 4, kQuadCorners);
  arrays.Set("inTexCoord", 2, kQuadTexCoords);
  arrays.Apply();
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, kQuadIndices);
  program->Unuse();
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
}

TPoint Model::GetScreenPosition() const {
  if (!m_camera) return {};
  // The model's origin projected and mapped to target texels as Widen maps points, truncated
  // toward zero.
  const glm::vec4 c = m_camera->GetProjection() * m_camera->GetView() * m_modelMatrix * glm::vec4(0, 0, 0, 1);
  TPoint point;
  point.x = static_cast<int32_t>((c.x / c.w + 1.0f) * 0.5f * static_cast<float>(kModelTargetSize));
  point.y = static_cast<int32_t>((c.y / c.w + 1.0f) * 0.5f * static_cast<float>(kModelTargetSize));
  return point;
}

TRect Model::GetScreenRect(const TRect& rect) const {
  if (!m_camera) return rect;
  const glm::vec4 c = m_camera->GetProjection() * m_camera->GetView() * m_modelMatrix * glm::vec4(0, 0, 0, 1);
  // g is the origin's horizontal place in the picture, from 0 to 1.
  const float g = (c.x / c.w + 1.0f) * 0.5f;
  const float minX = m_screenBounds[0], maxY = m_screenBounds[1], maxX = m_screenBounds[2], minY = m_screenBounds[3];
  const float width = static_cast<float>(rect.width), height = static_cast<float>(rect.height);
  TRect out = rect;
  // Example: width 200, x bounds 0.2 to 0.6 and g 0.5 give newX = x - 25 + 60 = x + 35 and
  // newWidth = 80 + 50 = 130, which ends at x + 165.
  const int newX = rect.x - 25 + static_cast<int>((g - (maxX - minX) * g) * width);
  const int newWidth = static_cast<int>(width * (maxX - minX) + 0.5f) + 50;
  // Each axis is narrowed only when the new span fits within the old one and the target; otherwise
  // that axis stays as it was.
  if (newX >= rect.x && newX <= rect.x + rect.width && newWidth <= kModelTargetSize &&
      newX + newWidth <= rect.x + rect.width) {
    out.x = newX;
    out.width = newWidth;
  }
  // Example: height 200 with y bounds 0.1 to 0.9 gives newY = y - 25 + 20 = y - 5, before the
  // rect's start, so the height is kept.
  const int newY = rect.y - 25 + static_cast<int>((1.0f - maxY) * height);
  const int newHeight = static_cast<int>((maxY - minY) * height + 0.5f) + 50;
  if (newY >= rect.y && newY <= rect.y + rect.height && newHeight <= kModelTargetSize &&
      newY + newHeight <= rect.y + rect.height) {
    out.y = newY;
    out.height = newHeight;
  }
  return out;
}

bool Model::IsTransparentAt(int x, int y, int originX, int originY, int width, int height) {
  if (!m_extensionsSupported) return true;
  // Nothing drawn yet, or no size to map the point from: nothing to hit.
  if (!m_read || !m_frameDrawn || width <= 0 || height <= 0 || m_resolveFrameBuffer == 0) return true;
  // Picture point to target texel, rounded: a picture twice the target's size maps offset 10 to
  // texel 5.
  const double px = std::floor((x - originX) / (width / static_cast<double>(kModelTargetSize)) + 0.5);
  const double py = std::floor((y - originY) / (height / static_cast<double>(kModelTargetSize)) + 0.5);
  // A point outside the picture lies on nothing.
  if (px < 0 || py < 0 || px >= kModelTargetSize || py >= kModelTargetSize) return true;
  // The alpha channel is read back once per drawn frame, at the first hit test after Draw.
  if (m_alphaStale) {
    const size_t texels = static_cast<size_t>(kModelTargetSize) * kModelTargetSize;
    m_alpha.resize(texels);
    GLint saved = 0, packAlignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &saved);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_resolveFrameBuffer);
    // Rows of one byte per texel need no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // 8-bit alpha of an 8-bit target: 0 exactly where the float alpha is 0.
    glReadPixels(0, 0, kModelTargetSize, kModelTargetSize, GL_ALPHA, GL_UNSIGNED_BYTE, m_alpha.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(saved));
    m_alphaStale = false;
  }
  // Rows come as glReadPixels returns them, bottom row first, and py indexes them directly.
  return m_alpha[static_cast<size_t>(py) * kModelTargetSize + static_cast<size_t>(px)] == 0;
}
