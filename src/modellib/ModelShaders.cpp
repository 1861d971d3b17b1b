/*
 * Holds the GLSL 1.20 sources of the model renderer and pairs each TModelProgram with one vertex
 * and one fragment text through the kPrograms table. ModelProgramName and CreateModelShader both
 * index that table by the enum's integer value, so its order has to follow the enum.
 * CreateModelShader builds a new Shader from the pair, taking a fragment text stored by
 * ModelUseFragmentTextForTests in place of the table's when one is set. Out-of-range program
 * values give an empty name, a null program or no change.
 */
#include "modellib/ModelShaders.h"

#include "modellib/Shader.h"

namespace ModelShaderText {

// Skinned by four (bone index, weight) pairs; the fourth weight is always what the first three
// leave of 1, so a vertex without weights follows bone slot 0 fully.
const char* const kModelVertex = R"(#version 120
uniform mat4 modelMatrix;
uniform mat4 modelViewProjectionMatrix;
uniform mat4 boneMatrices[60];
attribute vec4 inPosition;
attribute vec3 inNormal;
attribute vec4 inColor;
attribute vec2 inTexCoord;
attribute vec4 inBoneWeights;
attribute vec4 inBoneIndices;
varying vec4 worldPosition;
varying vec3 worldNormal;
varying vec4 outColor;
varying vec2 outTexCoord;
void main() {
  vec4 weights = inBoneWeights;
  weights.w = 1.0 - (weights.x + weights.y + weights.z);
  mat4 skin = weights.x * boneMatrices[int(inBoneIndices.x)]
            + weights.y * boneMatrices[int(inBoneIndices.y)]
            + weights.z * boneMatrices[int(inBoneIndices.z)]
            + weights.w * boneMatrices[int(inBoneIndices.w)];
  vec4 position = skin * inPosition;
  vec4 normal = skin * vec4(inNormal, 0.0);
  vec3 n = (modelMatrix * normal).xyz;
  n.y = -n.y;
  worldNormal = n;
  gl_Position = modelViewProjectionMatrix * position;
  worldPosition = modelMatrix * position;
  outColor = inColor;
  outTexCoord = inTexCoord;
}
)";

// Places the quad with the given matrix and passes its texture coordinates through unchanged,
// without any skinning; the blob and projection shadow programs use it.
const char* const kShadowQuadVertex = R"(#version 120
uniform mat4 modelViewProjectionMatrix;
attribute vec4 inPosition;
attribute vec2 inTexCoord;
varying vec2 outTexCoord;
void main() {
  gl_Position = modelViewProjectionMatrix * inPosition;
  outTexCoord = inTexCoord;
}
)";

// Positions are written to gl_Position as they are, so the quad must already be given in clip
// coordinates, for example corners at -1 and 1. All six post-processing programs use it.
const char* const kScreenQuadVertex = R"(#version 120
attribute vec4 inPosition;
attribute vec2 inTexCoord;
varying vec2 outTexCoord;
void main() {
  gl_Position = inPosition;
  outTexCoord = inTexCoord;
}
)";

// Any nonzero useTexture samples the texture; 0 takes the vertex colour. The light position
// arrives with y already negated by ModelLight and is negated again here, matching the y flip that
// the vertex program applies to the normal. Example: base 1, ambient 0.2, diffuse colour 1 and n·l
// 0.5 give 0.2 + 0.5 = 0.7; facing away clamps the diffuse term to 0, leaving only ambient. Alpha
// is formed by the same sum and is not clamped here.
const char* const kDiffuseFragment = R"(#version 120
uniform vec3 lightPosition;
uniform vec4 lightAmbientColor;
uniform vec4 lightDiffuseColor;
uniform int useTexture;
uniform sampler2D texture;
varying vec4 worldPosition;
varying vec3 worldNormal;
varying vec4 outColor;
varying vec2 outTexCoord;
void main() {
  vec4 base = useTexture == 0 ? outColor : texture2D(texture, outTexCoord);
  vec3 light = normalize(lightPosition);
  light.y = -light.y;
  float diffuse = max(0.0, dot(normalize(worldNormal), light));
  gl_FragColor = base * lightAmbientColor + base * lightDiffuseColor * diffuse;
}
)";

// Only useTexture equal to 1 selects the texture here, whereas the diffuse program samples for any
// nonzero value. The clamped n·l picks a texel of the 1D toon ramp, so the lighting falls into
// flat bands instead of varying smoothly. Alpha is always written as 1.
const char* const kToonFragment = R"(#version 120
uniform vec3 lightPosition;
uniform vec4 lightAmbientColor;
uniform vec4 lightDiffuseColor;
uniform int useTexture;
uniform sampler2D texture;
uniform sampler1D toonTexture;
varying vec4 worldPosition;
varying vec3 worldNormal;
varying vec4 outColor;
varying vec2 outTexCoord;
void main() {
  vec4 base = outColor;
  if (useTexture == 1) base = texture2D(texture, outTexCoord);
  vec3 light = normalize(lightPosition);
  light.y = -light.y;
  vec4 factor = texture1D(toonTexture, max(0.0, dot(normalize(worldNormal), light)));
  vec4 colour = base * lightAmbientColor + base * lightDiffuseColor * factor;
  gl_FragColor = vec4(colour.rgb, 1.0);
}
)";

// Every covered fragment is full red, so the red channel of its target marks where the model lies.
const char* const kSolidRedFragment = R"(#version 120
void main() {
  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
}
)";

// Writes the unit world normal as a colour; the edge detection pass reads these normals to find
// creases and outlines.
const char* const kNormalFragment = R"(#version 120
varying vec3 worldNormal;
void main() {
  gl_FragColor = vec4(normalize(worldNormal), 1.0);
}
)";

// Darkest in the middle, fading out towards the quad's inscribed circle.
const char* const kBlobShadowFragment = R"(#version 120
uniform float shadowVisibility;
varying vec2 outTexCoord;
void main() {
  float d = distance(outTexCoord, vec2(0.5, 0.5));
  gl_FragColor = vec4(0.0, 0.0, 0.0, clamp(shadowVisibility - d / 0.5, 0.0, 1.0));
}
)";

// The silhouette of the shadow-projection pass is solid red.
const char* const kProjectionShadowFragment = R"(#version 120
uniform sampler2D texture;
uniform float shadowVisibility;
varying vec2 outTexCoord;
void main() {
  float t = 1.0 - texture2D(texture, outTexCoord).r;
  gl_FragColor = vec4(0.0, 0.0, 0.0, clamp(shadowVisibility - t, 0.0, 1.0));
}
)";

// A 3×3 kernel with weight 1 at the corners and the centre and 2 at the four sides: 4·1 + 4·2 + 1
// = 13, hence the division by 13. Neighbours are one step of 1/1024 away in texture coordinates.
const char* const kBlurFragment = R"(#version 120
uniform sampler2D texture;
varying vec2 outTexCoord;
void main() {
  float o = 1.0 / 1024.0;
  vec4 sum = texture2D(texture, outTexCoord + vec2(o, o))
           + 2.0 * texture2D(texture, outTexCoord + vec2(o, 0.0))
           + texture2D(texture, outTexCoord + vec2(o, -o))
           + 2.0 * texture2D(texture, outTexCoord + vec2(0.0, o))
           + texture2D(texture, outTexCoord)
           + 2.0 * texture2D(texture, outTexCoord + vec2(0.0, -o))
           + texture2D(texture, outTexCoord + vec2(-o, o))
           + 2.0 * texture2D(texture, outTexCoord + vec2(-o, 0.0))
           + texture2D(texture, outTexCoord + vec2(-o, -o));
  gl_FragColor = sum / 13.0;
}
)";

const char* const kHorizontalBlurFragment = R"(#version 120
uniform sampler2D texture;
varying vec2 outTexCoord;
void main() {
  float o = 1.0 / 1024.0;
  vec4 sum = vec4(0.0);
  sum += texture2D(texture, outTexCoord + vec2(-4.0 * o, 0.0)) * 0.05;
  sum += texture2D(texture, outTexCoord + vec2(-3.0 * o, 0.0)) * 0.09;
  sum += texture2D(texture, outTexCoord + vec2(-2.0 * o, 0.0)) * 0.12;
  sum += texture2D(texture, outTexCoord + vec2(-1.0 * o, 0.0)) * 0.1505;
  sum += texture2D(texture, outTexCoord) * 0.17885;
  sum += texture2D(texture, outTexCoord + vec2(1.0 * o, 0.0)) * 0.1505;
  sum += texture2D(texture, outTexCoord + vec2(2.0 * o, 0.0)) * 0.12;
  sum += texture2D(texture, outTexCoord + vec2(3.0 * o, 0.0)) * 0.09;
  sum += texture2D(texture, outTexCoord + vec2(4.0 * o, 0.0)) * 0.05;
  gl_FragColor = sum;
}
)";

// The same nine weights along y; run after the horizontal pass it completes a separable 9×9 blur.
const char* const kVerticalBlurFragment = R"(#version 120
uniform sampler2D texture;
varying vec2 outTexCoord;
void main() {
  float o = 1.0 / 1024.0;
  vec4 sum = vec4(0.0);
  sum += texture2D(texture, outTexCoord + vec2(0.0, -4.0 * o)) * 0.05;
  sum += texture2D(texture, outTexCoord + vec2(0.0, -3.0 * o)) * 0.09;
  sum += texture2D(texture, outTexCoord + vec2(0.0, -2.0 * o)) * 0.12;
  sum += texture2D(texture, outTexCoord + vec2(0.0, -1.0 * o)) * 0.1505;
  sum += texture2D(texture, outTexCoord) * 0.17885;
  sum += texture2D(texture, outTexCoord + vec2(0.0, 1.0 * o)) * 0.1505;
  sum += texture2D(texture, outTexCoord + vec2(0.0, 2.0 * o)) * 0.12;
  sum += texture2D(texture, outTexCoord + vec2(0.0, 3.0 * o)) * 0.09;
  sum += texture2D(texture, outTexCoord + vec2(0.0, 4.0 * o)) * 0.05;
  gl_FragColor = sum;
}
)";

// Screen-space occlusion from the depth texture: 16 sample vectors reflected about a per-texel
// random normal; each sample nearer than the centre darkens by 1 / (1 + distance^2).
const char* const kAmbientOcclusionFragment = R"(#version 120
uniform sampler2D texture;
uniform sampler2D randomNormalTexture;
uniform float strength;
varying vec2 outTexCoord;
void main() {
  vec3 samples[16];
  samples[0] = vec3(-0.010735935, 0.01647018, 0.0062425877);
  samples[1] = vec3(-0.06533369, 0.3647007, -0.13746321);
  samples[2] = vec3(-0.6539235, -0.016726388, -0.53000957);
  samples[3] = vec3(0.40958285, 0.0052428036, -0.5591124);
  samples[4] = vec3(-0.1465366, 0.09899267, 0.15571679);
  samples[5] = vec3(-0.44122112, -0.5458797, 0.04912532);
  samples[6] = vec3(0.03755566, -0.10961345, -0.33040273);
  samples[7] = vec3(0.019100213, 0.29652783, 0.066237666);
  samples[8] = vec3(0.8765323, 0.011236004, 0.28265962);
  samples[9] = vec3(0.29264435, -0.40794238, 0.15964167);
  samples[10] = vec3(0.010350345, -0.58698344, 0.0046293875);
  samples[11] = vec3(-0.08972908, -0.49408212, 0.3287904);
  samples[12] = vec3(0.7119986, -0.0154690035, -0.09183723);
  samples[13] = vec3(-0.053382345, 0.059675813, -0.5411899);
  samples[14] = vec3(0.035267662, -0.063188605, 0.54602677);
  samples[15] = vec3(-0.47761092, 0.2847911, -0.0271716);
  float d = texture2D(texture, outTexCoord).r;
  vec4 pattern = normalize(texture2D(randomNormalTexture, outTexCoord * 1024.0) * 2.0 - 1.0);
  vec3 normal = pattern.xyz;
  float occlusion = 0.0;
  for (int i = 0; i < 16; ++i) {
    vec2 point = outTexCoord + strength / 10000.0 * reflect(samples[i], normal).xy;
    float sampleDepth = texture2D(texture, point).r;
    float dist = strength * max(d - sampleDepth, 0.0);
    occlusion += 1.0 / (1.0 + dist * dist);
  }
  occlusion /= 16.0;
  float alpha = (occlusion >= 1.0 || d >= 0.9) ? 0.0 : 1.0 - occlusion;
  gl_FragColor = vec4(0.0, 0.0, 0.0, alpha);
}
)";

// A Laplacian of the normals; the outermost pixel rows and columns get no edge.
const char* const kEdgeDetectionFragment = R"(#version 120
uniform sampler2D texture;
uniform float offset;
uniform float size;
uniform float threshold;
uniform vec4 contourColor;
void main() {
  vec2 centre = gl_FragCoord.xy / size;
  vec4 edge = vec4(0.0);
  if (gl_FragCoord.x >= 1.0 && gl_FragCoord.x <= size - 1.0 && gl_FragCoord.y >= 1.0 &&
      gl_FragCoord.y <= size - 1.0) {
    edge = 8.0 * texture2D(texture, centre)
         - texture2D(texture, centre + vec2(-offset, -offset))
         - texture2D(texture, centre + vec2(0.0, -offset))
         - texture2D(texture, centre + vec2(offset, -offset))
         - texture2D(texture, centre + vec2(-offset, 0.0))
         - texture2D(texture, centre + vec2(offset, 0.0))
         - texture2D(texture, centre + vec2(-offset, offset))
         - texture2D(texture, centre + vec2(0.0, offset))
         - texture2D(texture, centre + vec2(offset, offset));
  }
  gl_FragColor = length(edge.rgb) > threshold ? contourColor : vec4(0.0);
}
)";

// A fragment that is not fully opaque copies the first neighbour with alpha exactly 1, checked in
// the order below, left, right, above. Each pass therefore grows opaque regions by one offset
// step. Border pixels and already opaque ones pass through unchanged.
const char* const kDilationFragment = R"(#version 120
uniform sampler2D texture;
uniform float offset;
uniform float size;
void main() {
  vec2 centre = gl_FragCoord.xy / size;
  vec4 f = texture2D(texture, centre);
  if (gl_FragCoord.x >= 1.0 && gl_FragCoord.x <= size - 1.0 && gl_FragCoord.y >= 1.0 &&
      gl_FragCoord.y <= size - 1.0 && f.a < 1.0) {
    vec4 n0 = texture2D(texture, centre + vec2(0.0, -offset));
    vec4 n1 = texture2D(texture, centre + vec2(-offset, 0.0));
    vec4 n2 = texture2D(texture, centre + vec2(offset, 0.0));
    vec4 n3 = texture2D(texture, centre + vec2(0.0, offset));
    if (n0.a == 1.0) f = n0;
    else if (n1.a == 1.0) f = n1;
    else if (n2.a == 1.0) f = n2;
    else if (n3.a == 1.0) f = n3;
  }
  gl_FragColor = f;
}
)";

}  // namespace ModelShaderText

namespace {

// The table stores the addresses of the text constants, not their values; each text pointer is
// read only when CreateModelShader runs.
struct TProgramTexts {
  // The model member name that log messages show for the program.
  const char* name;
  const char* const* vertex;
  const char* const* fragment;
};

using namespace ModelShaderText;
// Indexed by the TModelProgram value, so entries follow the enum order. Four programs share the
// skinned model vertex text, two use the shadow quad text and six use the screen quad text.
const TProgramTexts kPrograms[kModelProgramCount] = {
    {"m_pDiffuseShader", &kModelVertex, &kDiffuseFragment},
    {"m_pToonShader", &kModelVertex, &kToonFragment},
    {"m_pBlobShadowShader", &kShadowQuadVertex, &kBlobShadowFragment},
    {"m_pProjectionShadowShader", &kShadowQuadVertex, &kProjectionShadowFragment},
    {"m_pGeometryOnlyShader", &kModelVertex, &kSolidRedFragment},
    {"m_pNormalShader", &kModelVertex, &kNormalFragment},
    {"m_pEdgeDetectionShader", &kScreenQuadVertex, &kEdgeDetectionFragment},
    {"m_pBlurShader", &kScreenQuadVertex, &kBlurFragment},
    {"m_pHorizontalBlurShader", &kScreenQuadVertex, &kHorizontalBlurFragment},
    {"m_pVerticalBlurShader", &kScreenQuadVertex, &kVerticalBlurFragment},
    {"m_pDilationShader", &kScreenQuadVertex, &kDilationFragment},
    {"m_pAmbientOcclusionShader", &kScreenQuadVertex, &kAmbientOcclusionFragment},
};

}  // namespace

const char* ModelProgramName(TModelProgram program) {
  const int i = static_cast<int>(program);
  // Out of range yields an empty string rather than null, so the result can go straight into a
  // "%s" message.
  return i >= 0 && i < kModelProgramCount ? kPrograms[i].name : "";
}

namespace {
// Fragment texts that tests put in place of a program's own; main thread only, as the programs are.
const char* g_testFragments[kModelProgramCount] = {};
}  // namespace

Shader* CreateModelShader(TModelProgram program) {
  const int i = static_cast<int>(program);
  if (i < 0 || i >= kModelProgramCount) return nullptr;
  // The override is read on each build, so it must be set before the program is created; a program
  // that already exists keeps the text it was built with.
  const char* fragment = g_testFragments[i] ? g_testFragments[i] : *kPrograms[i].fragment;
  // A new Shader that the caller owns; whether it compiled is left for the caller to check, as
  // Model::CreateProgram does with IsValid.
  return new Shader(*kPrograms[i].vertex, fragment);
}

void ModelUseFragmentTextForTests(TModelProgram program, const char* fragment) {
  const int i = static_cast<int>(program);
  // Only the pointer is stored, so the text must stay alive for as long as programs may be built
  // from it. An out-of-range program is ignored.
  if (i >= 0 && i < kModelProgramCount) g_testFragments[i] = fragment;
}
