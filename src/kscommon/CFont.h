// TCFont: the run-time form of one object of the game's Fonts table. A font is linked (its
// FontFont link names another font, which does the work in this font's colour), TrueType (a
// TFreetypeFont made from the font file) or bitmap (a font picture whose cells hold the letters of
// an alphabet, packed into a glyph texture at the first draw, with kerning). It measures, splits
// and draws text; the font manager owns it. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/Geometry.h"
#include "datastruct/DataGroup.h"
#include "datastruct/KesObjRef.h"
#include "graphicslib/PictureIO.h"

class TFontManager;
class TFreetypeFont;

// A glyph of a bitmap font: its place (the cell in the font picture until the glyph texture is
// packed, then its place there), its advance and the transparent border cut off its cell.
struct TBitmapGlyph {
  uint32_t code = 0;
  TRect rect;
  int32_t advance = 0;
  int32_t leftTrim = 0;
  int32_t topTrim = 0;
};

// Alignment codes of the text drawing, with x the anchor, w the line's width, W the block's width.
enum TTextAlignment : int {
  eAlignLeft = 0,           // x
  eAlignRight = 1,          // x - w
  eAlignCentre = 2,         // x - w/2
  eAlignBlockLeft = 3,      // x - W/2
  eAlignBlockRight = 4,     // x + W/2 - w
  eAlignCentreInBlock = 5,  // x + (W - w)/2
};
// Where a line of width w starts for the alignment; halves by arithmetic shift. 0 for other codes.
int GetAlignedLineStart(int alignment, int x, int lineWidth, int blockWidth);

// The text matrix that scripts set (nine values take effect): while the renderer's scene-matrix
// switch is on it transforms the anchors of drawn texts.
std::vector<float>& GetTextMatrix();

class TCFont : public TEventHandlerInterface, public TKesObjRef {
 public:
  TCFont(const TKesObjRef& fontObject, TFontManager* manager);
  ~TCFont() override;
  TCFont(const TCFont&) = delete;
  TCFont& operator=(const TCFont&) = delete;

  // A field of the font's object changed: the TrueType font is made again from the fields.
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;

  bool IsLinked() const { return m_linked.GetObject() != nullptr; }
  bool IsTrueType() const { return m_trueType != nullptr; }
  TFreetypeFont* GetTrueTypeFont() const { return m_trueType.get(); }
  const TKesObjRef& GetLinkedObject() const { return m_linked; }

  int GetLineHeight();
  // Width and height of the text; returns the width. A linked font without its target leaves
  // the out values as they were and returns 0.
  int GetTextSize(const std::wstring& text, int& width, int& height);
  // The glyph of the code; a code not in the table gives the glyph of the lowest code.
  TBitmapGlyph GetGlyph(uint32_t code) const;
  int GetAdvance(uint32_t code) const;
  // The space between the previous character and this one: a kerning entry replaces the letter
  // spacing (a positive entry moves the two closer).
  int GetKerning(uint32_t code, uint32_t previous) const;
  // Packs the trimmed glyph cells into the glyph texture and uploads it (bitmap fonts, once).
  void BuildGlyphTexture();
  const TPictureIO& GetFontPicture() const { return m_picture; }
  size_t GetGlyphCount() const { return m_glyphs.size(); }
  size_t GetKerningCount() const { return m_kerning.size(); }
  int GetTextureHeight() const { return m_textureHeight; }

  // Text drawing and wrapping (CFontText.cpp). Colour override -1: none. DrawText aligns the lines
  // of a bitmap font; a TrueType font draws every line from the anchor's x.
  void DrawText(const std::wstring& text, int alignment, int x, int y, float opacity, int colourOverride);
  void DrawTextLines(const std::vector<std::wstring>& lines, const std::vector<int>& widths, int alignment, int x,
                     int y, float opacity, int colourOverride, bool keepOnScreen);
  // Appends the text's lines, broken at line breaks and, with a limit (not -1), at spaces.
  void SplitText(const std::wstring& text, std::vector<std::wstring>& lines, int widthLimit);

 private:
  // The font that does the work of a linked font (null: none, or a chain that comes back).
  TCFont* FindLinkedFont() const;
  bool LoadTrueType();
  void ReadKerning();
  const TBitmapGlyph* FindGlyph(uint32_t code) const;
  void RebuildLookup();
  std::string DisplayName() const;
  int DisplayId() const;
  // Transforms the anchor with the text matrix while the scene is drawn; true when it did.
  bool TransformAnchor(int& x, int& y) const;
  // Bitmap drawing of one run of characters (no line breaks expected) from (penX, penY).
  void DrawBitmapRun(const std::wstring& text, size_t from, size_t to, float penX, float penY, float opacity,
                     int colourOverride);
  void SplitTrueType(const std::wstring& text, std::vector<std::wstring>& lines, int widthLimit);

  std::unique_ptr<TFreetypeFont> m_trueType;
  TKesObjRef m_linked;
  TKesObjRef m_data;
  TPictureIO m_picture;
  std::map<uint32_t, TBitmapGlyph> m_glyphs;
  // Glyphs of the codes below 256 by code (null: look up the map), for fast measuring.
  const TBitmapGlyph* m_lowGlyphs[256] = {};
  const TBitmapGlyph* m_lowestGlyph = nullptr;
  std::vector<TRect> m_cells;
  std::vector<TRect> m_packedCells;
  int m_textureHeight = 0;
  bool m_glyphTextureBuilt = false;
  int m_letterSpacing = 0;
  int m_lineHeight = 0;
  std::map<uint32_t, int> m_kerning;
  TFontManager* m_manager = nullptr;
  bool m_registered = false;  // a TrueType font hears of its object's changes
  // Set while a linked font forwards a call: a chain of links that comes back here ends there.
  mutable bool m_forwarding = false;
};
