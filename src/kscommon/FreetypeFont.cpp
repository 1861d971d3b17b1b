/*
 * Loads font faces with FreeType from files opened through the composed file manager, and renders
 * their glyphs into RGBA images. A glyph is drawn plain, with a stroked border, or with LCD
 * subpixel coverage. Each font packs its images into its own atlas texture and keeps glyph records
 * in hashed chains. Characters a face lacks are loaded from a system fallback face, whose images
 * go into the asking font's texture. Text is UTF-8: it is measured by summing glyph advances and
 * drawn by building quads in shared host arrays. The quads are uploaded to a ring of vertex
 * buffers or to a caller's buffer, then drawn with 16-bit indices, a shadow pass and runs of
 * colour. The one FreeType library and the drawing buffers are shared by every font.
 */
#include "kscommon/FreetypeFont.h"

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_LCD_FILTER_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cstring>

#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsOGL.h"
#include "platform/SystemFonts.h"

namespace {

// The one library handle shared by all faces. The flag tells whether it is alive, so faces are
// only released through it while it exists.
FT_Library g_library = nullptr;
bool g_libraryAlive = false;

// The renderer drawing happens with; null without one (measuring still works, nothing is uploaded).
TGraphicsOGL* Renderer() { return dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface()); }

// The face is stored untyped in the font, and this turns it back into FreeType's handle.
FT_Face Face(void* face) { return static_cast<FT_Face>(face); }

// One horizontal run of an anti-aliased scanline: its start x, row y, length in pixels and
// coverage from 0 to 255.
struct TSpan {
  int x, y, length, coverage;
};

// The raster callback for direct rendering. It appends each span of row y to the vector passed as
// user data.
void CollectSpans(int y, int count, const FT_Span* spans, void* user) {
  auto* out = static_cast<std::vector<TSpan>*>(user);
  for (int i = 0; i < count; ++i) out->push_back({spans[i].x, y, spans[i].len, spans[i].coverage});
}

// Direct anti-aliased rendering produces no bitmap, only spans through the callback. The render
// result is ignored, so a failed render simply leaves the vector as it was.
void RenderSpans(FT_Outline* outline, std::vector<TSpan>& out) {
  FT_Raster_Params params;
  std::memset(&params, 0, sizeof params);
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = CollectSpans;
  params.user = &out;
  FT_Outline_Render(g_library, outline, &params);
}

bool IsBreak(uint32_t c) { return c == '\r' || c == '\n'; }

// The shared drawing buffers of every font: host arrays that only grow, the 16-bit indices of the
// largest batch drawn so far, and a ring of vertex buffers so that a buffer is not rewritten while
// earlier frames may still read it.
constexpr int kRingSize = 10;
constexpr int kMaxBatchGlyphs = 16384;  // 65,536 vertices: the reach of 16-bit indices
struct TTextDrawBuffers {
  std::vector<float> positions;
  std::vector<float> shadowPositions;
  std::vector<float> texCoords;
  std::vector<int> quadCodePoints;  // the byte offset in the text of each quad's character
  std::vector<TFreetypeColourRange> lineRanges;  // the colour ranges that reach the drawn bytes
  std::vector<float> host;          // interleaved x, y, u, v
  // The ring buffer names are generated on the first DrawText without a caller buffer. A ringIndex
  // of -1 means they do not exist yet.
  unsigned ring[kRingSize] = {};
  int ringIndex = -1;
  // The element buffer name, and the number of glyph quads its indices cover so far.
  unsigned elements = 0;
  int elementGlyphs = 0;
};
TTextDrawBuffers g_draw;

// The index buffer is bound even when it is already large enough, because glDrawElements reads the
// bound buffer. Quad k uses vertices 4k to 4k+3 as the triangles (0,1,2) and (0,2,3). For k=2 the
// indices are 8,9,10 and 8,10,11. Growth is capped at one batch, since every batch starts its
// indices at 0 again.
void EnsureElementBuffer(int glyphs) {
  glyphs = std::min(glyphs, kMaxBatchGlyphs);
  if (!g_draw.elements) glGenBuffers(1, &g_draw.elements);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_draw.elements);
  if (glyphs <= g_draw.elementGlyphs) return;
  std::vector<uint16_t> indices(static_cast<size_t>(glyphs) * 6);
  for (int k = 0; k < glyphs; ++k) {
    const auto b = static_cast<uint16_t>(4 * k);
    uint16_t* q = &indices[static_cast<size_t>(k) * 6];
    q[0] = b;
    q[1] = static_cast<uint16_t>(b + 1);
    q[2] = static_cast<uint16_t>(b + 2);
    q[3] = b;
    q[4] = static_cast<uint16_t>(b + 2);
    q[5] = static_cast<uint16_t>(b + 3);
  }
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
               GL_STATIC_DRAW);
  g_draw.elementGlyphs = glyphs;
}

// Draws glyphs first .. first+count-1 of the vertex data starting at byteBase in the bound buffer,
// in batches that 16-bit indices reach.
void DrawGlyphRun(GLShader& program, size_t byteBase, int first, int count) {
  // An attribute the shader lacks is reported as negative and is not pointed.
  const int pos = program.GetAttrib("position"), uv = program.GetAttrib("uv");
  while (count > 0) {
    const int n = std::min(count, kMaxBatchGlyphs);
    // Each glyph is 4 vertices of 16 bytes, so moving the pointers per batch lets the same 0-based
    // indices serve every batch. For first = 16384, the offset is 16384*64 = 1,048,576 bytes past
    // byteBase.
    const size_t offset = byteBase + static_cast<size_t>(first) * 4 * 16;
    if (pos >= 0)
      glVertexAttribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(offset));
    if (uv >= 0)
      glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 16,
                            reinterpret_cast<const void*>(offset + 8));
    glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, nullptr);
    first += n;
    count -= n;
  }
}

// The colour packs red in the low byte, then green, then blue. For example, 0x0000FF gives (1, 0,
// 0) with the opacity as alpha.
void SetColourUniform(GLShader& program, int colour, float opacity) {
  program.SetUniform4f("color", static_cast<float>(colour & 0xFF) / 255.0f,
                       static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                       static_cast<float>((colour >> 16) & 0xFF) / 255.0f, opacity);
}

}  // namespace

// Reads one code point at pos and moves pos past it. pos must be below the size. A bad lead byte
// gives U+FFFD after one byte is consumed. A missing or bad continuation byte also gives U+FFFD,
// with pos left on that byte so it is decoded next. For example, C3 A9 gives (0x03 << 6) | 0x29 =
// 0xE9.
uint32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto b0 = static_cast<uint8_t>(text[pos++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < extra; ++i) {
    if (pos >= text.size() || (static_cast<uint8_t>(text[pos]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<uint8_t>(text[pos++]) & 0x3F);
  }
  return cp;
}

TFreetypeFont& GetToolkitFont(int index) {
  // Two fonts with static lifetime. Index 1 picks the second, and any other index picks the first.
  static TFreetypeFont fonts[2];
  return fonts[index == 1 ? 1 : 0];
}

void FreeFreetypeDrawBuffers() {
  // GL names are deleted only while a renderer exists. The host-side state is reset either way, so
  // the next draw generates new buffers.
  if (Renderer()) {
    if (g_draw.ringIndex >= 0) glDeleteBuffers(kRingSize, g_draw.ring);
    if (g_draw.elements) glDeleteBuffers(1, &g_draw.elements);
  }
  std::fill(std::begin(g_draw.ring), std::end(g_draw.ring), 0u);
  g_draw.ringIndex = -1;
  g_draw.elements = 0;
  g_draw.elementGlyphs = 0;
}

bool InitFreetypeLibrary() {
  // Repeated calls return true without starting a second library.
  if (g_libraryAlive) return true;
  if (FT_Init_FreeType(&g_library) != 0) {
    KES_LOG_ERROR("The FreeType library could not be initialised");
    return false;
  }
  g_libraryAlive = true;
  FT_Library_SetLcdFilter(g_library, FT_LCD_FILTER_DEFAULT);  // the answer does not matter
  return true;
}

void DoneFreetypeLibrary() {
  // FreeType releases the faces still open on the library here. Afterwards, Unload only forgets
  // those faces and does not call FT_Done_Face on them.
  if (!g_libraryAlive) return;
  FT_Done_FreeType(g_library);
  g_library = nullptr;
  g_libraryAlive = false;
}

// ---- TAlphaTexture ----

TAlphaTexture::~TAlphaTexture() {
  // A name of 0 means no GL texture was ever made.
  if (name && Renderer()) {
    const GLuint n = static_cast<GLuint>(name);
    glDeleteTextures(1, &n);
  }
}

// Resets the packer, so the whole area is free again, and keeps any existing GL name. Without a
// renderer only the packer is set, and the name stays 0, which DrawText later detects.
void TAlphaTexture::Create(int textureWidth, int textureHeight) {
  m_packer.Init(textureWidth, textureHeight, false);
  width = textureWidth;
  height = textureHeight;
  TGraphicsOGL* g = Renderer();
  if (!g) return;
  if (!name) {
    GLuint n = 0;
    glGenTextures(1, &n);
    name = static_cast<int>(n);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
  // The texture was bound directly, so the renderer is told its remembered binding no longer
  // holds.
  g->SetBoundTexture(-1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The storage (4 MB for a font's 1024 x 1024 texture) waits until a glyph goes in or the texture is drawn.
  m_storagePending = true;
}

void TAlphaTexture::MakeStorage() {
  // Storage is made at most once after each Create.
  if (!m_storagePending || !name) return;
  m_storagePending = false;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
  // Cleared storage, so that a cleared texture shows nothing where no glyph is placed yet. Where the
  // driver clears textures itself, no megabytes of zeros are filled and copied for every font.
  if (GLEW_ARB_clear_texture && glClearTexImage) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const uint8_t transparent[4] = {0, 0, 0, 0};
    glClearTexImage(static_cast<GLuint>(name), 0, GL_RGBA, GL_UNSIGNED_BYTE, transparent);
    return;
  }
  std::vector<uint8_t> zero(static_cast<size_t>(width) * height * 4, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
}

void TAlphaTexture::Bind() {
  MakeStorage();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
}

// The packer places the image at its lowest, leftmost free spot. A zero-sized place means there is
// no room, and nothing is reserved. The rows are expected top row first, in RGBA. Without a
// renderer or a GL name, the place is still reserved but nothing is uploaded.
bool TAlphaTexture::AddImage(int imageWidth, int imageHeight, const uint8_t* pixels, TRect& place) {
  int32_t bestY = 0, bestX = 0;
  place = m_packer.FindBottomLeft(imageWidth, imageHeight, bestY, bestX);
  if (place.height == 0 || place.width == 0) return false;
  m_packer.PlaceRect(place);
  if (TGraphicsOGL* g = Renderer(); g && name) {
    MakeStorage();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    g->SetBoundTexture(-1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, place.x, place.y, imageWidth, imageHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  return true;
}

// ---- TFreetypeFont ----

TFreetypeFont::TFreetypeFont() : m_cache(kCacheChains) {}

// A font with only a line height has no face. Its measurements give 0 and its glyphs are empty
// records.
TFreetypeFont::TFreetypeFont(int lineHeight) : m_cache(kCacheChains), m_lineHeight(lineHeight) {}

TFreetypeFont::TFreetypeFont(const std::wstring& fontFile) : m_cache(kCacheChains) {
  // Uses size 30, white, with no border or shadow. If loading fails, the font stays unloaded.
  Load(fontFile, 30.0f, 0xFFFFFF, false, 0.0f, 0, false, 0, 0);
}

TFreetypeFont::~TFreetypeFont() { Unload(); }

void TFreetypeFont::Unload() {
  // The face reads from m_fontData, so it is released before the buffer is cleared. The texture
  // and glyph cache are kept.
  if (m_face && g_libraryAlive) FT_Done_Face(Face(m_face));
  m_face = nullptr;
  m_fontData.clear();
  m_fontData.shrink_to_fit();
  m_loaded = false;
}

void TFreetypeFont::ClearCache() {
  for (auto& chain : m_cache) chain.clear();
}

std::string TFreetypeFont::DescribeFace() const { return ToUtf8(m_fileName); }

// The whole file is read in 64 KB chunks into memory that the face keeps using. On any failure,
// the font ends unloaded with its file name still set. The size goes to FreeType in 26.6 fixed
// point at the default resolution, so a size of 30 is passed as 1920. The line height starts at
// the size and only grows as glyphs are stored.
bool TFreetypeFont::Load(const std::wstring& fontFile, float size, int colour, bool border, float borderSize,
                         int borderColour, bool shadow, int shadowOffsetX, int shadowOffsetY) {
  Unload();
  m_fileName = fontFile;
  // The glyphs of the fallback went into the old texture: it starts again with the new face.
  m_fallback.reset();
  TFile file;
  if (!TComposedFileManager::OpenFile(file, fontFile)) return false;
  // Room for the whole file at once: a face file of a megabyte is not copied again at every growth.
  m_fontData.reserve(static_cast<size_t>(std::max<int64_t>({file.GetLength(), int64_t{file.GetRawSize()}, 0})));
  uint8_t chunk[65536];
  for (;;) {
    const uint32_t n = file.Read(chunk, sizeof chunk);
    if (n == 0) break;
    m_fontData.insert(m_fontData.end(), chunk, chunk + n);
  }
  file.Close();
  if (m_fontData.empty() || !InitFreetypeLibrary()) {
    Unload();
    return false;
  }
  FT_Face face = nullptr;
  // Face index 0 of the file.
  if (FT_New_Memory_Face(g_library, m_fontData.data(), static_cast<FT_Long>(m_fontData.size()), 0, &face) != 0) {
    Unload();
    return false;
  }
  m_face = face;
  m_loaded = true;
  // A new texture replaces the old one. Replacing it runs the old one's destructor, which deletes
  // its GL texture.
  m_texture = std::make_unique<TAlphaTexture>();
  m_texture->Create(kTextureSize, kTextureSize);
  m_colour = colour;
  m_previousColour = colour;
  m_borderColour = borderColour;
  m_border = border;
  m_shadow = shadow;
  m_letterSpacing = 0;
  m_size = static_cast<int>(size);
  m_sizeF = size;
  m_borderSize = borderSize;
  m_shadowOffset[0] = shadowOffsetX;
  m_shadowOffset[1] = shadowOffsetY;
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64.0f), 0, 0);
  ClearCache();
  m_lineHeight = m_size;
  m_largestAscent = 0;
  return true;
}

void TFreetypeFont::CacheGlyph(uint32_t codePoint, const TFreetypeGlyph& glyph) {
  // A code point's chain is chosen by its low bits. Storing a code point that is already present
  // overwrites its record, so a chain holds each code point at most once.
  auto& chain = m_cache[codePoint & (kCacheChains - 1)];
  for (TCacheEntry& e : chain) {
    if (e.codePoint == codePoint) {
      e.glyph = glyph;
      return;
    }
  }
  chain.push_back({codePoint, glyph});
}

const TFreetypeGlyph* TFreetypeFont::FindCachedGlyph(uint32_t codePoint) const {
  for (const TCacheEntry& e : m_cache[codePoint & (kCacheChains - 1)])
    if (e.codePoint == codePoint) return &e.glyph;
  return nullptr;
}

// The length of the chain the code point falls into.
int TFreetypeFont::GetCacheChainLength(uint32_t codePoint) const {
  return static_cast<int>(m_cache[codePoint & (kCacheChains - 1)].size());
}

TFreetypeGlyph TFreetypeFont::GetGlyph(uint32_t codePoint) {
  // At most one LoadGlyph happens per call. The first pass looks in this font's cache and then the
  // fallback's, and loads the glyph if neither has it. The second pass looks again in both caches.
  // Only when both still miss is an empty record cached here, so later calls stop at the first
  // lookup.
  if (!m_loaded) return TFreetypeGlyph{};
  for (int attempt = 0;; ++attempt) {
    if (const TFreetypeGlyph* g = FindCachedGlyph(codePoint)) return *g;
    if (m_fallback)
      if (const TFreetypeGlyph* g = m_fallback->FindCachedGlyph(codePoint)) return *g;
    if (attempt > 0) {
      // Neither face could give it (or the fallback face never opened): an empty record ends the
      // search for good.
      TFreetypeGlyph empty;
      empty.codePoint = codePoint;
      CacheGlyph(codePoint, empty);
      return empty;
    }
    LoadGlyph(codePoint, nullptr);
  }
}

std::string TFreetypeFont::FindSystemFont(const std::string& displayName) {
  return PlatformFindFontFile(displayName);
}

std::string TFreetypeFont::FindFallbackFontFile() {
  // The first system font found in this order is used. An empty name means there is none.
  std::string file = FindSystemFont("Arial Unicode MS");
  if (file.empty()) file = FindSystemFont("DejaVu Sans");
  return file;
}

bool TFreetypeFont::PlaceImage(int width, int height, const uint8_t* pixels, TRect& place) {
  // Without a texture nothing can be placed.
  if (!m_texture) return false;
  if (m_texture->AddImage(width, height, pixels, place)) return true;
  // The texture is cleared only when clearing is allowed and the image could fit into an empty
  // texture. m_clearCount lets EnsureGlyphs notice that a clear happened.
  if (!m_clearAllowed || width > kTextureSize || height > kTextureSize) return false;
  // Full: every glyph is dropped (also the fallback's, whose images live here) and the texture
  // starts empty; the glyphs still needed are rendered again when next asked for.
  if (!m_fullLogged) {
    KES_LOG_WARNING("The glyph texture of font '%s' (size %d) is full; it is cleared and its glyphs are rendered again",
                    DescribeFace(), m_size);
    m_fullLogged = true;
  }
  ++m_clearCount;
  ClearCache();
  if (m_fallback) m_fallback->ClearCache();
  m_texture->Create(kTextureSize, kTextureSize);
  return m_texture->AddImage(width, height, pixels, place);
}

// Records the glyph's box in texture pixels, its bearings and its advance. The largest ascent sets
// the baseline in DrawText. The line height grows to the candidate: an image 25 high raises a line
// height of 20 to 26.
void TFreetypeFont::StoreRendered(uint32_t codePoint, const TRect& place, int imageWidth, int imageHeight,
                                  int bearingX, int bearingY, int advance, int lineHeightCandidate) {
  TFreetypeGlyph g;
  g.codePoint = codePoint;
  g.x0 = place.x;
  g.x1 = place.x + imageWidth;
  g.y0 = place.y;
  g.y1 = place.y + imageHeight;
  g.bearingX = bearingX;
  g.bearingY = bearingY;
  g.advance = advance;
  m_largestAscent = std::max(m_largestAscent, bearingY);
  CacheGlyph(codePoint, g);
  m_lineHeight = std::max(m_lineHeight, lineHeightCandidate);
}

void TFreetypeFont::SetLcdMode(bool on) {
  // A repeated setting keeps the cache and the texture.
  if (on == m_lcdMode) return;
  m_lcdMode = on;
  // The glyphs rendered so far are of the other kind: they are rendered again when next asked for
  // (the fallback's images live in this font's texture too).
  ClearCache();
  if (m_fallback) m_fallback->ClearCache();
  if (m_texture) m_texture->Create(kTextureSize, kTextureSize);
}

// Loads into this face, but the image goes into the asking font's texture and the record into this
// font's cache. For a plain glyph, FreeType renders a grey bitmap. With a border the outline is
// kept for stroking. In LCD mode the outline is rendered with subpixel coverage.
bool TFreetypeFont::LoadGlyph(uint32_t codePoint, TFreetypeFont* askingFont) {
  if (!m_loaded) return false;
  FT_Face face = Face(m_face);
  // The image goes into the asking font's texture and is drawn the way that font draws.
  const bool lcd = (askingFont ? askingFont : this)->m_lcdMode;
  FT_Int32 loadFlags = FT_LOAD_RENDER;
  if (lcd)
    loadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LCD;
  else if (m_border)
    loadFlags = FT_LOAD_NO_BITMAP;
  FT_Error error = FT_Load_Char(face, codePoint, loadFlags);
  if (error == 0 && lcd && face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
    error = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LCD);
  // Glyph index 0 means the face has no glyph for the character. That counts as missing even when
  // loading succeeded.
  const FT_UInt index = FT_Get_Char_Index(face, codePoint);
  TFreetypeGlyph empty;
  empty.codePoint = codePoint;
  if (error != 0 || index == 0) {
    // Already working for another font, this font asks no further fallback. It caches an empty
    // record, which the asking font's GetGlyph finds on its second pass.
    if (askingFont) {
      CacheGlyph(codePoint, empty);
      return false;
    }
    // The fallback is made once per Load, with this font's style. If no system font file is found,
    // it stays unloaded and its LoadGlyph returns false.
    if (!m_fallback) {
      m_fallback = std::make_unique<TFreetypeFont>();
      const std::string file = FindFallbackFontFile();
      if (!file.empty())
        m_fallback->Load(WideFromPathBytes(file), m_sizeF, m_colour, m_border, m_borderSize, m_borderColour, m_shadow,
                         m_shadowOffset[0], m_shadowOffset[1]);
    }
    return m_fallback->LoadGlyph(codePoint, this);
  }
  TFreetypeFont* target = askingFont ? askingFont : this;
  FT_GlyphSlot slot = face->glyph;
  // The metrics are in 26.6 fixed point, and dividing by 64 gives whole pixels.
  const int bearingX = static_cast<int>(slot->metrics.horiBearingX / 64);
  const int bearingY = static_cast<int>(slot->metrics.horiBearingY / 64);
  const int advance = static_cast<int>(slot->metrics.horiAdvance / 64);

  if (lcd) return StoreLcdGlyph(codePoint, *target);

  if (m_border) {
    std::vector<TSpan> fill, outline;
    // The fill spans come from the glyph's own outline. The border spans come from its outside
    // stroke, which replaces the glyph copy.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) RenderSpans(&slot->outline, fill);
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(g_library, &stroker) == 0) {
      FT_Stroker_Set(stroker, static_cast<FT_Fixed>(m_borderSize * 64.0f), FT_STROKER_LINECAP_ROUND,
                     FT_STROKER_LINEJOIN_ROUND, 0);
      FT_Glyph glyph = nullptr;
      if (FT_Get_Glyph(slot, &glyph) == 0) {
        FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);
        if (glyph->format == FT_GLYPH_FORMAT_OUTLINE)
          RenderSpans(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, outline);
        FT_Done_Glyph(glyph);
      }
      FT_Stroker_Done(stroker);
    }
    if (fill.empty()) {
      // Nothing to draw (a space): the glyph keeps its metrics, so that it advances as the face
      // says, as it does without an outline. An empty record would leave a space the fixed share
      // of the size that a space without advance gets, into which the outlines of the letters on
      // either side reach, and the words would run together.
      StoreRendered(codePoint, TRect{}, 0, 0, bearingX, bearingY, advance, 0);
      return true;
    }
    // The image box covers both the fill and the border spans.
    int xmin = fill[0].x, xmax = fill[0].x, ymin = fill[0].y, ymax = fill[0].y;
    for (const auto* list : {&fill, &outline}) {
      for (const TSpan& s : *list) {
        xmin = std::min(xmin, s.x);
        ymin = std::min(ymin, s.y);
        xmax = std::max(xmax, s.x + s.length + 1);
        ymax = std::max(ymax, s.y + 1);
      }
    }
    const int w = xmax - xmin, h = ymax - ymin;
    std::vector<uint8_t> image(static_cast<size_t>(w) * h * 4, 0);
    // Spans count rows upwards; the image keeps its top row first, as the renderer's textures do.
    auto pixel = [&](int x, int y) { return &image[(static_cast<size_t>(ymax - 1 - y) * w + (x - xmin)) * 4]; };
    const int br = m_borderColour & 0xFF, bg = (m_borderColour >> 8) & 0xFF, bb = (m_borderColour >> 16) & 0xFF;
    for (const TSpan& s : outline) {
      for (int x = s.x; x < s.x + s.length; ++x) {
        uint8_t* p = pixel(x, s.y);
        p[0] = static_cast<uint8_t>(br);
        p[1] = static_cast<uint8_t>(bg);
        p[2] = static_cast<uint8_t>(bb);
        p[3] = static_cast<uint8_t>(s.coverage);
      }
    }
    // The fill is white, as the glyphs without a border are: drawing tints it with the text's
    // colour (or a range's), which would otherwise be applied twice.
    for (const TSpan& s : fill) {
      for (int x = s.x; x < s.x + s.length; ++x) {
        uint8_t* p = pixel(x, s.y);
        // The fill moves the border colour toward white by its coverage. A channel of 0 under
        // coverage 128 becomes 0 + 255*128/255 = 128. The alpha adds the coverage, capped at 255.
        p[0] = static_cast<uint8_t>(p[0] + (255 - p[0]) * s.coverage / 255);
        p[1] = static_cast<uint8_t>(p[1] + (255 - p[1]) * s.coverage / 255);
        p[2] = static_cast<uint8_t>(p[2] + (255 - p[2]) * s.coverage / 255);
        p[3] = static_cast<uint8_t>(std::min(p[3] + s.coverage, 255));
      }
    }
    TRect place;
    // If the image finds no room, the glyph stays empty for this draw and is tried again later.
    if (!target->PlaceImage(w, h, image.data(), place)) {
      StoreUnplaced(codePoint, *target, w, h);
      return false;
    }
    // The line-height candidate is one more than the image height.
    StoreRendered(codePoint, place, w, h, bearingX, bearingY, advance, h + 1);
    return true;
  }

  const FT_Bitmap& bitmap = slot->bitmap;
  const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
  TRect place;
  if (w > 0 && h > 0 && bitmap.buffer) {
    // The RGB channels stay white and the coverage goes to alpha. Monochrome bitmaps hold 8 pixels
    // per byte, most significant bit first: x = 9 reads byte 1 with the mask 0x40.
    std::vector<uint8_t> image(static_cast<size_t>(w) * h * 4, 255);
    for (int row = 0; row < h; ++row) {
      const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      for (int x = 0; x < w; ++x) {
        uint8_t coverage = 0;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
          coverage = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else
          coverage = src[x];
        image[(static_cast<size_t>(row) * w + x) * 4 + 3] = coverage;
      }
    }
    if (!target->PlaceImage(w, h, image.data(), place)) {
      StoreUnplaced(codePoint, *target, w, h);
      return false;
    }
  }
  // A glyph without an image, such as a space, is still stored with its metrics and a zero-sized
  // box.
  StoreRendered(codePoint, place, w > 0 && h > 0 ? w : 0, w > 0 && h > 0 ? h : 0, bearingX, bearingY, advance,
                h + 1);
  return true;
}

// The bitmap comes from the face slot loaded last, so this must follow FT_Load_Char and
// FT_Render_Glyph in LoadGlyph.
bool TFreetypeFont::StoreLcdGlyph(uint32_t codePoint, TFreetypeFont& target) {
  FT_GlyphSlot slot = Face(m_face)->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  const int advance = static_cast<int>(slot->metrics.horiAdvance / 64);
  // Three coverages per pixel, side by side in each row; the filter widens the image beyond the
  // outline's box, so the image's own left and top offsets place it.
  const int w = bitmap.pixel_mode == FT_PIXEL_MODE_LCD ? static_cast<int>(bitmap.width) / 3 : 0;
  const int h = static_cast<int>(bitmap.rows);
  const int bearingX = slot->bitmap_left, bearingY = slot->bitmap_top;
  TRect place;
  if (w > 0 && h > 0 && bitmap.buffer) {
    std::vector<uint8_t> image(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
      const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &image[(static_cast<size_t>(row) * w + x) * 4];
        p[0] = src[3 * x];
        p[1] = src[3 * x + 1];
        p[2] = src[3 * x + 2];
        p[3] = std::max({p[0], p[1], p[2]});  // what a drop shadow of the glyph covers
      }
    }
    if (!target.PlaceImage(w, h, image.data(), place)) {
      StoreUnplaced(codePoint, target, w, h);
      return false;
    }
  }
  const bool drawn = w > 0 && h > 0 && bitmap.buffer;
  StoreRendered(codePoint, place, drawn ? w : 0, drawn ? h : 0, bearingX, bearingY, advance, h + 1);
  return true;
}

// The empty record makes the text being drawn skip the glyph. It is listed in the target font so
// that font's DrawText removes it afterwards, and the glyph is rendered again on a later request.
// An image larger than the texture is never listed, so its empty record stays.
void TFreetypeFont::StoreUnplaced(uint32_t codePoint, TFreetypeFont& target, int width, int height) {
  TFreetypeGlyph empty;
  empty.codePoint = codePoint;
  CacheGlyph(codePoint, empty);
  if (width > kTextureSize || height > kTextureSize) {
    KES_LOG_WARNING("The glyph of character U+%04X of font '%s' (%d x %d) is larger than the glyph texture; it is "
                    "not drawn",
                    codePoint, DescribeFace(), width, height);
    return;
  }
  target.m_unplaced.emplace_back(this, codePoint);
}

void TFreetypeFont::RemoveCachedGlyph(uint32_t codePoint) {
  auto& chain = m_cache[codePoint & (kCacheChains - 1)];
  for (auto it = chain.begin(); it != chain.end(); ++it)
    if (it->codePoint == codePoint) {
      chain.erase(it);
      return;
    }
}

void TFreetypeFont::ForgetUnplaced() {
  // Each entry names the font whose cache holds the record: the target itself or its fallback.
  for (const auto& [font, codePoint] : m_unplaced) font->RemoveCachedGlyph(codePoint);
  m_unplaced.clear();
}

// Loads every glyph of the text except line breaks. It returns false if the texture was cleared
// meanwhile, since glyphs loaded earlier in the same pass were then dropped.
bool TFreetypeFont::EnsureGlyphs(std::string_view text) {
  const int clears = m_clearCount;
  for (size_t pos = 0; pos < text.size();) {
    const uint32_t cp = DecodeUtf8(text, pos);
    if (IsBreak(cp)) continue;
    GetGlyph(cp);
  }
  return clears == m_clearCount;
}

int TFreetypeFont::GetTextWidth(std::string_view text) {
  if (!m_loaded) return 0;
  int width = 0;
  for (size_t pos = 0; pos < text.size();) {
    const uint32_t cp = DecodeUtf8(text, pos);
    const TFreetypeGlyph g = GetGlyph(cp);
    // A space without an advance counts as size/4.2 pixels: 5 at size 21.
    if (cp == ' ' && g.advance == 0)
      width = static_cast<int>(width + m_size / 4.2 + m_letterSpacing);
    else
      width += g.advance + m_letterSpacing;
  }
  return width;
}

// start, length and limit are byte counts. The limit stops the loop at a byte position within the
// part. Letter spacing is added only after spaces and tabs.
int TFreetypeFont::GetSubstringWidth(std::string_view text, int start, int length, int limit) {
  if (!m_loaded || start < 0 || length <= 0 || static_cast<size_t>(start) >= text.size()) return 0;
  const std::string_view part = text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
  int width = 0;
  for (size_t pos = 0; pos < part.size() && static_cast<int>(pos) < limit;) {
    const uint32_t cp = DecodeUtf8(part, pos);
    width += GetGlyph(cp).advance;
    if (cp == ' ' || cp == '\t') width += m_letterSpacing;
  }
  return width;
}

int TFreetypeFont::FitText(std::string_view text, int start, int length, int width) {
  // An invalid start returns the start itself, or 0 if it is negative.
  if (start < 0 || length <= 0 || static_cast<size_t>(start) >= text.size()) return std::max(start, 0);
  const size_t end = std::min(text.size(), static_cast<size_t>(start) + static_cast<size_t>(length));
  // A space counts as size/2.6 and a tab as four spaces. At size 26 that is 10 and 40 pixels.
  const int spaceWidth = static_cast<int>(m_size / 2.6);
  int running = 0;
  for (size_t pos = static_cast<size_t>(start); pos < end;) {
    const size_t at = pos;
    // Decoding stops at the end of the range, so a multi-byte character cannot read past it.
    const uint32_t cp = DecodeUtf8(text.substr(0, end), pos);
    if (cp == ' ')
      running += m_letterSpacing + spaceWidth;
    else if (cp == '\t')
      running += m_letterSpacing + 4 * spaceWidth;
    else
      running += GetGlyph(cp).advance;
    // Returns the byte offset of the first character whose width takes the running total past the
    // given width.
    if (running > width) return static_cast<int>(at);
  }
  return start + length;
}

// scale is a percentage, where 100 draws glyphs at their rendered size. y is the top of the text,
// and the baseline lies the largest ascent below it. A caller buffer that already holds vertices
// is drawn again as stored, and the text is not used for quads.
void TFreetypeFont::DrawText(float x, float y, std::string_view text, int scale,
                             const std::vector<TFreetypeColourRange>* ranges, int rangeOffset,
                             TFreetypeTextBuffer* buffer) {
  if (!m_loaded || !m_texture) return;
  TGraphicsOGL* g = Renderer();
  if (!g) return;
  if (!m_texture->name) {
    // The font was loaded before the renderer had a GL context: nothing of it was uploaded, so its
    // glyphs are rendered again into a texture made now.
    ClearCache();
    if (m_fallback) m_fallback->ClearCache();
    m_texture->Create(kTextureSize, kTextureSize);
  }
  const float s = static_cast<float>(scale) / 100.0f;
  const bool stored = buffer && buffer->vertexCount > 0 && buffer->buffer != -1;
  int glyphs = 0;
  if (stored) {
    glyphs = buffer->vertexCount / 4;
  } else {
    // Every glyph first, so that a texture cleared for room cannot leave quads of this text
    // pointing at glyphs that are gone; a second clear is not allowed in the same text.
    if (!EnsureGlyphs(text)) {
      m_clearAllowed = false;
      EnsureGlyphs(text);
      m_clearAllowed = true;
    }
  }
  const float baseline = y + static_cast<float>(m_largestAscent) * s;
  const bool shadow = m_shadow;

  if (!stored) {
    g_draw.positions.clear();
    g_draw.shadowPositions.clear();
    g_draw.texCoords.clear();
    g_draw.quadCodePoints.clear();
    const float tw = static_cast<float>(m_texture->width), th = static_cast<float>(m_texture->height);
    const float sdx = static_cast<float>(m_shadowOffset[0]) * s, sdy = static_cast<float>(m_shadowOffset[1]) * s;
    int penX = 0, lineOffset = 0;
    for (size_t pos = 0; pos < text.size();) {
      const int position = static_cast<int>(pos);
      const uint32_t cp = DecodeUtf8(text, pos);
      if (IsBreak(cp)) {
        // A line break moves down by the scaled line height, and the pen returns to the left.
        lineOffset = static_cast<int>(static_cast<float>(lineOffset) + static_cast<float>(m_lineHeight) * s);
        penX = 0;
        continue;
      }
      const TFreetypeGlyph gl = GetGlyph(cp);
      if (cp == ' ') {
        const float advance = gl.advance == 0 ? static_cast<float>(m_size / 4.2) : static_cast<float>(gl.advance);
        penX = static_cast<int>(static_cast<float>(penX) + advance * s + static_cast<float>(m_letterSpacing));
        continue;
      }
      if (cp == '\t') {
        penX = static_cast<int>(static_cast<float>(penX) + static_cast<float>(gl.advance) * s +
                                static_cast<float>(m_letterSpacing));
        continue;
      }
      // Only glyphs with an image make quads, and the rest only advance the pen. Corners go
      // top-left, top-right, bottom-right, bottom-left, matching the index pattern. The quads sit
      // relative to the baseline: bearingY 15 with an image 20 high at scale 100 spans y from -15
      // to 5.
      if (gl.x1 > gl.x0 && gl.y1 > gl.y0) {
        const float left = static_cast<float>(penX) + static_cast<float>(gl.bearingX) * s;
        const float right = left + static_cast<float>(gl.x1 - gl.x0) * s;
        const float top = static_cast<float>(lineOffset) - static_cast<float>(gl.bearingY) * s;
        const float bottom = top + static_cast<float>(gl.y1 - gl.y0) * s;
        const float quad[8] = {left, top, right, top, right, bottom, left, bottom};
        g_draw.positions.insert(g_draw.positions.end(), quad, quad + 8);
        if (shadow) {
          const float moved[8] = {left + sdx, top + sdy, right + sdx, top + sdy,
                                  right + sdx, bottom + sdy, left + sdx, bottom + sdy};
          g_draw.shadowPositions.insert(g_draw.shadowPositions.end(), moved, moved + 8);
        }
        // Texture coordinates are fractions of the texture, so x0 = 256 in a 1024-wide texture
        // gives 0.25.
        const float u0 = static_cast<float>(gl.x0) / tw, u1 = static_cast<float>(gl.x1) / tw;
        const float v0 = static_cast<float>(gl.y0) / th, v1 = static_cast<float>(gl.y1) / th;
        const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
        g_draw.texCoords.insert(g_draw.texCoords.end(), uv, uv + 8);
        // The byte offset in the text is what colour ranges are matched against.
        g_draw.quadCodePoints.push_back(position);
      }
      penX = static_cast<int>(static_cast<float>(penX) + static_cast<float>(gl.advance) * s +
                              static_cast<float>(m_letterSpacing));
    }
    glyphs = static_cast<int>(g_draw.quadCodePoints.size());
  }
  // Even when nothing is drawn, glyphs that found no room are forgotten so they are tried again.
  if (glyphs == 0) {
    ForgetUnplaced();
    return;
  }

  // Vertex data: the text's quads, then (with shadow) the shadow's, each vertex x, y, u, v.
  GLuint vertexBuffer = 0;
  // A caller buffer keeps one GL buffer across calls. Otherwise each draw takes the next ring
  // slot, so the last ten draws use different buffers.
  if (buffer) {
    if (buffer->buffer == -1) {
      GLuint n = 0;
      glGenBuffers(1, &n);
      buffer->buffer = static_cast<int>(n);
    }
    vertexBuffer = static_cast<GLuint>(buffer->buffer);
  } else {
    if (g_draw.ringIndex < 0) {
      glGenBuffers(kRingSize, g_draw.ring);
      g_draw.ringIndex = 0;
    }
    g_draw.ringIndex = (g_draw.ringIndex + 1) % kRingSize;
    vertexBuffer = g_draw.ring[g_draw.ringIndex];
  }
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  if (!stored) {
    // The shadow quads follow the text quads with the same texture coordinates, and each quad
    // takes 16 floats.
    const size_t quads = static_cast<size_t>(glyphs) * (shadow ? 2 : 1);
    g_draw.host.resize(quads * 16);
    float* out = g_draw.host.data();
    auto interleave = [&](const std::vector<float>& positions) {
      for (size_t v = 0; v < static_cast<size_t>(glyphs) * 4; ++v) {
        *out++ = positions[v * 2];
        *out++ = positions[v * 2 + 1];
        *out++ = g_draw.texCoords[v * 2];
        *out++ = g_draw.texCoords[v * 2 + 1];
      }
    };
    interleave(g_draw.positions);
    if (shadow) interleave(g_draw.shadowPositions);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g_draw.host.size() * sizeof(float)), g_draw.host.data(),
                 GL_STATIC_DRAW);
    // Only the text's quads are counted.
    if (buffer) buffer->vertexCount = glyphs * 4;
  }
  EnsureElementBuffer(glyphs);

  glActiveTexture(GL_TEXTURE0);
  m_texture->Bind();
  // The renderer is told which texture is bound.
  g->SetBoundTexture(m_texture->name);
  g->SetVertexAttribCount(2);
  GLShader& sprite = g->SpriteProgram();
  g->SetTranslation(x, baseline);
  sprite.Use();
  sprite.SetUniform1i("texel", 0);
  const size_t shadowBase = static_cast<size_t>(glyphs) * 4 * 16;
  // The shadow is drawn first, in black at the font's opacity, so the text covers it.
  if (shadow) {
    const int pos = sprite.GetAttrib("position"), uv = sprite.GetAttrib("uv");
    g->SetVertexAttribCount(std::max(std::max(pos, uv) + 1, 2));
    SetColourUniform(sprite, 0, m_opacity);
    DrawGlyphRun(sprite, shadowBase, 0, glyphs);
  }
  // Subpixel glyphs are drawn opaque, blended against the background colour channel by channel.
  GLShader& program = m_lcdMode ? g->TextProgram() : sprite;
  if (m_lcdMode) {
    program.Use();
    program.SetUniform1i("texel", 0);
    program.SetUniform2f("offset", 0.0f, 0.0f);
    program.SetUniform4f("bg", static_cast<float>(m_lcdBackground & 0xFF) / 255.0f,
                         static_cast<float>((m_lcdBackground >> 8) & 0xFF) / 255.0f,
                         static_cast<float>((m_lcdBackground >> 16) & 0xFF) / 255.0f, 1.0f);
  }
  const int pos = program.GetAttrib("position"), uv = program.GetAttrib("uv");
  g->SetVertexAttribCount(std::max(std::max(pos, uv) + 1, 2));
  SetColourUniform(program, m_colour, m_opacity);
  // A stored buffer is drawn in the font colour alone, because the byte offsets of its quads are
  // not kept.
  if (!ranges || ranges->empty() || stored) {
    DrawGlyphRun(program, 0, 0, glyphs);
  } else {
    // Runs of glyphs of one colour: a glyph takes the colour of the first range holding the byte
    // offset of its character (within the whole text: its offset in the drawn bytes plus the range
    // offset). Only the ranges that reach the drawn bytes are looked at.
    const int64_t first = rangeOffset, last = static_cast<int64_t>(rangeOffset) + static_cast<int64_t>(text.size());
    g_draw.lineRanges.clear();
    for (const TFreetypeColourRange& r : *ranges)
      if (r.start < r.end && r.end > first && r.start < last) g_draw.lineRanges.push_back(r);
    auto colourOf = [&](int quad) {
      const int64_t p = static_cast<int64_t>(g_draw.quadCodePoints[static_cast<size_t>(quad)]) + rangeOffset;
      for (const TFreetypeColourRange& r : g_draw.lineRanges)
        if (p >= r.start && p < r.end) return r.colour;
      return m_colour;
    };
    int runStart = 0;
    int runColour = colourOf(0);
    // A change of colour flushes the run before it, and -2 marks the end so the last run is drawn.
    // Colours A, A, B, A give three draws: [0,2), [2,3) and [3,4).
    for (int q = 1; q <= glyphs; ++q) {
      const int c = q < glyphs ? colourOf(q) : -2;
      if (c == runColour) continue;
      SetColourUniform(program, runColour, m_opacity);
      DrawGlyphRun(program, 0, runStart, q - runStart);
      runStart = q;
      runColour = c;
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  g->SetTranslation(0.0f, 0.0f);
  // Glyphs that found no room during this text lose their empty records, so the next request
  // renders them again.
  ForgetUnplaced();
}
