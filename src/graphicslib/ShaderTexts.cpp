// The GLSL texts of the renderer's programs (GLSL 1.10, OpenGL 2.0). Attribute and uniform names
// are the names the renderer binds and sets.
#include "graphicslib/Shader.h"

// Under GL_ES, this sets low default precision for float and int. Desktop GLSL 1.10 skips the
// block. The two light map texts do not use it.
#define KES_PRECISION_HEADER \
  "#ifdef GL_ES\n"           \
  "precision lowp float;\n"  \
  "precision lowp int;\n"    \
  "#endif\n"

namespace ShaderText {

// When rotation is not 0, the offset from center is scaled by scalex and scaley, then turned by
// rotation radians around center. With rotation 0, position passes through unscaled.
const char* const kSpriteVertex = KES_PRECISION_HEADER
    "uniform mat4 mvp_mat;\n"
    "uniform sampler2D texel;\n"
    "uniform float rotation;\n"
    "uniform float scalex;\n"
    "uniform float scaley;\n"
    "uniform vec2 center;\n"
    "attribute vec2 position;\n"
    "attribute vec2 uv;\n"
    "varying vec2 uvVarying;\n"
    "void main() {\n"
    "  vec2 p = position;\n"
    "  if (rotation != 0.0) {\n"
    "    vec2 d = (p - center) * vec2(scalex, scaley);\n"
    "    float c = cos(rotation);\n"
    "    float s = sin(rotation);\n"
    "    p = center + vec2(d.x * c - d.y * s, d.x * s + d.y * c);\n"
    "  }\n"
    "  gl_Position = mvp_mat * vec4(p, 0.0, 1.0);\n"
    "  uvVarying = uv;\n"
    "}\n";

// Texture coordinates come from the position itself. For example, position (150, 40) with
// texOffset (100, 0) and texSize (200, 80) gives (0.25, 0.5). Every vertex sits at the uniform
// depth.
const char* const kDepthTextureVertex = KES_PRECISION_HEADER
    "uniform mat4 mvp_mat;\n"
    "uniform sampler2D texel;\n"
    "uniform vec2 texSize;\n"
    "uniform vec2 texOffset;\n"
    "uniform float depth;\n"
    "attribute vec2 position;\n"
    "varying vec2 uvVarying;\n"
    "void main() {\n"
    "  gl_Position = mvp_mat * vec4(position, depth, 1.0);\n"
    "  uvVarying = (position - texOffset) / texSize;\n"
    "}\n";

// Only positions, at the uniform depth; no varyings are written.
const char* const kDepthMaskVertex = KES_PRECISION_HEADER
    "uniform mat4 mvp_mat;\n"
    "uniform float depth;\n"
    "attribute vec2 position;\n"
    "void main() {\n"
    "  gl_Position = mvp_mat * vec4(position, depth, 1.0);\n"
    "}\n";

const char* const kPlainVertex = KES_PRECISION_HEADER
    "uniform mat4 mvp_mat;\n"
    "attribute vec2 position;\n"
    "void main() {\n"
    "  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);\n"
    "}\n";

// The per-vertex color passes to the fragment stage through color_.
const char* const kVertexColorVertex = KES_PRECISION_HEADER
    "uniform mat4 mvp_mat;\n"
    "attribute vec2 position;\n"
    "attribute vec4 color;\n"
    "varying vec4 color_;\n"
    "void main() {\n"
    "  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);\n"
    "  color_ = color;\n"
    "}\n";

// A 3D position goes through t_mat first, then mv_mat, then p_mat.
const char* const kParticleVertex = KES_PRECISION_HEADER
    "uniform mat4 p_mat;\n"
    "uniform mat4 mv_mat;\n"
    "uniform mat4 t_mat;\n"
    "attribute vec3 position;\n"
    "attribute vec2 uv;\n"
    "attribute vec4 color;\n"
    "varying vec2 uvVarying;\n"
    "varying vec4 color_;\n"
    "void main() {\n"
    "  gl_Position = p_mat * (mv_mat * (t_mat * vec4(position, 1.0)));\n"
    "  uvVarying = uv;\n"
    "  color_ = color;\n"
    "}\n";

// offset is added before the transform, so it moves every vertex of the draw by the same amount.
const char* const kTextVertex = KES_PRECISION_HEADER
    "uniform mat4 mvp_mat;\n"
    "uniform sampler2D texel;\n"
    "uniform vec4 color;\n"
    "uniform vec4 bg;\n"
    "uniform vec2 offset;\n"
    "attribute vec2 position;\n"
    "attribute vec2 uv;\n"
    "varying vec2 uvVarying;\n"
    "void main() {\n"
    "  gl_Position = mvp_mat * vec4(position + offset, 0.0, 1.0);\n"
    "  uvVarying = uv;\n"
    "}\n";

// Shifts u right by progress. For example, with progress 0.3, u 0.8 becomes 1.1, and
// kSlideFragment reads texel2 at 0.1.
const char* const kSlideVertex = KES_PRECISION_HEADER
    "uniform mat4 mvp_mat;\n"
    "uniform sampler2D texel;\n"
    "uniform sampler2D texel2;\n"
    "uniform float progress;\n"
    "attribute vec2 position;\n"
    "attribute vec2 uv;\n"
    "varying vec2 uvVarying;\n"
    "void main() {\n"
    "  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);\n"
    "  uvVarying = uv + vec2(progress, 0.0);\n"
    "}\n";

// z is replaced by depth after the matrix, whatever the matrix does to it; w is kept.
const char* const kDepthSpriteVertex = KES_PRECISION_HEADER
    "uniform mat4 mvp_mat;\n"
    "uniform sampler2D texel;\n"
    "uniform float depth;\n"
    "attribute vec2 position;\n"
    "attribute vec2 uv;\n"
    "varying vec2 uvVarying;\n"
    "void main() {\n"
    "  vec4 p = mvp_mat * vec4(position, depth, 1.0);\n"
    "  p.z = depth;\n"
    "  gl_Position = p;\n"
    "  uvVarying = uv;\n"
    "}\n";

// This text uses fixed-function built-ins (gl_MultiTexCoord0, ftransform), so it takes the legacy
// matrix and texture coordinate state.
const char* const kLightMapVertex =
    "void main() {\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_Position = ftransform();\n"
    "}\n";

const char* const kTexturedFragment = KES_PRECISION_HEADER
    "uniform vec4 color;\n"
    "uniform sampler2D texel;\n"
    "varying vec2 uvVarying;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(texel, uvVarying) * color;\n"
    "}\n";

const char* const kWhiteFragment = KES_PRECISION_HEADER
    "void main() {\n"
    "  gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0);\n"
    "}\n";

const char* const kSolidColorFragment = KES_PRECISION_HEADER
    "uniform vec4 color;\n"
    "void main() {\n"
    "  gl_FragColor = color;\n"
    "}\n";

const char* const kVertexColorFragment = KES_PRECISION_HEADER
    "varying vec4 color_;\n"
    "void main() {\n"
    "  gl_FragColor = color_;\n"
    "}\n";

// Shifted u of 1 or more reads the second texture moved back by 1, and smaller u reads the first,
// both tinted by color.
const char* const kSlideFragment = KES_PRECISION_HEADER
    "uniform vec4 color;\n"
    "uniform sampler2D texel;\n"
    "uniform sampler2D texel2;\n"
    "uniform float progress;\n"
    "varying vec2 uvVarying;\n"
    "void main() {\n"
    "  if (uvVarying.x >= 1.0)\n"
    "    gl_FragColor = texture2D(texel2, uvVarying - vec2(1.0, 0.0)) * color;\n"
    "  else\n"
    "    gl_FragColor = texture2D(texel, uvVarying) * color;\n"
    "}\n";

const char* const kPlainTextureFragment = KES_PRECISION_HEADER
    "uniform sampler2D texel;\n"
    "varying vec2 uvVarying;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(texel, uvVarying);\n"
    "}\n";

// The light map coordinate comes from the window-space fragment position, and its y is counted
// down from lmrect.y + lmrect.w. For example, on x: lmrect.x 0, srect.x 100, fragment x 150,
// texture.x 200 and surfacefactor.x 1 give 0.25.
const char* const kLightMapFragment =
    "uniform sampler2D source;\n"
    "uniform sampler2D lightmap;\n"
    "uniform vec4 lmrect;\n"
    "uniform vec4 srect;\n"
    "uniform vec2 surfacefactor;\n"
    "uniform vec2 texture;\n"
    "void main() {\n"
    "  vec2 st = gl_TexCoord[0].st;\n"
    "  vec2 lm = vec2(lmrect.x + (gl_FragCoord.x - srect.x) / texture.x * surfacefactor.x,\n"
    "                 lmrect.y + lmrect.w - (gl_FragCoord.y - srect.y) / texture.y * surfacefactor.y);\n"
    "  gl_FragColor = texture2D(source, st) * texture2D(lightmap, lm);\n"
    "}\n";

// Vertex colors arrive in 0..255: for example, 255 becomes 1.0 and 128 about 0.5.
const char* const kParticleFragment = KES_PRECISION_HEADER
    "uniform sampler2D texel;\n"
    "varying vec2 uvVarying;\n"
    "varying vec4 color_;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(texel, uvVarying) * (color_ / 255.0);\n"
    "}\n";

// Pure black texels are discarded. Elsewhere each channel blends color over bg by the texel's own
// value, for example t.r 0.25 with color.r 1 and bg.r 0 gives 0.25, and alpha is always 1.
const char* const kTextBackgroundFragment = KES_PRECISION_HEADER
    "uniform vec4 color;\n"
    "uniform vec4 bg;\n"
    "uniform sampler2D texel;\n"
    "varying vec2 uvVarying;\n"
    "void main() {\n"
    "  vec4 t = texture2D(texel, uvVarying);\n"
    "  if (t.r == 0.0 && t.g == 0.0 && t.b == 0.0) discard;\n"
    "  gl_FragColor = vec4(color.r * t.r + bg.r * (1.0 - t.r), color.g * t.g + bg.g * (1.0 - t.g),\n"
    "                      color.b * t.b + bg.b * (1.0 - t.b), 1.0);\n"
    "}\n";

}  // namespace ShaderText
