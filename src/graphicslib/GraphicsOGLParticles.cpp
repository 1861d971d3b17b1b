// TGraphicsOGL: drawing of particle systems with the particle program. Particles are laid out in
// a small 3D space (y up) seen through a perspective camera; the vertices are built from the
// emitters' render records into arrays kept from frame to frame.
#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/ParticleSystem.h"
#include "graphicslib/Texture.h"
#include "graphicslib/VectorMatrix.h"

namespace {

// 16-bit indices reach 65,536 vertices: quads are drawn in batches of this many particles.
constexpr int kQuadBatch = 16384;

// Copies sizeof r.m bytes straight from the GL matrix's storage, so both types must keep their 16
// elements in the same order; nothing is transposed here.
TMatrix4 FromGL(const TGLMatrix& m) {
  TMatrix4 r;
  std::memcpy(r.m, m.data(), sizeof r.m);
  return r;
}

// Gives the page of the sprite's first part, or null when the sprite is null, has no parts, names
// a page index outside the page list, or its page has no texture; callers treat null as having no
// texture.
const TTexturePage* FirstPage(const TTextureSprite* sprite) {
  if (!sprite || sprite->GetParts().empty()) return nullptr;
  const int index = sprite->GetParts().front().pageIndex;
  const auto& pages = GetTexturePageList();
  if (index < 0 || index >= static_cast<int>(pages.size())) return nullptr;
  const TTexturePage* page = pages[static_cast<size_t>(index)];
  return page && page->texture ? page : nullptr;
}

// Writes the 4 bytes of v at p and moves p past them; memcpy lets the byte array take a float or
// word at any offset.
void PutFloat(uint8_t*& p, float v) {
  std::memcpy(p, &v, 4);
  p += 4;
}
void PutWord(uint8_t*& p, uint32_t v) {
  std::memcpy(p, &v, 4);
  p += 4;
}

// Restores source-alpha blending of colour, with alpha added as GL_ONE, GL_ONE.
// DrawParticleEmitter calls it before each return except the early one for an emitter without
// particles.
void ResetBlending() { glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE); }

}  // namespace

void TGraphicsOGL::LoadParticleProjection(int mode) {
  // Uploads only when the mode changes; DrawParticleSystem clears the cached mode so that each
  // frame uploads again.
  if (m_particleProjection == mode) return;
  m_particleProjection = mode;
  m_particleProgram.Use();
  if (mode == 1) {
    // The camera 3 units in front of the plane z = 0, a perspective of half extent 2/3 at
    // distance 1, mapped onto the render area (y downwards on the screen, upwards in the world).
    const float w = m_renderWidthF, h = m_renderHeightF;
    // Transposed before upload, as mv is below; mode 0 uploads its matrices without transposing.
    TMatrix4 p = TMatrix4::Translation(0.0f, 0.0f, 3.0f);
    p.Transpose();
    // Scales world units to a quarter of the render height in pixels, with y flipped, and moves
    // the origin to (w/4, h/4), the centre of b's half-size area. For 640x480 that is 120 pixels
    // per unit around (160, 120) of 320x240.
    TMatrix4 a = TMatrix4::Scale(h / 4.0f, -h / 4.0f, 1.0f);
    a.m[12] = w / 4.0f;
    a.m[13] = h / 4.0f;
    const TMatrix4 b = FromGL(MakeOrthoMatrix(0.0f, w / 2.0f, h / 2.0f, 0.0f));
    TMatrix4 mv = a * b * TMatrix4::Perspective(1.0f, 1000.0f, 0.6666667f);
    mv.Transpose();
    m_particleProgram.SetUniformMatrix4("p_mat", p.m);
    m_particleProgram.SetUniformMatrix4("mv_mat", mv.m);
  } else {
    // Any other mode: a pixel ortho over the render area with y downwards, and an identity
    // model-view.
    const TMatrix4 identity = TMatrix4::Identity();
    m_particleProgram.SetUniformMatrix4("p_mat", MakeOrthoMatrix(0.0f, m_renderWidthF, m_renderHeightF, 0.0f).data());
    m_particleProgram.SetUniformMatrix4("mv_mat", identity.m);
  }
}

bool TGraphicsOGL::DrawParticleSystem(TParticleSystem& system) {
  // Forgets the cached projection, so the first emitter's LoadParticleProjection(1) always uploads
  // its matrices instead of trusting the cache.
  m_particleProjection = 0;
  float viewSize[3];
  system.GetViewSize(viewSize);
  // Emitters are drawn in index order; the first one that fails stops the loop, and the later ones
  // are not drawn that frame.
  for (int i = 0; i < system.GetEmitterCount(); ++i) {
    const TPictureIO* picture = system.GetPicture(i);
    const TTextureSprite* sprite = picture ? picture->GetTextureSprite() : nullptr;
    if (!DrawParticleEmitter(*system.GetEmitter(i), sprite, system.GetCamera(), viewSize)) return false;
  }
  return true;
}

bool TGraphicsOGL::DrawParticleEmitter(TParticleEmitter& emitter, const TTextureSprite* sprite, const float* camera,
                                       const float* viewSize) {
  const int count = emitter.GetCount();
  if (count <= 0) return true;
  m_particleProgram.Use();
  LoadParticleProjection(1);

  const float s = emitter.GetScale(), f = emitter.GetUnitsPerPixel();
  // Shifts the world so the camera's view is centred, converted to world units by f. Camera (100,
  // 50), view 200x100, f 0.01: tx = -(100 + 100) * 0.01 = -2, ty = -(50 - 50) * 0.01 = 0.
  const float tx = -(camera[0] + viewSize[0] * 0.5f) * f;
  const float ty = -(camera[1] - viewSize[1] * 0.5f) * f;
  const TMatrix4 t = TMatrix4::Scale(s, s, s) * TMatrix4::Translation(tx, ty, 0.0f);
  m_particleProgram.SetUniformMatrix4("t_mat", t.m);
  m_particleProgram.SetUniform1i("texel", 0);

  const int type = emitter.GetParticleType();
  const TTexturePage* page = FirstPage(sprite);
  // Type 3 needs both a texture page and multitexturing; when either is missing the emitter fails
  // with blending restored.
  if (type == 3 && !page) {
    ResetBlending();
    return false;
  }
  if (type != 2 && page) {
    if (type == 3) {
      // m_multitexture below 0 means not yet asked; the extension is looked up once and the answer
      // kept.
      if (m_multitexture < 0) m_multitexture = HasExtension("GL_ARB_multitexture") ? 1 : 0;
      if (m_multitexture == 0) {
        ResetBlending();
        return false;
      }
    }
    glBindTexture(GL_TEXTURE_2D, page->texture->name);
    m_boundTexture = static_cast<int>(page->texture->name);
    if (type == 3) {
      // Type 3 also binds the page on unit 1. Filtering and wrapping are stored on the texture
      // object, so they hold on unit 0 as well. Unit 0 is made active again so that later binds go
      // to it.
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, page->texture->name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glActiveTexture(GL_TEXTURE0);
    }
  }
  if (type == 2 || !page) {
    // Streaks and particles without a texture: the program multiplies the colour by a texel, which
    // is white here, so that they show their own colour rather than whatever texture was bound.
    if (!m_particleWhiteTexture) {
      static const uint8_t kWhite[4] = {255, 255, 255, 255};
      glGenTextures(1, &m_particleWhiteTexture);
      glBindTexture(GL_TEXTURE_2D, m_particleWhiteTexture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kWhite);
    }
    glBindTexture(GL_TEXTURE_2D, m_particleWhiteTexture);
    m_boundTexture = static_cast<int>(m_particleWhiteTexture);
  }
  const int material = emitter.Settings().materialMode;
  // Mode 1 adds colours, mode 2 blends with the inverse of the destination colour, and any other
  // mode uses source-alpha blending.
  if (material == 1) glBlendFunc(GL_ONE, GL_ONE);
  else if (material == 2) glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
  else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // Tile counts below 1 count as 1, so the tile sizes below never divide by zero.
  const int tilesX = std::max(emitter.Settings().tilesX, 1), tilesY = std::max(emitter.Settings().tilesY, 1);
  if (type != 2 && page) {
    // Width over height of one tile: a 256x128 page with 4x2 tiles gives 64 / 64 = 1; a 256x256
    // page with 4x1 tiles gives 64 / 256 = 0.25.
    const float aspect = (page->width / static_cast<float>(tilesX)) / (page->height / static_cast<float>(tilesY));
    emitter.SetTileAspect(sprite->GetParts().empty() ? 0.0f : aspect);
  }

  const float* records = emitter.GetRenderRecords();
  const int stride = emitter.GetRenderStride();
  const int pos = m_particleProgram.GetAttrib("position");
  const int uv = m_particleProgram.GetAttrib("uv");
  const int colour = m_particleProgram.GetAttrib("color");
  // With no buffers bound, the attribute pointers and indices below are addresses in client
  // memory: m_particleVertices and m_particleIndices.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  SetVertexAttribCount(std::max({pos, uv, colour}) + 1);

  if (type == 1 || type == 3) {
    // Tiled quads; type 3 shows the tile its texture unit 0 gets (the next tile), without the
    // blend between the two tiles.
    const float tw = 1.0f / static_cast<float>(tilesX), th = -1.0f / static_cast<float>(tilesY);
    // An aspect of 0 means none was set and counts as 1.
    const float aspect = emitter.GetTileAspect() != 0.0f ? emitter.GetTileAspect() : 1.0f;
    // Only material mode 0 follows the emitter's sorted order; the other modes take the records in
    // storage order.
    const int32_t* order = material == 0 ? emitter.GetDrawOrder() : nullptr;
    // Each quad has 4 vertices of 24 bytes: a 4-byte colour, 12 bytes of position and 8 of uv. The
    // array holds one batch, is reused for each batch, and only ever grows.
    const size_t needed = static_cast<size_t>(std::min(count, kQuadBatch)) * 4 * 24;
    if (m_particleVertices.size() < needed) m_particleVertices.resize(needed);
    // The index list is built once, for a full batch. Quad i uses vertices 4i to 4i+3 as triangles
    // (0,1,2) and (0,2,3); the highest, 4 * 16383 + 3 = 65535, still fits 16 bits.
    if (m_particleIndices.size() < static_cast<size_t>(kQuadBatch) * 6) {
      m_particleIndices.resize(static_cast<size_t>(kQuadBatch) * 6);
      for (int i = 0; i < kQuadBatch; ++i) {
        const auto b = static_cast<uint16_t>(4 * i);
        uint16_t* q = &m_particleIndices[static_cast<size_t>(i) * 6];
        q[0] = b, q[1] = static_cast<uint16_t>(b + 1), q[2] = static_cast<uint16_t>(b + 2);
        q[3] = b, q[4] = static_cast<uint16_t>(b + 2), q[5] = static_cast<uint16_t>(b + 3);
      }
    }
    // The tile column and row are record words 5 and 6 for type 1, and words 8 and 9 for type 3.
    const int colWord = type == 1 ? 5 : 8;
    for (int first = 0; first < count; first += kQuadBatch) {
      const int n = std::min(kQuadBatch, count - first);
      uint8_t* out = m_particleVertices.data();
      for (int k = 0; k < n; ++k) {
        const int i = first + k;
        // Material mode 0: farthest first, from the end of the draw order.
        const float* r = order ? records + order[count - 1 - i] : records + static_cast<size_t>(i) * stride;
        // The top byte of the colour word is forced to 0xFF.
        const uint32_t c = ParticleWord(r + 4) | 0xFF000000u;
        // r[3] is the half width and the half height is r[3] / aspect, so an aspect of 2 makes the
        // quad twice as wide as tall.
        const float size = r[3], half = r[3] / aspect;
        const float column = r[colWord], row = r[colWord + 1];
        for (int corner = 0; corner < 4; ++corner) {
          // Corners run upper left, upper right, lower right, lower left, which matches the index
          // triangles (0,1,2) and (0,2,3).
          const bool right = corner == 1 || corner == 2, lower = corner >= 2;
          PutWord(out, c);
          PutFloat(out, r[0] + (right ? size : -size));
          PutFloat(out, r[1] + (lower ? -half : half));
          PutFloat(out, r[2]);
          PutFloat(out, column * tw + (right ? tw : 0.0f));
          PutFloat(out, 1.0f + row * th + (lower ? th : 0.0f));
        }
      }
      const uint8_t* base = m_particleVertices.data();
      if (colour >= 0) glVertexAttribPointer(static_cast<GLuint>(colour), 4, GL_UNSIGNED_BYTE, GL_FALSE, 24, base);
      if (pos >= 0) glVertexAttribPointer(static_cast<GLuint>(pos), 3, GL_FLOAT, GL_FALSE, 24, base + 4);
      // Without a texture the uv words are still there to be read; the sampler sees no picture.
      if (uv >= 0) glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 24, base + 16);
      // Each batch is written from the start of the array, so the pointers are set again before
      // every draw.
      glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, m_particleIndices.data());
    }
  } else if (type == 2) {
    // Streaks: a line from the position before the last step to the current one.
    const size_t needed = static_cast<size_t>(count) * 2 * 16;
    // Two 16-byte vertices per streak: colour and position, with records words 5 to 7 as the
    // line's other end. All streaks are drawn in one call, without indices or batches.
    if (m_particleVertices.size() < needed) m_particleVertices.resize(needed);
    uint8_t* out = m_particleVertices.data();
    for (int i = 0; i < count; ++i) {
      const float* r = records + static_cast<size_t>(i) * stride;
      const uint32_t c = ParticleWord(r + 4) | 0xFF000000u;
      PutWord(out, c);
      PutFloat(out, r[0]);
      PutFloat(out, r[1]);
      PutFloat(out, r[2]);
      PutWord(out, c);
      PutFloat(out, r[5]);
      PutFloat(out, r[6]);
      PutFloat(out, r[7]);
    }
    const uint8_t* base = m_particleVertices.data();
    if (colour >= 0) glVertexAttribPointer(static_cast<GLuint>(colour), 4, GL_UNSIGNED_BYTE, GL_FALSE, 16, base);
    if (pos >= 0) glVertexAttribPointer(static_cast<GLuint>(pos), 3, GL_FLOAT, GL_FALSE, 16, base + 4);
    if (uv >= 0) glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 16, base + 4);
    glDrawArrays(GL_LINES, 0, count * 2);
  }
  ResetBlending();
  return true;
}
