// The GPU path of the texture compressor: one draw of one quad with the block-encoder program into
// an unsigned-integer render target, one fragment (one texel of the target) per 4 x 4 block, read
// back and uploaded as a DXT5 texture. Parts larger than the source texture are encoded tile by
// tile. The GL objects are made at the first call and kept while the renderer lives; when the
// program does not link or the block frame buffer is incomplete the path is switched off (one
// error in the log) and the caller compresses on the CPU instead.
#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "baselib/Log.h"
#include "graphicslib/Compressor.h"
#include "graphicslib/GraphicsOGL.h"

namespace {

constexpr int kSourceSize = 2048;  // side of the source texture: the largest tile in pixels
constexpr int kTargetSize = 512;   // side of the block target: kSourceSize / 4 blocks

const char* const kBlockEncoderVertex =
    "#version 140\n"
    "uniform mat4 projection;\n"
    "uniform sampler2D _image2;\n"
    "in vec2 pos;\n"
    "in vec2 tex;\n"
    "out vec4 cg_TexCoord0;\n"
    "void main() {\n"
    "  cg_TexCoord0 = vec4(tex, 0.0, 0.0);\n"
    "  gl_Position = projection * vec4(pos, 0.0, 1.0);\n"
    "}\n";

// The block encoder: a single-pass bounding-box DXT5 encoder with a fixed amount of work per block.
// Colour end points from the bounding box of the block's colours (the diagonal chosen by the signs
// of the red-blue and green-blue covariances), drawn inwards by a sixteenth of the box, quantised
// to 5:6:5 and ordered so that colour_0 >= colour_1 (four-colour mode); each texel takes the
// nearest palette colour. Alpha end points from the alpha range inset by a thirty-second; each
// texel's alpha index by comparison with seven thresholds. Output: the 16 bytes of the DXT5
// block as four little-endian words (alpha block first).
const char* const kBlockEncoderFragment =
    "#version 400\n"
    "#extension GL_EXT_gpu_shader4 : enable\n"
    "uniform sampler2D _image2;\n"
    "uniform vec2 _imageSize2;\n"
    "in vec4 cg_TexCoord0;\n"
    "layout(location = 0) out uvec4 cg_FragColor;\n"
    "uint Word565(vec3 q) { uvec3 u = uvec3(q); return (u.r << 11) | (u.g << 5) | u.b; }\n"
    "vec3 Expand565(vec3 q) {\n"
    "  uvec3 u = uvec3(q);\n"
    "  return vec3(float((u.r << 3) | (u.r >> 2)), float((u.g << 2) | (u.g >> 4)), float((u.b << 3) | (u.b >> 2)))\n"
    "         * 0.00392156886;\n"
    "}\n"
    "void main() {\n"
    "  vec2 p = cg_TexCoord0.xy * _imageSize2 - 1.5;\n"
    "  ivec2 o = ivec2(int(p.x), int(p.y));\n"
    "  vec4 t[16];\n"
    "  t[0] = texelFetchOffset(_image2, o, 0, ivec2(0, 0));\n"
    "  t[1] = texelFetchOffset(_image2, o, 0, ivec2(1, 0));\n"
    "  t[2] = texelFetchOffset(_image2, o, 0, ivec2(2, 0));\n"
    "  t[3] = texelFetchOffset(_image2, o, 0, ivec2(3, 0));\n"
    "  t[4] = texelFetchOffset(_image2, o, 0, ivec2(0, 1));\n"
    "  t[5] = texelFetchOffset(_image2, o, 0, ivec2(1, 1));\n"
    "  t[6] = texelFetchOffset(_image2, o, 0, ivec2(2, 1));\n"
    "  t[7] = texelFetchOffset(_image2, o, 0, ivec2(3, 1));\n"
    "  t[8] = texelFetchOffset(_image2, o, 0, ivec2(0, 2));\n"
    "  t[9] = texelFetchOffset(_image2, o, 0, ivec2(1, 2));\n"
    "  t[10] = texelFetchOffset(_image2, o, 0, ivec2(2, 2));\n"
    "  t[11] = texelFetchOffset(_image2, o, 0, ivec2(3, 2));\n"
    "  t[12] = texelFetchOffset(_image2, o, 0, ivec2(0, 3));\n"
    "  t[13] = texelFetchOffset(_image2, o, 0, ivec2(1, 3));\n"
    "  t[14] = texelFetchOffset(_image2, o, 0, ivec2(2, 3));\n"
    "  t[15] = texelFetchOffset(_image2, o, 0, ivec2(3, 3));\n"
    "  vec3 mincol = t[0].rgb, maxcol = t[0].rgb;\n"
    "  float mina = t[0].a, maxa = t[0].a;\n"
    "  for (int i = 1; i < 16; ++i) {\n"
    "    mincol = min(mincol, t[i].rgb); maxcol = max(maxcol, t[i].rgb);\n"
    "    mina = min(mina, t[i].a); maxa = max(maxa, t[i].a);\n"
    "  }\n"
    "  vec3 centre = (mincol + maxcol) * 0.5;\n"
    "  float covRB = 0.0, covGB = 0.0;\n"
    "  for (int i = 0; i < 16; ++i) {\n"
    "    vec3 d = t[i].rgb - centre;\n"
    "    covRB += d.r * d.b; covGB += d.g * d.b;\n"
    "  }\n"
    "  if (covRB < 0.0) { float s = mincol.r; mincol.r = maxcol.r; maxcol.r = s; }\n"
    "  if (covGB < 0.0) { float s = mincol.g; mincol.g = maxcol.g; maxcol.g = s; }\n"
    "  vec3 inset = (maxcol - mincol) * 0.0625 - 0.00196078443;\n"
    "  vec3 lo = clamp(mincol + inset, 0.0, 1.0);\n"
    "  vec3 hi = clamp(maxcol - inset, 0.0, 1.0);\n"
    "  vec3 qlo = floor(lo * vec3(31.0, 63.0, 31.0) + 0.5);\n"
    "  vec3 qhi = floor(hi * vec3(31.0, 63.0, 31.0) + 0.5);\n"
    "  uint wlo = Word565(qlo), whi = Word565(qhi);\n"
    "  vec3 c0 = Expand565(qhi), c1 = Expand565(qlo);\n"
    "  uint colour0 = whi, colour1 = wlo;\n"
    "  if (whi < wlo) { colour0 = wlo; colour1 = whi; vec3 s = c0; c0 = c1; c1 = s; }\n"
    "  vec3 c2 = c0 + 0.333333343 * (c1 - c0);\n"
    "  vec3 c3 = c0 + 0.666666687 * (c1 - c0);\n"
    "  uint w = 0u;\n"
    "  for (int i = 0; i < 16; ++i) {\n"
    "    vec3 c = t[i].rgb;\n"
    "    vec3 e0 = c - c0, e1 = c - c1, e2 = c - c2, e3 = c - c3;\n"
    "    float d0 = dot(e0, e0), d1 = dot(e1, e1), d2 = dot(e2, e2), d3 = dot(e3, e3);\n"
    "    bool b0 = d0 > d3, b1 = d1 > d2, b2 = d0 > d2, b3 = d1 > d3, b4 = d2 > d3;\n"
    "    uint index = uint(b0 && b4) + 2u * uint((b1 && b2) || (b0 && b3));\n"
    "    w |= index << uint(2 * i);\n"
    "  }\n"
    "  float insetA = (maxa - mina) * 0.03125 - 0.00196078443;\n"
    "  float alo = clamp(mina + insetA, 0.0, 1.0);\n"
    "  float ahi = clamp(maxa - insetA, 0.0, 1.0);\n"
    "  uint alpha0 = uint(floor(ahi * 255.0 + 0.5));\n"
    "  uint alpha1 = uint(floor(alo * 255.0 + 0.5));\n"
    "  float m = (ahi - alo) / 14.0;\n"
    "  float th[7];\n"
    "  th[0] = alo + m;\n"
    "  for (int k = 2; k <= 7; ++k)\n"
    "    th[k - 1] = (float(8 - k) * ahi + float(k - 1) * alo) * 0.142857149 + m;\n"
    "  uint x = alpha0 | (alpha1 << 8), y = 0u;\n"
    "  for (int i = 0; i < 16; ++i) {\n"
    "    float a = t[i].a;\n"
    "    uint n = 1u;\n"
    "    for (int k = 0; k < 7; ++k) n += uint(a <= th[k]);\n"
    "    n = n & 7u;\n"
    "    if (n < 2u) n = n ^ 1u;\n"
    "    int bit = 16 + 3 * i;\n"
    "    if (bit + 3 <= 32) x |= n << uint(bit);\n"
    "    else if (bit >= 32) y |= n << uint(bit - 32);\n"
    "    else { x |= n << uint(bit); y |= n >> uint(32 - bit); }\n"
    "  }\n"
    "  cg_FragColor = uvec4(x, y, colour0 | (colour1 << 16), w);\n"
    "}\n";

GLuint CreateIntegerTexture(GLenum target, GLint internalFormat, GLenum format, GLenum type, int width, int height) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(target, name);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, nullptr);
  return name;
}

// One frame buffer with level 0 of a texture as colour attachment 0; stays bound when made.
class GLFrameBuffer {
 public:
  explicit GLFrameBuffer(GLuint texture) {
    glGenFramebuffers(1, &m_name);
    glBindFramebuffer(GL_FRAMEBUFFER, m_name);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  }
  ~GLFrameBuffer() { glDeleteFramebuffers(1, &m_name); }
  GLFrameBuffer(const GLFrameBuffer&) = delete;
  GLFrameBuffer& operator=(const GLFrameBuffer&) = delete;
  void Bind() const { glBindFramebuffer(GL_FRAMEBUFFER, m_name); }

 private:
  GLuint m_name = 0;
};

// One RGBA8 texture, linear filtering, clamped, level 0 allocated without data.
class GLTexture2D {
 public:
  GLTexture2D(int width, int height) {
    glGenTextures(1, &m_name);
    glBindTexture(GL_TEXTURE_2D, m_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  ~GLTexture2D() { glDeleteTextures(1, &m_name); }
  GLTexture2D(const GLTexture2D&) = delete;
  GLTexture2D& operator=(const GLTexture2D&) = delete;
  GLuint Name() const { return m_name; }

 private:
  GLuint m_name = 0;
};

// The compressor's GL objects, made at the first call.
struct TGpuCompressor {
  std::unique_ptr<GLShader> program;
  GLuint blockTarget = 0;
  std::unique_ptr<GLFrameBuffer> frameBuffer;
  std::unique_ptr<GLTexture2D> source;
  bool checked = false;  // program and frame buffer were checked once
  bool usable = false;
  float quad[16] = {};  // pos and tex of the four vertices, client memory that outlives the draw

  ~TGpuCompressor() {
    source.reset();
    frameBuffer.reset();
    if (blockTarget) glDeleteTextures(1, &blockTarget);
    program.reset();
  }
};

std::unique_ptr<TGpuCompressor> g_compressor;
const char* g_fragmentText = nullptr;  // the test hook's replacement of the block encoder

bool ProgramLinked(const GLShader& program) {
  if (program.GetProgram() <= 0) return false;
  GLint linked = GL_FALSE;
  glGetProgramiv(static_cast<GLuint>(program.GetProgram()), GL_LINK_STATUS, &linked);
  return linked == GL_TRUE;
}

}  // namespace

void ReleaseGPUCompressor() { g_compressor.reset(); }

void SetGPUCompressorFragmentText(const char* text) { g_fragmentText = text; }

bool TGraphicsOGL::PrepareGPUCompressor() {
  if (!g_compressor) {
    g_compressor = std::make_unique<TGpuCompressor>();
    TGpuCompressor& c = *g_compressor;
    c.program = std::make_unique<GLShader>();
    c.blockTarget = CreateIntegerTexture(GL_TEXTURE_2D, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, kTargetSize,
                                         kTargetSize);
    c.frameBuffer = std::make_unique<GLFrameBuffer>(c.blockTarget);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    c.source = std::make_unique<GLTexture2D>(kSourceSize, kSourceSize);
    c.program->Compile(g_fragmentText ? g_fragmentText : kBlockEncoderFragment, kBlockEncoderVertex);
    c.checked = true;
    const int posAttrib = ProgramLinked(*c.program) ? c.program->GetAttrib("pos") : -1;
    const int texAttrib = ProgramLinked(*c.program) ? c.program->GetAttrib("tex") : -1;
    if (!ProgramLinked(*c.program)) {
      KES_LOG_ERROR("The texture compression program did not link: textures are compressed on the CPU");
    } else if (status != GL_FRAMEBUFFER_COMPLETE) {
      KES_LOG_ERROR("The texture compression frame buffer is incomplete (0x%x): textures are compressed on the CPU",
                    static_cast<unsigned>(status));
    } else if (posAttrib < 0 || posAttrib > 1 || texAttrib < 0 || texAttrib > 1) {
      KES_LOG_ERROR("The texture compression program has unexpected inputs: textures are compressed on the CPU");
    } else {
      c.usable = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(std::max(0, m_currentFrameBuffer)));
    glBindTexture(GL_TEXTURE_2D, 0);
    m_boundTexture = -1;
  }
  return g_compressor->usable;
}

void TGraphicsOGL::EncodeBlocksGPU(const uint8_t* pixels, int rowPixels, int width, int height, uint8_t* out,
                                   int outRowBytes) {
  TGpuCompressor& c = *g_compressor;
  const int bw = width / 4, bh = height / 4;
  glViewport(0, 0, bw, bh);
  glBindTexture(GL_TEXTURE_2D, c.source->Name());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  const TGLMatrix projection = MakeOrthoMatrix(0.0f, static_cast<float>(bw), static_cast<float>(bh), 0.0f);
  c.program->SetUniformMatrix4("projection", projection.data());
  c.program->SetUniform2f("_imageSize2", static_cast<float>(kSourceSize), static_cast<float>(kSourceSize));
  c.program->SetUniform1i("_image2", 0);
  const float u = static_cast<float>(width) / kSourceSize, v = static_cast<float>(height) / kSourceSize;
  const float fw = static_cast<float>(bw), fh = static_cast<float>(bh);
  const float quad[16] = {0, 0, fw, 0, fw, fh, 0, fh, 0, 0, u, 0, u, v, 0, v};
  std::memcpy(c.quad, quad, sizeof quad);
  SetVertexAttribCount(2);
  const GLuint posAttrib = static_cast<GLuint>(c.program->GetAttrib("pos"));
  const GLuint texAttrib = static_cast<GLuint>(c.program->GetAttrib("tex"));
  glVertexAttribPointer(posAttrib, 2, GL_FLOAT, GL_FALSE, 8, c.quad);
  glVertexAttribPointer(texAttrib, 2, GL_FLOAT, GL_FALSE, 8, c.quad + 8);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  std::vector<uint8_t> readBack(static_cast<size_t>(bw) * bh * 16);
  glReadPixels(0, 0, bw, bh, GL_RGBA_INTEGER, GL_UNSIGNED_INT, readBack.data());
  // The read gives the bottom row (the last block row) first.
  const size_t rowBytes = static_cast<size_t>(bw) * 16;
  for (int k = 0; k < bh; ++k)
    std::memcpy(out + static_cast<size_t>(k) * outRowBytes,
                readBack.data() + static_cast<size_t>(bh - 1 - k) * rowBytes, rowBytes);
}

bool TGraphicsOGL::CompressTextureGPU(const uint8_t* pixels, int width, int height, unsigned texture) {
  if (!pixels || width < 4 || height < 4 || width % 4 || height % 4) return false;
  if (!PrepareGPUCompressor()) return false;
  TGpuCompressor& c = *g_compressor;

  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint arrayBuffer = 0, unpackRowLength = 0, unpackAlignment = 4, packAlignment = 4;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);

  c.frameBuffer->Bind();
  c.program->Use();
  glDisable(GL_DEPTH_TEST);
  glBindBuffer(GL_ARRAY_BUFFER, 0);  // the quad comes from client memory

  // Tiles of at most the source texture's size, each written into its place among the blocks.
  const size_t outRowBytes = static_cast<size_t>(width / 4) * 16;
  std::vector<uint8_t> blocks(static_cast<size_t>(width) * height);
  for (int ty = 0; ty < height; ty += kSourceSize)
    for (int tx = 0; tx < width; tx += kSourceSize) {
      const int tw = std::min(kSourceSize, width - tx), th = std::min(kSourceSize, height - ty);
      EncodeBlocksGPU(pixels + (static_cast<size_t>(ty) * width + tx) * 4, width, tw, th,
                      blocks.data() + static_cast<size_t>(ty / 4) * outRowBytes + static_cast<size_t>(tx / 4) * 16,
                      static_cast<int>(outRowBytes));
    }

  // The renderer's state back: its frame buffer, viewport, buffers and store modes.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(std::max(0, m_currentFrameBuffer)));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  m_boundTexture = -1;

  glBindTexture(GL_TEXTURE_2D, texture);
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, width, height, 0,
                         static_cast<GLsizei>(blocks.size()), blocks.data());
  return true;
}
