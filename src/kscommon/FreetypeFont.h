// TFreetypeFont: measures and draws UTF-8 text with a TrueType or OpenType face through FreeType.
// Glyphs are rendered on demand (optionally outlined with FreeType's stroker) into one RGBA glyph
// texture, their metrics kept in a 1024-chain cache; a glyph the face lacks comes from a fallback
// face found among the installed system fonts. Text is drawn as textured quads with the renderer's
// sprite program. Main thread only; drawing needs the renderer's GL context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphicslib/RectPacker.h"

// A texture made by a font: GL name (0 none), size and a scale.
class BaseTexture {
 public:
  virtual ~BaseTexture() = default;
  int name = 0;
  int width = 0;
  int height = 0;
  double scale = 1.0;
};

// The glyph texture of a font: RGBA storage and the packer of its free area.
class TAlphaTexture : public BaseTexture {
 public:
  ~TAlphaTexture() override;
  // Resets the packer to the size and makes the texture empty RGBA of that size. The storage itself
  // is made (cleared) when the first image is placed or the texture is first bound, so that a font
  // that draws nothing costs no texture memory.
  void Create(int textureWidth, int textureHeight);
  // Places an RGBA image (rows top first) and uploads it; false when no place is free.
  bool AddImage(int imageWidth, int imageHeight, const uint8_t* pixels, TRect& place);
  // Binds the texture to the active unit, making its cleared storage first when it has none yet.
  void Bind();
  // Whether the texture's storage of the size last made exists.
  bool HasStorage() const { return name != 0 && !m_storagePending; }
  const TRectPacker& GetPacker() const { return m_packer; }

 private:
  void MakeStorage();

  TRectPacker m_packer;
  bool m_storagePending = false;
};

// One glyph: its image in the glyph texture (x0..x1, y0..y1, pixels) and its metrics in pixels.
struct TFreetypeGlyph {
  uint32_t codePoint = 0;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int32_t bearingX = 0, bearingY = 0, advance = 0;
};

// A run of glyphs drawn in another colour: a character whose first byte lies at offset k of the
// drawn text has the position k + range offset (its byte offset in the whole text) and takes the
// colour (0xBBGGRR) when start <= position < end.
struct TFreetypeColourRange {
  int start = 0;
  int end = 0;
  int colour = 0;
};

// A vertex buffer a caller keeps for one text: buffer -1 makes one at the next draw, which stores
// the text's geometry there; later draws with a vertex count draw the stored geometry as it is.
struct TFreetypeTextBuffer {
  int buffer = -1;
  int vertexCount = 0;
};

class TFreetypeFont {
 public:
  static constexpr int kTextureSize = 1024;
  static constexpr int kCacheChains = 1024;

  TFreetypeFont();
  // A font of that line height (nothing loaded).
  explicit TFreetypeFont(int lineHeight);
  // Loads the file at size 30, white, without border and shadow.
  explicit TFreetypeFont(const std::wstring& fontFile);
  virtual ~TFreetypeFont();
  TFreetypeFont(const TFreetypeFont&) = delete;
  TFreetypeFont& operator=(const TFreetypeFont&) = delete;

  // Reads the font file (container entry or disk file) and opens its face at the size; true when
  // the face opened. Colours 0xBBGGRR; border size and shadow offset in pixels.
  bool Load(const std::wstring& fontFile, float size, int colour, bool border, float borderSize, int borderColour,
            bool shadow, int shadowOffsetX, int shadowOffsetY);
  bool IsLoaded() const { return m_loaded; }

  // The glyph of the code point, rendered when needed (also from the fallback face); an empty
  // record when no face has it or the font is not loaded.
  TFreetypeGlyph GetGlyph(uint32_t codePoint);
  // Renders one glyph into the asking font's texture (null: this font) and caches its record here.
  bool LoadGlyph(uint32_t codePoint, TFreetypeFont* askingFont);
  // Stores a record for the code point (a record already there is replaced).
  void CacheGlyph(uint32_t codePoint, const TFreetypeGlyph& glyph);
  // The cached record of the code point, or null.
  const TFreetypeGlyph* FindCachedGlyph(uint32_t codePoint) const;
  // The number of records in the chain of the code point (its low ten bits).
  int GetCacheChainLength(uint32_t codePoint) const;

  // Draws UTF-8 text with its top-left corner at (x, y) at scale percent. CR and LF each start a
  // new line. Colour ranges (or none) colour runs of glyphs; a text buffer keeps the geometry.
  void DrawText(float x, float y, std::string_view text, int scale, const std::vector<TFreetypeColourRange>* ranges,
                int rangeOffset, TFreetypeTextBuffer* buffer);
  void DrawString(float x, float y, std::string_view text, int scale, TFreetypeTextBuffer* buffer) {
    DrawText(x, y, text, scale, nullptr, 0, buffer);
  }

  // The width of the glyph advances plus letter spacing; 0 when not loaded.
  int GetTextWidth(std::string_view text);
  // The advances of the part (letter spacing only for spaces and tabs), up to limit bytes walked.
  int GetSubstringWidth(std::string_view text, int start, int length, int limit);
  // The byte offset of the code point at which the part first grows wider than width, or
  // start + length when all of it fits.
  int FitText(std::string_view text, int start, int length, int width);

  int GetLineHeight() const { return m_lineHeight; }
  int GetLargestAscent() const { return m_largestAscent; }
  int GetSize() const { return m_size; }
  float GetOpacity() const { return m_opacity; }
  void SetOpacity(float opacity) { m_opacity = opacity; }
  int GetColour() const { return m_colour; }
  int GetPreviousColour() const { return m_previousColour; }
  void SetColour(int colour) {
    m_previousColour = m_colour;
    m_colour = colour;
  }
  // Subpixel (LCD) text: glyphs are rendered from their outlines (no embedded bitmaps) in
  // FreeType's LCD mode, three coverages per pixel kept as red, green and blue, and drawn opaque,
  // each channel blended from the background colour to the text colour by its coverage. The mode
  // takes precedence over the border. Changing it renders the glyphs again at their next use.
  void SetLcdMode(bool on);
  bool IsLcdMode() const { return m_lcdMode; }
  // The colour (0xBBGGRR) that LCD glyphs are blended against; -1 leaves it as it is. Loading a
  // face does not change it.
  void SetLcdBackground(int colour) {
    if (colour != -1) m_lcdBackground = colour;
  }
  int GetLcdBackground() const { return m_lcdBackground; }
  int GetLetterSpacing() const { return m_letterSpacing; }
  void SetLetterSpacing(int spacing) { m_letterSpacing = spacing; }
  const TAlphaTexture* GetTexture() const { return m_texture.get(); }
  TFreetypeFont* GetFallbackFont() const { return m_fallback.get(); }
  // How often the full glyph texture was cleared to make room.
  int GetTextureClearCount() const { return m_clearCount; }

  // The file of an installed font whose name begins with the display name (fontconfig); empty
  // when none has it.
  static std::string FindSystemFont(const std::string& displayName);
  // The face that supplies glyphs a font lacks: the first installed of these display names.
  static std::string FindFallbackFontFile();

 private:
  struct TCacheEntry {
    uint32_t codePoint;
    TFreetypeGlyph glyph;
  };
  void Unload();
  void ClearCache();
  // Places the image in this font's texture; a full texture is cleared once (with its cache and the
  // fallback's) and asked again. False when the image still finds no place.
  bool PlaceImage(int width, int height, const uint8_t* pixels, TRect& place);
  void StoreRendered(uint32_t codePoint, const TRect& place, int imageWidth, int imageHeight, int bearingX,
                     int bearingY, int advance, int lineHeightCandidate);
  // Makes sure every glyph of the text is cached; true when the glyph texture stayed as it was.
  bool EnsureGlyphs(std::string_view text);
  // A glyph that found no place: an empty record for now; one that could fit an empty texture is
  // forgotten again after the text is drawn, so that a later text renders it anew.
  void StoreUnplaced(uint32_t codePoint, TFreetypeFont& target, int width, int height);
  // The glyph in the slot, rendered in LCD mode, placed in the target's texture and cached here.
  bool StoreLcdGlyph(uint32_t codePoint, TFreetypeFont& target);
  void ForgetUnplaced();
  void RemoveCachedGlyph(uint32_t codePoint);
  std::string DescribeFace() const;

  std::unique_ptr<TAlphaTexture> m_texture;
  std::vector<std::vector<TCacheEntry>> m_cache;
  int m_lineHeight = 30;
  float m_opacity = 1.0f;
  bool m_border = false;
  float m_borderSize = 0.0f;
  int m_borderColour = 0;
  bool m_shadow = false;
  int m_shadowOffset[2] = {0, 0};
  int m_colour = 0xFFFFFF;
  int m_previousColour = 0xFFFFFF;
  int m_letterSpacing = 0;
  bool m_lcdMode = false;
  int m_lcdBackground = 0;
  bool m_loaded = false;
  void* m_face = nullptr;  // FT_Face
  int m_size = 0;
  float m_sizeF = 0.0f;
  int m_largestAscent = 0;
  std::unique_ptr<TFreetypeFont> m_fallback;
  bool m_fallbackTried = false;
  std::vector<uint8_t> m_fontData;
  std::wstring m_fileName;
  // The full-texture handling: clears so far, whether a clear may happen now, and whether the
  // font has said so in the log.
  int m_clearCount = 0;
  bool m_clearAllowed = true;
  bool m_fullLogged = false;
  std::vector<std::pair<TFreetypeFont*, uint32_t>> m_unplaced;  // records to forget after a draw
};

// The process-wide FreeType library: made at the first use (or here at start-up), released at the
// end of the program; faces are released only while it is alive.
bool InitFreetypeLibrary();
void DoneFreetypeLibrary();

// The two fonts of the widget toolkit (index 0 or 1; others give font 0), default-constructed; the
// toolkit loads and uses them.
TFreetypeFont& GetToolkitFont(int index);

// Deletes the vertex and index buffers that text drawing shares (before the renderer's GL context
// goes); the next draw makes them again.
void FreeFreetypeDrawBuffers();

// Decodes one UTF-8 code point at pos and moves pos past it; malformed bytes give U+FFFD.
uint32_t DecodeUtf8(std::string_view text, size_t& pos);
